// Appends lines to a module's log file, or overwrites the oldest line once the
// file wraps. Every entry is one full cycle: open, lock the header region, read
// the header, write its lines, update the header, unlock, close; nothing about
// the file is kept in memory, so threads, modules and processes may share a
// file, and no other writer's line comes inside an entry.
#pragma once

#include <span>
#include <string_view>

#include "mvklog/log_module.h"
#include "platform/core/file.h"

namespace hestora::mvklog {

// Writes the lines of one entry in order, under one hold of the lock: with
// first, the first line has the full prefix (time, process, pid, binary,
// source, line); every other line is a continuation line. Texts beyond 83
// characters are cut. A wrap inside the entry writes its marker as a single
// line would. Returns 0 or the error code it reported.
int WriteLogLines(const LogModule& module, const char* source, int line, std::span<const std::string_view> texts,
                  bool first);

// Opens the module's log file, creating it (and its folders) with a header
// when it does not exist.
int OpenLogFile(const LogModule& module, platform::File* file);

// Creates the missing folders of a file path; failures are left to the
// creation of the file itself to report.
void CreateLogFolders(const char* path);

}  // namespace hestora::mvklog
