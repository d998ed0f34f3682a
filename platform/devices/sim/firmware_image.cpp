/*
 * Reads and writes the version text in simulated firmware images: MakeImage puts the marker and
 * digits in front, and ImageVersion finds them again.
 */
#include "platform/devices/sim/firmware_image.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace hestora::devices::sim {

namespace {

constexpr std::size_t kDigits = 4;

std::optional<std::uint8_t> HexDigit(std::uint8_t c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

}  // namespace

std::optional<std::uint16_t> ImageVersion(std::span<const std::uint8_t> image) {
  auto from = image.begin();
  for (;;) {
    const auto found = std::search(from, image.end(), kImageVersionMarker.begin(), kImageVersionMarker.end());
    if (found == image.end()) return std::nullopt;
    const auto digits = found + static_cast<std::ptrdiff_t>(kImageVersionMarker.size());
    // A later marker would have even fewer bytes behind it, so the search can end here.
    if (image.end() - digits < static_cast<std::ptrdiff_t>(kDigits)) return std::nullopt;
    std::uint16_t version = 0;
    bool valid = true;
    for (std::size_t i = 0; i < kDigits && valid; ++i) {
      const auto digit = HexDigit(digits[static_cast<std::ptrdiff_t>(i)]);
      valid = digit.has_value();
      // Each digit moves the earlier ones up four bits: "0114" gives 0, 0x01, 0x011 and then
      // 0x0114.
      if (valid) version = static_cast<std::uint16_t>(version << 4 | *digit);
    }
    if (valid) return version;
    // A marker without four hex digits does not count; the search goes on one byte further.
    from = found + 1;
  }
}

std::vector<std::uint8_t> MakeImage(std::uint16_t version, std::size_t length) {
  char digits[kDigits + 1];
  std::snprintf(digits, sizeof digits, "%04X", version);
  const std::string text = std::string(kImageVersionMarker) + digits;
  // A length below the 26 bytes of marker and digits is raised to 26.
  std::vector<std::uint8_t> image(std::max(length, text.size()), 0xFF);
  std::copy(text.begin(), text.end(), image.begin());
  return image;
}

}  // namespace hestora::devices::sim
