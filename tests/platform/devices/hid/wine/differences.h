// Our parser's answer on a descriptor against the reference's, field by
// field: each difference named by what differs, for grouping.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/platform/devices/hid/wine/reference_run.h"

namespace hestora::platform::hid::test {

struct Difference {
  std::string what;    // the field or count that differs, without indices: the group
  std::string detail;  // where, ours and the reference's value
};

std::vector<Difference> CompareWithReference(const std::vector<std::uint8_t>& descriptor,
                                             const ReferenceResult& reference);

}  // namespace hestora::platform::hid::test
