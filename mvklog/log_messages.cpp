// The library's string table.
#include "mvklog/log_errors.h"

namespace hestora::mvklog {

namespace {

// The position of a message is its code, so the order must follow LogError and a new message goes
// at the end together with its code. The placeholder matters too: ReportOutOfMemory passes an int
// for %d, the named reports a text for %s.
const char* const kMessages[] = {
    "",
    "LOG was not initialized.",
    "Attempt to re-init LOG.",
    "Invalid initialization file %s.",
    "Log enable switch not found in %s. Logging is disabled.",
    "Log file path not found in %s. Logging is disabled.",
    "Invalid setting for switch %s. Using default.",
    "Failed to open log file %s.",
    "Log file write error on %s.",
    "Read error on log file %s.",
    "Invalid parameter.",
    "Timeout encountered while waiting to lock log file %s.",
    "Out of memory when trying to allocate %d bytes.",
    "Invalid or damaged log file %s.",
    "Invalid name for calling binary module name %s. May be caused by differing binary module filename and "
    "module's MODULE_SHORTNAME macro.",
};

}  // namespace

// Codes 0 to 14 have an entry; -1 or 15 gives "", so the result is never null.
const char* LogErrorMessage(int code) {
  if (code < 0 || code >= static_cast<int>(sizeof kMessages / sizeof kMessages[0])) return "";
  return kMessages[code];
}

}  // namespace hestora::mvklog
