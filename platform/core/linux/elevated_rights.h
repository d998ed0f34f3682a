// What makes a Linux process elevated (environment.h).
#pragma once

#include <sys/types.h>

namespace hestora::platform {

// Elevated: the kernel's secure-execution flag is set, or the effective user
// is root while the real user is not.
bool ElevatedRights(uid_t effectiveUser, uid_t realUser, bool secureExecution);

}  // namespace hestora::platform
