/*
 * Builds the firmware folder and catalogue paths by cutting the file name off a full path and
 * appending the configured folder.
 */
#include "wizard/app/FirmwareFolder.h"

#include "platform/ui/app.h"
#include "platform/path/path.h"
#include "wizard/app/Settings.h"

namespace hestora::wizard {

std::string GetProgramFolder() {
  std::string folder = ui::ProgramFileName();
  platform::PathRemoveFileSpec(folder);
  return folder;
}

std::string ReadFirmwareFolderSetting() {
  return ReadSetting(kSettingsSection, kFirmwareFolderKey, kDefaultFirmwareFolder);
}

std::optional<std::string> GetFirmwareFolder() {
  std::string folder = GetProgramFolder();
  // With the program at /opt/hestora/hestora and the default setting, this gives
  // /opt/hestora/FirmwareKX2.
  if (!platform::PathAppend(folder, ReadFirmwareFolderSetting())) return std::nullopt;
  return folder;
}

std::optional<std::string> FirmwareFolderOf(const std::string& settingsFile) {
  // Works on a copy, because the file name is cut off in place and settingsFile is still needed
  // for the read below.
  std::string folder = settingsFile;
  platform::PathRemoveFileSpec(folder);
  if (!platform::PathAppend(
          folder, ReadSettingFrom(settingsFile, kSettingsSection, kFirmwareFolderKey, kDefaultFirmwareFolder))) {
    return std::nullopt;
  }
  return folder;
}

std::optional<std::string> GetCataloguePath() {
  auto folder = GetFirmwareFolder();
  // The test for a folder comes first, so an empty optional is never dereferenced.
  if (!folder || !platform::PathAppend(*folder, kCatalogueFileName)) return std::nullopt;
  return folder;
}

}  // namespace hestora::wizard
