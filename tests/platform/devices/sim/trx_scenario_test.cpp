// TRX recorders in scenario files: their collections, status replies and
// volume.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/devices/sim/scenario.h"
#include "platform/devices/sim/sim_trx_recorder.h"
#include "platform/devices/storage.h"
#include "tests/platform/devices/scenario_refusal.h"
#include "tests/platform/devices/sim/hid_fixture.h"

namespace hestora::devices::testing {
namespace {

using namespace hestora::platform;

// `fields` follows the type directly, so it brings its own leading comma. The device gets no name,
// which is why the messages identify it by its index.
std::string Scenario(const std::string& fields) { return R"({"devices": [{"type": "trx")" + fields + "}]}"; }

// Each text has one mistake, and the message must give the full path to it. In the last case the
// recorder "r" already takes "r-cmd" for its command part, so the clash is reported at the second
// device, which asks for that name openly.
TEST(TrxScenario, ErrorsNameTheField) {
  struct Case {
    std::string text;
    const char* message;
  };
  for (const Case& c : {
           Case{Scenario(R"(, "descriptor": "00")"), "devices[0].descriptor: unknown field"},
           Case{Scenario(R"(, "barcode": 1)"), "devices[0].barcode: expected true or false"},
           Case{Scenario(R"(, "volume": {"mountPoint": ""})"), "devices[0].volume.mountPoint: expected a folder"},
           Case{Scenario(R"(, "volume": {"letter": "E"})"), "devices[0].volume.letter: unknown field"},
           Case{Scenario(R"(, "statuses": [{"command": 256, "status": 1}])"),
                "devices[0].statuses[0].command: expected at most 255"},
           Case{R"({"devices": [{"type": "trx", "name": "r"}, {"type": "dfu", "name": "r-cmd"}]})",
                "devices[1].name: \"r-cmd\" is used twice"},
       })
    ExpectRefused(c.text, c.message, "/scenarios/s.json");
}

// A suite name of its own is needed because GoogleTest does not allow TEST and TEST_F in the same
// suite.
class TrxScenarioBus : public SimHidTest {};

TEST_F(TrxScenarioBus, RecorderPartsShareThePortAndAnswerWithTheirStatuses) {
  // The first recorder gives one port for all its parts; the second switches its bar-code part off
  // and puts its volume on another port. Hexadecimal values are strings, as JSON has no such
  // numbers.
  Install(sim::LoadScenarioText(R"({"devices": [
      {"type": "trx", "name": "rec", "port": "1-3", "productId": "0x0370", "serial": "4711",
       "statuses": [{"command": "0x81", "status": 3}],
       "volume": {"mountPoint": "card", "vendor": "Korvane", "product": "TRX Card"}},
      {"type": "trx", "name": "other", "barcode": false, "volume": {"port": "2-1"}}]})",
                                "/scenarios/s.json"));
  const auto command = m_bus->FindAs<sim::SimTrxCommandDevice>("rec-cmd");
  ASSERT_NE(command, nullptr);
  for (const char* name : {"rec", "rec-cmd", "rec-barcode", "rec-storage"})
    EXPECT_EQ(m_bus->Find(name)->Port(), "1-3") << name;
  EXPECT_EQ(m_bus->Find("other-barcode"), nullptr);
  EXPECT_EQ(m_bus->Find("other-storage")->Port(), "2-1");
  // Only the mounted volume has a root; the other is present all the same.
  EXPECT_EQ(GetLogicalDriveRoots(),
            std::vector<std::string>{std::filesystem::absolute("/scenarios/card").lexically_normal().string() + "/"});
  EXPECT_EQ(m_bus->PresentVolumes().size(), 2u);

  HANDLE handle = Open("sim:rec-cmd:hid:0");
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  std::uint8_t reply[2] = {};
  std::uint32_t done = 0;
  // 0x81 is listed in the scenario with status 3; 0x01 is not listed and is answered with 0.
  for (const auto& [value, status] : {std::pair<std::uint8_t, std::uint8_t>{0x81, 3}, {0x01, 0}}) {
    // The value follows the report number 0, and the reply has its status in the same place, byte
    // 1.
    const std::uint8_t report[] = {0, value};
    ASSERT_TRUE(WriteFile(handle, report, sizeof report, &done, nullptr));
    ASSERT_TRUE(ReadFile(handle, reply, sizeof reply, &done, nullptr));
    EXPECT_EQ(reply[1], status);
  }
}

}  // namespace
}  // namespace hestora::devices::testing
