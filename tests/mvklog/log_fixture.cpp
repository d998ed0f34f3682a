/*
 * Gives each test a temporary folder and points the library at it through two environment
 * variables, one for the place where settings files are looked up and one for the captured
 * debugger output. A test then initialises its module with settings written there, makes its log
 * calls, and reads the log back cut into 160-byte records. The free functions build expected
 * records with a masked time, so that real and expected ones can be compared as plain strings.
 */
#include "tests/mvklog/log_fixture.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

#include "mvklog/mvklog.h"

namespace mvklog_test {

// A file that cannot be opened gives an empty string, so a test may ask for the debugger output
// before anything was reported.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string TextOf(const std::string& record) {
  // Column 74 is the blank after the prefix; the 83 columns from 75 on end in front of CR LF. For
  // a blank column find_last_not_of gives npos, and npos + 1 is 0, which erases everything. A
  // record shorter than 75 bytes makes substr throw.
  std::string text = record.substr(75, 83);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string MaskTime(const std::string& record) {
  static const std::regex time(R"(\d\d-\d\d-\d\d \d\d:\d\d:\d\d\.\d\d)");
  std::string head = record.substr(0, 20);
  EXPECT_TRUE(std::regex_match(head, time)) << record;
  return "yy-mm-dd hh:mm:ss.cc" + record.substr(20);
}

std::string Record(const std::string& prefix74, const std::string& text) {
  std::string record = prefix74 + " " + text;
  // Pads with blanks to 158 characters, or cuts there, before CR LF completes the 160.
  record.resize(kLine - 2, ' ');
  return record + "\r\n";
}

std::string Continuation(const std::string& text) { return Record(std::string(74, ' '), text); }

std::string Prefix(const std::string& binary, const std::string& source, int line) {
  char prefix[128];
  // The columns add up to 20 + 12 + 8 + 12 + 12 + 5 and five blanks, 74 in all. %12s pads but does
  // not cut, so callers pass names already shortened to 12 characters.
  std::snprintf(prefix, sizeof prefix, "yy-mm-dd hh:mm:ss.cc %12s %08X %12s %12s %05d", "MVKLOG-TESTS",
                static_cast<unsigned>(getpid()), binary.c_str(), source.c_str(), line);
  return prefix;
}

void LogTest::SetUp() {
  char pattern[] = "/tmp/mvklog-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  folder_ = pattern;
  setenv("MVK_WINDOWS_DIR", folder_.c_str(), 1);
  setenv("MVK_DEBUG_OUTPUT", (folder_ + "/debug.txt").c_str(), 1);
}

void LogTest::TearDown() {
  unsetenv("MVK_DEBUG_OUTPUT");
  std::filesystem::remove_all(folder_);
}

std::string LogTest::Module() const {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

std::string LogTest::Binary() const {
  std::string binary = Module().substr(0, 12);
  for (char& c : binary) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return binary;
}

std::string LogTest::WriteSettings(const std::string& lines, const std::string& name) {
  // The bare name is returned, not the path; fnLOGInit finds it through the folder set in SetUp.
  WriteFile(folder_ + "/" + name, "[LOGInitSettings]\n" + lines);
  return name;
}

int LogTest::Init(const std::string& extraLines, const char* source, int line) {
  std::string name = WriteSettings("Enable=yes\nFile=" + LogPath() + "\n" + extraLines);
  return fnLOGInit(Module().c_str(), source, line, name.c_str());
}

std::vector<std::string> LogTest::Records() const {
  std::string log = Log();
  std::vector<std::string> records;
  for (std::size_t at = kHeader; at + kLine <= log.size(); at += kLine) records.push_back(log.substr(at, kLine));
  // The loop passes over an incomplete last record, so this check is what makes it fail the test.
  EXPECT_EQ(log.size() < kHeader ? 0 : (log.size() - kHeader) % kLine, 0u) << "a record is not 160 bytes";
  return records;
}

std::vector<std::string> LogTest::DebugLines() const {
  std::vector<std::string> lines;
  std::stringstream debug(Debug());
  for (std::string line; std::getline(debug, line);) lines.push_back(line);
  return lines;
}

}  // namespace mvklog_test
