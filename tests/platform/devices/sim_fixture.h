// A simulated bus on a virtual clock, installed as the process's bus for the
// length of one test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "platform/core/shared_clock.h"
#include "platform/devices/bus.h"
#include "platform/devices/sim/sim_bus.h"

namespace hestora::devices::testing {

class SimBusTest : public ::testing::Test {
 protected:
  void SetUp() override { Install(std::make_shared<sim::SimBus>()); }
  void TearDown() override { SetBusForTesting(m_previous); }

  void Install(std::shared_ptr<sim::SimBus> bus) {
    m_clock->Set(m_now);
    bus->SetClock(m_clock);
    auto previous = SetBusForTesting(bus);
    if (!m_bus) m_previous = std::move(previous);
    m_bus = std::move(bus);
  }
  void Advance(std::chrono::milliseconds by) {
    m_now += by;
    m_clock->Set(m_now);
  }

  std::chrono::milliseconds m_now{0};
  std::shared_ptr<platform::SharedClock> m_clock = std::make_shared<platform::SharedClock>();
  std::shared_ptr<sim::SimBus> m_bus;

 private:
  std::shared_ptr<Bus> m_previous;
};

}  // namespace hestora::devices::testing
