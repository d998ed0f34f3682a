// Reading a report field's controls, for the calls on report buffers.
#pragma once

#include <cstdint>

#include "platform/devices/hid/preparsed_data.h"
#include "platform/devices/hid/report_bits.h"

namespace hestora::platform::hid {

// Field number `index`, sign-extended where the logical range is signed.
inline std::int64_t FieldValue(const ReportField& field, const std::uint8_t* body, std::uint32_t index) {
  const std::uint32_t raw = ReadBits(body, field.bitOffset + index * field.bitSize, field.bitSize);
  if (field.logicalMin >= 0 || field.bitSize == 0) return raw;
  const std::uint32_t sign = 1u << (field.bitSize - 1);
  return static_cast<std::int32_t>((raw ^ sign) - sign);
}

// The usage number an array field's value selects, counted from its logical
// minimum; false for a value out of the logical range (no button).
inline bool SelectedUsage(const ReportField& field, std::int64_t value, std::uint32_t& usageIndex) {
  if (value < field.logicalMin || value > field.logicalMax || value - field.logicalMin >= field.UsageCount()) {
    return false;
  }
  usageIndex = static_cast<std::uint32_t>(value - field.logicalMin);
  return true;
}

// Calls `on(usageIndex)` for each button of `field` that is on in the report
// body (the bytes after the id): an array field holds the usages of the
// buttons that are on, a variable one a bit per button.
template <class On>
void ForEachButtonOn(const ReportField& field, const std::uint8_t* body, On on) {
  if (!field.CarriesData() || field.usages.empty()) return;
  for (std::uint32_t i = 0; i < field.reportCount; ++i) {
    if (field.IsArray()) {
      std::uint32_t usageIndex = 0;
      if (SelectedUsage(field, FieldValue(field, body, i), usageIndex)) on(usageIndex);
    } else if (ReadBits(body, field.bitOffset + i, 1) != 0) {
      on(field.UsageOfSlot(i));
    }
  }
}

}  // namespace hestora::platform::hid
