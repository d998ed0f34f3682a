// The configuration manager's device tree: the parent of a device instance
// (SP_DEVINFO_DATA::DevInst from setupapi.h) and its instance id. The
// personalities of one physical device (its HID collections, its DFU mode, a
// volume) have the same parent, so "the same USB device" compares parents.
// Answers come from the process-wide device bus; none blocks on a device.
#pragma once

#include <cstdint>

#include "platform/devices/device_instances.h"

namespace hestora::platform {

using CONFIGRET = std::uint32_t;
inline constexpr CONFIGRET CR_SUCCESS = 0x00;
inline constexpr CONFIGRET CR_INVALID_POINTER = 0x03;
inline constexpr CONFIGRET CR_INVALID_FLAG = 0x04;
inline constexpr CONFIGRET CR_INVALID_DEVNODE = 0x05;
inline constexpr CONFIGRET CR_NO_SUCH_DEVNODE = 0x0D;
inline constexpr CONFIGRET CR_BUFFER_SMALL = 0x1A;

// CR_INVALID_DEVNODE for a number never given out, CR_NO_SUCH_DEVNODE for a
// device that is no longer present or has no parent; `flags` must be 0.
CONFIGRET CM_Get_Parent(DEVINST* parent, DEVINST child, std::uint32_t flags);

// The instance id, NUL-terminated; CR_BUFFER_SMALL (nothing written) when
// `bufferLength` characters do not hold it with its terminator.
CONFIGRET CM_Get_Device_ID(DEVINST devInst, char* buffer, std::uint32_t bufferLength, std::uint32_t flags);

}  // namespace hestora::platform
