// The simulated later TRX recorder: its answers from its own state, its
// timeline of button and bar-code reports, and its scenario fields.
#include "platform/devices/sim/sim_trx3_device.h"

#include <gtest/gtest.h>

#include <filesystem>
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
using Report = std::vector<std::uint8_t>;

// Tests call Load before anything else: it installs the scenario's bus and opens the recorder, and
// Send and Read both go through the handle it leaves in m_handle.
class Trx3RecorderTest : public SimHidTest {
 protected:
  void Load(const std::string& fields) {
    // `fields` is spliced in right after the name, so it has to begin with a comma or be empty.
    Install(sim::LoadScenarioText(R"({"devices": [{"type": "trx3", "name": "rec")" + fields + "}]}", "s.json"));
    m_bus->WaitUntilIdle();
    m_handle = Open("sim:rec:hid:0");
    ASSERT_NE(m_handle, INVALID_HANDLE_VALUE);
  }
  // Writes one frame (the bytes given, the rest 0).
  void Send(std::initializer_list<std::uint8_t> frame) {
    // Byte 0 is the HID report number, 0 here, so the frame starts at index 1 and may hold at most
    // 64 bytes. For the same reason frame byte 4 is report byte 5 in the checks below.
    Report report(65, 0);
    std::copy(frame.begin(), frame.end(), report.begin() + 1);
    std::uint32_t done = 0;
    ASSERT_TRUE(WriteFile(m_handle, report.data(), 65, &done, nullptr));
  }
  Report Read() {
    Report report(65, 0);
    std::uint32_t done = 0;
    EXPECT_TRUE(ReadFile(m_handle, report.data(), 65, &done, nullptr));
    return report;
  }
  std::shared_ptr<sim::SimTrx3Recorder> Recorder() { return m_bus->FindAs<sim::SimTrx3Recorder>("rec"); }

  HANDLE m_handle = INVALID_HANDLE_VALUE;
};

TEST_F(Trx3RecorderTest, AnswersItsIdentityAndKeepsWhatIsWrittenBack) {
  Load(R"(, "serial": "R-1", "identity": {"qmxNumber": "0x4100", "productString": "TRX4100",
        "featureIdentifier": 5, "serialNumber": 12345, "firmwareVersion": "3.007", "versionValue": 2})");
  HIDD_ATTRIBUTES attributes{};
  ASSERT_TRUE(HidD_GetAttributes(m_handle, &attributes));
  EXPECT_EQ(attributes.ProductID, ids::PID_TRX3_A);

  Send({0x82});
  const Report identity = Read();
  EXPECT_EQ(identity[1], 0x82);
  // The number 0x4100 travels low byte first. The name starts at byte 5 and has 40 bytes, which
  // puts the feature identifier at 45.
  EXPECT_EQ(identity[2], 0x00);
  EXPECT_EQ(identity[3], 0x41);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&identity[5])), "TRX4100");
  EXPECT_EQ(identity[45], 5);
  // 12345 is 0x3039, so its four bytes are 39 30 00 00; "3.007" follows as major 3 and minor 7,
  // and the version value 2 comes last.
  EXPECT_EQ(Report(identity.begin() + 46, identity.begin() + 53), (Report{0x39, 0x30, 0, 0, 3, 7, 2}));

  // 0x02 writes in the layout that 0x82 reads: 0x0DAC is 3500, and the zero after 'X' ends the
  // name. The frame is also zero where the reply carries the firmware version, yet that keeps its
  // value.
  Send({0x02, 0xAC, 0x0D, 0, 'X'});  // 3500
  EXPECT_EQ(Recorder()->CurrentIdentity().qmxNumber, ids::QMX_TRX3500);
  EXPECT_EQ(Recorder()->CurrentIdentity().productString, "X");
  EXPECT_EQ(m_bus->Report()["devices"][0]["identity"]["firmwareVersion"], "3.007");  // not written
}

TEST_F(Trx3RecorderTest, AnswersBlocksEntriesTextsAndKeepsLedsClockAndCommands) {
  Load(R"(, "settings": "81000000", "acceptTexts": false, "flag": true)");
  Send({0x81});
  EXPECT_EQ(Read()[1], 0x81);
  // The high bit marks a read: 0x01 stores the block that 0x81 returns. The write gets no reply,
  // so the next Read belongs to the second 0x81.
  Send({0x01, 0, 0, 0, 7});
  Send({0x81});
  EXPECT_EQ(Read()[5], 7);

  Send({0x0B, 4, 5, 6});
  Send({0x8B, 4});
  const Report entry = Read();
  EXPECT_EQ(Report(entry.begin() + 1, entry.begin() + 5), (Report{0x8B, 4, 5, 6}));
  // Unlike the writes above, 0x0D is answered, and that answer has to be taken before the one to
  // 0x8D.
  Send({0x0D, 'a', 'b', 'c', 'd'});
  EXPECT_EQ(Read()[3], 0x00);  // refused
  Send({0x8D});
  EXPECT_EQ(Read()[2], 1);

  Send({0x03, 0x0C});
  Send({0x06, 24, 12, 31, 23, 59, 0});
  Send({0x0A});
  // 0x99 must leave no trace in Commands(), and neither do the LED and clock writes.
  Send({0x99});
  EXPECT_EQ(Recorder()->LedState(), 0x0C);
  EXPECT_EQ(Recorder()->Clock(), (std::array<std::uint8_t, 6>{24, 12, 31, 23, 59, 0}));
  EXPECT_EQ(Recorder()->Commands(), std::vector<std::uint8_t>{0x0A});
}

TEST_F(Trx3RecorderTest, SendsButtonsAndBarcodesOnTheTimeline) {
  Load(R"(, "buttons": [{"at": 10, "down": [1, 8, 11]}], "barcodes": [{"at": 20, "code": "4711"}])");
  // One step passes both times, 10 and 20 ms, so both reports are waiting and are read in timeline
  // order.
  Advance(milliseconds(20));
  m_bus->WaitUntilIdle();
  const Report buttons = Read();
  // Byte 2 holds buttons 1 to 8 and byte 3 buttons 11 to 18, lowest bit first: 1 and 8 give 0x01 +
  // 0x80 = 0x81, and 11 gives 0x01.
  EXPECT_EQ(Report(buttons.begin(), buttons.begin() + 4), (Report{0, 0x80, 0x81, 0x01}));
  const Report barcode = Read();
  EXPECT_EQ(barcode[1], 0x8C);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&barcode[2])), "4711");
}

TEST_F(Trx3RecorderTest, ItsVolumeIsADeviceOfItsOwnOnTheRecordersPort) {
  Load(R"(, "port": "9-1", "volume": {"product": "TRX3900", "mountPoint": "rec"})");
  const auto storage = m_bus->Find("rec-storage");
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(storage->Port(), "9-1");
  // Beside the scenario file, in the system's own spelling.
  EXPECT_EQ(storage->Report()["mountPoint"], std::filesystem::absolute("rec").lexically_normal().string() + "/");
}

TEST(Trx3Scenario, ErrorsNameTheField) {
  // Sizes are tried one step past the limit: 41 characters against 40, and 130 hex digits, which
  // are 65 bytes, against 64. The loop adds the comma before the fields, so they carry none.
  const std::pair<std::string, const char*> kCases[] = {
      {R"("identity": {"firmwareVersion": "3.7.1"})", "devices[0].identity.firmwareVersion: expected MAJOR.MINOR"},
      {R"("identity": {"productString": ")" + std::string(41, 'p') + "\"}",
       "devices[0].identity.productString: expected at most 40 characters"},
      {R"("buttons": [{"at": 1, "down": [9]}])",
       "devices[0].buttons[0].down: device trx30: no button 9 (1 to 8 and 11 to 18)"},
      {R"("barcodes": [{"at": 1, "code": ")" + std::string(41, 'b') + "\"}]",
       "devices[0].barcodes[0].code: expected at most 40 characters"},
      {R"("settings": ")" + std::string(130, '0') + "\"", "devices[0].settings: expected at most 64 bytes"},
      {R"("flag": 1)", "devices[0].flag: expected true or false"},
      {R"("descriptor": "00")", "devices[0].descriptor: unknown field"},
      {R"("volume": {"mountPoint": ""})", "devices[0].volume.mountPoint: expected a folder"},
  };
  for (const auto& [fields, message] : kCases)
    ExpectRefused(R"({"devices": [{"type": "trx3", )" + fields + "}]}", message);
}

}  // namespace
}  // namespace hestora::devices::testing
