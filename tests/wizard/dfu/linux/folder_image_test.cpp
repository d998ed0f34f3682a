// A folder named as the image: on Linux it opens as a file and fails at the
// first read, which the pages must tell as a read error (Windows refuses to
// open it at all).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "tests/wizard/dfu/DfuFixture.h"
#include "wizard/dfu/PageFirmwareLoad.h"

namespace hestora::tests {
namespace {

class FolderImageTest : public DfuTest {
 protected:
  std::optional<wizard::CPageFirmwareLoad> page{std::in_place};
};

TEST_F(FolderImageTest, AReadErrorFailsTheDownloadNamingTheFile) {
  auto device = Attach(Pattern(10));
  const std::string folder = temp.File("folder.bin");
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(page->FindDfuDevice());
  EXPECT_FALSE(page->DownloadImage(folder));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error reading the download file " + folder});
  EXPECT_EQ(device->RequestCount(Request::download), 0u);
  EXPECT_EQ(device->Firmware(), Pattern(10));
}

TEST_F(FolderImageTest, AReadErrorFailsTheCheckEvenWhenTheDeviceHasNothingToCompare) {
  Attach({});
  const std::string folder = temp.File("folder.bin");
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(page->FindDfuDevice());
  EXPECT_FALSE(page->CheckImage(folder));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Check failed: error reading " + folder});
}

}  // namespace
}  // namespace hestora::tests
