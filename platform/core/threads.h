// Threads with a start routine, their exit codes and priorities. A thread
// handle is waitable (waits.h): signalled once the routine has returned.
// Closing the handle does not stop the thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/handles.h"

namespace hestora::platform {

using LPTHREAD_START_ROUTINE = std::uint32_t (*)(void* parameter);

inline constexpr std::uint32_t STILL_ACTIVE = 259;

inline constexpr int THREAD_PRIORITY_IDLE = -15;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

// Starts `startRoutine(parameter)` on a new thread and returns its handle;
// `threadId` (may be null) gets its id. Blocks only until the thread exists.
// Creation flags (such as starting suspended) are not supported: anything but
// 0 fails with ERROR_INVALID_PARAMETER, as does a null routine. A stack size of
// 0 means the default. securityAttributes is not used.
HANDLE CreateThread(void* securityAttributes, std::size_t stackSize, LPTHREAD_START_ROUTINE startRoutine,
                    void* parameter, std::uint32_t creationFlags, std::uint32_t* threadId);

// The routine's return value, or STILL_ACTIVE while it runs. Does not block.
bool GetExitCodeThread(HANDLE thread, std::uint32_t* exitCode);

// The calling thread, for the calls of this header; needs no CloseHandle
// (closing it fails with ERROR_INVALID_HANDLE and changes nothing).
HANDLE GetCurrentThread();

// The id of the calling thread, unique among the threads running now; the
// system's own thread id, so it matches what the system's tools show.
std::uint32_t GetCurrentThreadId();

// Sets a thread's scheduling priority: on Windows the system's own, on Linux
// as its nice value (HIGHEST is -10, LOWEST 10; each step 5, IDLE 19,
// TIME_CRITICAL -20). Raising it above normal needs the right to do so:
// without it the call fails with ERROR_ACCESS_DENIED and the thread runs on
// unchanged, which callers log and accept. A value other than the constants above fails with
// ERROR_INVALID_PARAMETER. Setting it on a thread that has ended does nothing.
// Does not block.
bool SetThreadPriority(HANDLE thread, int priority);

}  // namespace hestora::platform
