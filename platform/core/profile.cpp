/*
 * Looks up a value or a list of names in a parsed profile file and copies it into the caller's
 * buffer. ReadProfileFile supplies the parse, a null section or key selects a list, and the copy
 * helpers apply the buffer limits. A lookup that finds no value ends in the default text.
 */
#include "platform/core/profile.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/profile_file.h"

namespace hestora::platform {

namespace {

std::size_t copyText(std::string_view text, char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  // size is at least 1 here, so size - 1 cannot wrap; "abcdef" with size 5 is copied as "abcd" and
  // gives 4.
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
  // The names ab and cd make a list of 6 bytes: size 7 holds it and gives 6, while size 6 keeps
  // the first 4 bytes, adds two NULs and gives 4.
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
  const auto file = ReadProfileFile(fileName);
  // The views point into the parse, which file keeps alive until copyList has copied the names.
  std::vector<std::string_view> names;
  if (file) {
    for (const auto& section : file->sections) names.push_back(section.name);
  }
  return copyList(names, buffer, size);
}

std::size_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                    std::size_t size, const char* fileName) {
  if (section == nullptr) return GetPrivateProfileSectionNames(buffer, size, fileName);
  const auto file = ReadProfileFile(fileName);
  const ProfileSection* found = file ? file->FindSection(TrimProfileText(section)) : nullptr;
  if (key == nullptr) {
    std::vector<std::string_view> names;
    if (found != nullptr) {
      for (const auto& k : found->keys) names.push_back(k.name);
    }
    // A missing file or section gives an empty list here, not the default.
    return copyList(names, buffer, size);
  }
  if (found != nullptr) {
    if (const ProfileKey* value = found->FindKey(TrimProfileText(key))) return copyText(value->value, buffer, size);
  }
  return copyDefault(defaultValue, buffer, size);
}

}  // namespace hestora::platform
