// How a simulated firmware image names the HID version number that the
// microphone reports once it runs the image: the ASCII text
// "HESTORA-IMAGE-VERSION=" followed by four hexadecimal digits (0114 for
// version 1.14), anywhere in the image; the first such text counts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace hestora::devices::sim {

inline constexpr std::string_view kImageVersionMarker = "HESTORA-IMAGE-VERSION=";

// The version the image carries, or none when it names none (such an image
// does not start: the device stays in firmware-upgrade mode).
std::optional<std::uint16_t> ImageVersion(std::span<const std::uint8_t> image);

// An image of `length` bytes (at least the marker's) that carries `version`:
// the marker first, the rest 0xFF as erased flash.
std::vector<std::uint8_t> MakeImage(std::uint16_t version, std::size_t length = 256);

}  // namespace hestora::devices::sim
