#include "platform/core/threads.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/core/errno_error.h"
#include "platform/core/kernel_object.h"
#include "platform/core/last_error.h"

namespace hestora::platform {

namespace {

// Like the system's own pseudo-handle: a value no table entry ever has.
HANDLE const kCurrentThread = reinterpret_cast<HANDLE>(~std::uintptr_t{1});

class Thread final : public detail::WaitableObject {
  struct EndOfThread {
    std::shared_ptr<Thread> thread;
    std::uint32_t code = 0;
    ~EndOfThread() {
      std::lock_guard lock(StateMutex());
      thread->m_exitCode = code;
      thread->m_ended = true;
      thread->Publish();
    }
  };

 public:
  Thread(LPTHREAD_START_ROUTINE routine, void* parameter) : m_routine(routine), m_parameter(parameter) {}

  bool Signalled() const override { return m_ended; }
  bool Ended() const { return m_ended; }
  std::uint32_t ExitCode() const { return m_ended ? m_exitCode : STILL_ACTIVE; }
  pid_t SystemId() const { return m_systemId; }

  static void* Run(void* self) {
    // Made before anything else of this thread's, so it is the last of them
    // to go: the handle is signalled only once what the thread owned (its
    // windows, its message queue) has gone with it.
    thread_local EndOfThread end;
    // The thread's own reference keeps the object alive after CloseHandle.
    end.thread = std::move(*static_cast<std::shared_ptr<Thread>*>(self));
    delete static_cast<std::shared_ptr<Thread>*>(self);
    end.thread->Started();
    end.code = end.thread->m_routine(end.thread->m_parameter);
    return nullptr;
  }

  // Blocks until the new thread has told its id.
  pid_t WaitForStart() {
    std::unique_lock lock(m_startMutex);
    m_startedCondition.wait(lock, [&] { return m_systemId != 0; });
    return m_systemId;
  }

 private:
  void Started() {
    std::lock_guard lock(m_startMutex);
    m_systemId = ::gettid();
    m_startedCondition.notify_all();
  }

  const LPTHREAD_START_ROUTINE m_routine;
  void* const m_parameter;
  std::mutex m_startMutex;
  std::condition_variable m_startedCondition;
  pid_t m_systemId = 0;  // written once under m_startMutex before WaitForStart returns
  bool m_ended = false;  // under StateMutex
  std::uint32_t m_exitCode = 0;
};

bool FailWith(std::uint32_t code) {
  SetLastError(code);
  return false;
}

bool FailWithErrno(int error) {
  SetLastErrorFromErrno(error);
  return false;
}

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

bool KnownPriority(int priority) {
  return priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL ||
         (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST);
}

}  // namespace

HANDLE CreateThread(void* /*securityAttributes*/, std::size_t stackSize, LPTHREAD_START_ROUTINE startRoutine,
                    void* parameter, std::uint32_t creationFlags, std::uint32_t* threadId) {
  if (startRoutine == nullptr || creationFlags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto thread = std::make_shared<Thread>(startRoutine, parameter);
  if (!thread->Valid()) {
    SetLastErrorFromErrno(thread->CreationErrno());
    return nullptr;
  }
  pthread_attr_t attributes;
  ::pthread_attr_init(&attributes);
  ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  int error = stackSize != 0 ? ::pthread_attr_setstacksize(&attributes, stackSize) : 0;
  auto* start = new std::shared_ptr<Thread>(thread);
  pthread_t system;
  if (error == 0) error = ::pthread_create(&system, &attributes, &Thread::Run, start);
  ::pthread_attr_destroy(&attributes);
  if (error != 0) {
    delete start;
    // EAGAIN here is the system's limit on threads, not a time-out.
    SetLastErrorFromErrno(error == EAGAIN ? ENOMEM : error);
    return nullptr;
  }
  const pid_t id = thread->WaitForStart();
  if (threadId != nullptr) *threadId = static_cast<std::uint32_t>(id);
  SetLastError(ERROR_SUCCESS);
  return detail::InsertObject(std::move(thread));
}

bool GetExitCodeThread(HANDLE handle, std::uint32_t* exitCode) {
  const auto thread = detail::FindObject<Thread>(handle);
  if (!thread) return FailWith(ERROR_INVALID_HANDLE);
  if (exitCode == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
  std::lock_guard lock(detail::WaitableObject::StateMutex());
  *exitCode = thread->ExitCode();
  return true;
}

HANDLE GetCurrentThread() { return kCurrentThread; }

std::uint32_t GetCurrentThreadId() { return static_cast<std::uint32_t>(::gettid()); }

bool SetThreadPriority(HANDLE handle, int priority) {
  if (!KnownPriority(priority)) return FailWith(ERROR_INVALID_PARAMETER);
  if (handle == kCurrentThread) {
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), NiceValue(priority)) == 0 || FailWithErrno(errno);
  }
  const auto thread = detail::FindObject<Thread>(handle);
  if (!thread) return FailWith(ERROR_INVALID_HANDLE);
  // Under the state lock the thread cannot end, so its id cannot have passed
  // to another thread.
  std::lock_guard lock(detail::WaitableObject::StateMutex());
  if (thread->Ended()) return true;
  return ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread->SystemId()), NiceValue(priority)) == 0 ||
         FailWithErrno(errno);
}

}  // namespace hestora::platform
