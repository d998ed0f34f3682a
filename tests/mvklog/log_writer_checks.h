// What the tests of many writers check in the file they shared.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/mvklog/log_fixture.h"

namespace mvklog_test {

// Every accepted comment ("P<writer> L<index>") is in the file exactly once.
inline void ExpectEachAcceptedLineOnce(const std::vector<std::string>& records, std::map<std::string, int> accepted,
                                       std::size_t firstRecord) {
  for (std::size_t i = firstRecord; i < records.size(); ++i) {
    auto found = accepted.find(TextOf(records[i]));
    if (found == accepted.end()) continue;  // a settings block of another module
    MaskTime(records[i]);
    ++found->second;
  }
  for (const auto& [text, count] : accepted) EXPECT_EQ(count, 1) << text;
}

inline std::string Numbered(int writer, int index) {
  return "P" + std::to_string(writer) + " L" + std::to_string(index);
}

}  // namespace mvklog_test
