/*
 * Turns the text of Windows device names into USB ids and comparable path keys, and picks the
 * error that a failed device call reports; plain functions of their arguments, with no state
 * between them.
 */
#include "platform/devices/win32/instance_ids.h"

#include <cctype>

#include "platform/core/last_error.h"

namespace hestora::devices::win32 {

namespace {

// `upper` must be upper-cased already, since a lower-case digit would go wrong in c - 'A' + 10.
// "2E7A" builds up as 2, 46, 743, 11898.
std::optional<std::uint16_t> HexAfter(const std::string& upper, std::string_view key) {
  const std::size_t at = upper.find(key);
  if (at == std::string::npos || at + key.size() + 4 > upper.size()) return std::nullopt;
  std::uint16_t value = 0;
  for (std::size_t i = at + key.size(); i < at + key.size() + 4; ++i) {
    const char c = upper[i];
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = static_cast<std::uint16_t>(value * 16 + (c <= '9' ? c - '0' : c - 'A' + 10));
  }
  return value;
}

}  // namespace

std::optional<ids::UsbId> UsbIdOf(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto vendor = HexAfter(upper, "VID_");
  const auto product = HexAfter(upper, "&PID_");
  // Both ids must belong together: "VID_" and its digits take 8 characters, so "&PID_" has to
  // follow right there.
  if (!vendor || !product || upper.find("&PID_") != upper.find("VID_") + 8) return std::nullopt;
  return ids::UsbId{*vendor, *product};
}

std::string PathKey(std::string_view devicePath) {
  std::string key(devicePath);
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

std::uint32_t DeviceErrorOf(std::uint32_t systemError, bool devicePresent) {
  return devicePresent ? systemError : platform::ERROR_DEVICE_NOT_CONNECTED;
}

}  // namespace hestora::devices::win32
