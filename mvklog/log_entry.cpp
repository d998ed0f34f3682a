#include "mvklog/log_entry.h"

#include <cstdio>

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
    char lineText[kTextWidth + 1];
    int n = std::snprintf(lineText, sizeof lineText, "%.*s%.*s", static_cast<int>(prefix.size()), prefix.data(),
                          static_cast<int>(chunk.size()), chunk.data());
    std::string_view joined(lineText, static_cast<std::size_t>(n) < kTextWidth ? static_cast<std::size_t>(n) : kTextWidth);
    if (int result = WriteLogLine(module, source, line, joined, first); result != LOG_OK) return result;
    first = false;
    prefix = layout.nextPrefix;
    text = rest;
  } while (!text.empty());
  return LOG_OK;
}

}  // namespace hestora::mvklog
