// The top-level collections of a hidraw node's report descriptor. A node
// carries the whole device; callers see one interface per collection, each
// with a descriptor of its own, as the HID class driver shows them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace hestora::devices::host {

struct HidrawCollection {
  // A descriptor of this collection alone: the global items in force where
  // it starts, its usage, then its own items.
  std::vector<std::uint8_t> descriptor;
  // The report ids of its input reports (0 where the device has none).
  std::vector<std::uint8_t> inputReportIds;
};

struct HidrawLayout {
  bool numberedReports = false;  // the device uses report ids: hidraw reads then start with one
  std::vector<HidrawCollection> collections;
};

// False for a descriptor that is cut short, nests too deep or closes a
// collection it never opened.
bool SplitCollections(std::span<const std::uint8_t> descriptor, HidrawLayout& layout);

}  // namespace hestora::devices::host
