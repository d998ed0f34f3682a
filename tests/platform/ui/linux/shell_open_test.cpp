// Opening a read-me page with the desktop's opener: what the shell's result
// says, and the line on stderr that tells the user why a page did not open.
#include "platform/ui/shell_open.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "tests/TempFolder.h"

namespace hestora::ui {
namespace {

struct OpenCase {
  const char* opener;  // HESTORA_OPEN_COMMAND; null: unset
  bool fileExists;
  INT_PTR result;
  const char* stderrHas;  // empty: nothing is printed
};

TEST(ShellOpen, AnOpenerThatFailsOrIsMissingIsNamedOnStderrWithItsCause) {
  tests::TempFolder folder;
  const std::string page = folder.File("TalvioII_1_14.htm");
  std::ofstream(page) << "<html></html>";
  const OpenCase cases[] = {
      {"true", true, 42, ""},
      {"false", true, 31, "false exited with status 1"},
      {"/no/such/opener", true, 31, "/no/such/opener could not be started (No such file or directory)"},
      {"true", false, 2, "no such file"},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.opener);
    setenv("HESTORA_OPEN_COMMAND", c.opener, 1);
    const std::string path = c.fileExists ? page : folder.File("missing.htm");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(LaunchOpenCommand(path), c.result);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    if (*c.stderrHas == '\0') {
      EXPECT_EQ(printed, "");
    } else {
      EXPECT_NE(printed.find("hestora: cannot open " + path + ": " + c.stderrHas), std::string::npos) << printed;
    }
  }
  unsetenv("HESTORA_OPEN_COMMAND");
}

TEST(ShellOpen, WithoutXdgOpenTheLineSaysWhatToInstall) {
  tests::TempFolder folder;
  const std::string page = folder.File("readme.htm");
  std::ofstream(page) << "<html></html>";
  unsetenv("HESTORA_OPEN_COMMAND");
  const char* path = getenv("PATH");
  const std::string saved = path ? path : "";
  setenv("PATH", folder.Path().c_str(), 1);  // a folder without xdg-open
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(LaunchOpenCommand(page), 31);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  setenv("PATH", saved.c_str(), 1);
  EXPECT_NE(printed.find("xdg-open could not be started (No such file or directory); install xdg-utils"),
            std::string::npos)
      << printed;
}

}  // namespace
}  // namespace hestora::ui
