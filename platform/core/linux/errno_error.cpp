/*
 * Turns errno values into the error codes callers test for, by searching one table from the top.
 * The device variant changes a single case and leaves the rest to the general one, whose result
 * the last setter stores for the calling thread.
 */
#include "platform/core/errno_error.h"

#include <cerrno>

#include "platform/core/last_error.h"

namespace hestora::platform {

namespace {

struct Mapping {
  int error;
  std::uint32_t code;
};

// Several errno values may share a code, but each has one row, since the search stops at the first
// match.
constexpr Mapping kMappings[] = {
    {0, ERROR_SUCCESS},
    {EPERM, ERROR_ACCESS_DENIED},
    {EACCES, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EEXIST, ERROR_ALREADY_EXISTS},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {EFBIG, ERROR_FILE_TOO_LARGE},
    {EROFS, ERROR_WRITE_PROTECT},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EBUSY, ERROR_BUSY},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {EFAULT, ERROR_NOACCESS},
    {ERANGE, ERROR_INSUFFICIENT_BUFFER},
    {EAGAIN, ERROR_SEM_TIMEOUT},
    {ETIMEDOUT, ERROR_SEM_TIMEOUT},
    {EINTR, ERROR_OPERATION_ABORTED},
    {ECANCELED, ERROR_OPERATION_ABORTED},
    {EIO, ERROR_IO_DEVICE},
    {ENODEV, ERROR_DEVICE_NOT_CONNECTED},
    {ENXIO, ERROR_DEVICE_NOT_CONNECTED},
    {ESHUTDOWN, ERROR_DEVICE_NOT_CONNECTED},
    {EPIPE, ERROR_BROKEN_PIPE},
    {ENOTTY, ERROR_INVALID_FUNCTION},
    {ENOSYS, ERROR_CALL_NOT_IMPLEMENTED},
    {EOPNOTSUPP, ERROR_NOT_SUPPORTED},
};

}  // namespace

std::uint32_t SystemErrorFromErrno(int error) {
  for (const Mapping& mapping : kMappings) {
    if (mapping.error == error) return mapping.code;
  }
  // An errno without a row keeps its number as a distance from the base, which SystemErrorMeaning
  // subtracts again to find the text: base + 71 gives back 71.
  return ERROR_UNMAPPED_ERRNO_BASE + static_cast<std::uint32_t>(error);
}

// For a device, EIO counts as the device being gone, where the table would give ERROR_IO_DEVICE.
std::uint32_t SystemErrorFromDeviceErrno(int error) {
  return error == EIO ? ERROR_DEVICE_NOT_CONNECTED : SystemErrorFromErrno(error);
}

void SetLastErrorFromErrno(int error) { SetLastError(SystemErrorFromErrno(error)); }

}  // namespace hestora::platform
