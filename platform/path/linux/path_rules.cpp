/*
 * Gives path.h's functions the Linux rules: '/' alone separates, and a leading '/' is the whole
 * root.
 */
#include "platform/path/path_rules.h"

namespace hestora::platform::detail {

bool IsPathSeparator(char c) { return c == '/'; }

char PathSeparator() { return '/'; }

bool IsFullyQualified(std::string_view path) { return path.starts_with('/'); }

std::size_t RootLength(std::string_view path) { return path.starts_with('/') ? 1 : 0; }

}  // namespace hestora::platform::detail
