// The manager's side of the notification handler in the handler's own tests:
// records the four calls the handler makes, in order, and throws from the one
// it is told to.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "mvkusblb/notify/DeviceNotificationSink.h"
#include "platform/core/handles.h"
#include "tests/mvkusblb/event_wait.h"

namespace hestora::mvkusblb {

struct ManagerCall {
  std::string operation;
  platform::HANDLE device = nullptr;
  std::uint32_t value = 0;  // the source, or the button code
  bool operator==(const ManagerCall&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const ManagerCall& call) {
    return out << call.operation << "(" << call.device << ", " << call.value << ")";
  }
};

class RecordingSink : public DeviceNotificationSink {
 public:
  std::int32_t AddDevice(platform::HANDLE hDevice, std::uint32_t dwSource) override {
    return Record({"AddDevice", hDevice, dwSource});
  }
  std::int32_t RemoveDevice(platform::HANDLE hDevice, std::uint32_t dwSource) override {
    return Record({"RemoveDevice", hDevice, dwSource});
  }
  std::int32_t RegisterDevice(platform::HANDLE hDevice) override { return Record({"RegisterDevice", hDevice, 0}); }
  std::int32_t SimulateButtonEvent(std::uint32_t code, std::uint32_t) override {
    return Record({"SimulateButtonEvent", nullptr, code});
  }

  void ThrowFrom(std::set<std::string> operations) {
    std::lock_guard lock(m_mutex);
    m_throwFrom = std::move(operations);
  }
  // Waits (bounded) until `call` has come; returns every call so far.
  std::vector<ManagerCall> WaitUntil(const ManagerCall& call) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, testing::kEventWait,
                       [&] { return std::find(m_calls.begin(), m_calls.end(), call) != m_calls.end(); });
    return m_calls;
  }

 private:
  std::int32_t Record(ManagerCall call) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back(call);
    m_changed.notify_all();
    if (m_throwFrom.contains(call.operation)) throw std::runtime_error("manager failed");
    return 0;
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<ManagerCall> m_calls;
  std::set<std::string> m_throwFrom;
};

}  // namespace hestora::mvkusblb
