#include "platform/core/environment.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <sys/auxv.h>
#include <unistd.h>

#include "platform/core/linux/elevated_rights.h"
#include "platform/core/private_files.h"

namespace hestora::platform {

namespace {

// Names every setting of the environment that an elevated run leaves aside.
void SayOverridesIgnored() {
  std::string names;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (!text.starts_with("HESTORA_") && !text.starts_with("MVK_")) continue;
    names += names.empty() ? " " : ", ";
    names += text.substr(0, text.find('='));
  }
  std::fprintf(stderr, "hestora: running with elevated rights; settings from the environment ignored:%s\n",
               names.c_str());
}

std::string folderFromEnvironment(const char* variable) {
  const char* value = EnvironmentSetting(variable);
  return value != nullptr && *value != '\0' ? value : "/etc";
}

void writeAll(int fd, const char* text, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, text, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the debugger output is best effort
    text += n;
    size -= static_cast<std::size_t>(n);
  }
}

constexpr std::string_view kDebugOutputEntry = "MVK_DEBUG_OUTPUT=";

// Where the debugger output variable stood in the environment when this
// thread last looked: a call for an unknown log module checks it every time,
// and searching the environment each time cost more than the rest of the
// call. The place holds while environ is the same array and the remembered
// entry is unchanged, since setenv and putenv put a new pointer in an entry
// or append one, unsetenv moves the later entries down, and clearenv or an
// assignment replaces the array.
struct DebugOutputPlace {
  bool looked = false;
  bool found = false;
  char** array = nullptr;
  std::size_t at = 0;           // the entry's index; when absent, the entry count
  const char* entry = nullptr;  // array[at]; when absent, the last entry (null for none)
};

// The general model's lookup call alone cost a tenth of the check; the library
// is loaded with the program, not opened later.
[[gnu::tls_model("initial-exec")]] thread_local DebugOutputPlace t_debugOutputPlace;

bool placeHolds(const DebugOutputPlace& place) {
  char** array = environ;
  if (!place.looked || array != place.array) return false;
  if (array == nullptr) return true;
  if (place.found) return array[place.at] == place.entry;
  return array[place.at] == nullptr && (place.at == 0 || array[place.at - 1] == place.entry);
}

[[gnu::noinline]] DebugOutputPlace lookUpDebugOutput() {
  DebugOutputPlace place{true, false, environ};
  if (place.array == nullptr) return place;
  std::size_t count = 0;
  for (; place.array[count] != nullptr; ++count) {
    if (!place.found && std::string_view(place.array[count]).starts_with(kDebugOutputEntry)) {
      place = {true, true, place.array, count, place.array[count]};
    }
  }
  if (!place.found) place = {true, false, place.array, count, count > 0 ? place.array[count - 1] : nullptr};
  return place;
}

// The output's file path or "stderr"; null when unset or empty.
const char* debugOutputTarget() {
  if (RunsElevated()) return EnvironmentSetting("MVK_DEBUG_OUTPUT");  // null, said once
  DebugOutputPlace& place = t_debugOutputPlace;
  if (!placeHolds(place)) place = lookUpDebugOutput();
  if (!place.found) return nullptr;
  const char* value = place.entry + kDebugOutputEntry.size();
  return *value != '\0' ? value : nullptr;
}

}  // namespace

bool ElevatedRights(uid_t effectiveUser, uid_t realUser, bool secureExecution) {
  return secureExecution || (effectiveUser == 0 && realUser != 0);
}

bool RunsElevated() {
  static const bool elevated = ElevatedRights(::geteuid(), ::getuid(), ::getauxval(AT_SECURE) != 0);
  return elevated;
}

const char* EnvironmentSetting(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !RunsElevated()) return value;
  static std::once_flag said;
  std::call_once(said, SayOverridesIgnored);
  return nullptr;
}

std::string GetWindowsDirectory() { return folderFromEnvironment("MVK_WINDOWS_DIR"); }

std::string GetSystemDirectory() { return folderFromEnvironment("MVK_SYSTEM_DIR"); }

bool DebugOutputDiscarded() { return debugOutputTarget() == nullptr; }

void OutputDebugString(const char* text) {
  const char* target = debugOutputTarget();
  if (target == nullptr || text == nullptr) return;
  std::size_t size = std::strlen(text);
  if (std::strcmp(target, "stderr") == 0) {
    writeAll(STDERR_FILENO, text, size);
    return;
  }
  // O_APPEND keeps the texts of concurrent processes whole and in order.
  int fd = OpenForWriting(target, O_WRONLY | O_APPEND | O_CREAT, 0600);
  if (fd < 0) return;
  writeAll(fd, text, size);
  ::close(fd);
}

}  // namespace hestora::platform
