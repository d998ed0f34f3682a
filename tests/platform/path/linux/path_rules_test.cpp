// The path functions on the system's own paths.
#include "platform/path/path.h"

#include <gtest/gtest.h>

#include "tests/platform/path/edit_case.h"

namespace hestora::platform {
namespace {

// The result tells whether the path changed. The root keeps its separator: "/hestora" becomes "/",
// and "/" stays as it is and gives false. A trailing separator counts as an empty last element, so
// "/opt/tools/" loses just that.
TEST(PathRemoveFileSpec, RemovesLastElement) {
  const EditCase cases[] = {
      {"/opt/tools/hestora", "/opt/tools", true}, {"/hestora", "/", true}, {"hestora", "", true},
      {"/opt/tools/", "/opt/tools", true},        {"/", "/", false},       {"", "", false},
  };
  for (const auto& c : cases) {
    std::string path = c.in;
    EXPECT_EQ(PathRemoveFileSpec(path), c.changed) << c.in;
    EXPECT_EQ(path, c.out) << c.in;
  }
}

TEST(PathFindFileName, IsThePartAfterTheLastSeparator) {
  EXPECT_EQ(PathFindFileName("/opt/tools/hestora"), "hestora");
  EXPECT_EQ(PathFindFileName("hestora"), "hestora");
  EXPECT_EQ(PathFindFileName("/opt/tools/"), "");
}

// An absolute second part replaces the folder. A leading backslash does not make a path absolute
// here: it is dropped and the rest is joined. An empty second part adds no separator, and an empty
// folder puts none in front.
TEST(PathAppend, JoinsReplacesOrDropsLeadingSeparators) {
  struct Case {
    std::string folder, more, out;
  };
  const Case cases[] = {
      {"/opt/tools", "FirmwareKX2", "/opt/tools/FirmwareKX2"},
      {"/opt/tools/", "FirmwareKX2", "/opt/tools/FirmwareKX2"},
      {"/", "FirmwareKX2", "/FirmwareKX2"},
      {"/opt/tools", "fw/KX2", "/opt/tools/fw/KX2"},
      {"/opt/tools", "/srv/firmware", "/srv/firmware"},
      {"/opt/tools", "\\FirmwareKX2", "/opt/tools/FirmwareKX2"},
      {"/opt/tools", "", "/opt/tools"},
      {"", "fwupgrade.ini", "fwupgrade.ini"},
  };
  for (const auto& c : cases) {
    std::string path = c.folder;
    EXPECT_TRUE(PathAppend(path, c.more)) << c.folder << " + " << c.more;
    EXPECT_EQ(path, c.out) << c.folder << " + " << c.more;
  }
}

}  // namespace
}  // namespace hestora::platform
