// Path functions in the manner of the shell's path helpers, for the system's
// paths: '/'-separated on Linux, either separator on Windows (path_rules.h). Paths handed to the program (its own file
// name, a firmware folder, a search pattern) are limited to MAX_PATH characters including the terminating NUL of the
// original interface, so at most 259 usable characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hestora::platform {

inline constexpr std::size_t MAX_PATH = 260;

// Removes the last path element and the separator before it: "/opt/x/hestora"
// becomes "/opt/x", "/hestora" becomes "/", "hestora" becomes "". A trailing
// separator counts as the element ("/opt/x/" becomes "/opt/x"). Returns
// whether anything was removed.
bool PathRemoveFileSpec(std::string& path);

// Appends more to path. A fully qualified value ("/x"; "C:\\x" on Windows) replaces
// path; otherwise leading backslashes of a Windows-style root-relative value
// are dropped and the value is joined with exactly one '/'. An empty value
// leaves path as it is. Returns false, with path unchanged, when the result
// would not fit in MAX_PATH.
bool PathAppend(std::string& path, std::string_view more);

// The part after the last separator, or the whole path when it has none.
std::string_view PathFindFileName(std::string_view path);

// Removes the last extension of the file name part ("image.v2.bin" becomes
// "image.v2"); a dot in a folder name is not an extension. Returns whether
// anything was removed.
bool PathRemoveExtension(std::string& path);

// Whether a file or folder exists at path.
bool PathFileExists(const std::string& path);

}  // namespace hestora::platform
