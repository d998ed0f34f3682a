// The places and outputs that the system takes from its environment:
//   MVK_WINDOWS_DIR   the Windows directory (bare settings file names)
//   MVK_SYSTEM_DIR    the system directory
//   MVK_DEBUG_OUTPUT  the debugger output: a file path to append to, or
//                     "stderr"; unset or empty, the output is discarded
//                     (on Windows it goes to the system's debugger output).
// Each is read at every call, so a test may point them elsewhere at any time.
#pragma once

#include <string>

namespace hestora::platform {

// Unset or empty, both are "/etc" on Linux and the system's own folders on
// Windows; no trailing separator is added or removed.
std::string GetWindowsDirectory();
std::string GetSystemDirectory();

// Whether the debugger output goes nowhere, so that a caller can skip
// forming its text.
bool DebugOutputDiscarded();

// Sends the text as it stands (no line end is added) in one write.
void OutputDebugString(const char* text);

}  // namespace hestora::platform
