/*
 * Turns the errno of a failed call into the thread's last error through a single switch. The value
 * comes in as an argument, so the caller has to pick it up before another call can overwrite
 * errno.
 */
#include "platform/core/errno_error.h"

#include <cerrno>
#include <cstdint>

#include "platform/core/last_error.h"

namespace hestora::platform {

void SetLastErrorFromErrno(int error) {
  switch (error) {
    case 0:
      SetLastError(ERROR_SUCCESS);
      break;
    case ENOENT:
      SetLastError(ERROR_FILE_NOT_FOUND);
      break;
    case ENOTDIR:
      SetLastError(ERROR_PATH_NOT_FOUND);
      break;
    case EACCES:
    // Both refusals become one code, so a reader of the last error cannot tell them apart.
    case EPERM:
      SetLastError(ERROR_ACCESS_DENIED);
      break;
    case EBADF:
      SetLastError(ERROR_INVALID_HANDLE);
      break;
    case ENOMEM:
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      break;
    case EEXIST:
      SetLastError(ERROR_ALREADY_EXISTS);
      break;
    case EAGAIN:
      SetLastError(ERROR_LOCK_VIOLATION);
      break;
    case EINVAL:
      SetLastError(ERROR_INVALID_PARAMETER);
      break;
    default:
      SetLastError(static_cast<std::uint32_t>(error));
      break;
  }
}

}  // namespace hestora::platform
