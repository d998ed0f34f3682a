#include "mvklog/log_entry.h"

#include <algorithm>
#include <cstring>

#include "mvklog/log_errors.h"
#include "mvklog/log_line.h"
#include "mvklog/log_writer.h"

namespace hestora::mvklog {

std::pair<std::string_view, std::string_view> SplitLogText(std::string_view text, std::size_t n) {
  if (text.size() > n) return {text.substr(0, n), text.substr(n)};
  return {text, std::string_view()};
}

int WriteLogEntry(const LogModule& module, const char* source, int line, bool first, const EntryLayout& layout,
                  std::string_view text) {
  std::string_view prefix = layout.firstPrefix;
  do {
    auto [chunk, rest] = SplitLogText(text, layout.chunk);
    char lineText[kTextWidth];
    std::size_t n = std::min(prefix.size(), kTextWidth);
    std::memcpy(lineText, prefix.data(), n);
    std::size_t m = std::min(chunk.size(), kTextWidth - n);
    std::memcpy(lineText + n, chunk.data(), m);
    if (int result = WriteLogLine(module, source, line, {lineText, n + m}, first); result != LOG_OK) return result;
    first = false;
    prefix = layout.nextPrefix;
    text = rest;
  } while (!text.empty());
  return LOG_OK;
}

}  // namespace hestora::mvklog
