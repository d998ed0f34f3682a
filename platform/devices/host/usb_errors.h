// libusb results as the system error codes that callers of DeviceIoControl
// and CreateFile read from GetLastError.
#pragma once

#include <cstdint>

namespace hestora::devices::host {

std::uint32_t SystemErrorOf(int libusbError);

}  // namespace hestora::devices::host
