// Holding the machine's sleep back for a moment. The suspend broadcast
// (WM_POWERBROADCAST with PBT_APMSUSPEND) reaches a window as a posted
// message, so a component that must finish something before the machine
// sleeps (close its devices) holds a delay from before the broadcast and lets
// go of it once done. On the host bus it is a logind delay inhibitor for
// "sleep"; on the simulated bus a count that tests read; other buses have none.
#pragma once

#include <memory>

namespace hestora::platform {

class SleepDelay {
 public:
  virtual ~SleepDelay() = default;  // lets go of the delay
};

// A delay on the current bus, for `who` (the program) and `why`. Null with
// the reason in GetLastError() when the bus has none (ERROR_NOT_SUPPORTED) or
// it cannot be had. Blocks for one call to logind on the host bus, at most a
// second; call it with no lock held that a bus thread takes.
std::unique_ptr<SleepDelay> TakeSleepDelay(const char* who, const char* why);

}  // namespace hestora::platform
