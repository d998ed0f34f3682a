// What the system's paths are made of, for the path functions of path.h:
// Linux paths are '/'-separated; Windows takes '\' and '/' alike and roots
// a path in a drive ("C:\") or a share ("\\server").
#pragma once

#include <cstddef>
#include <string_view>

namespace hestora::platform::detail {

bool IsPathSeparator(char c);
// The separator the functions put in.
char PathSeparator();
// Whether the path names its place from a root rather than from a folder.
bool IsFullyQualified(std::string_view path);
// The length of the path's root, separator included ("/" 1, "C:\" 3), 0
// for a relative path.
std::size_t RootLength(std::string_view path);

}  // namespace hestora::platform::detail
