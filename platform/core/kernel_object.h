// The objects behind kernel handles, for the units that create them. Callers
// above the platform layer see only HANDLE (handles.h).
#pragma once

#include <memory>
#include <mutex>

#include "platform/core/handles.h"
#include "platform/core/signal.h"
#include "platform/core/state_lock.h"

namespace hestora::platform::detail {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
};

// An object that a wait can be satisfied by. Its system signal (signal.h) is
// raised exactly while the object is signalled, so that waits on several
// objects are one system wait. The state of every waitable object is guarded by one lock
// (StateMutex), which is what lets a wait for all objects take them at once.
class WaitableObject : public KernelObject {
 public:
  // `takenByWait` as for its signal (signal.h).
  explicit WaitableObject(bool takenByWait = false) : m_signal(takenByWait) {}

  // False when no system signal could be made; CreationError() tells why.
  bool Valid() const { return m_signal.Valid(); }
  std::uint32_t CreationError() const { return m_signal.CreationError(); }
  const Signal& SystemSignal() const { return m_signal; }

  static StateLock& StateMutex();

  // With StateMutex held.
  virtual bool Signalled() const = 0;
  // What a satisfied wait does to the object (an automatic-reset event
  // resets, a semaphore counts down); with StateMutex held.
  virtual void Acquire() {}
  // Brings the system signal in line with Signalled(); with StateMutex held, after
  // every change of state.
  void Publish();
  // After a system wait ended on this object's signal, with StateMutex
  // held: a signal that the wait lowered itself is no longer raised.
  // Publish() follows before the lock is let go.
  void NoteWoken() {
    if (m_signal.LoweredByWait()) m_raised = false;
  }

 private:
  Signal m_signal;
  bool m_raised = false;
};

HANDLE InsertObject(std::shared_ptr<KernelObject> object);

// The object of a handle if it is of type T, else null. The object is kept
// alive for the caller even if the handle is closed meanwhile.
std::shared_ptr<KernelObject> FindObject(HANDLE handle);
template <class T>
std::shared_ptr<T> FindObject(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(FindObject(handle));
}

}  // namespace hestora::platform::detail
