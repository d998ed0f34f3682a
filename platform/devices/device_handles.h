// What other units of the device layer need to know of an open device handle.
#pragma once

#include <string>

#include "platform/core/handles.h"

namespace hestora::platform::detail {

// The device path a handle from CreateFile was opened with; false for a handle
// that is not a device's.
bool DevicePathOf(HANDLE handle, std::string& path);

}  // namespace hestora::platform::detail
