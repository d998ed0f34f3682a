/*
 * Maps a connection to one lock file, opens or creates it, and tries to lock it without waiting
 * for another holder. Runs exclude each other only if they compute the same path, so they must
 * agree on the folder as well as the connection.
 */
#include "cli/DeviceLock.h"

#include <cstdlib>

#include "platform/core/environment.h"
#include "platform/core/last_error.h"

namespace hestora::cli {

namespace {

// Any connection text gives a plain file name.
std::string FileNameOf(const std::string& connection) {
  std::string name = "hestora-cli-";
  for (const unsigned char c : connection) {
    // The underscore is not plain, so it is escaped too and different connections never share a
    // name: "1-2.3" becomes "1-2_2e3", and "_" becomes "_5f".
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (plain) {
      name += static_cast<char>(c);
    } else {
      constexpr const char* kHex = "0123456789abcdef";
      name += '_';
      name += kHex[c >> 4];
      name += kHex[c & 15];
    }
  }
  return name + ".lock";
}

}  // namespace

std::string LockFilePath(const std::string& connection) {
  const char* folder = platform::EnvironmentSetting("HESTORA_LOCK_DIR");
  return std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/" + FileNameOf(connection);
}

std::optional<DeviceLock> DeviceLock::Take(const std::string& connection, std::string& failure) {
  const std::string path = LockFilePath(connection);
  platform::File file =
      platform::File::Open(path.c_str(), platform::FileAccess::ReadWrite, platform::FileCreation::CreateNew);
  // A file left by an earlier run is normal and is opened as it is; other errors keep their code
  // for the message below.
  if (!file.IsOpen() && platform::GetLastError() == platform::ERROR_ALREADY_EXISTS) {
    file = platform::File::Open(path.c_str(), platform::FileAccess::ReadWrite, platform::FileCreation::OpenExisting);
  }
  if (!file.IsOpen()) {
    failure = "cannot open the lock file " + path + " (system error " + std::to_string(platform::GetLastError()) + ")";
    return std::nullopt;
  }
  if (!file.TryLock(0, 1)) {
    failure = "another update of the microphone on " + connection + " is running (it holds " + path + ")";
    return std::nullopt;
  }
  // The open file moves into the result, which the caller must keep until the update is over.
  return DeviceLock(std::move(file));
}

}  // namespace hestora::cli
