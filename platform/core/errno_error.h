// System error codes for the errno of a failed system call. errno values are
// never handed on as codes: they collide with codes that mean something else
// (EIO 5 would read as access denied, ENXIO 6 as an invalid handle).
#pragma once

#include <cstdint>

namespace hestora::platform {

// An errno value with no code of its own becomes ERROR_UNMAPPED_ERRNO_BASE +
// errno. Bit 29 marks codes that are an application's own, which no system
// code ever sets, so such a code is never read as another failure.
inline constexpr std::uint32_t ERROR_UNMAPPED_ERRNO_BASE = 0x20000000u;

// The code an errno value means for files, folders and the calls of this
// layer; 0 gives ERROR_SUCCESS.
std::uint32_t SystemErrorFromErrno(int error);

// The same for a call on an open device node, where EIO means the device has
// gone (a hidraw node answers a read after unplugging so): there it is
// ERROR_DEVICE_NOT_CONNECTED, not an I/O error of a present device.
std::uint32_t SystemErrorFromDeviceErrno(int error);

// Sets the thread's last error to SystemErrorFromErrno(error).
void SetLastErrorFromErrno(int error);

}  // namespace hestora::platform
