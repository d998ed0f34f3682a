/*
 * Picks folders and the debugger output's target from environment variables. Nothing is kept
 * between calls: a file target is opened, written and closed for each text, and a text that cannot
 * be written is dropped without a report to the caller.
 */
#include "platform/core/environment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace hestora::platform {

namespace {

std::string folderFromEnvironment(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' ? value : "/etc";
}

void writeAll(int fd, const char* text, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, text, size);
    // A signal came before anything was written, so the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the debugger output is best effort
    // A write may take only part: when 4 of 10 bytes went out, the next round sends the other 6.
    text += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

std::string GetWindowsDirectory() { return folderFromEnvironment("MVK_WINDOWS_DIR"); }

std::string GetSystemDirectory() { return folderFromEnvironment("MVK_SYSTEM_DIR"); }

bool DebugOutputDiscarded() {
  const char* target = std::getenv("MVK_DEBUG_OUTPUT");
  return target == nullptr || *target == '\0';
}

void OutputDebugString(const char* text) {
  const char* target = std::getenv("MVK_DEBUG_OUTPUT");
  if (target == nullptr || *target == '\0' || text == nullptr) return;
  std::size_t size = std::strlen(text);
  // Only this exact word means the stream; a file of that name needs a path such as "./stderr".
  if (std::strcmp(target, "stderr") == 0) {
    writeAll(STDERR_FILENO, text, size);
    return;
  }
  // O_APPEND keeps the texts of concurrent processes whole and in order.
  int fd = ::open(target, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  writeAll(fd, text, size);
  ::close(fd);
}

}  // namespace hestora::platform
