// The items of a report descriptor, one at a time, as the class defines
// their encoding: a prefix byte (data size, type, tag) and 0, 1, 2 or 4 data
// bytes, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/devices/hid/report_descriptor.h"

namespace hestora::platform::hid {

enum class ItemType : std::uint8_t { Main = 0, Global = 1, Local = 2, Reserved = 3 };

struct DescriptorItem {
  std::size_t offset = 0;  // of the prefix byte
  std::uint8_t prefix = 0;
  ItemType type = ItemType::Main;
  std::uint8_t tag = 0;
  std::uint8_t size = 0;  // data bytes
  std::uint32_t data = 0;

  // The data as a signed number of its own size, for minima and maxima.
  std::int32_t Signed() const;
};

// Reads the item at `offset` and moves `offset` past it. Refuses an item whose
// data runs past the end (HID_PARSE_TRUNCATED_ITEM) and a long item
// (HID_PARSE_LONG_ITEM), filling `fault`.
NTSTATUS ReadItem(std::span<const std::uint8_t> descriptor, std::size_t& offset, DescriptorItem& item,
                  ParseFault* fault);

// Fills `fault` (if any) with the item's offset and `what`, followed by the
// item's prefix and offset; returns `status`.
NTSTATUS Refuse(NTSTATUS status, const DescriptorItem& item, const std::string& what, ParseFault* fault);

}  // namespace hestora::platform::hid
