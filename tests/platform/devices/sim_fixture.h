// A simulated bus on a virtual clock, installed as the process's bus for the
// length of one test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "platform/devices/bus.h"
#include "platform/devices/sim/sim_bus.h"

namespace hestora::devices::testing {

class SimBusTest : public ::testing::Test {
 protected:
  void SetUp() override { Install(std::make_shared<sim::SimBus>()); }
  void TearDown() override { SetBusForTesting(m_previous); }

  void Install(std::shared_ptr<sim::SimBus> bus) {
    bus->SetClock([this] { return m_now; });
    auto previous = SetBusForTesting(bus);
    if (!m_bus) m_previous = std::move(previous);
    m_bus = std::move(bus);
  }
  void Advance(std::chrono::milliseconds by) { m_now += by; }

  std::chrono::milliseconds m_now{0};
  std::shared_ptr<sim::SimBus> m_bus;

 private:
  std::shared_ptr<Bus> m_previous;
};

}  // namespace hestora::devices::testing
