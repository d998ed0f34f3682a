/*
 * Splits the system clock's time into local calendar fields and hundredths of a second.
 */
#include "platform/core/local_time.h"

#include <ctime>

namespace hestora::platform {

LocalTime GetLocalTime() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  struct tm parts {};
  ::localtime_r(&now.tv_sec, &parts);
  // tm counts years from 1900 and months from 0. 987654321 ns divided by 10000000 gives 98
  // hundredths.
  return LocalTime{parts.tm_year + 1900,
                   parts.tm_mon + 1,
                   parts.tm_mday,
                   parts.tm_hour,
                   parts.tm_min,
                   parts.tm_sec,
                   static_cast<int>(now.tv_nsec / 10000000)};
}

}  // namespace hestora::platform
