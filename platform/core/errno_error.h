// Turns the errno of a failed system call into the thread's last error.
#pragma once

namespace hestora::platform {

void SetLastErrorFromErrno(int error);

}  // namespace hestora::platform
