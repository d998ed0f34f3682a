// Suspend and resume: logind's PrepareForSleep signal on the system bus
// (DBUS_SYSTEM_BUS_ADDRESS names another bus), on a thread of its own.
#pragma once

#include <functional>
#include <memory>

namespace hestora::devices::host {

class SleepWatch {
 public:
  // `onSleep(true)` before the machine sleeps, `onSleep(false)` after it
  // woke, on the watch's thread. Throws std::runtime_error, naming the cause,
  // when the system bus cannot be reached.
  explicit SleepWatch(std::function<void(bool sleeping)> onSleep);
  ~SleepWatch();
  SleepWatch(const SleepWatch&) = delete;
  SleepWatch& operator=(const SleepWatch&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace hestora::devices::host
