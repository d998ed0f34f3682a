// The path functions on the system's own paths.
#include "platform/path/path.h"

#include <gtest/gtest.h>

#include "tests/platform/path/edit_case.h"

namespace hestora::platform {
namespace {

// A drive's root keeps its backslash: "C:\hestora.exe" becomes "C:\", which cannot be shortened
// further and gives false. Forward slashes separate as well, and those that remain are not
// rewritten.
TEST(PathRemoveFileSpec, RemovesLastElement) {
  const EditCase cases[] = {
      {"C:\\Program Files\\Hestora\\hestora.exe", "C:\\Program Files\\Hestora", true},
      {"C:\\hestora.exe", "C:\\", true},
      {"C:/Users/Jörg/hestora.exe", "C:/Users/Jörg", true},
      {"hestora.exe", "", true},
      {"C:\\Hestora\\", "C:\\Hestora", true},
      {"C:\\", "C:\\", false},
      {"\\\\server\\share\\x", "\\\\server\\share", true},
  };
  for (const auto& c : cases) {
    std::string path = c.in;
    EXPECT_EQ(PathRemoveFileSpec(path), c.changed) << c.in;
    EXPECT_EQ(path, c.out) << c.in;
  }
}

// Names are UTF-8 and come back byte for byte; a path that ends in a separator has an empty name.
TEST(PathFindFileName, IsThePartAfterTheLastSeparatorOfEitherKind) {
  EXPECT_EQ(PathFindFileName("C:\\Hestora\\hestora.exe"), "hestora.exe");
  EXPECT_EQ(PathFindFileName("C:/Hestora/Прошивка"), "Прошивка");
  EXPECT_EQ(PathFindFileName("C:\\Hestora\\"), "");
}

// A path with a drive or a server replaces the folder, but a single leading backslash is dropped
// and the rest joined. The separator added is a backslash even after a folder written with forward
// slashes: "C:/Hestora" gives "C:/Hestora\FirmwareKX2".
TEST(PathAppend, JoinsReplacesOrDropsLeadingSeparators) {
  struct Case {
    std::string folder, more, out;
  };
  const Case cases[] = {
      {"C:\\Hestora", "FirmwareKX2", "C:\\Hestora\\FirmwareKX2"},
      {"C:\\Hestora\\", "FirmwareKX2", "C:\\Hestora\\FirmwareKX2"},
      {"C:/Hestora", "FirmwareKX2", "C:/Hestora\\FirmwareKX2"},
      {"C:\\Hestora", "D:\\Firmware", "D:\\Firmware"},
      {"C:\\Hestora", "\\\\server\\fw", "\\\\server\\fw"},
      {"C:\\Hestora", "\\FirmwareKX2", "C:\\Hestora\\FirmwareKX2"},
      {"C:\\Hestora", "", "C:\\Hestora"},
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
