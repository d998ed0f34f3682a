// Events and semaphores: waitable objects (waits.h) closed with CloseHandle.
// None of these calls blocks. Failures return null or false and leave the
// reason in GetLastError().
#pragma once

#include <cstdint>

#include "platform/core/handles.h"

namespace hestora::platform {

inline constexpr std::uint32_t ERROR_TOO_MANY_POSTS = 298;

// A manual-reset event stays signalled until ResetEvent and releases every
// waiter; an automatic-reset event releases one waiter and resets itself.
// Named objects are not supported: a name fails with ERROR_INVALID_PARAMETER.
// securityAttributes is not used and may be null.
HANDLE CreateEvent(void* securityAttributes, bool manualReset, bool initialState, const char* name);
// ERROR_INVALID_HANDLE for a handle that is not an event.
bool SetEvent(HANDLE event);
bool ResetEvent(HANDLE event);

// A semaphore is signalled while its count is above 0; each satisfied wait
// takes one off. 0 <= initialCount <= maximumCount and maximumCount > 0, or
// ERROR_INVALID_PARAMETER. Named objects are not supported, as for events.
HANDLE CreateSemaphore(void* securityAttributes, std::int32_t initialCount, std::int32_t maximumCount,
                       const char* name);
// Adds releaseCount (> 0) to the count; `previousCount` (may be null) gets the
// count before. A release past the maximum changes nothing and fails with
// ERROR_TOO_MANY_POSTS.
bool ReleaseSemaphore(HANDLE semaphore, std::int32_t releaseCount, std::int32_t* previousCount);

}  // namespace hestora::platform
