// HID devices and power events in scenario files.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/devices/hid/hidsdi.h"
#include "platform/devices/sim/scenario.h"
#include "tests/platform/devices/scenario_refusal.h"
#include "tests/platform/devices/sim/hid_fixture.h"

namespace hestora::devices::testing {
namespace {

using namespace hestora::platform;
using std::chrono::milliseconds;

// The vendor descriptor of the fixture as scenario text.
const std::string kDescriptorHex = "06a0ff0901a101090215002600ff75089508810209039102c0";

// Both arguments are spliced in as raw JSON, deviceFields inside the device object after its
// descriptor and topFields after the devices array, so a non-empty one has to start with a comma.
// Scenario(R"(, "serial": 7)") gives one hid device with a good descriptor and a numeric serial.
std::string Scenario(const std::string& deviceFields, const std::string& topFields = "") {
  return R"({"devices": [{"type": "hid", "descriptor": ")" + kDescriptorHex + "\"" + deviceFields + "}]" + topFields +
         "}";
}

// Each text has one thing wrong, and the expected message starts with the path of that field, with
// array positions counted from 0.
TEST(HidScenario, ErrorsNameTheField) {
  struct Case {
    std::string text;
    const char* message;
  };
  for (const Case& c : {
           // The first two cases write out their whole text because Scenario would give them the
           // valid descriptor they must not have.
           Case{R"({"devices": [{"type": "hid"}]})", "devices[0].descriptor: expected a string"},
           Case{R"({"devices": [{"type": "hid", "descriptor": "a1"}]})",
                "devices[0].descriptor: device hid0: report descriptor refused"},
           Case{Scenario(R"(, "firmware": {"length": 1})"), "devices[0].firmware: unknown field"},
           Case{Scenario(R"(, "serial": 7)"), "devices[0].serial: expected a string"},
           Case{Scenario(R"(, "versionNumber": 65536)"), "devices[0].versionNumber: expected at most 65535"},
           Case{Scenario(R"(, "port": "")"), "devices[0].port: expected a non-empty port"},
           Case{Scenario(R"(, "inputs": [{"at": 5, "report": "0102"}])"),
                "devices[0].inputs[0].report: no collection takes an input report of 2 bytes with id 1"},
           Case{Scenario(R"(, "inputs": [{"at": 5, "report": "000102030405060708", "late": 1}])"),
                "devices[0].inputs[0].late: unknown field"},
           Case{Scenario(R"(, "replies": [{"output": "00", "inputs": ["zz"]}])"),
                "devices[0].replies[0].inputs[0]: \"z\" at position 0 is not a hex digit"},
           Case{Scenario(R"(, "faults": [{"kind": "stall"}])"),
                "devices[0].faults[0].kind: expected \"readError\", \"leave\", \"writeError\" or \"replyDelay\""},
           Case{Scenario(R"(, "faults": [{"kind": "leave", "report": 2, "error": 5}])"),
                "devices[0].faults[0].error: unknown field"},
           Case{Scenario(R"(, "faults": [{"kind": "readError", "report": 1, "error": 0}])"),
                "devices[0].faults[0].error: 0 is success, not an error"},
           Case{Scenario("", R"(, "power": [{"at": 5, "event": "hibernate"}])"),
                "power[0].event: expected \"suspend\" or \"resume\", not \"hibernate\""},
       })
    ExpectRefused(c.text, c.message);
}

// GoogleTest wants one fixture class per suite, and HidScenario is already used with plain TEST,
// so the tests that need a bus get a suite name of their own.
class HidScenarioBus : public SimHidTest {};

// One scenario runs along the bus clock: the input report is due at 100 ms, the delayed reply at
// 120 and the suspend at 150. The three Advance calls, 100 + 20 + 30, stop at exactly these
// moments.
TEST_F(HidScenarioBus, DevicesInputsRepliesFaultsAndPower) {
  Install(sim::LoadScenarioText(Scenario(R"(, "name": "mic", "port": "1-2", "vendorId": "0x2E7A",
      "productId": "0x0411", "versionNumber": "0x0210", "serial": "Ä-77",
      "inputs": [{"at": 100, "report": "00aa000000000000bb"}],
      "replies": [{"output": "0001", "inputs": ["00ff000000000000ff"]}],
      "faults": [{"kind": "writeError", "write": 2, "error": 1167}, {"kind": "replyDelay", "delay": 20}])",
                                         R"(, "power": [{"at": 150, "event": "suspend"}])"),
                                "s.json"));
  m_bus->WaitUntilIdle();  // the arrivals at 0 are not what this test watches
  std::vector<int> kinds;
  std::mutex mutex;
  // Subscribing comes after the wait above; otherwise the arrival would be in kinds and the
  // comparison with a single suspend would fail.
  const auto subscription = m_bus->Subscribe([&](const BusEvent& event) {
    std::lock_guard lock(mutex);
    kinds.push_back(static_cast<int>(event.kind));
  });

  HANDLE handle = Open("sim:mic:hid:0");
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  HIDD_ATTRIBUTES attributes{};
  ASSERT_TRUE(HidD_GetAttributes(handle, &attributes));
  EXPECT_EQ(attributes.ProductID, 0x0411);
  EXPECT_EQ(attributes.VersionNumber, 0x0210);
  // The call takes the buffer's size in bytes, hence sizeof, which is 16 here. The serial needs
  // four UTF-16 units and a terminating zero.
  char16_t serial[8] = {};
  ASSERT_TRUE(HidD_GetSerialNumberString(handle, serial, sizeof serial));
  EXPECT_EQ(std::u16string(serial), u"\u00C4-77");
  EXPECT_EQ(m_bus->Find("mic")->Port(), "1-2");

  // A report is nine bytes, the id byte 0 and eight bytes of data, so report[1] is the first data
  // byte.
  std::vector<std::uint8_t> report(9);
  std::uint32_t done = 0;
  Advance(milliseconds(100));
  // The read below has no OVERLAPPED and would block on an empty queue, so the bus first gets to
  // deliver what fell due.
  m_bus->WaitUntilIdle();
  ASSERT_TRUE(ReadFile(handle, report.data(), 9, &done, nullptr));
  EXPECT_EQ(report[1], 0xAA);

  // This starts with 00 01, the two bytes the scenario's reply names as its output, and the rest
  // is zero.
  const std::vector<std::uint8_t> command{0, 1, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(WriteFile(handle, command.data(), 9, &done, nullptr));
  // The fault names write 2, counted from 1, so the same report that just went through is now
  // refused. Its error 1167 is ERROR_DEVICE_NOT_CONNECTED.
  EXPECT_FALSE(WriteFile(handle, command.data(), 9, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  // The reply to the write at 100 ms is held back by the replyDelay of 20 ms.
  Advance(milliseconds(20));
  m_bus->WaitUntilIdle();
  ASSERT_TRUE(ReadFile(handle, report.data(), 9, &done, nullptr));
  EXPECT_EQ(report[1], 0xFF);

  Advance(milliseconds(30));
  m_bus->WaitUntilIdle();
  // kinds is read below without the lock, so the bus is idle and the subscription ended before
  // that.
  m_bus->Unsubscribe(subscription);
  EXPECT_EQ(kinds, std::vector<int>{static_cast<int>(BusEvent::Kind::Suspend)});

  // A hid device of a scenario is reported with type "scripted" and mode "hid". The one recorded
  // output report is the first write, since the refused second write is not recorded.
  const auto entry = m_bus->Report()["devices"][0];
  EXPECT_EQ(entry["type"], "scripted");
  EXPECT_EQ(entry["mode"], "hid");
  EXPECT_EQ(entry["port"], "1-2");
  EXPECT_EQ(entry["outputReports"]["recorded"], nlohmann::json::array({"000100000000000000"}));
}

}  // namespace
}  // namespace hestora::devices::testing
