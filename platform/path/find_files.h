// The file search of a pattern such as "/opt/hestora/FirmwareKX2/*.bin".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hestora::platform {

// The names (without folder) of the files in the pattern's folder whose names
// match its last element, a wildcard mask with '*' and '?'. Matching is
// case-sensitive, as the file system is, and '*' also matches a leading dot.
// Only regular files (or links to them) are listed. The names come sorted by
// byte order, so a listing does not depend on the directory's order. A
// missing or unreadable folder gives no names; a pattern without a '/'
// searches the current folder.
std::vector<std::string> FindFiles(std::string_view pattern);

}  // namespace hestora::platform
