/*
 * Keeps a time as a held value plus, in real time, the steady-clock time passed since a start
 * point, and runs the listeners after each change, once the time's mutex is released.
 */
#include "platform/core/shared_clock.h"

namespace hestora::platform {

using std::chrono::milliseconds;

SharedClock::SharedClock() : m_realStart(std::chrono::steady_clock::now()) {}

milliseconds SharedClock::Now() const {
  std::lock_guard lock(m_mutex);
  if (!m_real) return m_held;
  // After RunFrom(500 ms), a call 200 ms later gives 500 + 200 = 700 ms.
  return m_held + std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - m_realStart);
}

bool SharedClock::RunsInRealTime() const {
  std::lock_guard lock(m_mutex);
  return m_real;
}

void SharedClock::Set(milliseconds now) {
  {
    std::lock_guard lock(m_mutex);
    m_real = false;
    m_held = now;
  }
  Notify();
}

void SharedClock::RunFrom(milliseconds now) {
  {
    std::lock_guard lock(m_mutex);
    m_real = true;
    m_held = now;
    m_realStart = std::chrono::steady_clock::now();
  }
  Notify();
}

std::uint64_t SharedClock::AddListener(std::function<void()> listener) {
  std::lock_guard lock(m_listenerMutex);
  const std::uint64_t id = m_nextListener++;
  m_listeners.emplace(id, std::move(listener));
  return id;
}

void SharedClock::RemoveListener(std::uint64_t id) {
  std::lock_guard lock(m_listenerMutex);
  m_listeners.erase(id);
}

void SharedClock::Notify() {
  // Held while listeners run, so RemoveListener waits for a running one; a listener may call
  // Now(), but must not add or remove listeners or move this clock, as the mutex is not recursive.
  std::lock_guard lock(m_listenerMutex);
  for (const auto& [id, listener] : m_listeners) listener();
}

const std::shared_ptr<SharedClock>& ProcessClock() {
  static const auto clock = std::make_shared<SharedClock>();
  return clock;
}

}  // namespace hestora::platform
