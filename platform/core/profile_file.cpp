#include "platform/core/profile_file.h"

#include <algorithm>
#include <optional>
#include <chrono>
#include <mutex>

#include "platform/core/file.h"
#include "platform/core/file_version.h"

namespace hestora::platform {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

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

std::shared_ptr<ProfileFile> parse(std::string_view rest) {
  auto file = std::make_shared<ProfileFile>();
  auto& sections = file->sections;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = TrimProfileText(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      std::string_view name = line.substr(1);
      name = TrimProfileText(name.substr(0, name.find(']')));
      file->firstByName.try_emplace(lowered(name), sections.size());
      sections.push_back(ProfileSection{std::string(name), {}});
      continue;
    }
    std::size_t eq = line.find('=');
    if (sections.empty() || eq == std::string_view::npos) continue;
    sections.back().keys.push_back(
        ProfileKey{std::string(TrimProfileText(line.substr(0, eq))), unquote(TrimProfileText(line.substr(eq + 1)))});
  }
  return file;
}

// File times advance in ticks (the kernel's coarse clock, whole seconds or
// two on some file systems), so a same-size rewrite within the tick of a read
// can leave every field as it was. A parse is kept only for a file last
// modified further back than any tick; a fresher file is read every time.
constexpr std::chrono::seconds kSettled{3};

bool settled(const FileVersion& version) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::nanoseconds(version.modifiedNs) + kSettled < now;
}

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::string> readWhole(const char* fileName) {
  File file = File::Open(fileName, FileAccess::Read, FileCreation::OpenExisting);
  if (!file.IsOpen()) return std::nullopt;
  std::string content;
  char chunk[4096];
  std::size_t got = 0;
  do {
    if (!file.Read(content.size(), chunk, sizeof chunk, &got)) return std::nullopt;
    content.append(chunk, got);
  } while (got == sizeof chunk);
  return content;
}

struct CachedFile {
  std::string path;
  FileVersion version;
  std::shared_ptr<const ProfileFile> file;
};

// A few files, the one used last first: a program reads its settings file,
// the catalogue and the log settings in turn.
constexpr std::size_t kCachedFiles = 8;

struct Cache {
  std::mutex mutex;
  std::vector<CachedFile> files;
};

Cache& cache() {
  static Cache* instance = new Cache;  // never destroyed: callers may run during exit
  return *instance;
}

}  // namespace

std::string_view TrimProfileText(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

const ProfileKey* ProfileSection::FindKey(std::string_view name) const {
  for (const auto& key : keys) {
    if (sameName(key.name, name)) return &key;
  }
  return nullptr;
}

const ProfileSection* ProfileFile::FindSection(std::string_view name) const {
  auto found = firstByName.find(lowered(name));
  return found != firstByName.end() ? &sections[found->second] : nullptr;
}

std::shared_ptr<const ProfileFile> ReadProfileFile(const char* fileName) {
  if (fileName == nullptr) return nullptr;
  const std::optional<FileVersion> found = GetFileVersion(fileName);
  if (!found) return nullptr;
  const FileVersion& version = *found;
  Cache& kept = cache();
  {
    std::lock_guard<std::mutex> guard(kept.mutex);
    auto cached = std::find_if(kept.files.begin(), kept.files.end(),
                               [&](const CachedFile& cached) { return cached.path == fileName; });
    if (cached != kept.files.end()) {
      if (cached->version == version) {
        std::rotate(kept.files.begin(), cached, cached + 1);
        return kept.files.front().file;
      }
      kept.files.erase(cached);
    }
  }

  const std::optional<std::string> content = readWhole(fileName);
  if (!content) return nullptr;
  // The version was taken before the read: a change meanwhile makes the next
  // call's version differ, so that call reads again.
  std::shared_ptr<const ProfileFile> file = parse(*content);
  if (settled(version)) {
    std::lock_guard<std::mutex> guard(kept.mutex);
    if (kept.files.size() == kCachedFiles) kept.files.pop_back();
    kept.files.insert(kept.files.begin(), CachedFile{fileName, version, file});
  }
  return file;
}

}  // namespace hestora::platform
