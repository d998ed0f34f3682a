// A profile file parsed into its sections, and the cache that keeps the last
// one read while the file stays unchanged, so that a caller reading many
// values of a large file parses it once. The rules of the format are in
// profile.h.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hestora::platform {

struct ProfileKey {
  std::string name;
  std::string value;
};

struct ProfileSection {
  std::string name;
  std::vector<ProfileKey> keys;

  // The first key of that name (any case); null when there is none.
  const ProfileKey* FindKey(std::string_view name) const;
};

struct ProfileFile {
  std::vector<ProfileSection> sections;  // in file order, repeated ones too
  // Lower-cased name to the first section of that name.
  std::unordered_map<std::string, std::size_t> firstByName;

  // The first section of that name (any case); null when there is none.
  const ProfileSection* FindSection(std::string_view name) const;
};

// Without the blanks, tabs and line ends around it.
std::string_view TrimProfileText(std::string_view text);

// The parsed file, or null when it cannot be opened. The cached parse is
// used only while the file's identity, size, modification and change times
// are those it had when it was read, checked at every call.
std::shared_ptr<const ProfileFile> ReadProfileFile(const char* fileName);

}  // namespace hestora::platform
