#include "platform/path/find_files.h"

#include <algorithm>
#include <filesystem>
#include <fnmatch.h>

#include "platform/path/path.h"

namespace hestora::platform {

std::vector<std::string> FindFiles(std::string_view pattern) {
  const std::string mask(PathFindFileName(pattern));
  const std::string_view folderPart = pattern.substr(0, pattern.size() - mask.size());
  const std::string folder = folderPart.empty() ? std::string(".") : std::string(folderPart);

  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::error_code statError;
    if (!it->is_regular_file(statError)) continue;
    const std::string name = it->path().filename().string();
    if (fnmatch(mask.c_str(), name.c_str(), 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace hestora::platform
