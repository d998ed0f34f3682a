#include "platform/core/profile_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>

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

// What tells one version of a file from another without reading it. The
// change time catches a rewrite that restores the modification time, the
// inode a file replaced by another one.
struct FileVersion {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  bool operator==(const FileVersion& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

// File times advance in ticks (the kernel's coarse clock, whole seconds or
// two on some file systems), so a same-size rewrite within the tick of a read
// can leave every field as it was. A parse is kept only for a file last
// modified further back than any tick; a fresher file is read every time.
constexpr time_t kSettledSeconds = 3;

bool settled(const FileVersion& version) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return version.modified.tv_sec + kSettledSeconds < now.tv_sec;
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
  struct stat st {};
  if (::stat(fileName, &st) != 0) return nullptr;
  const FileVersion version{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  Cache& kept = cache();
  {
    std::lock_guard<std::mutex> guard(kept.mutex);
    auto found = std::find_if(kept.files.begin(), kept.files.end(),
                              [&](const CachedFile& cached) { return cached.path == fileName; });
    if (found != kept.files.end()) {
      if (found->version == version) {
        std::rotate(kept.files.begin(), found, found + 1);
        return kept.files.front().file;
      }
      kept.files.erase(found);
    }
  }

  std::FILE* stream = std::fopen(fileName, "rb");
  if (stream == nullptr) return nullptr;
  std::string content;
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0) content.append(chunk, got);
  std::fclose(stream);
  // The version was taken before the read: a change meanwhile makes the next
  // call's version differ, so that call reads again.
  std::shared_ptr<const ProfileFile> file = parse(content);
  if (settled(version)) {
    std::lock_guard<std::mutex> guard(kept.mutex);
    if (kept.files.size() == kCachedFiles) kept.files.pop_back();
    kept.files.insert(kept.files.begin(), CachedFile{fileName, version, file});
  }
  return file;
}

}  // namespace hestora::platform
