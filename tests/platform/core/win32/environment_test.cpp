/*
 * Tests the Windows side of the environment, debug output, module lookup and local time calls.
 * Environment variables select the folder and the debug output file, so the tests clear them
 * first, set them to see the change, and clear them again so that later tests meet the defaults.
 */
#include "platform/core/environment.h"
#include "platform/core/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/local_time.h"

namespace hp = hestora::platform;

namespace {

// Opened in binary mode so that line ends are compared as stored, without Windows turning \r\n
// into \n.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string lowered(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST(Environment, FoldersAreTheSystemsUnlessTheEnvironmentNamesOthers) {
  unsetenv("MVK_WINDOWS_DIR");
  unsetenv("MVK_SYSTEM_DIR");
  // Compared in lower case, as the spelling of the Windows folder differs between installations.
  EXPECT_EQ(lowered(hp::GetWindowsDirectory()), "c:\\windows");
  EXPECT_EQ(lowered(hp::GetSystemDirectory()), "c:\\windows\\system32");
  setenv("MVK_WINDOWS_DIR", "C:\\Hestora\\Fenster", 1);
  EXPECT_EQ(hp::GetWindowsDirectory(), "C:\\Hestora\\Fenster");
  unsetenv("MVK_WINDOWS_DIR");
}

TEST(Environment, DebugOutputAppendsToTheNamedFileOrGoesToTheDebugger) {
  const auto path = std::filesystem::temp_directory_path() / "hestora-debug-output.txt";
  // Output is appended, so a file left by an aborted run would spoil the comparison below.
  std::filesystem::remove(path);
  unsetenv("MVK_DEBUG_OUTPUT");
  EXPECT_TRUE(hp::DebugOutputDiscarded());  // no debugger listens
  hp::OutputDebugString("to the debugger\n");
  setenv("MVK_DEBUG_OUTPUT", path.string().c_str(), 1);
  EXPECT_FALSE(hp::DebugOutputDiscarded());
  hp::OutputDebugString("one\n");
  hp::OutputDebugString("two\n");
  EXPECT_EQ(readFile(path), "one\ntwo\n");
  unsetenv("MVK_DEBUG_OUTPUT");
  std::filesystem::remove(path);
}

TEST(Process, ProgramAndLoadedModulesAreFoundByShortName) {
  const std::string program = hp::GetProgramPath();
  ASSERT_FALSE(program.empty());
  // Tied to the name of the test program; renaming that target means changing this line and the
  // next.
  EXPECT_EQ(program.substr(program.find_last_of("\\/") + 1), "platform-core-tests.exe");
  EXPECT_EQ(hp::FindLoadedModule("PLATFORM-CORE-TESTS"), program);
  EXPECT_EQ(lowered(hp::FindLoadedModule("kernel32")), "c:\\windows\\system32\\kernel32.dll");
  EXPECT_EQ(hp::FindLoadedModule("no-such-module"), "");
  EXPECT_NE(hp::GetCurrentProcessId(), 0u);
}

TEST(LocalTime, PartsLieInTheirRanges) {
  const hp::LocalTime now = hp::GetLocalTime();
  EXPECT_GE(now.year, 2024);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12 && now.day >= 1 && now.day <= 31) << now.month << "/" << now.day;
  // Seconds may reach 60 to allow for a leap second.
  EXPECT_TRUE(now.hour < 24 && now.minute < 60 && now.second < 61 && now.hundredths < 100);
}

}  // namespace
