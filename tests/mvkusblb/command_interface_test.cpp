/*
 * Runs CommandInterface against a simulated microphone and checks the frames it writes, the
 * replies it accepts, its return codes, its log messages and whether the device stays open. A test
 * first sets its reply rules with Answer, then calls OpenInterface, which attaches the microphone
 * and opens it, and then issues commands. Opening reads the parameters and closes the device
 * again, so a command reopens it by the stored path. In these tests a successful command closes
 * the device, while a failed write or read leaves it open until the next command. Write counts
 * taken beforehand separate a command's frames from earlier ones.
 */
#include "mvkusblb/models/talvio2/CommandInterface.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/mvkusblb/talvio2_fixture.h"

namespace hestora::mvkusblb::testing {
namespace {

constexpr const char* kWriteFailed = "WriteCustomData() failed (ERR_WRITE_REPORT)";
// Logged when a reply arrived but was not the one the command accepts; a reply that never comes
// does not produce it.
constexpr const char* kWrongReply = "ReadCustomData() failed (Invalid Parameter)";

class CommandInterfaceTest : public Talvio2Test {
 protected:
  // Attaches the microphone with the rules given so far and opens the
  // interface on it; FramesWritten(m_afterOpen) leaves the opening out.
  void OpenInterface() {
    // Rules have to be given before this call, as opening already sends requests that they may
    // answer.
    AttachMicrophone();
    ASSERT_TRUE(m_interface.Open(kPath));
    m_afterOpen = WriteCount();
  }
  CommandInterface m_interface;
  std::size_t m_afterOpen = 0;
};

// Opening asks for parameters 0 to 18 once each, in order, and keeps the values without their
// flag. Bit 7 of the reply's byte 8 is the flag and the low seven bits are the value, so 0x85 is
// cached as 5. Index 19 lies past the end of the cache and reads as 0.
TEST_F(CommandInterfaceTest, OpenReadsEveryParameterIntoTheCacheAndClosesAgain) {
  // Comparing all 9 bytes ties the rule to this parameter, because the index stands in the last
  // byte of the request.
  Answer(MakeFrame(0x81, {{8, 8}}), 9, {MakeFrame(0x81, {{8, 3}})});
  Answer(MakeFrame(0x81, {{8, 11}}), 9, {MakeFrame(0x81, {{8, 0x85}})});  // flag set, value 5
  OpenInterface();

  std::vector<Frame> expected;
  for (std::uint8_t index = 0; index < 19; ++index) expected.push_back(MakeFrame(0x81, {{8, index}}));
  EXPECT_EQ(FramesWritten(), expected);
  EXPECT_EQ(m_interface.CachedParameter(8), 3u);
  EXPECT_EQ(m_interface.CachedParameter(11), 5u);
  EXPECT_EQ(m_interface.CachedParameter(0), 0u);
  EXPECT_EQ(m_interface.CachedParameter(19), 0u);
  EXPECT_FALSE(m_interface.IsOpen());
}

// A failed Open still leaves its path behind, and GetQMXNumber then opens the device with it. The
// single frame at the end shows that a command opening the device does not read the parameters the
// way Open does.
TEST_F(CommandInterfaceTest, APathThatCannotBeOpenedIsKeptForLaterCommands) {
  EXPECT_FALSE(m_interface.Open(kPath));  // not on the bus yet
  Answer(MakeFrame(0x87), 1, {MakeFrame(0x87, {{7, 0x12}, {8, 0x34}})});
  AttachMicrophone();

  // Too long to keep whole: refused, and the earlier path stays.
  EXPECT_FALSE(m_interface.Open(std::string(260, 'x').c_str()));
  EXPECT_NE(LoggedSinceStart().find("longer than 259 characters"), std::string::npos);

  std::uint16_t qmx = 0;
  EXPECT_EQ(m_interface.GetQMXNumber(&qmx), 0);
  // The high byte comes first: 0x12 in byte 7 and 0x34 in byte 8.
  EXPECT_EQ(qmx, 0x1234);
  EXPECT_EQ(FramesWritten(), std::vector<Frame>{MakeFrame(0x87)});
}

struct LedCase {
  const char* name;
  std::vector<std::array<std::uint32_t, 3>> calls;  // index, bank, value
  std::array<std::uint8_t, 3> sent;                 // frame bytes 6 to 8 of the last request
};

// Each LED state is two bits wide. In byte 6, index 1 bank 1 has bits 7 and 6, and index 2 has
// bits 3 and 2 for bank 1 and bits 1 and 0 for bank 0. So value 3 for (1, 1) gives 0xC0, value 1
// for (2, 0) adds 0x01, and 0xC1 is sent. In byte 8, indices 4 to 7 run from the top pair down: 1,
// 2, 3, 1 make 01 10 11 01, or 0x6D.
TEST_F(CommandInterfaceTest, LedStatesAddUpInTheirBitPairs) {
  const LedCase cases[] = {
      {"two LEDs of one byte", {{1, 1, 3}, {2, 0, 1}}, {0xC1, 0x00, 0x00}},
      {"101 clears all, whatever the index", {{1, 1, 3}, {3, 1, 2}, {7, 0, 3}, {0, 1, 101}}, {0, 0, 0}},
      {"bank taken as 0 above index 3", {{4, 1, 2}}, {0x00, 0x00, 0x80}},
      {"both banks of index 3, low bits untouched", {{3, 1, 3}, {3, 0, 1}}, {0x00, 0xD0, 0x00}},
      {"indices 4 to 7 share the third byte", {{4, 0, 1}, {5, 0, 2}, {6, 0, 3}, {7, 0, 1}}, {0x00, 0x00, 0x6D}},
      {"a value replaces its pair", {{2, 1, 3}, {2, 1, 1}}, {0x04, 0x00, 0x00}},
      {"index 0, index 8 and a bank beyond the byte change nothing", {{0, 0, 3}, {8, 0, 3}, {1, 7, 3}}, {0, 0, 0}},
  };
  OpenInterface();
  for (const LedCase& test : cases) {
    SCOPED_TRACE(test.name);
    // The interface remembers the LED states between calls, so each case has to start from all
    // off. The count taken next keeps this frame out of the comparison.
    m_interface.SetLedState(0, 0, CommandInterface::kLedAllOff);
    const std::size_t before = WriteCount();
    for (const auto& [index, bank, value] : test.calls) EXPECT_EQ(m_interface.SetLedState(index, bank, value), 0);
    const std::vector<Frame> frames = FramesWritten(before);
    // Calls that change nothing still send a frame, so the number of frames equals the number of
    // calls. The last frame carries the sum of them all.
    ASSERT_EQ(frames.size(), test.calls.size());
    EXPECT_EQ(frames.back(), MakeFrame(0x02, {{6, test.sent[0]}, {7, test.sent[1]}, {8, test.sent[2]}}));
  }
}

TEST_F(CommandInterfaceTest, AnLedChangeWhoseWriteFailedGoesOutWithTheNext) {
  OpenInterface();
  // Just the next write fails; the one after it goes through again.
  m_mic->FailWrites(31, static_cast<std::uint32_t>(WriteCount() + 1));
  EXPECT_EQ(m_interface.SetLedState(1, 1, 3), ERR_WRITE_REPORT);
  EXPECT_NE(LoggedSinceStart().find(kWriteFailed), std::string::npos);
  EXPECT_TRUE(m_interface.IsOpen());  // until the next command
  EXPECT_EQ(m_interface.SetLedState(2, 0, 1), 0);
  // The state was updated although its write failed. The next frame therefore carries 0xC0 from
  // the first call together with 0x01 from the second, and it is the one frame that got through.
  EXPECT_EQ(FramesWritten(m_afterOpen), std::vector<Frame>{MakeFrame(0x02, {{6, 0xC1}})});
  EXPECT_FALSE(m_interface.IsOpen());
}

// Which replies a command takes, and which it refuses.
struct ReplyCase {
  const char* name;
  Frame request;               // answered when a request begins with its code
  std::size_t prefixLength;    // frame bytes the rule compares
  std::vector<Frame> replies;  // what the microphone sends in answer
  std::function<std::int32_t(CommandInterface&, std::uint32_t&)> command;
  std::int32_t result;
  std::uint32_t value;  // what the command handed out, on success
};

// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of the bytes of the struct.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class CommandReplyTest : public CommandInterfaceTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(CommandReplyTest, TakesOnlyTheReplyItsCommandAccepts) {
  const ReplyCase& test = GetParam();
  // For the parameter cases this rule also answers the request for parameter 2 that is sent during
  // opening.
  Answer(test.request, test.prefixLength, test.replies);
  OpenInterface();
  // A value that none of the cases expects, so an output touched after a failure shows up.
  std::uint32_t value = 0xDEAD;
  EXPECT_EQ(test.command(m_interface, value), test.result);
  EXPECT_EQ(value, test.result == 0 ? test.value : 0xDEADu) << "nothing handed out after a failure";
  const bool refused = LoggedSinceStart().find(kWrongReply) != std::string::npos;
  // Among these cases a read error comes from a refused reply, so it must come with the log
  // message, and a success must come without it.
  EXPECT_EQ(refused, test.result == ERR_READ_REPORT);
  EXPECT_EQ(m_interface.IsOpen(), test.result != 0);
}

// These adapters give the commands one signature for the table and set out just on success, which
// lets the test see that nothing was handed out. Flag and value are packed into one number: flag 1
// and value 5 become 0x10005.
std::int32_t ReadParameter2(CommandInterface& ci, std::uint32_t& out) {
  std::uint16_t value = 0;
  std::uint32_t flag = 0;
  const std::int32_t result = ci.GetParameter(2, &value, &flag);
  if (result == 0) out = flag << 16 | value;
  return result;
}
std::int32_t ReadQmx(CommandInterface& ci, std::uint32_t& out) {
  std::uint16_t qmx = 0;
  const std::int32_t result = ci.GetQMXNumber(&qmx);
  if (result == 0) out = qmx;
  return result;
}
std::int32_t ReadSerialFirstByte(CommandInterface& ci, std::uint32_t& out) {
  // Eight characters and the terminating NUL.
  char serial[9];
  const std::int32_t result = ci.GetSerialNumber(serial);
  if (result == 0) out = static_cast<std::uint8_t>(serial[0]);
  return result;
}
std::int32_t ReadOptionValue(CommandInterface& ci, std::uint32_t& out) {
  std::uint16_t value = 0;
  const std::int32_t result = ci.GetOptionValue(&value);
  if (result == 0) out = value;
  return result;
}

const Frame kParameter2 = MakeFrame(0x81, {{8, 2}});
const Frame kParameter2Reply = MakeFrame(0x81, {{8, 0x85}});
const Frame kQmxReply = MakeFrame(0x87, {{7, 0x01}, {8, 0x02}});
const Frame kSerialReply = MakeFrame(0x86, {{1, 'S'}});

// The commands differ in how they treat a button report that arrives before their reply.
// GetParameter passes over one but gives up on a second, while the QMX and serial number reads
// refuse the first. GetOptionValue checks no code at all and takes byte 8 of whatever comes. It
// widens that byte as a signed one, so 0xFE, which is -2, becomes 0xFFFE.
INSTANTIATE_TEST_SUITE_P(
    Replies, CommandReplyTest,
    ::testing::Values(
        ReplyCase{"ParameterWithFlag", kParameter2, 9, {kParameter2Reply}, ReadParameter2, 0, 1 << 16 | 5},
        ReplyCase{"ButtonBeforeParameterPassedOver",
                  kParameter2,
                  9,
                  {kButtonFrame, kParameter2Reply},
                  ReadParameter2,
                  0,
                  1 << 16 | 5},
        ReplyCase{"TwoButtonsBeforeParameter",
                  kParameter2,
                  9,
                  {kButtonFrame, kButtonFrame, kParameter2Reply},
                  ReadParameter2,
                  ERR_READ_REPORT,
                  0},
        ReplyCase{"ButtonBeforeQmx", MakeFrame(0x87), 1, {kButtonFrame, kQmxReply}, ReadQmx, ERR_READ_REPORT, 0},
        ReplyCase{"WrongEchoForQmx", MakeFrame(0x87), 1, {kSerialReply}, ReadQmx, ERR_READ_REPORT, 0},
        ReplyCase{"Qmx", MakeFrame(0x87), 1, {kQmxReply}, ReadQmx, 0, 0x0102},
        ReplyCase{"ButtonBeforeSerial",
                  MakeFrame(0x86),
                  1,
                  {kButtonFrame, kSerialReply},
                  ReadSerialFirstByte,
                  ERR_READ_REPORT,
                  0},
        ReplyCase{"OptionTakesAButtonReportAsItComes", MakeFrame(0x83), 1, {kButtonFrame}, ReadOptionValue, 0, 1},
        ReplyCase{"OptionValueWidenedWithItsSign",
                  MakeFrame(0x83),
                  1,
                  {MakeFrame(0x83, {{8, 0xFE}})},
                  ReadOptionValue,
                  0,
                  0xFFFE}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

// The setters ask the microphone for the current byte and write only if their half of it differs.
// The rule keeps answering 0x85, flag set and value 5, whatever is written. Setting the value to 6
// therefore sends 0x86 with the flag kept. Clearing the flag afterwards sends 0x05, with the 5
// from the reply and not the 6 from the cache.
TEST_F(CommandInterfaceTest, SetParameterValueWritesOnlyAChangeAndKeepsTheFlag) {
  Answer(MakeFrame(0x81, {{8, 3}}), 9, {MakeFrame(0x81, {{8, 0x85}})});
  OpenInterface();
  const Frame query = MakeFrame(0x81, {{8, 3}});

  EXPECT_EQ(m_interface.SetParameterValue(3, 5), 0);
  EXPECT_EQ(m_interface.SetParameterFlag(3, 1), 0);
  EXPECT_EQ(FramesWritten(m_afterOpen), (std::vector<Frame>{query, query})) << "the microphone holds them already";

  const std::size_t before = WriteCount();
  EXPECT_EQ(m_interface.SetParameterValue(3, 6), 0);
  EXPECT_EQ(m_interface.CachedParameter(3), 6u);
  EXPECT_EQ(m_interface.SetParameterFlag(3, 0), 0);
  EXPECT_EQ(FramesWritten(before), (std::vector<Frame>{query, MakeFrame(0x01, {{7, 3}, {8, 0x86}}), query,
                                                       MakeFrame(0x01, {{7, 3}, {8, 0x05}})}));
}

// The refusals come at different points. SetParameter checks its index before it touches the
// device. SetOptionMode and SetSerialNumber reopen it first and then leave it open, without having
// sent a frame.
TEST_F(CommandInterfaceTest, ArgumentsOutOfRangeAreRefused) {
  OpenInterface();
  EXPECT_EQ(m_interface.SetParameter(19, 1, 0), ERR_INVALID_PARAMETER);
  EXPECT_FALSE(m_interface.IsOpen()) << "refused before anything is opened";
  EXPECT_EQ(m_interface.SetOptionMode(3), ERR_INVALID_PARAMETER);
  // Nine characters, one more than the frame has room for.
  EXPECT_EQ(m_interface.SetSerialNumber("K2-004171"), ERR_INVALID_PARAMETER);
  EXPECT_EQ(m_interface.SetSerialNumber(nullptr), ERR_INVALID_PARAMETER);
  EXPECT_TRUE(m_interface.IsOpen()) << "refused after the reopen";
  EXPECT_EQ(FramesWritten(m_afterOpen), std::vector<Frame>{});
  // The value is asked for first; only the write is refused.
  EXPECT_EQ(m_interface.SetParameterValue(19, 1), ERR_INVALID_PARAMETER);
  EXPECT_EQ(FramesWritten(m_afterOpen), std::vector<Frame>{MakeFrame(0x81, {{8, 19}})});
}

// The mode and the value travel in one frame, bytes 7 and 8, so the current value has to be read
// first. The reply's 0x2A goes back unchanged beside the new mode 0xFF.
TEST_F(CommandInterfaceTest, SetOptionModeKeepsTheOptionValue) {
  Answer(MakeFrame(0x83), 1, {MakeFrame(0x83, {{7, 1}, {8, 0x2A}})});
  OpenInterface();
  EXPECT_EQ(m_interface.SetOptionMode(255), 0);
  EXPECT_EQ(FramesWritten(m_afterOpen), (std::vector<Frame>{MakeFrame(0x83), MakeFrame(0x03, {{7, 0xFF}, {8, 0x2A}})}));
  EXPECT_FALSE(m_interface.IsOpen());
}

struct RequestCase {
  const char* name;
  std::function<std::int32_t(CommandInterface&)> command;
  Frame sent;
};

TEST_F(CommandInterfaceTest, CommandsWithoutAReplySendTheirFrameAndClose) {
  // Numbers wider than their field lose their upper bits: option value 0x1FF goes out as 0xFF and
  // entry key 0x101 as 1. The QMX number is sent high byte first. A serial number fills bytes 1 to
  // 8 without a terminator, and a shorter one leaves the remaining bytes zero. SetParameter joins
  // value 0x7F and flag 1 into 0xFF.
  const RequestCase cases[] = {
      {"SetQMXNumber", [](CommandInterface& ci) { return ci.SetQMXNumber(0xABCD); },
       MakeFrame(0x07, {{7, 0xAB}, {8, 0xCD}})},
      {"SetSerialNumber empty", [](CommandInterface& ci) { return ci.SetSerialNumber(""); }, MakeFrame(0x06)},
      {"SetSerialNumber 8", [](CommandInterface& ci) { return ci.SetSerialNumber("K2-00417"); },
       MakeFrame(0x06, {{1, 'K'}, {2, '2'}, {3, '-'}, {4, '0'}, {5, '0'}, {6, '4'}, {7, '1'}, {8, '7'}})},
      {"SetSerialNumber short", [](CommandInterface& ci) { return ci.SetSerialNumber("AB"); },
       MakeFrame(0x06, {{1, 'A'}, {2, 'B'}})},
      {"SetParameter with flag", [](CommandInterface& ci) { return ci.SetParameter(4, 0x7F, 1); },
       MakeFrame(0x01, {{7, 4}, {8, 0xFF}})},
      {"SetOptionValue", [](CommandInterface& ci) { return ci.SetOptionValue(0x1FF); }, MakeFrame(0x03, {{8, 0xFF}})},
      {"SetEntry", [](CommandInterface& ci) { return ci.SetEntry(0x101, 2, 3); },
       MakeFrame(0x04, {{6, 1}, {7, 2}, {8, 3}})},
      {"EnterUpgradeMode", [](CommandInterface& ci) { return ci.EnterUpgradeMode(); }, MakeFrame(0x08)},
  };
  OpenInterface();
  for (const RequestCase& test : cases) {
    SCOPED_TRACE(test.name);
    const std::size_t before = WriteCount();
    EXPECT_EQ(test.command(m_interface), 0);
    // Exactly one frame each, so these commands do not query the microphone before they write.
    EXPECT_EQ(FramesWritten(before), std::vector<Frame>{test.sent});
    EXPECT_FALSE(m_interface.IsOpen());
  }
}

TEST_F(CommandInterfaceTest, SerialNumberAndEntryRepliesAreCopiedOut) {
  Answer(MakeFrame(0x86), 1,
         {MakeFrame(0x86, {{1, 'S'}, {2, 'N'}, {3, '1'}, {4, '2'}, {5, '3'}, {6, '4'}, {7, '5'}, {8, '6'}})});
  // A prefix of 8 compares bytes 0 to 7, which covers 0xFF in byte 6 and the key in byte 7 but
  // leaves byte 8 open.
  Answer(MakeFrame(0x04, {{6, 0xFF}, {7, 5}}), 8, {MakeFrame(0x04, {{6, 0xFE}, {7, 0x03}, {8, 0x99}})});
  OpenInterface();
  char serial[10];
  // The filler shows how far the command writes: eight characters, a NUL at index 8, and nothing
  // at index 9.
  std::memset(serial, 'x', sizeof serial);
  EXPECT_EQ(m_interface.GetSerialNumber(serial), 0);
  EXPECT_STREQ(serial, "SN123456");
  EXPECT_EQ(serial[9], 'x') << "nine bytes in all";

  std::uint16_t key = 0x105;  // its low byte goes out
  std::uint16_t value = 0;
  std::uint8_t third = 0;
  EXPECT_EQ(m_interface.QueryEntry(&key, &value, &third), 0);
  // Byte 6 of the reply is widened with its sign, so 0xFE becomes 0xFFFE. The key is both input
  // and output, and its old content is lost.
  EXPECT_EQ(key, 0xFFFE);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(third, 0x99);
}

TEST_F(CommandInterfaceTest, FailingWritesGive18AndLeaveOutputsAlone) {
  // A valid reply stands ready, so the failure can come only from the write.
  Answer(MakeFrame(0x87), 1, {kQmxReply});
  OpenInterface();
  m_mic->FailWrites(31);
  std::uint16_t qmx = 7;
  EXPECT_EQ(m_interface.GetQMXNumber(&qmx), ERR_WRITE_REPORT);
  EXPECT_EQ(qmx, 7);
  EXPECT_EQ(m_interface.EnterUpgradeMode(), ERR_WRITE_REPORT);
  EXPECT_EQ(m_interface.SetParameter(1, 2, 0), ERR_WRITE_REPORT);
  // The cache takes a new value only after the write has succeeded, so it still holds the 0 from
  // opening.
  EXPECT_EQ(m_interface.CachedParameter(1), 0u);
  EXPECT_NE(LoggedSinceStart().find(kWriteFailed), std::string::npos);
  EXPECT_TRUE(m_interface.IsOpen());
}

TEST_F(CommandInterfaceTest, ACommandOnAMicrophoneThatLeftFailsItsWrite) {
  OpenInterface();
  m_bus->Remove(*m_mic);
  // The removal has to be finished before the command runs, otherwise the reopen might still find
  // the microphone.
  m_bus->WaitUntilIdle();
  // A failed reopen gives the same code as a failed write, but here the device ends up closed.
  EXPECT_EQ(m_interface.SetOptionValue(1), ERR_WRITE_REPORT);
  EXPECT_FALSE(m_interface.IsOpen()) << "the reopen failed";
}

// The one test that waits for the reply time limit (1000 ms of real time),
// twice.
TEST_F(CommandInterfaceTest, AMicrophoneThatNeverAnswersFailsTheCommandWith17) {
  Answer(MakeFrame(0x81), 1, {});  // no reply to any request
  OpenInterface();
  // Opening gives up at the first parameter without a reply, which costs one time limit instead of
  // 19, and still reports success.
  EXPECT_EQ(FramesWritten(), std::vector<Frame>{MakeFrame(0x81)}) << "not asked for the other parameters";
  EXPECT_NE(LoggedSinceStart().find("no reply to a parameter request"), std::string::npos);

  std::uint16_t qmx = 7;
  EXPECT_EQ(m_interface.GetQMXNumber(&qmx), ERR_READ_REPORT);
  EXPECT_EQ(qmx, 7);
  EXPECT_EQ(LoggedSinceStart().find(kWrongReply), std::string::npos) << "a missing reply logs nothing";
  EXPECT_TRUE(m_interface.IsOpen());
}

}  // namespace
}  // namespace hestora::mvkusblb::testing
