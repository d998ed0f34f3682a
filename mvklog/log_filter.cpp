#include "mvklog/log_filter.h"

#include <cstddef>

namespace hestora::mvklog {

bool MatchLogFilter(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return true;
  bool anchoredStart = pattern.front() != '*';
  bool anchoredEnd = pattern.back() != '*';
  bool firstSegment = true;
  while (!pattern.empty()) {
    std::size_t start = pattern.find_first_not_of('*');
    if (start == std::string_view::npos) break;
    pattern.remove_prefix(start);
    std::size_t end = pattern.find('*');
    std::string_view segment = pattern.substr(0, end);
    pattern.remove_prefix(segment.size());
    bool lastSegment = pattern.empty();
    if (firstSegment && anchoredStart) {
      if (!text.starts_with(segment)) return false;
      text.remove_prefix(segment.size());
    } else if (lastSegment && anchoredEnd) {
      return text.ends_with(segment);
    } else {
      std::size_t at = text.find(segment);
      if (at == std::string_view::npos) return false;
      text.remove_prefix(at + segment.size());
    }
    firstSegment = false;
  }
  return true;
}

}  // namespace hestora::mvklog
