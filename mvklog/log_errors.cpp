/*
 * Builds the line for a failure, sends it to the debugger output and hands the code back, so that
 * callers can report and return in one statement. The two public functions differ in how they fill
 * the message's placeholder; both end in reportMessage.
 */
#include "mvklog/log_errors.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/core/environment.h"

namespace hestora::mvklog {

namespace {

constexpr std::size_t kMessageSize = 1024;

int reportMessage(int code, const char* message, std::string* copy) {
  char line[kMessageSize + 32];
  std::snprintf(line, sizeof line, "%s%s%05d%s%s", "****LOG ERROR", " ", code, " ", message);
  if (copy != nullptr) *copy = line;
  platform::OutputDebugString((std::string(line) + "\n").c_str());
  return code;
}

[[gnu::noinline]] int reportNamedMessage(int code, const char* name, std::string* copy) {
  const char* message = LogErrorMessage(code);
  char text[kMessageSize];
  // The message serves as a format only when there is a name for its %s. Otherwise it is copied as
  // it stands, placeholder included.
  if (name != nullptr && std::strstr(message, "%s") != nullptr) {
    std::snprintf(text, sizeof text, message, name);
  } else {
    std::snprintf(text, sizeof text, "%s", message);
  }
  return reportMessage(code, text, copy);
}

}  // namespace

int ReportLogError(int code, const char* name, std::string* copy) {
  // A call for a module never initialised comes here every time.
  if (copy == nullptr && platform::DebugOutputDiscarded()) return code;
  return reportNamedMessage(code, name, copy);
}

int ReportOutOfMemory(std::size_t bytes, std::string* copy) {
  char text[kMessageSize];
  // The message's %d takes an int, so a larger byte count is shown as INT_MAX.
  std::snprintf(text, sizeof text, LogErrorMessage(LOG_OUT_OF_MEMORY),
                bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes));
  return reportMessage(LOG_OUT_OF_MEMORY, text, copy);
}

}  // namespace hestora::mvklog
