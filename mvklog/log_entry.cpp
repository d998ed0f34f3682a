/*
 * Cuts the text of one entry into lines that fit the text column and passes them to the writer in
 * a single call. SplitLogText takes a chunk off the front in each round, and WriteLogEntry puts
 * the first or the continuation prefix before it. What would pass kTextWidth is dropped, so prefix
 * and chunk should add up to no more.
 */
#include "mvklog/log_entry.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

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
  std::vector<std::array<char, kTextWidth>> lines;
  std::vector<std::size_t> lengths;
  std::string_view prefix = layout.firstPrefix;
  // The test comes last so that an empty text still gives one line. The chunk must not be 0, or
  // the text would never shrink.
  do {
    auto [chunk, rest] = SplitLogText(text, layout.chunk);
    auto& lineText = lines.emplace_back();
    std::size_t n = std::min(prefix.size(), kTextWidth);
    std::memcpy(lineText.data(), prefix.data(), n);
    std::size_t m = std::min(chunk.size(), kTextWidth - n);
    std::memcpy(lineText.data() + n, chunk.data(), m);
    lengths.push_back(n + m);
    prefix = layout.nextPrefix;
    text = rest;
  } while (!text.empty());
  std::vector<std::string_view> texts;
  // Views are taken only now, because growing the vector moves the lines.
  for (std::size_t i = 0; i < lines.size(); ++i) texts.emplace_back(lines[i].data(), lengths[i]);
  return WriteLogLines(module, source, line, texts, first);
}

}  // namespace hestora::mvklog
