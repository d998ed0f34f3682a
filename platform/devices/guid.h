// Interface class identifiers and their text form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hestora::platform {

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];

  friend constexpr bool operator==(const GUID&, const GUID&) = default;
};

// Accepts "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", with or without braces,
// hex digits in either case; nothing else.
std::optional<GUID> ParseGuid(std::string_view text);

// "{9711BE20-1EC5-11D4-A9DF-00C0F05B839D}": braces, upper case.
std::string GuidToString(const GUID& guid);

// Devices in firmware-upgrade mode behind the DFU class driver.
inline constexpr GUID GUID_DEVINTERFACE_DFU = {
    0x9711BE20, 0x1EC5, 0x11D4, {0xA9, 0xDF, 0x00, 0xC0, 0xF0, 0x5B, 0x83, 0x9D}};
// HID collections.
inline constexpr GUID GUID_DEVINTERFACE_HID = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
// Disks (the recorders' mass storage).
inline constexpr GUID GUID_DEVINTERFACE_DISK = {
    0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};
// Volumes on disks.
inline constexpr GUID GUID_DEVINTERFACE_VOLUME = {
    0x53F5630D, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};

}  // namespace hestora::platform
