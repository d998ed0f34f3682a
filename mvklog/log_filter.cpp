#include "mvklog/log_filter.h"

#include <cstddef>
#include <string_view>

namespace hestora::mvklog {

bool MatchLogFilter(const char* text, const char* pattern) {
  if (text == nullptr) text = "";
  if (pattern == nullptr || *pattern == '\0') return true;
  // The leading segment is compared in place: most texts that a filter drops
  // differ within their first characters, and a silenced call must be cheap.
  for (; *pattern != '\0' && *pattern != '*'; ++pattern, ++text) {
    if (*text != *pattern) return false;
  }
  if (*pattern == '\0') return true;  // the pattern was a prefix only

  std::string_view rest(text), segments(pattern);
  bool anchoredEnd = segments.back() != '*';
  while (true) {
    std::size_t start = segments.find_first_not_of('*');
    if (start == std::string_view::npos) return true;
    segments.remove_prefix(start);
    std::string_view segment = segments.substr(0, segments.find('*'));
    segments.remove_prefix(segment.size());
    if (segments.empty() && anchoredEnd) return rest.ends_with(segment);
    std::size_t at = rest.find(segment);
    if (at == std::string_view::npos) return false;
    rest.remove_prefix(at + segment.size());
  }
}

}  // namespace hestora::mvklog
