// The log file's bytes: header, settings block, and the lines of each entry call.
#include <string>
#include <vector>

#include "mvklog/mvklog.h"
#include "tests/mvklog/log_fixture.h"

namespace mvklog_test {
namespace {

using LogFormat = LogTest;

std::vector<std::string> Masked(const std::vector<std::string>& records) {
  std::vector<std::string> masked;
  // A continuation has 74 blanks where the prefix would be, and MaskTime would fail the test for
  // want of a time.
  for (const auto& r : records) masked.push_back(r.starts_with(std::string(74, ' ')) ? r : MaskTime(r));
  return masked;
}

TEST_F(LogFormat, FreshFileHoldsTheHeaderAndTheSettingsBlock) {
  ASSERT_EQ(Init("", "C:\\work\\tests\\log_test.cpp", 7), 0);
  std::string log = Log();
  ASSERT_GE(log.size(), kHeader);
  // Five records of 158 characters plus CR LF make the 800 bytes of kHeader. The title has 16
  // characters, so 142 blanks fill it up; the column names take 74, the width of the prefix, and
  // 84 blanks follow.
  std::string header = std::string("MVKLOG trace log") + std::string(142, ' ') + "\r\n" + "Wrapped at:          0" +
                       std::string(136, ' ') + "\r\n" + std::string(158, ' ') + "\r\n" +
                       "  date      time       process      pid      binary        source     line" +
                       std::string(84, ' ') + "\r\n" + std::string(158, '-') + "\r\n";
  EXPECT_EQ(log.substr(0, kHeader), header);

  // These twelve records are the 12 that other tests skip or add to their counts. The first alone
  // carries a prefix, with the directory cut from the source path; the rest are continuations.
  std::vector<std::string> expected{
      Record(Prefix(Binary(), "log_test.cpp", 7), std::string(83, '=')),
      Continuation("LOG initializing. Starting new log session"),
      Continuation("Timeout             :2000 (default)"),
      Continuation("WrapAtMax           :yes (default)"),
      Continuation("MaxLines            :nolimit (default)"),
      Continuation("LogParams           :yes (default)"),
      Continuation("LogComments         :yes (default)"),
      Continuation("LogVariables        :yes (default)"),
      Continuation("UseOutputDebug      :yes (default)"),
      Continuation("FilterFunctions     :no (default)"),
      Continuation("FilterVariables     :no (default)"),
      Continuation("FilterComments      :no (default)"),
  };
  EXPECT_EQ(Masked(Records()), expected);
}

TEST_F(LogFormat, EntryCallsLayOutTheirTextColumns) {
  ASSERT_EQ(Init(), 0);
  std::string module = Module();
  std::string value100(100, 'v');
  // A running alphabet instead of one repeated letter, so that a value continued at the wrong
  // offset does not compare equal.
  for (int i = 0; i < 100; ++i) value100[i] = static_cast<char>('a' + i % 26);
  std::string comment80(80, 'c');
  std::string error70(70, 'e');
  const char* mod = module.c_str();
  // A function name is cut at 32 characters, not continued.
  ASSERT_EQ(fnLOGFunction(mod, "src/UsbHidDevice.cpp", 11, "CUsbHidDevice::OpenTheDeviceRightNow()"), 0);
  ASSERT_EQ(
      fnLOGFunctionParam(mod, "src/UsbHidDevice.cpp", 12, "text", "%s", reinterpret_cast<intptr_t>(value100.c_str())),
      0);
  // The parameter name is cut to its 32 columns. The five blanks before 2E7A are the separator and
  // the four that %8X pads.
  ASSERT_EQ(fnLOGFunctionParam(mod, "a", 13, "averyveryverylongparameternamethatiscut", "%8X", 0x2E7A), 0);
  ASSERT_EQ(fnLOGVariable(mod, "a", 14, "versionNumber", "%u", 1613), 0);
  ASSERT_EQ(fnLOGVariable(mod, "a", 15, "v", "%s", reinterpret_cast<intptr_t>(comment80.c_str())), 0);
  ASSERT_EQ(fnLOGComment(mod, "a", 16, comment80.c_str()), 0);
  // An error code has five columns: "123456" loses its last digit, and -5 in the next call is
  // right-aligned.
  ASSERT_EQ(fnLOGErr(mod, "a", 17, "123456", error70.c_str()), 0);
  ASSERT_EQ(fnLOGNumErr(mod, "a", 18, -5, "No answer."), 0);

  std::vector<std::string> records = Records();
  // One record for the function, 3 + 1 for the parameters, 1 + 3 for the variables and 2 + 2 + 1
  // for the comment and the two errors make 14.
  ASSERT_EQ(records.size(), 12u + 14u);
  records.erase(records.begin(), records.begin() + 12);
  std::string b = Binary();
  // A continued text starts in the column where its first part did, and what stands before it
  // decides the room left of 83. Parameters keep 83 - 37 = 46, so 100 characters give 46 + 46 + 8;
  // variables keep 38, so 80 give 38 + 38 + 4; comments keep 75 and errors 67.
  std::vector<std::string> expected{
      Record(Prefix(b, "UsbHidDevice", 11), "CUsbHidDevice::OpenTheDeviceRigh"),
      Record(Prefix(b, "UsbHidDevice", 12), std::string(4 + 28, ' ') + "text " + value100.substr(0, 46)),
      Continuation(std::string(37, ' ') + value100.substr(46, 46)),
      Continuation(std::string(37, ' ') + value100.substr(92)),
      Record(Prefix(b, "a", 13), "    averyveryverylongparameternameth     2E7A"),
      Record(Prefix(b, "a", 14), std::string(12 + 19, ' ') + "versionNumber 1613"),
      Record(Prefix(b, "a", 15), std::string(12 + 31, ' ') + "v " + comment80.substr(0, 38)),
      Continuation(std::string(45, ' ') + comment80.substr(38, 38)),
      Continuation(std::string(45, ' ') + comment80.substr(76)),
      Record(Prefix(b, "a", 16), "        " + comment80.substr(0, 75)),
      Continuation("        " + comment80.substr(75)),
      Record(Prefix(b, "a", 17), "****ERROR 12345 " + error70.substr(0, 67)),
      Continuation(std::string(16, ' ') + error70.substr(67)),
      Record(Prefix(b, "a", 18), "****ERROR    -5 No answer."),
  };
  EXPECT_EQ(Masked(records), expected);
}

// A text from a device may hold anything; it must not split its record or
// forge lines.
TEST_F(LogFormat, ControlCharactersAreWrittenAsBlanks) {
  ASSERT_EQ(Init(), 0);
  const std::string m = Module();
  // Written as it stands, the CR LF and the 74 blanks would end the record and start one that
  // looks like a continuation.
  const std::string forged = "scan\r\n" + std::string(74, ' ') + " forged\tline\x7f\x1b[0m";
  ASSERT_EQ(fnLOGComment(m.c_str(), "in\nput.cpp", 3, forged.c_str()), 0);
  ASSERT_EQ(fnLOGNumErr(m.c_str(), "e.cpp", 4, 5, "bad\ncode"), 0);
  const std::string log = Log();
  ASSERT_EQ((log.size() - kHeader) % kLine, 0u);
  const std::vector<std::string> records = Records();
  ASSERT_EQ(records.size(), 15u);  // the settings block, two lines of the comment, the error
  // Each control character becomes one blank, so the length stays at 97 and the text still breaks
  // at 75, leaving 22 for the second record. The line feed in the source name is blanked as well.
  std::string blanked = forged;
  for (char& c : blanked)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  EXPECT_EQ(MaskTime(records[12]), Record(Prefix(Binary(), "in put.cpp", 3), "        " + blanked.substr(0, 75)));
  EXPECT_EQ(records[13], Continuation("        " + blanked.substr(75)));
  EXPECT_EQ(TextOf(records[14]), "****ERROR     5 bad code");
  // The first CR or LF of a record may stand at 158, where its own line end begins.
  for (const std::string& record : records) EXPECT_EQ(record.find_first_of("\r\n"), 158u);
}

TEST_F(LogFormat, PrefixColumnsAreCutAndAligned) {
  ASSERT_EQ(Init(), 0);
  std::string module = Module();
  ASSERT_EQ(fnLOGComment(module.c_str(), "C:\\src\\mvkusblb\\UsbHidDeviceList.cpp", 123456, "x"), 0);
  ASSERT_EQ(fnLOGComment(module.c_str(), nullptr, -3, nullptr), 0);
  std::vector<std::string> records = Records();
  ASSERT_EQ(records.size(), 14u);
  // The source loses its directory and extension-side rest at 12 characters. A line number that
  // does not fit five digits, like 123456, is shown as 00000, and so is the negative one below.
  EXPECT_EQ(MaskTime(records[12]), Record(Prefix(Binary(), "UsbHidDevice", 0), "        x"));
  // A null source and a null text give blank columns and result 0, not an error.
  EXPECT_EQ(MaskTime(records[13]), Record(Prefix(Binary(), "", 0), ""));
}

TEST_F(LogFormat, BinaryColumnIsBlankForTheProgramsOwnModule) {
  std::string settings = WriteSettings("Enable=yes\nFile=" + LogPath() + "\n");
  // The directory is dropped and case ignored, so this name equals the MVKLOG-TESTS of the process
  // column and the binary column stays blank.
  ASSERT_EQ(fnLOGInit("sub\\MVKLOG-tests", "x.cpp", 1, settings.c_str()), 0);
  ASSERT_EQ(fnLOGInit("Other\\LongModuleNameHere", "x.cpp", 2, settings.c_str()), 0);
  std::vector<std::string> records = Records();
  // Both modules name the same file. The second block is appended to the first, 2 * 12 records,
  // with no second header.
  ASSERT_EQ(records.size(), 24u);
  EXPECT_EQ(MaskTime(records[0]), Record(Prefix("", "x.cpp", 1), std::string(83, '=')));
  EXPECT_EQ(MaskTime(records[12]), Record(Prefix("LONGMODULENA", "x.cpp", 2), std::string(83, '=')));
}

}  // namespace
}  // namespace mvklog_test
