/*
 * Decodes a report descriptor one short item at a time. ReadItem splits the prefix, checks that
 * the data bytes are there and assembles them; both of its failures go through Refuse, which words
 * the fault. A caller repeats ReadItem with the same offset while bytes remain.
 */
#include "platform/devices/hid/descriptor_items.h"

#include <cstdio>
#include <string>

namespace hestora::platform::hid {
namespace {

// Its low bits alone would read as a two-byte short item, so the prefix is compared whole.
constexpr std::uint8_t kLongItemPrefix = 0xFE;

}  // namespace

// A one-byte 0xFF gives -1, but 255 when stored in two bytes.
std::int32_t DescriptorItem::Signed() const {
  switch (size) {
    case 1:
      return static_cast<std::int8_t>(data);
    case 2:
      return static_cast<std::int16_t>(data);
    default:
      return static_cast<std::int32_t>(data);
  }
}

NTSTATUS Refuse(NTSTATUS status, const DescriptorItem& item, const std::string& what, ParseFault* fault) {
  if (fault) {
    char where[48];
    std::snprintf(where, sizeof where, " (item 0x%02X at offset %zu)", item.prefix, item.offset);
    *fault = {item.offset, what + where};
  }
  return status;
}

NTSTATUS ReadItem(std::span<const std::uint8_t> descriptor, std::size_t& offset, DescriptorItem& item,
                  ParseFault* fault) {
  static constexpr std::uint8_t kDataSizes[] = {0, 1, 2, 4};
  item.offset = offset;
  // The caller must ensure offset is below the descriptor's size.
  item.prefix = descriptor[offset];
  item.size = kDataSizes[item.prefix & 0x3];
  item.type = static_cast<ItemType>((item.prefix >> 2) & 0x3);
  item.tag = item.prefix >> 4;
  item.data = 0;
  if (item.prefix == kLongItemPrefix) return Refuse(HID_PARSE_LONG_ITEM, item, "long item", fault);
  const std::size_t left = descriptor.size() - offset - 1;
  if (left < item.size) {
    return Refuse(HID_PARSE_TRUNCATED_ITEM, item,
                  "item needs " + std::to_string(item.size) + " data bytes, " + std::to_string(left) + " left", fault);
  }
  for (std::uint8_t i = 0; i < item.size; ++i) item.data |= std::uint32_t{descriptor[offset + 1 + i]} << (8 * i);
  // Moves only on success; after a refusal offset still points at the prefix.
  offset += 1 + item.size;
  return HIDP_STATUS_SUCCESS;
}

}  // namespace hestora::platform::hid
