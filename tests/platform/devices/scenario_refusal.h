// Scenario texts that the reader must refuse.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/devices/bus.h"
#include "platform/devices/sim/scenario.h"

namespace hestora::devices::testing {

// Fails the test when `text` loads, or when the message it is refused with
// does not hold `expected`.
inline void ExpectRefused(const std::string& text, const std::string& expected, const std::string& origin = "s.json") {
  try {
    sim::LoadScenarioText(text, origin);
    ADD_FAILURE() << "accepted: " << text;
  } catch (const BusConfigError& e) {
    EXPECT_NE(std::string(e.what()).find(expected), std::string::npos)
        << "message: " << e.what() << "\nexpected: " << expected;
  }
}

}  // namespace hestora::devices::testing
