#include "platform/core/waits.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/core/kernel_object.h"
#include "platform/core/last_error.h"

namespace hestora::platform {

namespace {

using Clock = std::chrono::steady_clock;
using detail::WaitableObject;

// Fixed arrays: a wait allocates nothing, so a thread that waits for each
// report does not allocate per report.
struct WaitSet {
  std::array<std::shared_ptr<WaitableObject>, MAXIMUM_WAIT_OBJECTS> objects;
  std::uint32_t count = 0;
  std::array<const detail::Signal*, MAXIMUM_WAIT_OBJECTS> watch;
  std::array<WaitableObject*, MAXIMUM_WAIT_OBJECTS> watchedObjects;
  std::uint32_t watched = 0;
  std::uint32_t woken = 0;  // the index in `watch` of the signal that ended the last system wait, else `watched`
};

// Takes what the wait asks for if it can be had now: the index to report, or
// nothing. Fills `watch` with the objects whose change could satisfy it.
std::optional<std::uint32_t> TryTake(WaitSet& set, bool waitAll) {
  std::lock_guard lock(WaitableObject::StateMutex());
  // Published last: taking the object first spares a raise and a lower.
  struct PublishWoken {
    WaitableObject* object;
    ~PublishWoken() {
      if (object != nullptr) object->Publish();
    }
  } woken{set.woken < set.watched ? set.watchedObjects[set.woken] : nullptr};
  if (woken.object != nullptr) woken.object->NoteWoken();
  set.watched = 0;
  for (std::uint32_t i = 0; i < set.count; ++i) {
    WaitableObject& object = *set.objects[i];
    if (!object.Signalled()) {
      set.watchedObjects[set.watched] = &object;
      set.watch[set.watched++] = &object.SystemSignal();
    } else if (!waitAll) {
      object.Acquire();
      object.Publish();
      return WAIT_OBJECT_0 + i;
    }
  }
  if (!waitAll || set.watched != 0) return std::nullopt;
  for (std::uint32_t i = 0; i < set.count; ++i) {
    set.objects[i]->Acquire();
    set.objects[i]->Publish();
  }
  return WAIT_OBJECT_0;
}

std::uint32_t Wait(WaitSet& set, bool waitAll, std::uint32_t milliseconds) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    if (const auto taken = TryTake(set, waitAll)) return *taken;
    int limit = -1;
    if (milliseconds != INFINITE) {
      // Rounded up, so that a wait never ends before its time.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return WAIT_TIMEOUT;
      limit = static_cast<int>(left);
    }
    // TryTake decides under the lock whether the wait is satisfied.
    if (!detail::WaitForAnySignal(set.watch.data(), set.watched, limit, set.woken)) return WAIT_FAILED;
  }
}

}  // namespace

std::uint32_t WaitForMultipleObjects(std::uint32_t count, const HANDLE* handles, bool waitAll,
                                     std::uint32_t milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  if (waitAll &&
      std::any_of(handles, handles + count, [&](HANDLE h) { return std::count(handles, handles + count, h) > 1; })) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  WaitSet set;
  for (; set.count < count; ++set.count) {
    set.objects[set.count] = detail::FindObject<WaitableObject>(handles[set.count]);
    if (!set.objects[set.count]) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
  }
  return Wait(set, waitAll, milliseconds);
}

std::uint32_t WaitForSingleObject(HANDLE handle, std::uint32_t milliseconds) {
  return WaitForMultipleObjects(1, &handle, false, milliseconds);
}

}  // namespace hestora::platform
