// The library's error codes, which are also the ids of their messages, and
// the one path by which every failure is reported.
#pragma once

#include <cstddef>
#include <string>

namespace hestora::mvklog {

enum LogError : int {
  LOG_OK = 0,
  LOG_NOT_INITIALIZED = 1,
  LOG_REINIT = 2,
  LOG_INVALID_INIFILE = 3,
  LOG_NO_ENABLE = 4,
  LOG_NO_FILE = 5,
  LOG_INVALID_SWITCH = 6,
  LOG_OPEN_FAILED = 7,
  LOG_WRITE_ERROR = 8,
  LOG_READ_ERROR = 9,
  LOG_INVALID_PARAMETER = 10,
  LOG_LOCK_TIMEOUT = 11,
  LOG_OUT_OF_MEMORY = 12,
  LOG_DAMAGED_FILE = 13,
  LOG_INVALID_MODULE_NAME = 14,
};

// The message of a code from the string table, "" for an unknown code.
const char* LogErrorMessage(int code);

// Writes "****LOG ERROR nnnnn message" and a line feed to the debugger
// output, with name put into the message's placeholder when given. The line
// (without line feed) is also stored in *copy when copy is given. Returns code.
int ReportLogError(int code, const char* name = nullptr, std::string* copy = nullptr);

// The same for LOG_OUT_OF_MEMORY, whose placeholder is the byte count.
int ReportOutOfMemory(std::size_t bytes, std::string* copy = nullptr);

}  // namespace hestora::mvklog
