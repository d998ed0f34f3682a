// Name filters of the entry calls: patterns of segments separated by '*'.
#pragma once

#include <string_view>

namespace hestora::mvklog {

// An empty pattern matches everything. Without a leading '*' the first
// segment must begin the text, so a pattern without '*' is a prefix ("CHid"
// matches "CHidManager::Open()"); without a trailing '*' the last segment
// must end what is left of the text; every other segment must occur in what is
// left, at its first occurrence. Runs of '*' count as one; comparisons are
// case-sensitive.
bool MatchLogFilter(std::string_view text, std::string_view pattern);

}  // namespace hestora::mvklog
