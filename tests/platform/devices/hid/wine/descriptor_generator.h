// Valid report descriptors of many shapes, the same ones for the same series:
// one or several top-level collections (several with report ids), nested
// collections, variable, array, constant and null-state items of every
// report type, single usages, ranges and both mixed, Report Size 0 and 32,
// physical ranges and units.
#pragma once

#include <cstdint>
#include <vector>

namespace hestora::platform::hid::test {

std::vector<std::vector<std::uint8_t>> GenerateDescriptors(std::uint32_t series, std::size_t count);

}  // namespace hestora::platform::hid::test
