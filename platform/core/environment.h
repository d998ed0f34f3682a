// The places and outputs that the system takes from its environment:
//   MVK_WINDOWS_DIR   the Windows directory (bare settings file names)
//   MVK_SYSTEM_DIR    the system directory
//   MVK_DEBUG_OUTPUT  the debugger output: a file path to append to, or
//                     "stderr"; unset or empty, the output is discarded
//                     (on Windows it goes to the system's debugger output).
// Each is read at every call, so a test may point them elsewhere at any time.
//
// A process that runs with rights its invoking user does not have (set-user-id,
// or `sudo -E` keeping the user's environment) takes none of the HESTORA_* and
// MVK_* settings: they choose files to write and programs to run. The first
// setting ignored so writes one line to stderr that names them all.
#pragma once

#include <string>

namespace hestora::platform {

// The value of a HESTORA_* or MVK_* setting; null when it is unset, and in an
// elevated process.
const char* EnvironmentSetting(const char* name);

// Whether this process runs with rights its invoking user does not have,
// looked at once. On Windows never: an elevated process is the same user's,
// started by that user.
bool RunsElevated();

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
