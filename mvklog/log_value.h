// Forms the value text of the parameter and variable entries from the caller's
// format and its one pointer-sized value (the rules are in mvklog/mvklog.h).
#pragma once

#include <cstdint>
#include <string>

namespace hestora::mvklog {

inline constexpr std::size_t kMaxValueText = 1023;

std::string FormatLogValue(const char* format, std::intptr_t value);

}  // namespace hestora::mvklog
