/*
 * Splits, joins and shortens paths as text; PathFileExists alone asks the file system. What
 * separates elements and how long a root is comes from path_rules.h, which has an implementation
 * per system.
 */
#include "platform/path/path.h"

#include <algorithm>
#include <filesystem>

#include "platform/path/path_rules.h"

namespace hestora::platform {

namespace {

std::size_t LastSeparator(std::string_view path) {
  const auto found = std::find_if(path.rbegin(), path.rend(), detail::IsPathSeparator);
  // Turns the reverse iterator into an index: in "/a/b" it stands 3 before rend, which gives 2.
  return found == path.rend() ? std::string_view::npos : static_cast<std::size_t>(path.rend() - found - 1);
}

}  // namespace

bool PathRemoveFileSpec(std::string& path) {
  const auto last = LastSeparator(path);
  if (last == std::string::npos) {
    const bool changed = !path.empty();
    path.clear();
    return changed;
  }
  // The root keeps its separator.
  const auto keep = std::max(last, detail::RootLength(path));
  // For "/hestora" the last separator is at 0 but the root is 1 long, so "/" stays; "/" itself
  // reports no change.
  const bool changed = keep != path.size();
  path.resize(keep);
  return changed;
}

bool PathAppend(std::string& path, std::string_view more) {
  if (more.empty()) return true;
  std::string result;
  if (detail::IsFullyQualified(more)) {
    result = more;
  } else {
    while (!more.empty() && more.front() == '\\') more.remove_prefix(1);
    result = path;
    // An empty path gets no separator, as that would turn a relative result into a rooted one.
    if (!result.empty() && !detail::IsPathSeparator(result.back()) && !more.empty()) result += detail::PathSeparator();
    result += more;
  }
  // The result is built aside, so a refusal leaves `path` untouched.
  if (result.size() >= MAX_PATH) return false;
  path = std::move(result);
  return true;
}

std::string_view PathFindFileName(std::string_view path) {
  const auto last = LastSeparator(path);
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

bool PathRemoveExtension(std::string& path) {
  const auto nameStart = path.size() - PathFindFileName(path).size();
  const auto dot = path.rfind('.');
  // In "fw.d/image" the dot is at 2 and the name starts at 5, so nothing is removed.
  if (dot == std::string::npos || dot < nameStart) return false;
  path.resize(dot);
  return true;
}

bool PathFileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::u8string(path.begin(), path.end()), error);
}

}  // namespace hestora::platform
