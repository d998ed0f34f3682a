#include "platform/core/profile.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace hestora::platform {

namespace {

struct ProfileKey {
  std::string name;
  std::string value;
};

struct ProfileSection {
  std::string name;
  std::vector<ProfileKey> keys;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string unquote(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

// Reads the whole file into sections in file order; duplicates are kept, the
// lookups take the first one.
bool readProfile(const char* fileName, std::vector<ProfileSection>& sections) {
  if (fileName == nullptr) return false;
  std::FILE* file = std::fopen(fileName, "rb");
  if (file == nullptr) return false;
  std::string content;
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) content.append(chunk, got);
  std::fclose(file);

  std::string_view rest(content);
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = trim(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      std::string_view name = line.substr(1);
      name = trim(name.substr(0, name.find(']')));
      sections.push_back(ProfileSection{std::string(name), {}});
      continue;
    }
    std::size_t eq = line.find('=');
    if (sections.empty() || eq == std::string_view::npos) continue;
    sections.back().keys.push_back(
        ProfileKey{std::string(trim(line.substr(0, eq))), unquote(trim(line.substr(eq + 1)))});
  }
  return true;
}

const ProfileSection* findSection(const std::vector<ProfileSection>& sections, std::string_view name) {
  for (const auto& section : sections) {
    if (sameName(section.name, name)) return &section;
  }
  return nullptr;
}

std::size_t copyText(std::string_view text, char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return n;
}

// Names each ended by a NUL, the whole ended by one more NUL. A name that
// stands twice in the file is listed twice, as it stands.
std::size_t copyList(const std::vector<std::string_view>& names, char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  std::string list;
  for (auto name : names) {
    list.append(name);
    list.push_back('\0');
  }
  if (list.empty()) {
    buffer[0] = '\0';
    if (size >= 2) buffer[1] = '\0';
    return 0;
  }
  if (list.size() + 1 <= size) {
    std::memcpy(buffer, list.data(), list.size());
    buffer[list.size()] = '\0';
    return list.size();
  }
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  std::memcpy(buffer, list.data(), size - 2);
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return size - 2;
}

std::size_t copyDefault(const char* defaultValue, char* buffer, std::size_t size) {
  std::string_view text = defaultValue != nullptr ? defaultValue : "";
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return copyText(text, buffer, size);
}

}  // namespace

std::size_t GetPrivateProfileSectionNames(char* buffer, std::size_t size, const char* fileName) {
  std::vector<ProfileSection> sections;
  readProfile(fileName, sections);
  std::vector<std::string_view> names;
  for (const auto& section : sections) names.push_back(section.name);
  return copyList(names, buffer, size);
}

std::size_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                    std::size_t size, const char* fileName) {
  if (section == nullptr) return GetPrivateProfileSectionNames(buffer, size, fileName);
  std::vector<ProfileSection> sections;
  readProfile(fileName, sections);
  const ProfileSection* found = findSection(sections, trim(section));
  if (key == nullptr) {
    std::vector<std::string_view> names;
    if (found != nullptr) {
      for (const auto& k : found->keys) names.push_back(k.name);
    }
    return copyList(names, buffer, size);
  }
  if (found != nullptr) {
    for (const auto& k : found->keys) {
      if (sameName(k.name, trim(key))) return copyText(k.value, buffer, size);
    }
  }
  return copyDefault(defaultValue, buffer, size);
}

}  // namespace hestora::platform
