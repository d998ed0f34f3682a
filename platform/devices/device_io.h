// Device handles: opening a device path found by the interface enumeration,
// device-control requests and report reads and writes on it; CloseHandle
// (platform/core/handles.h) closes them. Every call goes to the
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

inline constexpr std::uint32_t ERROR_IO_INCOMPLETE = 996;
inline constexpr std::uint32_t ERROR_IO_PENDING = 997;
inline constexpr std::uint32_t ERROR_INVALID_USER_BUFFER = 1784;
// OVERLAPPED::Internal while the request is under way.
inline constexpr std::uintptr_t STATUS_PENDING = 0x103;

// One overlapped request. Internal holds the request's system error code
// once it has completed, InternalHigh the bytes transferred; Offset and
// OffsetHigh are not used by devices. hEvent (may be null) is reset when the
// request starts and set when it completes.
struct OVERLAPPED {
  std::uintptr_t Internal;
  std::uintptr_t InternalHigh;
  std::uint32_t Offset;
  std::uint32_t OffsetHigh;
  HANDLE hEvent;
};

// Opens a device path as returned in SP_DEVICE_INTERFACE_DETAIL_DATA_A.
// Only OPEN_EXISTING is accepted (ERROR_INVALID_PARAMETER otherwise); a path
// that names no present device fails with ERROR_FILE_NOT_FOUND; a device that
// refuses to be opened gives its own error (e.g. ERROR_ACCESS_DENIED).
// securityAttributes and templateFile are not used and may be null.
HANDLE CreateFile(const char* devicePath, std::uint32_t desiredAccess, std::uint32_t shareMode,
                  void* securityAttributes, std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes,
                  HANDLE templateFile);

// Sends one device-control request and waits for it. The firmware-upgrade
// driver's requests are checked against its transfer buffer's layout here,
// for every bus: ERROR_INVALID_PARAMETER for an input of the wrong length,
// ERROR_INSUFFICIENT_BUFFER for too little output room (dfu_driver.h). `bytesReturned` (may be
// null) receives the number of output bytes written, 0 on failure.
bool DeviceIoControl(HANDLE device, std::uint32_t ioControlCode, const void* inBuffer, std::uint32_t inBufferSize,
                     void* outBuffer, std::uint32_t outBufferSize, std::uint32_t* bytesReturned, void* overlapped);

// Reports on a HID collection's handle. Byte 0 of a report is its report id
// (0 for a collection without ids) and lengths count it.
//
// ReadFile reads one input report of InputReportByteLength bytes into
// `buffer`, which must hold at least that many (ERROR_INVALID_USER_BUFFER
// otherwise). On a handle opened without FILE_FLAG_OVERLAPPED it waits at
// most 1000 ms and then fails with ERROR_SEM_TIMEOUT, so that a device that
// never answers holds no caller for ever. On an overlapped handle
// `overlapped` is required: a report already queued completes the read at
// once (true, the event set); otherwise it fails with ERROR_IO_PENDING and
// completes later into `overlapped`, setting its event. One read is pending
// per handle at a time (ERROR_BUSY). `bytesRead` (may be null; ignored while
// pending) gets the report's length. ERROR_DEVICE_NOT_CONNECTED once the
// device has gone; ERROR_INVALID_FUNCTION on a handle of another device.
bool ReadFile(HANDLE device, void* buffer, std::uint32_t bytesToRead, std::uint32_t* bytesRead, OVERLAPPED* overlapped);

// Writes one output report of exactly OutputReportByteLength bytes
// (ERROR_INVALID_USER_BUFFER otherwise) and waits until the device has taken
// it; `overlapped` is not used. `bytesWritten` (may be null) gets the length.
bool WriteFile(HANDLE device, const void* buffer, std::uint32_t bytesToWrite, std::uint32_t* bytesWritten,
               OVERLAPPED* overlapped);

// The outcome of an overlapped read: true with `bytesTransferred`, or false
// with its error (ERROR_OPERATION_ABORTED for a cancelled read). While it is
// pending: waits for it with `wait`, else fails with ERROR_IO_INCOMPLETE.
bool GetOverlappedResult(HANDLE device, const OVERLAPPED* overlapped, std::uint32_t* bytesTransferred, bool wait);

// Ends the handle's pending read with ERROR_OPERATION_ABORTED (its event
// set); returns once it has completed. True also when nothing was pending.
bool CancelIo(HANDLE device);

}  // namespace hestora::platform
