// Ctrl+C (SIGINT) and SIGTERM as a request to stop: the update ends after the
// request that is running, so that the device is never cut off mid-request.
// A second signal ends the program at once.
#pragma once

namespace hestora::cli {

void CatchStopSignals();
bool StopRequested();

}  // namespace hestora::cli
