// The DFU class driver's side of a busy device, over a bus of simulated
// devices (which answer dfuDNBUSY but, on their own, have nobody to wait):
// a status request answered dfuDNBUSY waits the answer's poll timeout in real
// time and asks again, until the device is done, as the real driver does.
// It keeps when each request reached the device and whether a status
// request is waiting now.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/devices/bus.h"
#include "platform/devices/dfu_driver.h"

namespace hestora::tests {

class BusyWaitingDriver : public devices::Bus {
 public:
  using Clock = std::chrono::steady_clock;
  struct Sent {
    std::uint32_t code;
    Clock::time_point at;
  };

  explicit BusyWaitingDriver(std::shared_ptr<devices::Bus> inner) : m_inner(std::move(inner)) {}

  std::vector<devices::InterfaceInfo> PresentInterfaces(const platform::GUID& interfaceClass,
                                                        std::uint32_t& error) override {
    return m_inner->PresentInterfaces(interfaceClass, error);
  }
  std::unique_ptr<devices::DeviceConnection> Open(const std::string& devicePath, std::uint32_t access,
                                                  std::uint32_t share, std::uint32_t& error) override {
    auto connection = m_inner->Open(devicePath, access, share, error);
    if (!connection) return nullptr;
    return std::make_unique<Waiting>(std::move(connection), *this);
  }

  // Whether a status request is waiting out the device now, and since when.
  bool WaitingSince(Clock::time_point& since) const {
    since = Clock::time_point(Clock::duration(m_waitingSince.load()));
    return m_waiting;
  }
  // Every request that reached the device, the status polls included.
  std::vector<Sent> SentSoFar() const {
    std::lock_guard lock(m_mutex);
    return m_sent;
  }

 private:
  class Waiting : public devices::DeviceConnection {
   public:
    Waiting(std::unique_ptr<devices::DeviceConnection> inner, BusyWaitingDriver& driver)
        : m_inner(std::move(inner)), m_driver(driver) {}
    std::uint32_t Control(std::uint32_t code, const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
                          std::uint32_t& returned) override {
      for (;;) {
        m_driver.Record(code);
        const std::uint32_t result = m_inner->Control(code, in, inSize, out, outSize, returned);
        if (code != platform::dfu::IOCTL_DFU_GETSTATUS || result != platform::ERROR_SUCCESS) return result;
        const auto& status = *static_cast<const platform::dfu::DfuStatusRecord*>(out);
        if (status.bState != static_cast<std::uint8_t>(platform::dfu::State::dfuDnbusy)) return result;
        m_driver.m_waitingSince = Clock::now().time_since_epoch().count();
        m_driver.m_waiting = true;
        // A little past the poll timeout, so that the device's clock has passed it too.
        std::this_thread::sleep_for(std::chrono::milliseconds(platform::dfu::PollTimeoutOf(status) + 1));
        m_driver.m_waiting = false;
      }
    }

   private:
    std::unique_ptr<devices::DeviceConnection> m_inner;
    BusyWaitingDriver& m_driver;
  };

  void Record(std::uint32_t code) {
    std::lock_guard lock(m_mutex);
    m_sent.push_back({code, Clock::now()});
  }

  std::shared_ptr<devices::Bus> m_inner;
  std::atomic<bool> m_waiting{false};
  std::atomic<Clock::rep> m_waitingSince{0};
  mutable std::mutex m_mutex;
  std::vector<Sent> m_sent;
};

}  // namespace hestora::tests
