// Files a scenario names or writes, where only Linux has the case: a device
// node at a fixed path, a symbolic link anyone may plant.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/devices/bus.h"
#include "platform/devices/sim/scenario.h"
#include "tests/TempFolder.h"
#include "tests/platform/devices/scenario_refusal.h"
#include "tests/platform/devices/sim_fixture.h"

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

class ScenarioReport : public SimBusTest {};

// A link planted at a temporary name that can be guessed must not take the report.
TEST_F(ScenarioReport, ALinkAtItsTemporaryNameIsNotWrittenThrough) {
  Install(sim::LoadScenarioText(R"({"devices": [{"type": "dfu"}]})", "inline"));
  tests::TempFolder folder;
  const auto path = std::filesystem::path(folder.Path()) / "report.json";
  const auto victim = std::filesystem::path(folder.Path()) / "victim";
  std::ofstream(victim) << "precious";
  std::filesystem::create_symlink(victim, path.string() + ".tmp");
  m_bus->WriteReport(path.string());
  EXPECT_EQ(std::filesystem::file_size(victim), 8u);
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

}  // namespace
}  // namespace hestora::devices::testing
