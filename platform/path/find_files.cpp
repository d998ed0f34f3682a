/*
 * Lists the files of one folder whose names fit a wildcard mask. FindFiles splits the pattern into
 * folder and mask, walks the folder without descending, and puts each regular file's name to
 * `matches`.
 */
#include "platform/path/find_files.h"

#include <algorithm>
#include <filesystem>

#include "platform/path/path.h"

namespace hestora::platform {

namespace {

// '*' any run of characters (a leading dot too), '?' one character; the rest
// stands for itself.
bool matches(std::string_view mask, std::string_view name) {
  // starAt is the last '*' met in the mask, resumeAt the place in the name where its run currently
  // ends.
  std::size_t m = 0, n = 0, starAt = std::string_view::npos, resumeAt = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
      ++m;
      ++n;
    } else if (m < mask.size() && mask[m] == '*') {
      starAt = m++;
      resumeAt = n;
    } else if (starAt != std::string_view::npos) {
      // On a mismatch the last '*' takes one more character and matching resumes after it. "*.bin"
      // on "a.b.bin" fails at the second dot, then succeeds with '*' as "a.b".
      m = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

// Names are UTF-8 on both systems, whatever the system's code page.
std::filesystem::path fromUtf8(const std::string& text) { return std::u8string(text.begin(), text.end()); }

std::string toUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

std::vector<std::string> FindFiles(std::string_view pattern) {
  const std::string mask(PathFindFileName(pattern));
  const std::string_view folderPart = pattern.substr(0, pattern.size() - mask.size());
  const std::string folder = folderPart.empty() ? std::string(".") : std::string(folderPart);

  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator it(fromUtf8(folder), error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    // Separate from `error`, so that one entry that cannot be examined, such as a dangling link,
    // is skipped without ending the walk.
    std::error_code statError;
    if (!it->is_regular_file(statError)) continue;
    const std::string name = toUtf8(it->path().filename());
    if (matches(mask, name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace hestora::platform
