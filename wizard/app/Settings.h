// The program's settings file: the program's own full path with ".ini"
// appended ("/opt/hestora/hestora" reads "/opt/hestora/hestora.ini"). It is
// only ever read.
#pragma once

#include <string>

namespace hestora::wizard {

// The settings file path, built on the first call and kept.
const std::string& GetSettingsFilePath();

// The key's value in the section of the settings file, or defaultValue when
// the file, the section or the key is missing. Values are cut to 99
// characters.
std::string ReadSetting(const std::string& section, const std::string& key, const std::string& defaultValue);

// The same rule on any settings file.
std::string ReadSettingFrom(const std::string& file, const std::string& section, const std::string& key,
                            const std::string& defaultValue);

}  // namespace hestora::wizard
