// Appends lines to a module's log file, or overwrites the oldest line once the
// file wraps. Every line is one full cycle: open, lock the header region, read
// the header, write, update the header, unlock, close; nothing about the file
// is kept in memory, so threads, modules and processes may share a file.
#pragma once

#include <string_view>

#include "mvklog/log_module.h"
#include "platform/core/file.h"

namespace hestora::mvklog {

// Writes one line: with first, the full prefix (time, process, pid, binary,
// source, line); else a continuation line. Texts beyond 83 characters are cut.
// Returns 0 or the error code it reported.
int WriteLogLine(const LogModule& module, const char* source, int line, std::string_view text, bool first);

// Opens the module's log file, creating it (and its folders) with a header
// when it does not exist.
int OpenLogFile(const LogModule& module, platform::File* file);

// Creates the missing folders of a file path; failures are left to the
// creation of the file itself to report.
void CreateLogFolders(const char* path);

}  // namespace hestora::mvklog
