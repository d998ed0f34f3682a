// Device handles: opening a device path found by the interface enumeration
// and device-control requests on it; CloseHandle (platform/core/handles.h)
// closes them. Every call goes to the
// process-wide device bus (platform/devices/bus.h); the bus backend that
// opened a handle owns what stands behind it until CloseHandle.
//
// Failures return false (or INVALID_HANDLE_VALUE) and leave the reason in
// GetLastError() (platform/core/last_error.h). A handle whose device has left
// the bus fails every request with ERROR_DEVICE_NOT_CONNECTED.
#pragma once

#include <cstdint>

#include "platform/core/handles.h"

namespace hestora::platform {

inline constexpr std::uint32_t GENERIC_READ = 0x80000000u;
inline constexpr std::uint32_t GENERIC_WRITE = 0x40000000u;
inline constexpr std::uint32_t FILE_SHARE_READ = 0x1;
inline constexpr std::uint32_t FILE_SHARE_WRITE = 0x2;
inline constexpr std::uint32_t OPEN_EXISTING = 3;
inline constexpr std::uint32_t FILE_FLAG_OVERLAPPED = 0x40000000u;

// Opens a device path as returned in SP_DEVICE_INTERFACE_DETAIL_DATA_A.
// Only OPEN_EXISTING is accepted (ERROR_INVALID_PARAMETER otherwise); a path
// that names no present device fails with ERROR_FILE_NOT_FOUND; a device that
// refuses to be opened gives its own error (e.g. ERROR_ACCESS_DENIED).
// securityAttributes and templateFile are not used and may be null.
HANDLE CreateFile(const char* devicePath, std::uint32_t desiredAccess, std::uint32_t shareMode,
                  void* securityAttributes, std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes,
                  HANDLE templateFile);

// Sends one device-control request and waits for it. `bytesReturned` (may be
// null) receives the number of output bytes written, 0 on failure.
bool DeviceIoControl(HANDLE device, std::uint32_t ioControlCode, const void* inBuffer, std::uint32_t inBufferSize,
                     void* outBuffer, std::uint32_t outBufferSize, std::uint32_t* bytesReturned, void* overlapped);

}  // namespace hestora::platform
