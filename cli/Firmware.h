// The firmware the program loads from: the firmware folder with its
// catalogue, and the check of an image before anything is sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "wizard/catalogue/FirmwareCatalogue.h"

namespace hestora::cli {

// DFU block numbers are 16 bits: a larger image would wrap them.
inline constexpr std::uint64_t kMaxImageBytes = 65536ull * 64;

struct FirmwareSource {
  std::string folder;  // empty when the setting names no usable folder
  wizard::CFirmwareCatalogue catalogue;
  bool catalogueFound = false;
};

// The folder given, else the one the wizard's settings file beside this
// program names ("hestora.ini", default "FirmwareKX2" beside the program).
FirmwareSource LoadFirmwareSource(const std::string& folderOption);

// An image ready to load: its path, size and catalogue entry.
struct CheckedImage {
  std::string path;
  std::uint64_t bytes = 0;
  wizard::CFirmwareEntry entry;
};

// Checks an image before anything is sent: a regular file of at most
// kMaxImageBytes, named in the catalogue, of the microphone's major version
// when that is known (-1: unknown; 0 counts as 1, as in the catalogue). On refusal, failure says why.
std::optional<CheckedImage> CheckImage(const FirmwareSource& source, const std::string& path, int major,
                                       std::string& failure);

}  // namespace hestora::cli
