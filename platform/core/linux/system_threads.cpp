#include "platform/core/system_threads.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/errno_error.h"
#include "platform/core/threads.h"

namespace hestora::platform::detail {

namespace {

// The priority as a nice value: HIGHEST is -10, LOWEST 10; each step 5,
// IDLE 19, TIME_CRITICAL -20.
int NiceValue(int priority) {
  switch (priority) {
    case THREAD_PRIORITY_IDLE:
      return 19;
    case THREAD_PRIORITY_TIME_CRITICAL:
      return -20;
    default:
      return -5 * priority;
  }
}

struct Start {
  void (*routine)(void*);
  void* argument;
};

void* Run(void* start) {
  const Start copy = *static_cast<Start*>(start);
  delete static_cast<Start*>(start);
  copy.routine(copy.argument);
  return nullptr;
}

// Made before anything else of the thread's, so it is the last of them to go.
struct EndOfThread {
  void (*callback)(void*) = nullptr;
  void* argument = nullptr;
  ~EndOfThread() {
    if (callback != nullptr) callback(argument);
  }
};

}  // namespace

void AtSystemThreadEnd(void (*callback)(void*), void* argument) {
  thread_local EndOfThread end;
  // Set in place: a temporary EndOfThread would run the callback as it goes.
  end.callback = callback;
  end.argument = argument;
}

std::uint32_t StartSystemThread(void (*routine)(void*), void* argument, std::size_t stackSize) {
  pthread_attr_t attributes;
  ::pthread_attr_init(&attributes);
  ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  int error = stackSize != 0 ? ::pthread_attr_setstacksize(&attributes, stackSize) : 0;
  auto* start = new Start{routine, argument};
  pthread_t system;
  if (error == 0) error = ::pthread_create(&system, &attributes, &Run, start);
  ::pthread_attr_destroy(&attributes);
  if (error == 0) return 0;
  delete start;
  // EAGAIN here is the system's limit on threads, not a time-out.
  return SystemErrorFromErrno(error == EAGAIN ? ENOMEM : error);
}

std::uint32_t SystemThreadId() { return static_cast<std::uint32_t>(::gettid()); }

std::uint32_t SetSystemThreadPriority(std::uint32_t systemId, int priority) {
  if (::setpriority(PRIO_PROCESS, static_cast<id_t>(systemId), NiceValue(priority)) == 0) return 0;
  return SystemErrorFromErrno(errno);
}

}  // namespace hestora::platform::detail
