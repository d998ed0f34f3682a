#include "platform/core/threads.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/core/kernel_object.h"
#include "platform/core/last_error.h"
#include "platform/core/system_threads.h"

namespace hestora::platform {

namespace {

// Like the system's own pseudo-handle: a value no table entry ever has.
HANDLE const kCurrentThread = reinterpret_cast<HANDLE>(~std::uintptr_t{1});

class Thread final : public detail::WaitableObject {
 public:
  Thread(LPTHREAD_START_ROUTINE routine, void* parameter) : m_routine(routine), m_parameter(parameter) {}

  bool Signalled() const override { return m_ended; }
  bool Ended() const { return m_ended; }

  // At the thread's end: `self` is the thread's own reference.
  static void Ended(void* self) {
    const std::unique_ptr<std::shared_ptr<Thread>> thread(static_cast<std::shared_ptr<Thread>*>(self));
    std::lock_guard lock(StateMutex());
    (*thread)->m_ended = true;
    (*thread)->Publish();
  }
  std::uint32_t ExitCode() const { return m_ended ? m_exitCode : STILL_ACTIVE; }
  std::uint32_t SystemId() const { return m_systemId; }

  static void Run(void* self) {
    // The thread's own reference keeps the object alive after CloseHandle;
    // the handle is signalled only once what the thread owned (its windows,
    // its message queue) has gone with it.
    auto* thread = static_cast<std::shared_ptr<Thread>*>(self);
    detail::AtSystemThreadEnd(&Thread::Ended, thread);
    (*thread)->Started();
    (*thread)->m_exitCode = (*thread)->m_routine((*thread)->m_parameter);
  }

  // Blocks until the new thread has told its id.
  std::uint32_t WaitForStart() {
    std::unique_lock lock(m_startMutex);
    m_startedCondition.wait(lock, [&] { return m_systemId != 0; });
    return m_systemId;
  }

 private:
  void Started() {
    std::lock_guard lock(m_startMutex);
    m_systemId = detail::SystemThreadId();
    m_startedCondition.notify_all();
  }

  const LPTHREAD_START_ROUTINE m_routine;
  void* const m_parameter;
  std::mutex m_startMutex;
  std::condition_variable m_startedCondition;
  std::uint32_t m_systemId = 0;  // written once under m_startMutex before WaitForStart returns
  bool m_ended = false;          // under StateMutex
  std::uint32_t m_exitCode = 0;
};

bool FailWith(std::uint32_t code) {
  SetLastError(code);
  return false;
}

bool SucceedOrFailWith(std::uint32_t code) { return code == 0 || FailWith(code); }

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
    SetLastError(thread->CreationError());
    return nullptr;
  }
  auto* start = new std::shared_ptr<Thread>(thread);
  if (const std::uint32_t error = detail::StartSystemThread(&Thread::Run, start, stackSize)) {
    delete start;
    SetLastError(error);
    return nullptr;
  }
  const std::uint32_t id = thread->WaitForStart();
  if (threadId != nullptr) *threadId = id;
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

std::uint32_t GetCurrentThreadId() { return detail::SystemThreadId(); }

bool SetThreadPriority(HANDLE handle, int priority) {
  if (!KnownPriority(priority)) return FailWith(ERROR_INVALID_PARAMETER);
  if (handle == kCurrentThread) {
    return SucceedOrFailWith(detail::SetSystemThreadPriority(detail::SystemThreadId(), priority));
  }
  const auto thread = detail::FindObject<Thread>(handle);
  if (!thread) return FailWith(ERROR_INVALID_HANDLE);
  // Under the state lock the thread cannot end, so its id cannot have passed
  // to another thread.
  std::lock_guard lock(detail::WaitableObject::StateMutex());
  if (thread->Ended()) return true;
  return SucceedOrFailWith(detail::SetSystemThreadPriority(thread->SystemId(), priority));
}

}  // namespace hestora::platform
