// A HID collection as hid.dll describes it from the preparsed data it made:
// the collection's usage and report lengths from the real HidP_GetCaps, and
// preparsed data whose HidP_ calls all go to hid.dll (hid/host_preparsed.h).
#pragma once

#include <cstdint>

#include "platform/devices/bus.h"

namespace hestora::devices::win32 {

// Takes `preparsed` (what HidD_GetPreparsedData gave, a PHIDP_PREPARSED_DATA)
// into `collection` and frees it with hid.dll's HidD_FreePreparsedData once
// the last handle on it is freed, or at once when it fails. ERROR_SUCCESS, or
// ERROR_INVALID_FUNCTION when hid.dll refuses the data or lacks a call.
std::uint32_t DescribeHostCollection(void* preparsed, platform::hid::TopLevelCollection& collection);

}  // namespace hestora::devices::win32
