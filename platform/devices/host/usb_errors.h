// libusb results and the errno of device calls as the system error codes
// that callers of DeviceIoControl, ReadFile and CreateFile read from
// GetLastError.
#pragma once

#include <cstdint>

namespace hestora::devices::host {

std::uint32_t SystemErrorOf(int libusbError);

// A hidraw node answers EIO or ENODEV once its device has gone.
std::uint32_t SystemErrorOfErrno(int error);

}  // namespace hestora::devices::host
