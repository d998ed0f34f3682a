// How a simulated image names its version, and the sample folder's images,
// which must name the version their catalogue gives them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/devices/sim/firmware_image.h"

namespace hestora::devices::testing {
namespace {

using sim::ImageVersion;
using Bytes = std::vector<std::uint8_t>;

Bytes Text(const std::string& text) { return {text.begin(), text.end()}; }

TEST(FirmwareImage, TheFirstWholeMarkerNamesTheVersion) {
  struct Case {
    std::string image;
    std::optional<std::uint16_t> version;
  };
  // A marker counts only with its equals sign and four hex digits, in either case. A broken one
  // such as 01G4 is passed over and the search goes on to 0203. The explicit length 6 keeps the
  // zero byte in the junk, which would otherwise end the string early.
  const Case cases[] = {
      {"HESTORA-IMAGE-VERSION=0114", 0x0114},
      {std::string("\xFF\x00junk", 6) + "HESTORA-IMAGE-VERSION=abCD tail", 0xABCD},
      {"HESTORA-IMAGE-VERSION=01G4 HESTORA-IMAGE-VERSION=0203", 0x0203},
      {"HESTORA-IMAGE-VERSION=011", std::nullopt},
      {"HESTORA-IMAGE-VERSION 0114", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ImageVersion(Text(c.image)), c.version) << c.image;

  const Bytes image = sim::MakeImage(0x0203, 100);
  EXPECT_EQ(image.size(), 100u);
  EXPECT_EQ(ImageVersion(image), 0x0203);
  // A requested size of 0 still yields an image that names its version, with leading zeros kept to
  // fill the four digits.
  EXPECT_EQ(ImageVersion(sim::MakeImage(0x0009, 0)), 0x0009);
}

TEST(FirmwareImage, TheSampleImagesNameTheirCataloguesVersion) {
  const std::string folder = HESTORA_SAMPLE_FIRMWARE;
  std::ifstream catalogue(folder + "/fwupgrade.ini");
  ASSERT_TRUE(catalogue) << folder;
  std::string line;
  std::string image;
  int checked = 0;
  while (std::getline(catalogue, line)) {
    // A section header names the image file for the version line that follows. In "[a.bin]" the
    // bracket is at 6, so 5 characters are taken from position 1.
    if (line.starts_with("[")) image = line.substr(1, line.find(']') - 1);
    if (!line.starts_with("Version=")) continue;
    // 1.14 is version number 0x0114.
    std::string digits = line.substr(8);
    // Without the dot, 1.14 becomes "114", which reads as 0x114 in base 16. The version must
    // contain a dot, since erase throws when find comes back empty.
    digits.erase(digits.find('.'), 1);
    std::ifstream in(folder + "/" + image, std::ios::binary);
    ASSERT_TRUE(in) << image;
    const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(ImageVersion(bytes), std::stoul(digits, nullptr, 16)) << image;
    ++checked;
  }
  // A catalogue without version lines would otherwise pass with nothing compared.
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace hestora::devices::testing
