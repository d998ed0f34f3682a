// The system's own flag behind every waitable object (kernel_object.h): an
// eventfd on Linux, an event on Windows. It is raised exactly while its
// object is signalled, so that a wait for several objects is one system
// wait; whether a wait is satisfied is decided above it, under the objects'
// state lock.
#pragma once

#include <cstdint>

namespace hestora::platform::detail {

class Signal {
 public:
  // `takenByWait`: its object is one a satisfied wait takes (an
  // automatic-reset event, a semaphore). On Windows such a signal is an
  // automatic-reset event, which the system wait lowers itself: one system
  // call fewer for each wait.
  explicit Signal(bool takenByWait);
  ~Signal();
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  // False when the system could not make one; CreationError() is the system
  // error code of why.
  bool Valid() const { return m_native != kNone; }
  std::uint32_t CreationError() const { return m_creationError; }

  // Neither can fail on a valid signal; each is called only on a change.
  void Raise();
  void Lower();

  // True when a system wait that this signal ended has lowered it.
  bool LoweredByWait() const { return m_loweredByWait; }

  std::intptr_t Native() const { return m_native; }

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t m_native;
  bool m_loweredByWait;
  std::uint32_t m_creationError = 0;
};

// Blocks until one of the signals is raised or `milliseconds` (negative:
// no limit) have passed. A raised signal says only that its object was
// signalled at some moment. `woken` gets the index of a signal that ended
// the wait, or `count` when none did (time out, interruption). False, with
// the last error set, when the system wait failed.
bool WaitForAnySignal(const Signal* const* signals, std::uint32_t count, int milliseconds, std::uint32_t& woken);

}  // namespace hestora::platform::detail
