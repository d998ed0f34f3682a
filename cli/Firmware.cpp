/*
 * Finds the firmware folder, loads its catalogue and decides whether an image file may be sent to
 * a microphone. LoadFirmwareSource reports no error itself: an unusable folder or catalogue shows
 * as an empty folder or catalogueFound false, and CheckImage turns that into a message. CheckImage
 * goes from the file to its catalogue entry to the version, and returns at the first test that
 * fails.
 */
#include "cli/Firmware.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/path/path.h"
#include "wizard/app/FirmwareFolder.h"
#include "wizard/upgrade/FirmwareSuggestion.h"

namespace hestora::cli {

namespace fs = std::filesystem;

namespace {
constexpr const char* kWizardSettingsFile = "hestora.ini";
}

FirmwareSource LoadFirmwareSource(const std::string& folderOption) {
  FirmwareSource source;
  if (!folderOption.empty()) {
    source.folder = folderOption;
  } else {
    std::string settings = wizard::GetProgramFolder();
    if (platform::PathAppend(settings, kWizardSettingsFile)) {
      source.folder = wizard::FirmwareFolderOf(settings).value_or("");
    }
  }
  // Appended to a copy, because source.folder must stay the bare folder for the messages.
  std::string catalogue = source.folder;
  if (!source.folder.empty() && platform::PathAppend(catalogue, wizard::kCatalogueFileName)) {
    source.catalogueFound = source.catalogue.Load(catalogue);
  }
  return source;
}

std::optional<CheckedImage> CheckImage(const FirmwareSource& source, const std::string& path, int major,
                                       std::string& failure) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::is_regular_file(status)) {
    failure = "the image " + path + " is not a regular file" + (error ? " (" + error.message() + ")" : "");
    return std::nullopt;
  }
  CheckedImage image;
  image.path = path;
  image.bytes = fs::file_size(path, error);
  if (error) {
    failure = "the size of the image " + path + " cannot be read (" + error.message() + ")";
    return std::nullopt;
  }
  // Exactly 4194304 bytes (65536 blocks of 64) still pass; one byte more is refused.
  if (image.bytes > kMaxImageBytes) {
    failure = "the image " + path + " has " + std::to_string(image.bytes) + " bytes, more than the " +
              std::to_string(kMaxImageBytes) + " a device in firmware-upgrade mode takes";
    return std::nullopt;
  }
  // Only the file name is looked up, so an image may lie outside the firmware folder as long as
  // the catalogue lists its name.
  const std::string name(platform::PathFindFileName(path));
  if (!source.catalogue.FindByName(name, image.entry)) {
    failure = "the image " + name + " is not in the catalogue" +
              (source.catalogueFound ? " of " + source.folder : " (no catalogue found in \"" + source.folder + "\")");
    return std::nullopt;
  }
  const int imageMajor = static_cast<int>(std::floor(image.entry.m_dVersion));
  // A microphone of major 0 takes images of major 1, so an entry of version 1.13, floored to 1,
  // passes for major 0 and 1 and is refused for 2. With -1 the comparison is skipped.
  const int wanted = major == 0 ? 1 : major;
  if (major >= 0 && imageMajor != wanted) {
    failure = "the image " + name + " is firmware " + wizard::CatalogueVersionText(image.entry.m_dVersion) +
              ", not of the microphone's major version " + std::to_string(wanted);
    return std::nullopt;
  }
  return image;
}

}  // namespace hestora::cli
