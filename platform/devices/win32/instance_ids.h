// What the Windows host bus reads from the system's names of devices, and
// which of its errors mean that a device has left. No system calls: the same
// answers for every caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/device_ids.h"

namespace hestora::devices::win32 {

// The USB ids in a device instance id or interface path ("VID_2E7A&PID_0410"
// in any case, as in "HID\VID_2E7A&PID_0410&MI_00\7&1A2B&0&0000" or
// "\\?\usb#vid_2e7a&pid_04df#5&...#{...}"); nothing when it names none.
std::optional<ids::UsbId> UsbIdOf(std::string_view name);

// One device path the way the system compares them: device-change messages
// may spell a path in another case than the enumeration did.
std::string PathKey(std::string_view devicePath);

// A failed call's system error as the bus seam gives it. Windows fails I/O on
// a removed device with several errors (ERROR_DEVICE_NOT_CONNECTED,
// ERROR_ACCESS_DENIED from a pending delete, ...) that also have other
// causes, so what decides is whether the device node is still present: once
// it is not, every failure is ERROR_DEVICE_NOT_CONNECTED.
std::uint32_t DeviceErrorOf(std::uint32_t systemError, bool devicePresent);

}  // namespace hestora::devices::win32
