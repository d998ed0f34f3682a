// Writing one entry: its text split into chunks, the first chunk behind the
// entry's own prefix, the others behind the continuation prefix.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include "mvklog/log_module.h"

namespace hestora::mvklog {

// The first n characters as the chunk and the rest, or the whole text as the
// last chunk and an empty rest.
std::pair<std::string_view, std::string_view> SplitLogText(std::string_view text, std::size_t n);

struct EntryLayout {
  std::string_view firstPrefix;
  std::string_view nextPrefix;
  std::size_t chunk;
};

// With first, the first chunk opens an entry (full line prefix); without it
// every chunk is a continuation line. The lines go in together (WriteLogLines);
// returns 0 or the error.
int WriteLogEntry(const LogModule& module, const char* source, int line, bool first, const EntryLayout& layout,
                  std::string_view text);

}  // namespace hestora::mvklog
