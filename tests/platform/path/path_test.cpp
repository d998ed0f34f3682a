/*
 * Checks the path rules that hold alike on both systems: removing an extension, and the length
 * limit when joining.
 */
#include "platform/path/path.h"

#include <gtest/gtest.h>

#include "tests/platform/path/edit_case.h"

namespace hestora::platform {
namespace {

// A dot in a folder's name is no extension, so "/fw.d/abc" stays, while a lone final dot is one
// and is removed.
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

TEST(PathAppend, RefusesAResultThatDoesNotFitMaxPath) {
  // The folder has 250 characters; a separator and 8 more make 259, the most that leaves room for
  // a terminator within MAX_PATH. A ninth makes 260 and is refused, with the path left as it was.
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
