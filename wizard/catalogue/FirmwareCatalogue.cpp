/*
 * Reads an INI file into a list of firmware entries and looks entries up in it. Load fetches the
 * section names first and then two values for each section; the lookups scan that list in file
 * order and copy the match out, so a result does not depend on the catalogue afterwards.
 */
#include "wizard/catalogue/FirmwareCatalogue.h"

#include <cmath>

#include "platform/core/profile.h"
#include "platform/path/path.h"
#include "wizard/catalogue/RealText.h"

namespace hestora::wizard {

namespace {

constexpr std::size_t kSectionListSize = 2000;
constexpr std::size_t kValueSize = 400;

std::string ReadValue(const std::string& section, const char* key, const std::string& path) {
  char buffer[kValueSize];
  const auto length = platform::GetPrivateProfileString(section.c_str(), key, "", buffer, sizeof buffer, path.c_str());
  return std::string(buffer, length);
}

}  // namespace

bool CFirmwareCatalogue::Load(const std::string& path) {
  if (!platform::PathFileExists(path)) return false;

  char names[kSectionListSize];
  const auto length = platform::GetPrivateProfileSectionNames(names, sizeof names, path.c_str());
  // Only names ended within the returned length count, so a name cut at the
  // end of a full buffer is left out.
  std::string name;
  // The names arrive back to back, each ended by a zero character: "a.bin\0b.bin\0" gives two
  // entries, each pushed when its zero is reached.
  for (std::size_t i = 0; i < length; ++i) {
    if (names[i] != '\0') {
      name += names[i];
      continue;
    }
    if (name.empty()) continue;
    m_entries.push_back({name, TextToReal(ReadValue(name, "Version", path)), ReadValue(name, "Description", path)});
    name.clear();
  }
  return true;
}

bool CFirmwareCatalogue::FindLatestForMajor(int major, CFirmwareEntry& out) const {
  if (major == 0) major = 1;
  const CFirmwareEntry* chosen = nullptr;
  double best = CFirmwareEntry::kNoVersion;
  for (const auto& entry : m_entries) {
    // With versions 1.02, 1.14 and 2.00, major 1 picks 1.14; the strict comparison keeps the
    // earlier of two equal versions.
    if (std::floor(entry.m_dVersion) == major && entry.m_dVersion > best) {
      chosen = &entry;
      best = entry.m_dVersion;
    }
  }
  out = chosen ? *chosen : CFirmwareEntry{};
  return chosen != nullptr;
}

bool CFirmwareCatalogue::FindByName(const std::string& name, CFirmwareEntry& out) const {
  for (const auto& entry : m_entries) {
    if (entry.m_strName == name) {
      out = entry;
      return true;
    }
  }
  return false;
}

}  // namespace hestora::wizard
