// The system's threads under the thread objects of threads.h: pthreads on
// Linux, the system's own threads on Windows. Each call returns 0 or the
// system error code of its failure.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hestora::platform::detail {

// Runs routine(argument) on a new thread that nothing joins; a stack size of
// 0 is the default.
std::uint32_t StartSystemThread(void (*routine)(void* argument), void* argument, std::size_t stackSize);

// Runs callback(argument) when the calling thread ends, after its other
// thread_local objects are gone (on Linux; on Windows, where the C++
// runtime's thread_local destructors may find their storage already freed,
// from the thread library's own end-of-thread step instead). Once per thread.
void AtSystemThreadEnd(void (*callback)(void* argument), void* argument);

// The system's id of the calling thread.
std::uint32_t SystemThreadId();

// Sets the priority of a running thread by its system id; `priority` is one
// of the THREAD_PRIORITY_ constants of threads.h, already checked. Raising it
// may need a right the process lacks: then ERROR_ACCESS_DENIED.
std::uint32_t SetSystemThreadPriority(std::uint32_t systemId, int priority);

}  // namespace hestora::platform::detail
