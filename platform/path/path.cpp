#include "platform/path/path.h"

#include <filesystem>

namespace hestora::platform {

namespace {
constexpr char kSeparator = '/';
}

bool PathRemoveFileSpec(std::string& path) {
  const auto last = path.rfind(kSeparator);
  if (last == std::string::npos) {
    const bool changed = !path.empty();
    path.clear();
    return changed;
  }
  // The root keeps its separator.
  const auto keep = last == 0 ? 1 : last;
  const bool changed = keep != path.size();
  path.resize(keep);
  return changed;
}

bool PathAppend(std::string& path, std::string_view more) {
  if (more.empty()) return true;
  std::string result;
  if (more.front() == kSeparator) {
    result = more;
  } else {
    while (!more.empty() && more.front() == '\\') more.remove_prefix(1);
    result = path;
    if (!result.empty() && result.back() != kSeparator && !more.empty()) result += kSeparator;
    result += more;
  }
  if (result.size() >= MAX_PATH) return false;
  path = std::move(result);
  return true;
}

std::string_view PathFindFileName(std::string_view path) {
  const auto last = path.rfind(kSeparator);
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

bool PathRemoveExtension(std::string& path) {
  const auto nameStart = path.size() - PathFindFileName(path).size();
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || dot < nameStart) return false;
  path.resize(dot);
  return true;
}

bool PathFileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::u8string(path.begin(), path.end()), error);
}

}  // namespace hestora::platform
