// A bus with no devices of its own for the notification tests: interfaces
// are added and removed by the test, which also emits the bus's events from
// a thread of the bus, as real buses do.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>

#include "platform/core/last_error.h"
#include "platform/devices/bus.h"

namespace hestora::devices::testing {

class TestBus : public Bus {
 public:
  std::vector<InterfaceInfo> PresentInterfaces(const platform::GUID& interfaceClass, std::uint32_t& error) override {
    std::lock_guard lock(m_mutex);
    std::vector<InterfaceInfo> found;
    std::copy_if(m_present.begin(), m_present.end(), std::back_inserter(found),
                 [&](const InterfaceInfo& info) { return info.interfaceClass == interfaceClass; });
    error = platform::ERROR_SUCCESS;
    return found;
  }

  std::unique_ptr<DeviceConnection> Open(const std::string& devicePath, std::uint32_t, std::uint32_t,
                                         std::uint32_t& error) override {
    std::lock_guard lock(m_mutex);
    const bool present = std::any_of(m_present.begin(), m_present.end(),
                                     [&](const InterfaceInfo& info) { return info.devicePath == devicePath; });
    error = present ? platform::ERROR_SUCCESS : platform::ERROR_FILE_NOT_FOUND;
    return present ? std::make_unique<DeviceConnection>() : nullptr;
  }

  std::uint64_t Subscribe(EventHandler handler) override {
    std::lock_guard lock(m_mutex);
    m_handlers.emplace(++m_lastId, std::move(handler));
    return m_lastId;
  }
  void Unsubscribe(std::uint64_t subscription) override {
    std::lock_guard lock(m_mutex);
    m_handlers.erase(subscription);
  }

  void Arrive(const InterfaceInfo& info) {
    {
      std::lock_guard lock(m_mutex);
      m_present.push_back(info);
    }
    Emit({BusEvent::Kind::InterfaceArrival, info});
  }
  void Leave(const InterfaceInfo& info) {
    {
      std::lock_guard lock(m_mutex);
      std::erase_if(m_present, [&](const InterfaceInfo& present) { return present.devicePath == info.devicePath; });
    }
    Emit({BusEvent::Kind::InterfaceRemoval, info});
  }
  // Returns once every subscriber has had the event.
  void Emit(const BusEvent& event) {
    std::thread([&] {
      std::lock_guard lock(m_mutex);  // held while handlers run: Unsubscribe waits for them
      for (const auto& [id, handler] : m_handlers) handler(event);
    }).join();
  }

 private:
  std::mutex m_mutex;
  std::vector<InterfaceInfo> m_present;
  std::map<std::uint64_t, EventHandler> m_handlers;
  std::uint64_t m_lastId = 0;
};

class TestBusFixture : public ::testing::Test {
 protected:
  void SetUp() override { m_previous = SetBusForTesting(m_bus); }
  void TearDown() override { SetBusForTesting(m_previous); }

  std::shared_ptr<TestBus> m_bus = std::make_shared<TestBus>();

 private:
  std::shared_ptr<Bus> m_previous;
};

}  // namespace hestora::devices::testing
