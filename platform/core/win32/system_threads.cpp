#include "platform/core/system_threads.h"

#include <pthread.h>
#include <windows.h>

// The C++ runtime runs thread_local destructors from a thread-library key of
// its own, and frees thread_local storage from another; the keys' destructors
// run in the order the keys were made. Registering one destructor while the
// program starts makes the runtime's key first, so that no thread_local
// destructor finds its object freed.
extern "C" int __cxa_thread_atexit(void (*destructor)(void*), void* object, void* dso);
extern "C" void* __dso_handle;

namespace hestora::platform::detail {

namespace {

[[maybe_unused]] const int g_destructorsFirst = __cxa_thread_atexit([](void*) {}, nullptr, &__dso_handle);

struct Start {
  void (*routine)(void*);
  void* argument;
};

// Through the C++ runtime's own thread library (winpthreads): threads the
// system starts directly do not always run their thread_local destructors,
// which is where a thread object is signalled.
void* Run(void* start) {
  const Start copy = *static_cast<Start*>(start);
  delete static_cast<Start*>(start);
  copy.routine(copy.argument);
  return nullptr;
}

struct EndOfThread {
  void (*callback)(void*);
  void* argument;
};

pthread_key_t EndKey() {
  static const pthread_key_t key = [] {
    pthread_key_t made{};
    ::pthread_key_create(&made, [](void* end) {
      const EndOfThread copy = *static_cast<EndOfThread*>(end);
      delete static_cast<EndOfThread*>(end);
      copy.callback(copy.argument);
    });
    return made;
  }();
  return key;
}

}  // namespace

void AtSystemThreadEnd(void (*callback)(void*), void* argument) {
  ::pthread_setspecific(EndKey(), new EndOfThread{callback, argument});
}

std::uint32_t StartSystemThread(void (*routine)(void*), void* argument, std::size_t stackSize) {
  pthread_attr_t attributes;
  ::pthread_attr_init(&attributes);
  ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  int error = stackSize != 0 ? ::pthread_attr_setstacksize(&attributes, stackSize) : 0;
  auto* start = new Start{routine, argument};
  pthread_t thread;
  if (error == 0) error = ::pthread_create(&thread, &attributes, &Run, start);
  ::pthread_attr_destroy(&attributes);
  if (error == 0) return 0;
  delete start;
  return error == EINVAL ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY;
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
