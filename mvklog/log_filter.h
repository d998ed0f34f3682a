// Name filters of the entry calls: patterns of segments separated by '*'.
#pragma once

namespace hestora::mvklog {

// An empty pattern matches everything. Without a leading '*' the first
// segment must begin the text, so a pattern without '*' is a prefix ("CHid"
// matches "CHidManager::Open()"); without a trailing '*' the last segment
// must end what is left of the text; every other segment must occur in what is
// left, at its first occurrence. Runs of '*' count as one; comparisons are
// case-sensitive.
// Null counts as empty for both.
bool MatchLogFilter(const char* text, const char* pattern);

}  // namespace hestora::mvklog
