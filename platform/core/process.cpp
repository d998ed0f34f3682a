#include "platform/core/process.h"

#include "platform/core/file.h"
#include "platform/core/loaded_modules.h"

namespace hestora::platform {

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool namesModule(std::string_view path, std::string_view shortName) {
  std::string_view file = path.substr(path.find_last_of(kPathSeparators) + 1);
  for (int withoutLib = 0; withoutLib < 2; ++withoutLib) {
    std::string_view name = file;
    if (withoutLib != 0) {
      if (name.size() < 3 || !sameIgnoringCase(name.substr(0, 3), "lib")) break;
      name.remove_prefix(3);
    }
    if (sameIgnoringCase(name, shortName) || sameIgnoringCase(name.substr(0, name.find('.')), shortName)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string FindLoadedModule(std::string_view shortName) {
  if (shortName.empty()) return std::string();
  for (const auto& path : detail::LoadedModulePaths()) {
    if (!path.empty() && namesModule(path, shortName)) return path;
  }
  return std::string();
}

}  // namespace hestora::platform
