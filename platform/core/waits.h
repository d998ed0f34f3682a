// Waiting for events, semaphores and threads (events.h, threads.h), alone or
// several together. Both calls block until the wait is satisfied or the
// time-out has passed; a time-out of 0 only tests.
#pragma once

#include <cstdint>

#include "platform/core/handles.h"

namespace hestora::platform {

inline constexpr std::uint32_t INFINITE = 0xFFFFFFFFu;
inline constexpr std::uint32_t WAIT_OBJECT_0 = 0;
inline constexpr std::uint32_t WAIT_TIMEOUT = 0x102;
inline constexpr std::uint32_t WAIT_FAILED = 0xFFFFFFFFu;
inline constexpr std::uint32_t MAXIMUM_WAIT_OBJECTS = 64;

// WAIT_OBJECT_0 when the object was signalled (an automatic-reset event is
// reset and a semaphore counted down by it), WAIT_TIMEOUT after `milliseconds`
// (INFINITE: never), WAIT_FAILED with ERROR_INVALID_HANDLE for a handle that
// is unknown or names nothing waitable.
std::uint32_t WaitForSingleObject(HANDLE handle, std::uint32_t milliseconds);

// Any (waitAll false): WAIT_OBJECT_0 + n for the lowest n of the signalled
// objects, and only that one is taken. All (waitAll true): WAIT_OBJECT_0 once
// every object is signalled at the same moment, and all are taken together;
// none is taken before that. WAIT_TIMEOUT and WAIT_FAILED as above; a count of
// 0 or above MAXIMUM_WAIT_OBJECTS, or one handle twice in a wait for all,
// fails with ERROR_INVALID_PARAMETER.
std::uint32_t WaitForMultipleObjects(std::uint32_t count, const HANDLE* handles, bool waitAll,
                                     std::uint32_t milliseconds);

}  // namespace hestora::platform
