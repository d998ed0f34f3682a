// A device node named where a file belongs: Linux has one at a fixed path.
#include <gtest/gtest.h>

#include "platform/devices/bus.h"
#include "tests/platform/devices/scenario_refusal.h"

namespace hestora::devices::testing {
namespace {

TEST(Scenario, ADeviceNodeIsNoFile) {
  ExpectRefused(R"({"devices": [{"type": "dfu", "firmware": {"file": "/dev/zero"}}]})",
                "devices[0].firmware.file: /dev/zero is not a regular file");
  try {
    MakeBus("sim:/dev/zero");
    ADD_FAILURE() << "accepted: sim:/dev/zero";
  } catch (const BusConfigError& e) {
    EXPECT_STREQ(e.what(), "scenario /dev/zero: is not a regular file");
  }
}

}  // namespace
}  // namespace hestora::devices::testing
