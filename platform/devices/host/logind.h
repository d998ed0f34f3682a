// Suspend and resume: logind's PrepareForSleep signal on the system bus
// (DBUS_SYSTEM_BUS_ADDRESS names another bus), on a thread of its own; and
// logind's delay inhibitors, which hold the sleep back until released.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/devices/notify/sleep_delay.h"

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

// A delay inhibitor for "sleep": logind sends PrepareForSleep(true) and waits
// (up to its own limit) until every such inhibitor is released before the
// machine sleeps. Null with `error` set when the bus or logind cannot be
// reached or refuses. Blocks for one call on its own connection, at most a
// second.
std::unique_ptr<platform::SleepDelay> InhibitSleep(const char* who, const char* why, std::uint32_t& error);

}  // namespace hestora::devices::host
