/*
 * Asks the current bus for a sleep delay and, when it gives none, passes its reason on as the last
 * error.
 */
#include "platform/devices/notify/sleep_delay.h"

#include "platform/core/last_error.h"
#include "platform/devices/bus.h"

namespace hestora::platform {

std::unique_ptr<SleepDelay> TakeSleepDelay(const char* who, const char* why) {
  std::uint32_t error = ERROR_SUCCESS;
  auto delay = devices::CurrentBus()->DelaySleep(who, why, error);
  SetLastError(delay ? ERROR_SUCCESS : error);
  return delay;
}

}  // namespace hestora::platform
