// The wall-clock time in the local time zone, to the hundredth of a second.
#pragma once

namespace hestora::platform {

struct LocalTime {
  int year;   // four digits
  int month;  // 1 to 12
  int day;
  int hour;
  int minute;
  int second;
  int hundredths;
};

LocalTime GetLocalTime();

}  // namespace hestora::platform
