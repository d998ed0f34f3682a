// The simulated Talvio II: its firmware's answer to each command frame, its
// faults, and the frames, buttons and bar codes through a handle of the bus.
#include <gtest/gtest.h>

#include <optional>

#include "platform/core/last_error.h"
#include "platform/devices/hid/hid_calls.h"
#include "platform/devices/hid/hidsdi.h"
#include "platform/devices/sim/sim_talvio2_device.h"
#include "tests/platform/devices/sim/hid_fixture.h"

namespace hestora::devices::testing {
namespace {

using namespace hestora::platform;
using sim::Talvio2Firmware;
using Frame = Talvio2Firmware::Frame;
using Report = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// The values differ from zero so that a reply filled with zeros cannot pass for them. Index 18 is
// the last parameter, and the serial number has the full eight characters.
Talvio2Firmware::State KnownState() {
  Talvio2Firmware::State state;
  state.qmxNumber = 0x1234;
  state.serial = "SN000042";
  state.parameters[5] = 0x85;  // value 5 with the flag
  state.parameters[18] = 0x7F;
  state.optionMode = 2;
  state.optionValue = 7;
  state.entries[5] = {9, 1};
  return state;
}

// Builds a nine-byte frame from pairs of position and value, with zeros elsewhere: F({{0, 0x81},
// {8, 5}}) is 0x81, seven zeros and 5. Positions are not checked and have to be below 9.
Frame F(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
  Frame frame{};
  for (const auto& [at, value] : bytes) frame[at] = value;
  return frame;
}

// For four settings the query is the set command with the top bit added, as 0x07 sets the QMX
// number and 0x87 asks for it. Command 0x04 does both, and 0xFF in byte 6 makes it a query. An
// unknown parameter or entry is still answered, with zeros for its value, but an unknown command
// is not.
TEST(Talvio2Firmware, AnswersEachCommandFrameFromItsState) {
  struct Case {
    const char* what;
    std::vector<Frame> before;  // frames without a reply, sent first
    Frame request;
    std::optional<Frame> reply;
  };
  // A parameter's index moves: a query has it in byte 8, whereas a set has it in byte 7 and the
  // value in byte 8.
  const Case cases[] = {
      {"QMX number", {}, F({{0, 0x87}}), F({{0, 0x87}, {7, 0x12}, {8, 0x34}})},
      {"serial number", {}, F({{0, 0x86}}), Frame{0x86, 'S', 'N', '0', '0', '0', '0', '4', '2'}},
      {"parameter with its flag", {}, F({{0, 0x81}, {8, 5}}), F({{0, 0x81}, {8, 0x85}})},
      {"last parameter", {}, F({{0, 0x81}, {8, 18}}), F({{0, 0x81}, {8, 0x7F}})},
      {"no parameter 19", {}, F({{0, 0x81}, {8, 19}}), F({{0, 0x81}})},
      {"option mode and value", {}, F({{0, 0x83}}), F({{0, 0x83}, {7, 2}, {8, 7}})},
      {"entry", {}, F({{0, 0x04}, {6, 0xFF}, {7, 5}}), F({{0, 0x04}, {6, 5}, {7, 9}, {8, 1}})},
      {"unknown entry", {}, F({{0, 0x04}, {6, 0xFF}, {7, 6}}), F({{0, 0x04}, {6, 6}})},
      {"QMX number set", {F({{0, 0x07}, {7, 0xAB}, {8, 0xCD}})}, F({{0, 0x87}}), F({{0, 0x87}, {7, 0xAB}, {8, 0xCD}})},
      {"short serial number set",
       {F({{0, 0x06}, {1, 'A'}, {2, 'B'}})},
       F({{0, 0x86}}),
       F({{0, 0x86}, {1, 'A'}, {2, 'B'}})},
      {"parameter set with its flag",
       {F({{0, 0x01}, {7, 3}, {8, 0x81}})},
       F({{0, 0x81}, {8, 3}}),
       F({{0, 0x81}, {8, 0x81}})},
      {"parameter 19 set changes nothing", {F({{0, 0x01}, {7, 19}, {8, 9}})}, F({{0, 0x81}, {8, 19}}), F({{0, 0x81}})},
      {"option mode set with its value",
       {F({{0, 0x03}, {7, 0xFF}, {8, 4}})},
       F({{0, 0x83}}),
       F({{0, 0x83}, {7, 0xFF}, {8, 4}})},
      {"option value set takes mode 0", {F({{0, 0x03}, {8, 9}})}, F({{0, 0x83}}), F({{0, 0x83}, {8, 9}})},
      {"entry set",
       {F({{0, 0x04}, {6, 2}, {7, 3}, {8, 4}})},
       F({{0, 0x04}, {6, 0xFF}, {7, 2}}),
       F({{0, 0x04}, {6, 2}, {7, 3}, {8, 4}})},
      {"LED state has no reply", {}, F({{0, 0x02}, {6, 0xC1}}), std::nullopt},
      {"unknown command", {}, F({{0, 0x55}}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts with fresh firmware, so what one case sets cannot show up in the next.
    Talvio2Firmware firmware(KnownState());
    for (const Frame& frame : c.before) EXPECT_TRUE(firmware.OnFrame(frame).replies.empty());
    const auto answer = firmware.OnFrame(c.request);
    EXPECT_FALSE(answer.enterUpgradeMode);
    // No expected reply means that no frame at all may come back, which is not the same as a frame
    // of zeros.
    if (c.reply)
      EXPECT_EQ(answer.replies, std::vector<Frame>{*c.reply});
    else
      EXPECT_TRUE(answer.replies.empty());
  }

  Talvio2Firmware firmware(KnownState());
  // The LED state is bytes 6 to 8 of the frame. With no reply to look at, it is checked through
  // Snapshot.
  firmware.OnFrame(F({{0, 0x02}, {6, 0xC1}, {7, 0x20}, {8, 0x80}}));
  EXPECT_EQ(firmware.Snapshot().leds, (std::array<std::uint8_t, 3>{0xC1, 0x20, 0x80}));
  // The firmware only reports that it should enter upgrade mode, and acting on that is left to its
  // caller.
  const auto upgrade = firmware.OnFrame(F({{0, 0x08}}));
  EXPECT_TRUE(upgrade.enterUpgradeMode);
  EXPECT_TRUE(upgrade.replies.empty());
  // Frames without a reply count too, here the LED frame and the upgrade frame.
  EXPECT_EQ(firmware.FramesReceived(), 2u);
}

TEST(Talvio2Firmware, FaultsStrikeTheRepliesOfTheirCommandAsOftenAsAsked) {
  using Kind = Talvio2Firmware::Fault::Kind;
  Talvio2Firmware firmware(KnownState());
  const Frame button = Talvio2Firmware::ButtonReport(std::vector<unsigned>{1});
  // The third value is how many replies the fault strikes, and std::nullopt sets no limit.
  firmware.AddFault({Kind::noReply, 0x87, 1});
  firmware.AddFault({Kind::buttonBeforeReply, 0x81, std::nullopt, button});
  firmware.AddFault({Kind::wrongEcho, 0x86, 2, {}, 0x80});

  EXPECT_TRUE(firmware.OnFrame(F({{0, 0x87}})).replies.empty());
  EXPECT_EQ(firmware.OnFrame(F({{0, 0x87}})).replies.size(), 1u);
  // Three rounds go past the counts of 1 and 2 used by the other faults, and the button still
  // comes ahead of each reply.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(firmware.OnFrame(F({{0, 0x81}, {8, 5}})).replies,
              (std::vector<Frame>{button, F({{0, 0x81}, {8, 0x85}})}));
  // Byte 0 is the echoed command. The fault's 0x80 stands in it for two replies, and the third has
  // the true 0x86 again.
  EXPECT_EQ(firmware.OnFrame(F({{0, 0x86}})).replies.at(0)[0], 0x80);
  EXPECT_EQ(firmware.OnFrame(F({{0, 0x86}})).replies.at(0)[0], 0x80);
  EXPECT_EQ(firmware.OnFrame(F({{0, 0x86}})).replies.at(0)[0], 0x86);
  // A fault of a command without a reply changes nothing of what it does.
  firmware.AddFault({Kind::noReply, 0x07, std::nullopt});
  // Bytes 7 and 8 are 0 and 1, so the number becomes 1 even though the fault is set on this
  // command.
  firmware.OnFrame(F({{0, 0x07}, {8, 1}}));
  EXPECT_EQ(firmware.Snapshot().qmxNumber, 1);
}

TEST(Talvio2Firmware, ButtonAndBarcodeReports) {
  // Buttons 1 to 8 are bits 0 to 7 of byte 8 and buttons 11 to 18 the same bits of byte 7. So 1
  // and 8 give 0x01 + 0x80 = 0x81, and 11 and 18 give the same one byte earlier.
  EXPECT_EQ(Talvio2Firmware::ButtonReport(std::vector<unsigned>{1, 8, 11, 18}),
            (Frame{0x80, 0, 0, 0, 0, 0, 0, 0x81, 0x81}));
  EXPECT_EQ(Talvio2Firmware::ButtonReport(std::vector<unsigned>{}), Frame{0x80});
  // These are the neighbours of the two valid ranges, including the gap of 9 and 10 between them.
  for (unsigned bad : {0u, 9u, 10u, 19u})
    EXPECT_THROW(Talvio2Firmware::ButtonReport(std::vector<unsigned>{bad}), std::invalid_argument) << bad;

  // The terminating zero starts a report of its own after eight characters.
  EXPECT_EQ(Talvio2Firmware::BarcodeReports("12345678"),
            (std::vector<Frame>{{0x85, '1', '2', '3', '4', '5', '6', '7', '8'}, {0x85}}));
  // Three characters leave room for the terminating zero, so no second report is needed.
  EXPECT_EQ(Talvio2Firmware::BarcodeReports("ABC"), (std::vector<Frame>{{0x85, 'A', 'B', 'C'}}));
  // An empty code still gives one report, which carries just the terminator.
  EXPECT_EQ(Talvio2Firmware::BarcodeReports("").size(), 1u);
  Talvio2Firmware::State longSerial;
  // A frame has eight bytes after its command byte, so a ninth character could not be sent, and
  // the constructor refuses it.
  longSerial.serial = "123456789";
  EXPECT_THROW(Talvio2Firmware{longSerial}, std::invalid_argument);
}

// Each test gets a fresh microphone in the known state and one open handle to it. Writes and reads
// go through that handle, and m_mic gives a view of the firmware behind it.
class SimTalvio2 : public SimHidTest {
 protected:
  void SetUp() override {
    // The base class has to go first, because m_bus is used below.
    SimHidTest::SetUp();
    m_mic = std::make_shared<sim::SimTalvio2Device>("mic", HidAttributes{ids::VID_KORVANE, ids::PID_TALVIO2_A, 0x0113},
                                                    u"SN000042", KnownState(), std::vector<std::uint8_t>{});
    m_bus->Attach(m_mic);
    // Opened overlapped because TryRead relies on a read that can stay pending and be cancelled.
    m_handle = Open("sim:mic:hid:0", true);
    ASSERT_NE(m_handle, INVALID_HANDLE_VALUE);
  }

  // The output report of a frame: id byte 0, then the frame.
  static Report Output(const Frame& frame) {
    // The braces make a vector with one byte of value 0; parentheses would make an empty one and
    // the id byte would be lost.
    Report report{0};
    report.insert(report.end(), frame.begin(), frame.end());
    return report;
  }
  // The result is returned instead of checked here, so that a test can also expect a write to
  // fail.
  bool Write(const Frame& frame) {
    const Report report = Output(frame);
    std::uint32_t done = 0;
    return WriteFile(m_handle, report.data(), static_cast<std::uint32_t>(report.size()), &done, nullptr);
  }
  // The report waiting now, without blocking.
  std::optional<Report> TryRead() {
    m_bus->WaitUntilIdle();
    OVERLAPPED overlapped{};
    Report report(10);
    std::uint32_t read = 0;
    if (ReadFile(m_handle, report.data(), 10, &read, &overlapped)) {
      // Cutting the report to the length read lets a comparison catch a report of the wrong size
      // as well.
      report.resize(read);
      return report;
    }
    // Only a pending read counts as nothing waiting, and another error fails the test. The cancel
    // below then keeps the read from using the local buffers after the return.
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    EXPECT_TRUE(CancelIo(m_handle));
    return std::nullopt;
  }

  std::shared_ptr<sim::SimTalvio2Device> m_mic;
  HANDLE m_handle = INVALID_HANDLE_VALUE;
};

TEST_F(SimTalvio2, ItsCollectionCarriesTheFramesAsReports) {
  PHIDP_PREPARSED_DATA preparsed = nullptr;
  ASSERT_TRUE(HidD_GetPreparsedData(m_handle, &preparsed));
  HIDP_CAPS caps{};
  EXPECT_EQ(HidP_GetCaps(preparsed, &caps), HIDP_STATUS_SUCCESS);
  EXPECT_TRUE(HidD_FreePreparsedData(preparsed));
  EXPECT_EQ(caps.UsagePage, 0xFFA0);
  EXPECT_EQ(caps.Usage, 1);
  // Ten bytes are the id byte and the nine of a frame, the size that Output builds.
  EXPECT_EQ(caps.InputReportByteLength, 10);
  EXPECT_EQ(caps.OutputReportByteLength, 10);

  ASSERT_TRUE(Write(F({{0, 0x87}})));
  EXPECT_EQ(TryRead(), Output(F({{0, 0x87}, {7, 0x12}, {8, 0x34}})));
  ASSERT_TRUE(Write(F({{0, 0x07}, {7, 0x00}, {8, 0x42}})));
  // A set command has no reply, so the change to 0x0042 is read from the firmware itself.
  EXPECT_EQ(TryRead(), std::nullopt);
  EXPECT_EQ(m_mic->Firmware().Snapshot().qmxNumber, 0x42);
}

TEST_F(SimTalvio2, FailingWritesAndDelayedRepliesOfTheDevice) {
  // The failure is good for one write, so the one after SetReplyDelay goes through.
  m_mic->FailWrites(ERROR_GEN_FAILURE, 1);
  EXPECT_FALSE(Write(F({{0, 0x07}, {8, 1}})));
  EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
  EXPECT_EQ(m_mic->Firmware().Snapshot().qmxNumber, 0x1234);  // the firmware never saw it

  m_mic->SetReplyDelay(50ms);
  ASSERT_TRUE(Write(F({{0, 0x83}})));
  // The delay runs on the bus clock, so the reply stays away until the clock is moved, however
  // long the test itself takes.
  EXPECT_EQ(TryRead(), std::nullopt);
  Advance(50ms);
  EXPECT_EQ(TryRead(), Output(F({{0, 0x83}, {7, 2}, {8, 7}})));
}

TEST_F(SimTalvio2, ButtonsAndBarcodesComeOnTheBusClock) {
  m_mic->PlanButtons(100ms, std::vector<unsigned>{2});
  m_mic->PlanBarcode(200ms, "12345678");
  EXPECT_EQ(TryRead(), std::nullopt);
  Advance(100ms);
  EXPECT_EQ(TryRead(), Output(F({{0, 0x80}, {8, 0x02}})));
  Advance(100ms);
  EXPECT_EQ(TryRead(), (Report{0, 0x85, '1', '2', '3', '4', '5', '6', '7', '8'}));
  // Eight characters fill the first report, so the terminating zero follows in a second one, and
  // nothing comes after it.
  EXPECT_EQ(TryRead(), Output(F({{0, 0x85}})));
  EXPECT_EQ(TryRead(), std::nullopt);
}

}  // namespace
}  // namespace hestora::devices::testing
