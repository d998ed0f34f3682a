// What the maker's older devices share: the LED output value, the write of
// the output value with its failure text, the button assignment kept in the
// registry, and the state number a button message moves the microphones to.
#pragma once

#include <cstdint>

#include "mvkusblb/device/UsbHidDevice.h"
#include "platform/registry/registry.h"

namespace hestora::mvkusblb {

// Bits of the output value: three inverted 2-bit LED fields, the mode bit and
// the command bit.
inline constexpr std::uint32_t kOutputModeBit = 0x40;
inline constexpr std::uint32_t kOutputCommandBit = 0x80;

// The button message that stands for none: never sent.
inline constexpr std::uint32_t kNoMessage = 1;

// The registry value that keeps whether sequences are sent.
inline constexpr const char* kSequenceEnabledValue = "SequenceEnabled";

// The output value of an LED mode (101 to 113; any other mode is all off).
std::uint32_t LedModeOutputValue(std::uint32_t ledMode);

// Stores `value` in `outputValue` and writes it through the device's
// WriteToDevice: 0, or ERR_WRITE_REPORT with "WriteToDevice() failed".
std::int32_t WriteOutputValue(UsbHidDevice& device, std::uint32_t& outputValue, std::uint32_t value);

// The subkey "ButtonAssignment" of `key`: one REG_DWORD per usage from
// `first` to `last`, named by the usage in decimal. False (logged with the
// registry's code) when the subkey cannot be created or opened; a missing
// value leaves its entry as it was.
bool SaveButtonAssignment(platform::HKEY key, const std::uint32_t (&messages)[UsbHidDevice::kMaxUsages],
                          std::uint32_t first, std::uint32_t last);
bool LoadButtonAssignment(platform::HKEY key, std::uint32_t (&messages)[UsbHidDevice::kMaxUsages], std::uint32_t first,
                          std::uint32_t last);

// The state number after `message` was sent: 1 for 2, 2 for 4, 6 for 6, 4 for
// 12, 3 for 14; any other message keeps `current`.
std::uint32_t LastStateAfter(std::uint32_t current, std::uint32_t message);

// The REG_DWORD kSequenceEnabledValue of `key`, which the microphones with
// sequences keep. False, logged with the registry's code, when it cannot be
// written, or read as 4 bytes of REG_DWORD (`enabled` then stays as it was).
bool SaveSequenceEnabled(platform::HKEY key, bool enabled);
bool LoadSequenceEnabled(platform::HKEY key, bool& enabled);

}  // namespace hestora::mvkusblb
