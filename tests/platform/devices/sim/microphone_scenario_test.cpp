// Talvio II microphones, classic microphones and foot switches in scenario files.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/core/last_error.h"
#include "platform/devices/dfu_driver.h"
#include "platform/devices/hid/hidsdi.h"
#include "platform/devices/sim/scenario.h"
#include "platform/devices/sim/sim_talvio2_device.h"
#include "tests/platform/devices/dfu_client.h"
#include "tests/platform/devices/scenario_refusal.h"
#include "tests/platform/devices/sim/hid_fixture.h"

namespace hestora::devices::testing {
namespace {

using namespace hestora::platform;
using namespace std::chrono_literals;
using Report = std::vector<std::uint8_t>;

// The fields go inside the device object straight after its type, so a non-empty argument has to
// start with a comma.
std::string Mic(const std::string& fields) { return R"({"devices": [{"type": "talvio2")" + fields + "}]}"; }

TEST(MicrophoneScenario, ErrorsNameTheField) {
  struct Case {
    std::string text;
    const char* message;
  };
  // The duplicate name arises because a talvio2 device called mic also claims mic-dfu for its DFU
  // mode, so a separate device may not take that name.
  for (const Case& c : {
           // Several values sit just past a limit. Nine characters are one more than a serial
           // number may have, 20 parameters one more than the indexes 0 to 18, and 128 one more
           // than the seven bits left beside the flag, which is the top bit. Key 255 is refused
           // because 0xFF in the key's place asks for an entry instead of setting one.
           Case{Mic(R"(, "serial": "123456789")"), "devices[0].serial: expected at most 8 characters, not 9"},
           Case{Mic(R"(, "serial": "\u00c4")"), "devices[0].serial: expected ASCII text without control characters"},
           Case{Mic(R"(, "parameters": [0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0])"),
                "devices[0].parameters: expected at most 19 parameters, not 20"},
           Case{Mic(R"(, "parameters": [128])"), "devices[0].parameters[0]: expected at most 127"},
           Case{Mic(R"(, "parameters": [{"value": 1, "flag": 1}])"),
                "devices[0].parameters[0].flag: expected true or false"},
           Case{Mic(R"(, "leds": "0000")"), "devices[0].leds: expected 3 bytes, not 2"},
           Case{Mic(R"(, "entries": [{"key": 255}])"), "devices[0].entries[0].key: 0xFF asks for an entry"},
           Case{Mic(R"(, "buttons": [{"at": 1, "down": [9]}])"),
                "devices[0].buttons[0].down: button index 9 is not in 1..8 or 11..18"},
           Case{Mic(R"(, "faults": [{"kind": "stall"}])"),
                "devices[0].faults[0].kind: expected \"readError\", \"leave\", \"writeError\", \"replyDelay\", "
                "\"noReply\""},
           Case{Mic(R"(, "faults": [{"kind": "noReply", "command": 135, "echo": 1}])"),
                "devices[0].faults[0].echo: unknown field"},
           Case{Mic(R"(, "upgrade": {"leave": 1, "back": 2})"), "devices[0].upgrade.back: unknown field"},
           Case{Mic(R"(, "dfu": {"firmware": {"length": 1}})"), "devices[0].dfu.firmware: unknown field"},
           Case{R"({"devices": [{"type": "talvio2", "name": "mic"}, {"type": "dfu", "name": "mic-dfu"}]})",
                "devices[1].name: \"mic-dfu\" is used twice"},
           Case{R"({"devices": [{"type": "footswitch", "buttons": [{"at": 1, "down": [4]}]}]})",
                "devices[0].buttons[0].down: button usage 4 is not in 1..3"},
           Case{R"({"devices": [{"type": "classic", "productId": 1}]})", "devices[0].productId: unknown field"},
       })
    ExpectRefused(c.text, c.message);
}

// The helpers speak in command frames and compare whole ten-byte reports, id byte included.
// TryRead and Exchange need a handle that was opened overlapped.
class MicrophoneScenarioBus : public SimHidTest {
 protected:
  void Write(HANDLE handle, std::vector<std::uint8_t> frame) {
    // The id byte 0 goes in front and zeros fill up to ten bytes, so {0x87} is sent as 00 87 and
    // eight zeros. Callers can leave out trailing zeros, but bytes past the ninth of a frame would
    // be cut off.
    frame.insert(frame.begin(), 0);
    frame.resize(10);
    std::uint32_t done = 0;
    EXPECT_TRUE(WriteFile(handle, frame.data(), 10, &done, nullptr));
  }
  // The report waiting now on an overlapped handle, without blocking.
  std::optional<Report> TryRead(HANDLE handle) {
    // A reply still on its way through the bus would look like no reply, so the bus has to settle
    // before the read.
    m_bus->WaitUntilIdle();
    OVERLAPPED overlapped{};
    Report report(10);
    std::uint32_t read = 0;
    if (ReadFile(handle, report.data(), 10, &read, &overlapped)) return report;
    // The read that found nothing still refers to the local report and overlapped, and it could
    // take the next report, so it is cancelled before they go out of scope.
    EXPECT_TRUE(CancelIo(handle));
    return std::nullopt;
  }
  // Just one report is read back. Where a frame leads to two, as with buttonBeforeReply, the
  // second has to be fetched with TryRead.
  std::optional<Report> Exchange(HANDLE handle, std::vector<std::uint8_t> frame) {
    Write(handle, std::move(frame));
    return TryRead(handle);
  }
  void Pass(std::chrono::milliseconds time) {
    Advance(time);
    m_bus->WaitUntilIdle();
  }
};

// The steps share one device and one clock, so their order matters: the command faults are used up
// first, at time 0, then come the events at 100 ms, and the upgrade is last because it takes the
// HID interface away.
TEST_F(MicrophoneScenarioBus, ATalvio2WithItsStateTimelineFaultsAndUpgrade) {
  Install(sim::LoadScenarioText(Mic(R"(, "name": "mic", "port": "1-4", "productId": "0x0412",
      "qmxNumber": "0x2100", "serial": "SN42", "parameters": [1, {"value": 3, "flag": true}],
      "optionMode": 2, "optionValue": 5, "entries": [{"key": 7, "value": 8, "byte": 9}], "leds": "c10000",
      "firmware": {"hex": "484553544f52412d494d4147452d56455253494f4e3d30313132"},
      "buttons": [{"at": 100, "down": [1, 11]}], "barcodes": [{"at": 100, "code": "AB"}],
      "upgrade": {"leave": 5, "dfuArrive": 10}, "dfu": {"faults": [{"kind": "fail", "request": "reset"}]},
      "faults": [{"kind": "noReply", "command": "0x87"}, {"kind": "wrongEcho", "command": "0x86", "echo": 0},
                 {"kind": "buttonBeforeReply", "command": "0x81", "down": [2]}])"),
                                "s.json"));
  HANDLE handle = Open("sim:mic:hid:0", true);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  HIDD_ATTRIBUTES attributes{};
  ASSERT_TRUE(HidD_GetAttributes(handle, &attributes));
  EXPECT_EQ(attributes.ProductID, 0x0412);
  EXPECT_EQ(attributes.VersionNumber, 0x0112);  // the image's, as "versionNumber" is not given
  // Nine units hold the longest serial number, eight characters, and its terminating zero.
  char16_t serial[9] = {};
  ASSERT_TRUE(HidD_GetSerialNumberString(handle, serial, sizeof serial));
  EXPECT_EQ(std::u16string(serial), u"SN42");

  // Each fault strikes once.
  EXPECT_EQ(Exchange(handle, {0x87}), std::nullopt);
  // The noReply fault was used up by the first request, so the second is answered with the model
  // number 0x2100, high byte first.
  EXPECT_EQ(Exchange(handle, {0x87}), (Report{0, 0x87, 0, 0, 0, 0, 0, 0, 0x21, 0x00}));
  // With wrongEcho the command byte alone is replaced, here by 0, and the serial number still
  // follows it.
  EXPECT_EQ(Exchange(handle, {0x86}), (Report{0, 0, 'S', 'N', '4', '2', 0, 0, 0, 0}));
  // Button 2 is bit 1 of the last byte, 0x02. This report comes ahead of the answer, which the
  // next TryRead fetches: parameter 1 with value 3 and the flag in the top bit, 0x83.
  EXPECT_EQ(Exchange(handle, {0x81, 0, 0, 0, 0, 0, 0, 0, 1}), (Report{0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0x02}));
  EXPECT_EQ(TryRead(handle), (Report{0, 0x81, 0, 0, 0, 0, 0, 0, 0, 0x83}));
  EXPECT_EQ(Exchange(handle, {0x81}), (Report{0, 0x81, 0, 0, 0, 0, 0, 0, 0, 0x01}));
  // 0xFF followed by 7 asks for the entry with key 7. The reply has the key where 0xFF stood, then
  // its value 8 and byte 9.
  EXPECT_EQ(Exchange(handle, {0x04, 0, 0, 0, 0, 0, 0xFF, 7}), (Report{0, 0x04, 0, 0, 0, 0, 0, 7, 8, 9}));
  EXPECT_EQ(Exchange(handle, {0x83}), (Report{0, 0x83, 0, 0, 0, 0, 0, 0, 2, 5}));

  Pass(100ms);
  // Buttons 11 to 18 are the bits of the last byte but one and 1 to 8 those of the last, so 11 and
  // 1 down give 0x01 in both. The bar code is due at the same moment and is read after it.
  EXPECT_EQ(TryRead(handle), (Report{0, 0x80, 0, 0, 0, 0, 0, 0, 0x01, 0x01}));
  EXPECT_EQ(TryRead(handle), (Report{0, 0x85, 'A', 'B', 0, 0, 0, 0, 0, 0}));

  // The pointer keeps hold of the microphone across the upgrade, so its presence can be asked for
  // while the DFU device has taken its place.
  auto mic = m_bus->FindAs<sim::SimTalvio2Device>("mic");
  ASSERT_TRUE(mic);
  const auto report = m_bus->Report()["devices"][0];
  EXPECT_EQ(report["type"], "talvio2");
  EXPECT_EQ(report["commands"]["leds"], nlohmann::json::array({0xC1, 0, 0}));
  EXPECT_EQ(report["commands"]["parameters"][1], (nlohmann::json{{"value", 3}, {"flag", true}}));

  // The upgrade's delays and the DFU mode's fault.
  Write(handle, {0x08});
  // The 15 ms are the scenario's 5 for leaving and 10 for the DFU device's arrival.
  Pass(15ms);
  ASSERT_EQ(m_bus->FindAs<sim::SimDfuDevice>("mic-dfu"), mic->DfuMode());
  EXPECT_TRUE(m_bus->IsPresent(*mic->DfuMode()));
  EXPECT_FALSE(m_bus->IsPresent(*mic));
  HANDLE dfu = Open("sim:mic-dfu:0");
  // The scenario's fail fault strikes the first reset, and the second one goes through.
  EXPECT_FALSE(SimpleRequest(dfu, dfu::IOCTL_DFU_RESET));
  EXPECT_TRUE(SimpleRequest(dfu, dfu::IOCTL_DFU_RESET));
  // No delays are given for the way back, so this wait has to cover the default ones.
  Pass(520ms);
  EXPECT_TRUE(m_bus->IsPresent(*mic));
  // The count is 1 although no image was downloaded.
  EXPECT_EQ(m_bus->Report()["devices"][0]["upgrades"], 1);

  // A microphone of no stated model is an M2100.
  Install(sim::LoadScenarioText(Mic(R"(, "name": "plain")"), "s.json"));
  EXPECT_EQ(m_bus->FindAs<sim::SimTalvio2Device>("plain")->Firmware().Snapshot().qmxNumber, ids::QMX_M2100);
}

}  // namespace
}  // namespace hestora::devices::testing
