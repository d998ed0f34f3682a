/*
 * Drives Trx3CommandInterface against a scripted HID device and checks both sides of each command:
 * the return code and values the caller gets, and the exact 64-byte frames that were written. The
 * fixture scripts the identity reply before it opens the interface, since Open asks for that
 * block, then marks the reports written so far as seen. A test then adds replies for further
 * codes, calls a command and compares Sent() with the expected frames. Sent() uses up what it
 * returns, so its calls must follow the order of the commands. Failures are scripted on the same
 * device.
 */
#include "mvkusblb/models/trx/Trx3CommandInterface.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/devices/sim/sim_trx3_device.h"
#include "tests/mvkusblb/mvkusblb_fixture.h"

namespace hestora::mvkusblb::testing {
namespace {

using Report = std::vector<std::uint8_t>;

// An input or output report of the recorder's collection: id 0, then the frame.
Report Wire(const Trx3Frame& frame) {
  // Filling with zeros also sets the id in byte 0; the frame is then copied in from byte 1, giving
  // 65 bytes in all.
  Report report(frame.size() + 1, 0);
  std::copy(frame.begin(), frame.end(), report.begin() + 1);
  return report;
}

// Bytes not listed stay zero, so comparing with such a frame also proves that a command left
// nothing else in the rest of the frame.
Trx3Frame Frame(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
  Trx3Frame frame = {};
  for (const auto& [at, value] : bytes) frame[at] = value;
  return frame;
}

// QMX number 0x1234, byte 3 0xF0, "TRX3900", feature 0x85, serial 12345,
// version 3.007, version value 9.
Trx3Frame IdentityBlock(std::uint8_t major = 3, std::uint8_t minor = 7) {
  // The serial number is stored low byte first in bytes 45 to 48: 12345 is 0x3039, hence 0x39 then
  // 0x30, with the upper two bytes left zero.
  Trx3Frame block = Frame({{0, 0x82}, {1, 0x34}, {2, 0x12}, {3, 0xF0}, {44, 0x85}, {45, 0x39}, {46, 0x30}});
  // Copies the seven letters without a terminator; the zeros already in the block end the text.
  std::memcpy(&block[4], "TRX3900", 7);
  block[49] = major;
  block[50] = minor;
  block[51] = 9;
  return block;
}

class Trx3CommandInterfaceTest : public MvkUsbLbTest {
 protected:
  void SetUp() override {
    MvkUsbLbTest::SetUp();
    m_hid = AttachHid("trx3", devices::sim::kTrx3ReportDescriptor);
    Answer(0x82, IdentityBlock());
    ASSERT_TRUE(m_interface.Open(kPath));
    // Leaves the identity request out of the first Sent(), so tests see just the frames of their
    // own commands.
    m_seen = m_hid->OutputReports().size();
  }
  // Matches on the id byte 0 and the command code alone, so the rest of a request does not affect
  // the reply. The reply must be scripted before the command that reads it.
  void Answer(std::uint8_t code, const Trx3Frame& reply) { m_hid->AddRule({{0, code}, {Wire(reply)}}); }
  // The frames written since the last call, without their id byte.
  std::vector<Trx3Frame> Sent() {
    std::vector<Trx3Frame> frames;
    const auto reports = m_hid->OutputReports();
    for (std::size_t i = m_seen; i < reports.size(); ++i) {
      Trx3Frame frame;
      std::copy(reports[i].begin() + 1, reports[i].end(), frame.begin());
      frames.push_back(frame);
    }
    // Moves the mark forward, so a second call with no command in between returns an empty list.
    m_seen = reports.size();
    return frames;
  }

  static constexpr const char* kPath = "sim:trx3:hid:0";
  std::shared_ptr<devices::sim::SimScriptedHidDevice> m_hid;
  Trx3CommandInterface m_interface;
  std::size_t m_seen = 0;
};

TEST_F(Trx3CommandInterfaceTest, OpenReadsTheIdentityBlockOnceAndCloses) {
  // Open gives the handle back once the block is read. The later tests call commands without
  // another Open, so a command has to open the device for itself.
  EXPECT_FALSE(m_interface.IsOpen());
  EXPECT_EQ(m_hid->OutputReports(), std::vector<Report>{Wire(Frame({{0, 0x82}}))});

  std::uint16_t qmx = 0, feature = 0;
  std::string serial, product, version;
  std::uint32_t versionValue = 0;
  EXPECT_EQ(m_interface.GetQMXNumber(&qmx), 0);
  EXPECT_EQ(m_interface.GetSerialNumber(&serial), 0);
  EXPECT_EQ(m_interface.GetProductString(&product), 0);
  EXPECT_EQ(m_interface.GetFeatureIdentifier(&feature), 0);
  EXPECT_EQ(m_interface.GetFirmwareVersion(&version, &versionValue), 0);
  EXPECT_EQ(qmx, 0x1234);
  EXPECT_EQ(serial, "12345");
  EXPECT_EQ(product, "TRX3900");
  EXPECT_EQ(feature, 0xFF85);  // byte 44 widened with its sign
  EXPECT_EQ(version, "3.007");
  EXPECT_EQ(versionValue, 9u);
  EXPECT_TRUE(Sent().empty());  // the getters answer from the cache
}

TEST_F(Trx3CommandInterfaceTest, VersionTextPadsTheMinorPartToThreeDigits) {
  const struct {
    std::uint8_t major, minor;
    const char* text;
  } kCases[] = {{3, 7, "3.007"}, {1, 5, "1.005"}, {2, 112, "2.112"}, {255, 255, "255.255"}};
  for (const auto& c : kCases) {
    // Each case gets its own device, named after its numbers, such as v7_3 for 3.007, because the
    // version is read from the identity block at Open and every case needs a different block.
    auto hid =
        AttachHid("v" + std::to_string(c.minor) + "_" + std::to_string(c.major), devices::sim::kTrx3ReportDescriptor);
    hid->AddRule({{0, 0x82}, {Wire(IdentityBlock(c.major, c.minor))}});
    Trx3CommandInterface commands;
    ASSERT_TRUE(commands.Open(("sim:v" + std::to_string(c.minor) + "_" + std::to_string(c.major) + ":hid:0").c_str()));
    std::string text;
    std::uint32_t value = 0;
    commands.GetFirmwareVersion(&text, &value);
    EXPECT_EQ(text, c.text);
  }
}

// Open reports whether the device could be opened, not whether the identity was valid: with a
// wrong first byte it still returns true and logs the failure. The getters then overwrite the
// caller's values with 0 and an empty text, which is why qmx and serial start out as something
// else.
TEST_F(Trx3CommandInterfaceTest, AnIdentityThatCannotBeReadLeavesTheCacheEmpty) {
  auto button = AttachHid("button", devices::sim::kTrx3ReportDescriptor);
  button->AddRule({{0, 0x82}, {Wire(Frame({{0, 0x80}}))}});  // a button report in place of the block
  Trx3CommandInterface commands;
  EXPECT_TRUE(commands.Open("sim:button:hid:0"));
  EXPECT_NE(LoggedSinceStart().find("ReadCustomData() failed (Invalid Parameter)"), std::string::npos);
  std::uint16_t qmx = 1;
  std::string serial = "x";
  commands.GetQMXNumber(&qmx);
  commands.GetSerialNumber(&serial);
  EXPECT_EQ(qmx, 0);
  EXPECT_EQ(serial, "");

  Trx3CommandInterface missing;
  EXPECT_FALSE(missing.Open("sim:missing:hid:0"));
  EXPECT_FALSE(missing.Open(std::string(300, 'p').c_str()));
}

TEST_F(Trx3CommandInterfaceTest, SettersWriteTheWholeBlockBack) {
  Sent();
  EXPECT_EQ(m_interface.SetSerialNumber("4294967295"), 0);
  Trx3Frame expected = IdentityBlock();
  // The write code is the read code 0x82 without bit 7; the other identity bytes go back as they
  // were read.
  expected[0] = 0x02;
  // 4294967295 is 0xFFFFFFFF, the largest value that fits, so all four serial bytes are set.
  expected[45] = expected[46] = expected[47] = expected[48] = 0xFF;
  expected[49] = expected[50] = expected[51] = 0;  // the version is not written
  EXPECT_EQ(Sent(), std::vector<Trx3Frame>{expected});

  EXPECT_EQ(m_interface.SetProductString("TRX4100"), 0);
  // The expected frame still carries the new serial number: each setter changes the cached block
  // and sends all of it, so earlier changes go along.
  std::memcpy(&expected[4], "TRX4100", 7);
  EXPECT_EQ(Sent(), std::vector<Trx3Frame>{expected});
}

TEST_F(Trx3CommandInterfaceTest, TextsBeyondTheirFieldsAreRefused) {
  Sent();
  // The product text has bytes 4 to 43, 40 in all, as byte 44 holds the feature; 41 letters are
  // one too many.
  EXPECT_EQ(m_interface.SetProductString(std::string(41, 'P')), ERR_INVALID_PARAMETER);
  // One more than 32 bits can hold.
  EXPECT_EQ(m_interface.SetSerialNumber("4294967296"), ERR_INVALID_PARAMETER);
  // The value is just 1, but the text has eleven characters while the largest 32-bit number has
  // ten, so length is checked apart from value.
  EXPECT_EQ(m_interface.SetSerialNumber("00000000001"), ERR_INVALID_PARAMETER);
  EXPECT_TRUE(Sent().empty());
  std::string serial, product;
  m_interface.GetSerialNumber(&serial);
  m_interface.GetProductString(&product);
  EXPECT_EQ(serial, "12345");
  EXPECT_EQ(product, "TRX3900");
}

// The cache is changed before the write and is not rolled back, so after an error the getter
// returns a value the device did not take.
TEST_F(Trx3CommandInterfaceTest, ASetterKeepsItsValueWhenTheWriteFails) {
  m_hid->FailWrites(31);
  EXPECT_EQ(m_interface.SetQMXNumber(0x0777), ERR_WRITE_REPORT);
  EXPECT_NE(LoggedSinceStart().find("WriteCustomData() failed (ERR_WRITE_REPORT)"), std::string::npos);
  std::uint16_t qmx = 0;
  m_interface.GetQMXNumber(&qmx);
  EXPECT_EQ(qmx, 0x0777);
}

// LED 0 has bits 0 and 1, LED 1 bits 2 and 3. Values 0, 1, 2 and 3 give the bit pairs 11, 01, 10
// and 00. The steps build on each other and must stay in order: LED 1 with 0 gives 0x0C, then LED
// 0 with 2 gives 0x0E. Value 101 sets the whole byte to 0xFF, and LED 1 with 1 then clears just
// bit 3, leaving 0xF7.
TEST_F(Trx3CommandInterfaceTest, LedStateChangesTwoBitsPerLed) {
  const struct {
    std::uint32_t led, value;
    std::uint8_t sent;
  } kSteps[] = {{1, 0, 0x0C}, {0, 3, 0x0C}, {0, 2, 0x0E}, {1, 9, 0x0E}, {0, 101, 0xFF}, {1, 1, 0xF7}};
  for (const auto& step : kSteps) {
    EXPECT_EQ(m_interface.SetLedState(step.led, step.value), 0);
    EXPECT_EQ(Sent(), std::vector<Trx3Frame>{Frame({{0, 0x03}, {1, step.sent}})}) << step.led << "," << step.value;
  }
  m_hid->FailWrites(31);
  EXPECT_EQ(m_interface.SetLedState(1, 3), ERR_WRITE_REPORT);
  EXPECT_EQ(m_interface.LedState(), 0xF3);  // kept for the next command
}

TEST_F(Trx3CommandInterfaceTest, EntriesGoOutAndComeBack) {
  Sent();
  // The key has one byte in the frame, so just the low byte of 0x101 is sent.
  EXPECT_EQ(m_interface.SetEntry(0x101, 2, 3), 0);
  EXPECT_EQ(Sent(), std::vector<Trx3Frame>{Frame({{0, 0x0B}, {1, 1}, {2, 2}, {3, 3}})});

  Answer(0x8B, Frame({{0, 0x55}, {1, 7}, {2, 200}, {3, 9}}));  // no echo asked for
  std::uint16_t key = 7, value = 0;
  std::uint8_t byte = 0;
  // The key is read from the caller's variable and sent in byte 1; value and byte come back from
  // bytes 2 and 3 of the reply.
  EXPECT_EQ(m_interface.QueryEntry(&key, &value, &byte), 0);
  EXPECT_EQ(Sent(), std::vector<Trx3Frame>{Frame({{0, 0x8B}, {1, 7}})});
  EXPECT_EQ(key, 7);
  EXPECT_EQ(value, 200);
  EXPECT_EQ(byte, 9);
}

TEST_F(Trx3CommandInterfaceTest, AFailedReadGivesReadReport) {
  m_hid->AddRule({{0, 0x8B}, {Wire(Frame({{0, 0x8B}}))}});
  m_hid->FailReadAt(2, 31);  // the identity block was the first
  std::uint16_t key = 1, value = 0;
  std::uint8_t byte = 0;
  EXPECT_EQ(m_interface.QueryEntry(&key, &value, &byte), ERR_READ_REPORT);
  EXPECT_EQ(key, 1);
}

// Codes with bit 7 set, 0x81 and 0x91 here, wait for a reply whose byte 0 must repeat the code;
// 0x01 is sent without a read. The two own-code constants leave byte 0 as the caller filled it and
// say themselves whether a reply is read.
TEST_F(Trx3CommandInterfaceTest, TransferBlockPutsTheCodeAndReadsOnlyForReadingCodes) {
  Answer(0x81, Frame({{0, 0x81}, {52, 1}}));
  Answer(0x91, Frame({{0, 0x55}}));  // wrong echo

  Trx3Frame block = Frame({{0, 0x81}, {5, 0xAA}});
  EXPECT_EQ(m_interface.TransferBlock(Trx3CommandInterface::kOwnCodeWithReply, block), 0);
  EXPECT_EQ(Sent(), std::vector<Trx3Frame>{Frame({{0, 0x81}, {5, 0xAA}})});
  // The reply replaces the whole block, so the 0xAA sent in byte 5 is gone.
  EXPECT_EQ(block, Frame({{0, 0x81}, {52, 1}}));

  Trx3Frame write = Frame({{0, 0x77}, {52, 1}});
  EXPECT_EQ(m_interface.TransferBlock(0x01, write), 0);
  EXPECT_EQ(m_interface.TransferBlock(Trx3CommandInterface::kOwnCodeWithoutReply, write), 0);
  // The second frame still starts with 0x77, so putting 0x01 into the first one did not change the
  // caller's block.
  EXPECT_EQ(Sent(), (std::vector<Trx3Frame>{Frame({{0, 0x01}, {52, 1}}), Frame({{0, 0x77}, {52, 1}})}));

  Trx3Frame kept = Frame({{3, 3}});
  EXPECT_EQ(m_interface.TransferBlock(0x91, kept), ERR_READ_REPORT);
  // After a wrong echo the block is left untouched; even byte 0 does not show the code that was
  // sent.
  EXPECT_EQ(kept, Frame({{3, 3}}));
}

TEST_F(Trx3CommandInterfaceTest, ExtendedCommands) {
  // Room for 16 characters and the terminating zero that the 0x8F read further down needs.
  std::array<std::uint8_t, 17> first = {'A', 'B', 'C', 'D'};
  std::array<std::uint8_t, 16> second = {'W', 'X', 'Y', 'Z'};
  std::array<std::uint8_t, 5> third = {};

  // For the codes 0x0D, 0x0E and 0x0F the device accepts by setting bit 7 of reply byte 2, so 0x80
  // succeeds and 0x7F is a refusal even though the echo is right.
  Answer(0x0D, Frame({{0, 0x0D}, {2, 0x80}}));
  EXPECT_EQ(m_interface.SendCommandEx(0x0D, first, {}, {}), 0);
  EXPECT_EQ(Sent(), std::vector<Trx3Frame>{Frame({{0, 0x0D}, {1, 'A'}, {2, 'B'}, {3, 'C'}, {4, 'D'}})});

  Answer(0x0E, Frame({{0, 0x0E}, {2, 0x7F}}));  // refused: bit 7 clear
  EXPECT_EQ(m_interface.SendCommandEx(0x0E, first, second, {}), ERR_INVALID_PARAMETER);
  EXPECT_EQ(Sent(), std::vector<Trx3Frame>{Frame(
                        {{0, 0x0E}, {1, 'A'}, {2, 'B'}, {3, 'C'}, {4, 'D'}, {5, 'W'}, {6, 'X'}, {7, 'Y'}, {8, 'Z'}})});

  // The second text starts at byte 17 here, after a 16-byte first field, while 0x0E puts it at
  // byte 5, after a 4-byte one.
  Answer(0x0F, Frame({{0, 0x0F}, {2, 0x80}}));
  EXPECT_EQ(m_interface.SendCommandEx(0x0F, first, second, {}), 0);
  EXPECT_EQ(Sent(),
            std::vector<Trx3Frame>{Frame(
                {{0, 0x0F}, {1, 'A'}, {2, 'B'}, {3, 'C'}, {4, 'D'}, {17, 'W'}, {18, 'X'}, {19, 'Y'}, {20, 'Z'}})});

  EXPECT_EQ(m_interface.SendCommandEx(0x10, first, {}, {}), 0);  // no reply read
  EXPECT_EQ(Sent(), std::vector<Trx3Frame>{Frame({{0, 0x10}, {1, 'A'}, {2, 'B'}, {3, 'C'}, {4, 'D'}})});

  Answer(0x8D, Frame({{0, 0x8D}, {1, 0x03}}));
  EXPECT_EQ(m_interface.SendCommandEx(0x8D, first, {}, {}), 0);
  // The reply's 0x03 is not copied as it is; the caller gets 1.
  EXPECT_EQ(first[0], 1);

  Trx3Frame texts = Frame({{0, 0x8F}});
  // Bytes 1 to 24 become 'a' to 'x', so the split shows in the letters: 16 for the first text,
  // then 4 for the second and 4 for the third.
  for (std::size_t i = 1; i <= 24; ++i) texts[i] = static_cast<std::uint8_t>('a' + i - 1);
  Answer(0x8F, texts);
  std::array<std::uint8_t, 5> secondText = {};
  EXPECT_EQ(m_interface.SendCommandEx(0x8F, first, secondText, third), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.data())), "abcdefghijklmnop");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(secondText.data())), "qrst");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(third.data())), "uvwx");
  Sent();
}

// Arguments are checked before any write, so a refused call leaves no frame behind. A text whose
// first byte is zero counts as missing.
TEST_F(Trx3CommandInterfaceTest, ExtendedCommandsRefusedBeforeAnythingIsSent) {
  std::array<std::uint8_t, 4> empty = {};
  std::array<std::uint8_t, 4> four = {'A', 'B', 'C', 'D'};
  std::array<std::uint8_t, 16> sixteen = {};
  EXPECT_EQ(m_interface.SendCommandEx(0x0D, empty, {}, {}), ERR_INVALID_PARAMETER);
  EXPECT_EQ(m_interface.SendCommandEx(0x0E, empty, four, {}), ERR_INVALID_PARAMETER);
  EXPECT_EQ(m_interface.SendCommandEx(0x0E, four, {}, {}), ERR_INVALID_PARAMETER);  // second too small
  // Each buffer is one byte short of the 17, 5 and 5 that succeed in the test above, which leave
  // room for the terminators.
  EXPECT_EQ(m_interface.SendCommandEx(0x8F, sixteen, four, four), ERR_INVALID_PARAMETER);
  EXPECT_EQ(m_interface.SendCommandEx(0x55, four, four, four), ERR_NOT_SUPPORTED);
  EXPECT_TRUE(Sent().empty());
}

// The caller's counter holds the position between calls. The start value sets it to 1, and each
// later value goes into the frame byte the counter names: 24 at 1, 12 at 2, up to 7 at 6. That
// last one sends the frame and sets the counter back to 0.
TEST_F(Trx3CommandInterfaceTest, ClockFrameIsSentAtTheSeventhCall) {
  std::int32_t counter = 0;
  EXPECT_EQ(m_interface.SendClockValue(Trx3CommandInterface::kClockStart, &counter), 0);
  EXPECT_EQ(counter, 1);
  for (std::uint32_t value : {24u, 12u, 31u, 23u, 59u}) EXPECT_EQ(m_interface.SendClockValue(value, &counter), 0);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(counter, 6);
  EXPECT_EQ(m_interface.SendClockValue(7, &counter), 0);
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(Sent(), std::vector<Trx3Frame>{Frame({{0, 0x06}, {1, 24}, {2, 12}, {3, 31}, {4, 23}, {5, 59}, {6, 7}})});

  // A counter past the last position is refused and reset, so the next run can begin from the
  // start value.
  counter = 7;
  EXPECT_EQ(m_interface.SendClockValue(1, &counter), 11);
  EXPECT_EQ(counter, 0);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(Trx3CommandInterfaceTest, AFailedClockWriteClosesTheHandle) {
  // The start value begins a new run whatever the counter held, so five more values are gathered
  // and the sixth causes the write.
  std::int32_t counter = 6;
  m_interface.SendClockValue(Trx3CommandInterface::kClockStart, &counter);
  for (std::uint32_t value : {1u, 2u, 3u, 4u, 5u}) m_interface.SendClockValue(value, &counter);
  m_hid->FailWrites(31);
  EXPECT_EQ(m_interface.SendClockValue(6, &counter), ERR_WRITE_REPORT);
  // Unlike a failed SendCommand, which leaves the handle open, this failure closes it at once.
  EXPECT_FALSE(m_interface.IsOpen());
  EXPECT_EQ(counter, 0);
}

TEST_F(Trx3CommandInterfaceTest, OneByteCommands) {
  EXPECT_EQ(m_interface.SendCommand(0x0A), 0);
  EXPECT_EQ(Sent(), std::vector<Trx3Frame>{Frame({{0, 0x0A}})});
  m_hid->FailWrites(31);
  EXPECT_EQ(m_interface.SendCommand(0x0A), ERR_WRITE_REPORT);
  EXPECT_TRUE(m_interface.IsOpen());  // after a failure the handle stays until the next command
}

}  // namespace
}  // namespace hestora::mvkusblb::testing
