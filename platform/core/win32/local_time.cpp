/*
 * Gives the local wall-clock time, its milliseconds cut down to hundredths: 987 becomes 98.
 */
#include "platform/core/local_time.h"

#include <windows.h>

namespace hestora::platform {

LocalTime GetLocalTime() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
}

}  // namespace hestora::platform
