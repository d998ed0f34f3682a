#include "platform/path/path.h"

#include <gtest/gtest.h>

namespace hestora::platform {
namespace {

struct EditCase {
  std::string in;
  std::string out;
  bool changed;
};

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

TEST(PathRemoveExtension, RemovesOnlyTheLastExtensionOfTheName) {
  const EditCase cases[] = {
      {"image.v2.bin", "image.v2", true},
      {"/fw/abc.bin", "/fw/abc", true},
      {"/fw.d/abc", "/fw.d/abc", false},
      {"abc", "abc", false},
      {"abc.", "abc", true},
  };
  for (const auto& c : cases) {
    std::string path = c.in;
    EXPECT_EQ(PathRemoveExtension(path), c.changed) << c.in;
    EXPECT_EQ(path, c.out) << c.in;
  }
}

TEST(PathFindFileName, IsThePartAfterTheLastSeparator) {
  EXPECT_EQ(PathFindFileName("/opt/tools/hestora"), "hestora");
  EXPECT_EQ(PathFindFileName("hestora"), "hestora");
  EXPECT_EQ(PathFindFileName("/opt/tools/"), "");
}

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

TEST(PathAppend, RefusesAResultThatDoesNotFitMaxPath) {
  const std::string folder = "/" + std::string(249, 'f');
  std::string path = folder;
  EXPECT_TRUE(PathAppend(path, "12345678"));  // 259 characters
  EXPECT_EQ(path.size(), MAX_PATH - 1);
  path = folder;
  EXPECT_FALSE(PathAppend(path, "123456789"));
  EXPECT_EQ(path, folder);
  EXPECT_FALSE(PathAppend(path, "/" + std::string(MAX_PATH, 'x')));
  EXPECT_EQ(path, folder);
}

}  // namespace
}  // namespace hestora::platform
