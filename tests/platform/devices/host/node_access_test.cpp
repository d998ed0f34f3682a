// The text for a device node that refuses to open: it names the node, its
// permission, who asked and the rule that gives access; stderr gets it once
// per node, the caller of CreateFile every time.
#include "platform/devices/host/node_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "platform/devices/access_problem.h"
#include "tests/TempFolder.h"

namespace hestora::devices::host {
namespace {

// A rule no machine has installed, so the text says how to install it.
constexpr const char* kAbsentRule = "99-hestora-absent-test.rules";

TEST(NodeAccess, TheTextNamesTheNodeItsPermissionTheUserAndHowToInstallTheRule) {
  tests::TempFolder folder;
  const std::string node = folder.File("hidraw7");
  std::ofstream(node) << "";
  ASSERT_EQ(chmod(node.c_str(), 0600), 0);
  const std::string text = NodeAccessMessage(node, EACCES, kAbsentRule);
  EXPECT_EQ(text.rfind("cannot open " + node + ": Permission denied (-rw------- ", 0), 0u) << text;
  EXPECT_NE(text.find(" for user "), std::string::npos) << text;
  EXPECT_NE(text.find("(uid " + std::to_string(geteuid()) + ")"), std::string::npos) << text;
  EXPECT_NE(text.find(std::string("the udev rule ") + kAbsentRule +
                      " gives the user of the desktop session access: install the hestora package, or copy the rule "
                      "into /etc/udev/rules.d/"),
            std::string::npos)
      << text;
}

TEST(NodeAccess, StderrHearsOfANodeOnceWhileEveryRefusalIsRecordedForTheLog) {
  tests::TempFolder folder;
  const std::string node = folder.File("hidraw8");
  ::testing::internal::CaptureStderr();
  for (int attempt = 0; attempt < 3; ++attempt) {
    ClearAccessProblem();
    ReportNodeAccessDenied(node, EACCES, kAbsentRule);
    EXPECT_EQ(LastAccessProblem(), NodeAccessMessage(node, EACCES, kAbsentRule));
  }
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed,
            std::string(program_invocation_short_name) + ": " + NodeAccessMessage(node, EACCES, kAbsentRule) + "\n");
}

}  // namespace
}  // namespace hestora::devices::host
