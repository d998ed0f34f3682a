// Where the program finds its firmware folder: the setting "FirmwareFolder"
// of section "FirmwareUpgrade" (default "FirmwareKX2"), relative to the
// program's own folder unless it starts with '/'; an empty value means the
// program's folder itself.
#pragma once

#include <optional>
#include <string>

namespace hestora::wizard {

inline constexpr const char* kSettingsSection = "FirmwareUpgrade";
inline constexpr const char* kFirmwareFolderKey = "FirmwareFolder";
inline constexpr const char* kDefaultFirmwareFolder = "FirmwareKX2";
inline constexpr const char* kCatalogueFileName = "fwupgrade.ini";

// The folder of the program's own file, without a trailing separator.
std::string GetProgramFolder();

// The configured value of the firmware folder setting, as written.
std::string ReadFirmwareFolderSetting();

// The firmware folder and its catalogue file, from the settings; none when
// the path would not fit in MAX_PATH.
std::optional<std::string> GetFirmwareFolder();
std::optional<std::string> GetCataloguePath();

// The same rule for another program's settings file: the folder its setting
// names, below the settings file's own folder.
std::optional<std::string> FirmwareFolderOf(const std::string& settingsFile);

}  // namespace hestora::wizard
