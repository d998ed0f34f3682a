// One update per physical device at a time, across processes and users: an
// exclusive lock on a file named after the device's connection, in
// HESTORA_LOCK_DIR (default /tmp). The lock is the kernel's and goes with the
// process, so a run that crashed leaves none behind; the file stays.
#pragma once

#include <optional>
#include <string>

#include "platform/core/file.h"

namespace hestora::cli {

class DeviceLock {
 public:
  // Takes the lock for connection, or refuses with the reason in failure.
  static std::optional<DeviceLock> Take(const std::string& connection, std::string& failure);

 private:
  explicit DeviceLock(platform::File file) : m_file(std::move(file)) {}
  platform::File m_file;
};

// The lock file of a connection.
std::string LockFilePath(const std::string& connection);

}  // namespace hestora::cli
