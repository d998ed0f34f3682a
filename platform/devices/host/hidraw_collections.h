// The top-level collections of a hidraw node's report descriptor. A node
// carries the whole device; callers see one interface per collection, each
// with a descriptor of its own, as the HID class driver shows them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace hestora::devices::host {

// A descriptor of each top-level collection alone: the global items in force
// where it starts, its usage, then its own items. False for a descriptor that
// is cut short, nests too deep or closes a collection it never opened; the
// parser checks the rest.
bool SplitCollections(std::span<const std::uint8_t> descriptor, std::vector<std::vector<std::uint8_t>>& collections);

}  // namespace hestora::devices::host
