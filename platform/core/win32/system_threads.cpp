#include "platform/core/system_threads.h"

#include <process.h>
#include <windows.h>

namespace hestora::platform::detail {

namespace {

struct Start {
  void (*routine)(void*);
  void* argument;
};

// _beginthreadex, not CreateThread: the C runtime then sets itself up for the
// thread and runs its thread_local destructors at its end.
unsigned __stdcall Run(void* start) {
  const Start copy = *static_cast<Start*>(start);
  delete static_cast<Start*>(start);
  copy.routine(copy.argument);
  return 0;
}

}  // namespace

std::uint32_t StartSystemThread(void (*routine)(void*), void* argument, std::size_t stackSize) {
  auto* start = new Start{routine, argument};
  const auto thread = ::_beginthreadex(nullptr, static_cast<unsigned>(stackSize), &Run, start, 0, nullptr);
  if (thread == 0) {
    delete start;
    return ::GetLastError() != 0 ? ::GetLastError() : ERROR_NOT_ENOUGH_MEMORY;
  }
  ::CloseHandle(reinterpret_cast<HANDLE>(thread));
  return 0;
}

std::uint32_t SystemThreadId() { return ::GetCurrentThreadId(); }

// The constants of threads.h are the system's own values.
std::uint32_t SetSystemThreadPriority(std::uint32_t systemId, int priority) {
  const HANDLE thread = ::OpenThread(THREAD_SET_INFORMATION | THREAD_QUERY_INFORMATION, FALSE, systemId);
  if (thread == nullptr) return ::GetLastError();
  const std::uint32_t error = ::SetThreadPriority(thread, priority) ? 0 : ::GetLastError();
  ::CloseHandle(thread);
  return error;
}

}  // namespace hestora::platform::detail
