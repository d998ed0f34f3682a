/*
 * Reads single values from an ini file, by default the one named after the program.
 */
#include "wizard/app/Settings.h"

#include "platform/ui/app.h"
#include "platform/core/profile.h"

namespace hestora::wizard {

namespace {
// Counts the terminating null, which leaves 99 characters for the value.
constexpr std::size_t kValueSize = 100;
}

const std::string& GetSettingsFilePath() {
  // A local static is set once, on the first call, so the returned reference stays valid for later
  // callers.
  static const std::string path = ui::ProgramFileName() + ".ini";
  return path;
}

std::string ReadSetting(const std::string& section, const std::string& key, const std::string& defaultValue) {
  return ReadSettingFrom(GetSettingsFilePath(), section, key, defaultValue);
}

std::string ReadSettingFrom(const std::string& file, const std::string& section, const std::string& key,
                            const std::string& defaultValue) {
  char buffer[kValueSize];
  const auto length = platform::GetPrivateProfileString(section.c_str(), key.c_str(), defaultValue.c_str(), buffer,
                                                        sizeof buffer, file.c_str());
  return std::string(buffer, length);
}

}  // namespace hestora::wizard
