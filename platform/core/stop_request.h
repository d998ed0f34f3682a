// A program's wait for the user to stop it: SIGINT or SIGTERM on Linux,
// Ctrl+C, Ctrl+Break or the console closing on Windows.
#pragma once

namespace hestora::platform {

// From now on the requests wait for WaitForStopRequest instead of ending the
// process. On Linux the signals are blocked for the calling thread, so call
// it before any thread starts: every thread inherits that.
void CatchStopRequests();

// Blocks until the user asks the program to stop (after CatchStopRequests).
void WaitForStopRequest();

}  // namespace hestora::platform
