/*
 * Makes waitable events and semaphores and hands them out as handles. A create call builds the
 * object, gives it its starting state under StateMutex and only then registers it, so a new handle
 * never leads to a half-set object. Set, reset and release find the object by handle and type,
 * change it under that same mutex and publish the change.
 */
#include "platform/core/events.h"

#include <memory>
#include <mutex>

#include "platform/core/kernel_object.h"
#include "platform/core/last_error.h"

namespace hestora::platform {

namespace {

class Event final : public detail::WaitableObject {
 public:
  // Objects whose Acquire changes their state, automatic-reset events and semaphores, pass true to
  // the base; a manual-reset event passes false.
  explicit Event(bool manualReset) : WaitableObject(!manualReset), m_manualReset(manualReset) {}

  void Set(bool signalled) {
    m_signalled = signalled;
    Publish();
  }
  bool Signalled() const override { return m_signalled; }
  void Acquire() override {
    if (!m_manualReset) m_signalled = false;
  }

 private:
  const bool m_manualReset;
  bool m_signalled = false;
};

class Semaphore final : public detail::WaitableObject {
 public:
  Semaphore(std::int32_t count, std::int32_t maximum) : WaitableObject(true), m_count(count), m_maximum(maximum) {}

  bool Release(std::int32_t count, std::int32_t& previous) {
    previous = m_count;
    // The subtraction cannot overflow, as m_count stays between 0 and m_maximum, whereas m_count +
    // count could. With a count of 2 and a maximum of 3, releasing 2 is refused because 2 > 1.
    if (count > m_maximum - m_count) return false;
    m_count += count;
    Publish();
    return true;
  }
  bool Signalled() const override { return m_count > 0; }
  // Nothing is checked here: the caller must have seen Signalled() true, or the count would drop
  // below 0.
  void Acquire() override { --m_count; }

 private:
  std::int32_t m_count;
  const std::int32_t m_maximum;
};

// The handle of a freshly made object, or null with the last error set.
template <class T>
HANDLE Register(std::shared_ptr<T> object) {
  if (!object->Valid()) {
    SetLastError(object->CreationError());
    return nullptr;
  }
  // Cleared before the insert, so that an error set by InsertObject would still stand.
  SetLastError(ERROR_SUCCESS);
  return detail::InsertObject(std::move(object));
}

bool SetEventState(HANDLE handle, bool signalled) {
  const auto event = detail::FindObject<Event>(handle);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  std::lock_guard lock(detail::WaitableObject::StateMutex());
  event->Set(signalled);
  return true;
}

}  // namespace

HANDLE CreateEvent(void* /*securityAttributes*/, bool manualReset, bool initialState, const char* name) {
  if (name != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto event = std::make_shared<Event>(manualReset);
  if (event->Valid()) {
    std::lock_guard lock(detail::WaitableObject::StateMutex());
    event->Set(initialState);
  }
  return Register(std::move(event));
}

bool SetEvent(HANDLE event) { return SetEventState(event, true); }

bool ResetEvent(HANDLE event) { return SetEventState(event, false); }

HANDLE CreateSemaphore(void* /*securityAttributes*/, std::int32_t initialCount, std::int32_t maximumCount,
                       const char* name) {
  if (name != nullptr || maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Starts at 0 and takes the initial count through Release, so that a semaphore born signalled is
  // published too.
  auto semaphore = std::make_shared<Semaphore>(0, maximumCount);
  if (semaphore->Valid() && initialCount > 0) {
    std::int32_t previous = 0;
    std::lock_guard lock(detail::WaitableObject::StateMutex());
    semaphore->Release(initialCount, previous);
  }
  return Register(std::move(semaphore));
}

bool ReleaseSemaphore(HANDLE handle, std::int32_t releaseCount, std::int32_t* previousCount) {
  const auto semaphore = detail::FindObject<Semaphore>(handle);
  if (!semaphore) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (releaseCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::int32_t previous = 0;
  bool released = false;
  {
    std::lock_guard lock(detail::WaitableObject::StateMutex());
    released = semaphore->Release(releaseCount, previous);
  }
  if (!released) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return false;
  }
  if (previousCount != nullptr) *previousCount = previous;
  return true;
}

}  // namespace hestora::platform
