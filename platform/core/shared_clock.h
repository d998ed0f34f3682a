// A time line that one side drives and any thread reads: the wizard's view
// pushes its time into it, simulated devices arrive, leave and answer on it.
// Milliseconds from the clock's origin. Every call is thread-safe and none
// blocks for long: listeners run on the thread that moved the clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace hestora::platform {

class SharedClock {
 public:
  // Runs in real time from 0 at its creation.
  SharedClock();
  SharedClock(const SharedClock&) = delete;
  SharedClock& operator=(const SharedClock&) = delete;

  std::chrono::milliseconds Now() const;
  // Whether time passes by itself (real time) or only when set.
  bool RunsInRealTime() const;

  // From now on the clock stands at `now` until set again (a virtual clock).
  void Set(std::chrono::milliseconds now);
  // From now on the clock runs in real time from `now`.
  void RunFrom(std::chrono::milliseconds now);

  // Called after every Set and RunFrom, on the caller's thread, one call at
  // a time. Returns an id (never 0) for RemoveListener, which returns once
  // the listener is not running and never will be again.
  std::uint64_t AddListener(std::function<void()> listener);
  void RemoveListener(std::uint64_t id);

 private:
  void Notify();

  mutable std::mutex m_mutex;  // the time
  bool m_real = true;
  std::chrono::steady_clock::time_point m_realStart;
  std::chrono::milliseconds m_held{0};  // virtual: the time; real: the time at m_realStart

  std::mutex m_listenerMutex;  // the listeners, held while they run
  std::map<std::uint64_t, std::function<void()>> m_listeners;
  std::uint64_t m_nextListener = 1;
};

// The process's clock, which the wizard's view drives and the process's
// simulated bus follows.
const std::shared_ptr<SharedClock>& ProcessClock();

}  // namespace hestora::platform
