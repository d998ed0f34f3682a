/*
 * Gives path.h's functions the Windows rules, where both slashes separate and a drive may begin
 * the root.
 */
#include "platform/path/path_rules.h"

namespace hestora::platform::detail {

namespace {

bool HasDrive(std::string_view path) { return path.size() >= 2 && path[1] == ':'; }

}  // namespace

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

char PathSeparator() { return '\\'; }

// "C:x" and "\x" do not qualify: they depend on the current folder or drive.
bool IsFullyQualified(std::string_view path) {
  return (HasDrive(path) && path.size() >= 3 && IsPathSeparator(path[2])) ||
         (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]));
}

std::size_t RootLength(std::string_view path) {
  // "C:\x" has a root of 3, "C:x" one of 2.
  if (HasDrive(path)) return path.size() >= 3 && IsPathSeparator(path[2]) ? 3 : 2;
  return !path.empty() && IsPathSeparator(path[0]) ? 1 : 0;
}

}  // namespace hestora::platform::detail
