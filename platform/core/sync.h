// Mutual exclusion between the threads of one process, and sleeping.
#pragma once

#include <cstdint>
#include <mutex>

namespace hestora::platform {

// Recursive like the critical sections the components were written for: the
// owning thread may enter again, and leaves as often as it entered. Usable
// with std::lock_guard and std::unique_lock.
class CriticalSection {
 public:
  void lock() { m_mutex.lock(); }
  bool try_lock() { return m_mutex.try_lock(); }
  void unlock() { m_mutex.unlock(); }

 private:
  std::recursive_mutex m_mutex;
};

void Sleep(std::uint32_t milliseconds);

}  // namespace hestora::platform
