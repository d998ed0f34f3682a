// The six entry calls: switches and filters first, then the text of each
// kind of entry in its column layout.
#include <cstdio>
#include <string>
#include <string_view>

#include "mvklog/log_entry.h"
#include "mvklog/log_errors.h"
#include "mvklog/log_filter.h"
#include "mvklog/log_module.h"
#include "mvklog/log_value.h"
#include "mvklog/mvklog.h"

namespace hestora::mvklog {

namespace {

// Width of the name column, and also the longest function name that is logged.
constexpr std::size_t kNameWidth = 32;
constexpr std::size_t kCodeWidth = 5;
// Source of the continuation prefixes. It must be at least as long as the widest prefix, 12 + 32 +
// 1 = 45 for a variable, or continued text would no longer line up.
constexpr std::string_view kBlanks = "                                                            ";

// A string_view must not be built from a null pointer, so null becomes an empty text, which still
// writes one line.
std::string_view textOf(const char* s) { return s != nullptr ? s : ""; }

bool isOn(const std::atomic<int>& field) { return field.load(std::memory_order_relaxed) != 0; }

// The module's record when it is logging; else null with the call's result
// in *status (1 for an unknown module, 0 for a silent one).
const LogModule* loggingModule(const char* module, int* status) {
  const LogModule* record = FindLogModule(module);
  if (record == nullptr) {
    *status = ReportLogError(LOG_NOT_INITIALIZED);
    return nullptr;
  }
  *status = LOG_OK;
  // The acquire load pairs with the release store in Settings::Initialise: a thread that sees the
  // flag set also sees the file name, timeout and wrap settings stored before it.
  return record->bEnabled.load(std::memory_order_acquire) != 0 ? record : nullptr;
}

// Blank fill, the name cut to 32 and right-aligned in 32, a blank.
std::string namedPrefix(std::size_t indent, const char* name) {
  // The longest result is 12 + 32 + 1 characters and the terminator, which fits the 64 bytes here.
  // A larger indent has to stay within that.
  char prefix[kNameWidth + 32];
  std::snprintf(prefix, sizeof prefix, "%*s%*.*s ", static_cast<int>(indent), "", static_cast<int>(kNameWidth),
                static_cast<int>(kNameWidth), name != nullptr ? name : "");
  return prefix;
}

// The writing halves of the calls stay out of line, so that the tests in
// front of them, all that a silenced call runs, cost no more than they must.

[[gnu::noinline]] int writeNamedValue(const LogModule& record, const char* source, int line, std::size_t indent,
                                      std::size_t chunk, const char* name, const char* format, intptr_t value) {
  // The continuation prefix is cut to the length of this one, so a value that runs on stays in its
  // own column. Both strings must live until WriteLogEntry returns, since the layout and the text
  // are only views of them.
  std::string prefix = namedPrefix(indent, name);
  std::string valueText = FormatLogValue(format, value);
  return WriteLogEntry(record, source, line, true, {prefix, kBlanks.substr(0, prefix.size()), chunk}, valueText);
}

// The prefix is "****ERROR", a blank, the code cut to 5 and right-aligned in 5, and a blank: 9 + 1
// + 5 + 1 = 16 characters. With 67 of text that fills the 83 of a line, and continuation lines
// start with 16 blanks.
[[gnu::noinline]] int writeError(const LogModule& record, const char* source, int line, const char* code,
                                 const char* errorText) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%s%s%*.*s ", "****ERROR", " ", static_cast<int>(kCodeWidth),
                static_cast<int>(kCodeWidth), code != nullptr ? code : "");
  return WriteLogEntry(record, source, line, true, {prefix, kBlanks.substr(0, 16), 67}, textOf(errorText));
}

// The number becomes a text first so that both error calls share one layout; -5 appears as "
// -5".
[[gnu::noinline]] int writeNumberedError(const LogModule& record, const char* source, int line, int error,
                                         const char* errorText) {
  char code[16];
  std::snprintf(code, sizeof code, "%d", error);
  return writeError(record, source, line, code, errorText);
}

// The chunk is as long as the cut name, so a function entry is one line and needs no prefix for a
// second.
[[gnu::noinline]] int writeFunction(const LogModule& record, const char* source, int line, const char* function) {
  // Only the first 32 characters of a function name are logged.
  return WriteLogEntry(record, source, line, true, {"", "", kNameWidth}, textOf(function).substr(0, kNameWidth));
}

// 8 blanks and 75 characters of comment fill the 83 of a line, on the first line and on continued
// ones alike.
[[gnu::noinline]] int writeComment(const LogModule& record, const char* source, int line, const char* comment) {
  return WriteLogEntry(record, source, line, true, {kBlanks.substr(0, 8), kBlanks.substr(0, 8), 75}, textOf(comment));
}

}  // namespace

}  // namespace hestora::mvklog

using namespace hestora::mvklog;

extern "C" {

int fnLOGFunction(const char* module, const char* source, int line, const char* function) {
  int status;
  const LogModule* record = loggingModule(module, &status);
  if (record == nullptr) return status;
  // The filter sees the whole name, not the 32 characters that get logged, so a pattern can match
  // on a part that the log does not show. A filtered entry counts as success.
  if (!MatchLogFilter(function, ModuleText(record->pszFilterFunctions))) return LOG_OK;
  return writeFunction(*record, source, line, function);
}

int fnLOGFunctionParam(const char* module, const char* source, int line, const char* name, const char* format,
                       intptr_t value) {
  int status;
  const LogModule* record = loggingModule(module, &status);
  // One return serves both cases: for a known module status is already LOG_OK, so a switched-off
  // entry returns 0 and an unknown module returns 1.
  if (record == nullptr || !isOn(record->bLogParams)) return status;
  // Indent 4, name 32, a blank and 46 of value make 83. Indent and chunk must change together.
  return writeNamedValue(*record, source, line, 4, 46, name, format, value);
}

int fnLOGVariable(const char* module, const char* source, int line, const char* name, const char* format,
                  intptr_t value) {
  int status;
  const LogModule* record = loggingModule(module, &status);
  if (record == nullptr || !isOn(record->bLogVariables)) return status;
  // The filter tests the name, not the value, and runs before the value is formatted, so a dropped
  // variable costs no formatting.
  if (!MatchLogFilter(name, ModuleText(record->pszFilterVariables))) return LOG_OK;
  // The deeper indent of 12 leaves 38 characters for the value: 12 + 32 + 1 + 38 = 83.
  return writeNamedValue(*record, source, line, 12, 38, name, format, value);
}

int fnLOGComment(const char* module, const char* source, int line, const char* comment) {
  int status;
  const LogModule* record = loggingModule(module, &status);
  if (record == nullptr || !isOn(record->bLogComments)) return status;
  if (!MatchLogFilter(comment, ModuleText(record->pszFilterComments))) return LOG_OK;
  return writeComment(*record, source, line, comment);
}

// Errors have no switch and no filter of their own; they are written whenever the module is
// logging.
int fnLOGErr(const char* module, const char* source, int line, const char* errorCode, const char* errorText) {
  int status;
  const LogModule* record = loggingModule(module, &status);
  if (record == nullptr) return status;
  return writeError(*record, source, line, errorCode, errorText);
}

int fnLOGNumErr(const char* module, const char* source, int line, int error, const char* errorText) {
  int status;
  const LogModule* record = loggingModule(module, &status);
  if (record == nullptr) return status;
  return writeNumberedError(*record, source, line, error, errorText);
}

}  // extern "C"
