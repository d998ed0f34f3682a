// The exit statuses of the system's programs, one table for the wizard and
// the command-line program: a script that runs either reads them alike.
#pragma once

namespace hestora::platform {

inline constexpr int kExitSuccess = 0;       // the run did its job
inline constexpr int kExitFailed = 1;        // it did not: a failed step, a cancel
inline constexpr int kExitUsage = 2;         // bad usage or environment; nothing was tried
inline constexpr int kExitProgramError = 3;  // the program itself failed
inline constexpr int kExitNothingToDo = 4;   // no device, or up to date (command-line program)

}  // namespace hestora::platform
