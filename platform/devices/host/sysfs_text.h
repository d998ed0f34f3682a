// Reading sysfs and udev values: numbers without a sign or a trailing rest,
// and texts without their trailing newline and padding.
#pragma once

#include <charconv>
#include <string_view>

namespace hestora::devices::host {

template <typename Number>
bool ParseNumber(std::string_view text, Number& value, int base) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc{} && end == text.data() + text.size();
}

// sysfs values end in a newline; SCSI identification is padded with blanks.
inline std::string_view Trimmed(const char* text) {
  std::string_view value = text != nullptr ? text : "";
  while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
  return value;
}

}  // namespace hestora::devices::host
