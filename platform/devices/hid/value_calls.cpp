// HidP_SetUsageValue, HidP_GetUsageValue, HidP_GetScaledUsageValue and the
// value array calls.
#include <algorithm>

#include "platform/devices/hid/call_target.h"
#include "platform/devices/hid/field_access.h"
#include "platform/devices/hid/hid_calls.h"
#include "platform/devices/hid/host_preparsed.h"

namespace hestora::platform {
namespace {

// Where FindValue found a usage: a run of `count` fields of equal size inside one report item,
// starting at field `index`.
struct ValueField {
  // Points at the entry in the searched report's field list, not at a copy, so it can be used only
  // while that list exists.
  const hid::ReportField* field = nullptr;
  std::uint32_t index = 0;  // of the usage's first field among the item's
  std::uint32_t count = 1;  // its fields: more than 1 for a value array

  // Bits are counted from the byte after the report id, which is why callers pass `report + 1`.
  // For an item at bit 16 with 8-bit fields and index 2, field 0 is at 32 and field 1 at 40.
  std::uint32_t BitOffset(std::uint32_t i = 0) const { return field->bitOffset + (index + i) * field->bitSize; }
};

// The position of `usage` among the item's usages, if it has one.
bool IndexOf(const hid::ReportField& field, USAGE usagePage, USAGE usage, std::uint32_t& index) {
  // `start` is the number of usages in the spans passed so far, so positions run on across spans
  // and pages. If the first span counts 2 usages, the first usage of the second has index 2.
  std::uint32_t start = 0;
  for (const hid::UsageSpan& span : field.usages) {
    // The first span that holds the usage wins, so a usage listed twice in an item is found at its
    // earlier position.
    if (span.page == usagePage && span.min <= usage && usage <= span.max) {
      index = start + (usage - span.min);
      return true;
    }
    start += span.Count();
  }
  return false;
}

// The value field of `usage` in a report with id `reportId`; `anyId` takes
// the first report that has it.
NTSTATUS FindValue(const hid::ReportTypeData& report, USAGE usagePage, std::uint16_t linkCollection, USAGE usage,
                   std::uint8_t reportId, bool anyId, ValueField& found) {
  bool inOtherReport = false;
  for (const hid::ReportField& field : report.fields) {
    std::uint32_t index = 0;
    // A usage whose index is not below `reportCount` has no field of its own in the report and is
    // passed over, so a later item can still supply it.
    if (field.IsConstant() || field.IsButton() || !hid::InLinkCollection(field, linkCollection) ||
        !IndexOf(field, usagePage, usage, index) || index >= field.reportCount) {
      continue;
    }
    if (!anyId && field.reportId != reportId) {
      // The search goes on, since a later item may have the usage under the right id. The flag
      // just turns the final status from usage not found into incompatible report id.
      inOtherReport = true;
      continue;
    }
    // The last usage takes every field left over.
    const bool last = index + 1 == field.UsageCount();
    // With 2 usages and a report count of 5, the first usage gets 1 field and the second, at index
    // 1, gets 5 - 1 = 4, which makes it a value array.
    found = {&field, index, last ? field.reportCount - index : 1};
    return HIDP_STATUS_SUCCESS;
  }
  return inOtherReport ? HIDP_STATUS_INCOMPATIBLE_REPORT_ID : HIDP_STATUS_USAGE_NOT_FOUND;
}

// FindTarget and FindValue for a call on the report; a set takes the
// field's id into a report whose byte 0 is still 0.
NTSTATUS FindValueIn(HIDP_REPORT_TYPE reportType, USAGE usagePage, std::uint16_t linkCollection, USAGE usage,
                     PHIDP_PREPARSED_DATA preparsedData, const char* report, std::uint32_t reportLength, bool set,
                     hid::CallTarget& target, ValueField& value) {
  if (NTSTATUS status = hid::FindTarget(preparsedData, reportType, report, reportLength, target);
      status != HIDP_STATUS_SUCCESS) {
    return status;
  }
  // Byte 0 is read after FindTarget has accepted the report, so that check must stay first.
  const auto id = static_cast<std::uint8_t>(report[0]);
  // In a set, id 0 means that no report has been chosen yet. The set calls then write the found
  // field's id into byte 0, and later sets on the same buffer are held to that report.
  return FindValue(*target.report, usagePage, linkCollection, usage, id, set && id == 0, value);
}

// FindValueIn for the reads of one value into `out`, which must be there.
NTSTATUS FindSingleValue(HIDP_REPORT_TYPE reportType, USAGE usagePage, std::uint16_t linkCollection, USAGE usage,
                         PHIDP_PREPARSED_DATA preparsedData, const char* report, std::uint32_t reportLength,
                         const void* out, ValueField& value) {
  hid::CallTarget target;
  if (NTSTATUS status = FindValueIn(reportType, usagePage, linkCollection, usage, preparsedData, report, reportLength,
                                    false, target, value);
      status != HIDP_STATUS_SUCCESS) {
    return status;
  }
  // Tested after the lookup, so a wrong usage or report id is reported ahead of a missing output
  // pointer.
  if (out == nullptr) return HIDP_STATUS_NULL;
  // More than one field cannot be returned as a single value; such a usage is read with
  // HidP_GetUsageValueArray.
  return value.count > 1 ? HIDP_STATUS_IS_VALUE_ARRAY : HIDP_STATUS_SUCCESS;
}

// Whether `value` fits `bits`, unsigned or as a negative number.
bool Fits(std::uint32_t value, std::uint32_t bits) {
  // This has to come before the shifts below, as shifting a 32-bit 1 by 32 or more is undefined.
  if (bits >= 32) return true;
  if (bits == 0) return value == 0;
  const auto signedValue = static_cast<std::int32_t>(value);
  // For 8 bits, 0 to 255 pass as unsigned and 0xFFFFFF80 to 0xFFFFFFFF pass as -128 to -1; 256 and
  // 0xFFFFFF7F (-129) fail. The field's logical bounds play no part here.
  return value < (1u << bits) || (signedValue < 0 && signedValue >= -(std::int32_t{1} << (bits - 1)));
}

// The room a value array's fields need, in bytes.
std::uint32_t ArrayBytes(const ValueField& value) { return (value.count * value.field->bitSize + 7) / 8; }

}  // namespace

NTSTATUS HidP_SetUsageValue(HIDP_REPORT_TYPE reportType, USAGE usagePage, std::uint16_t linkCollection, USAGE usage,
                            std::uint32_t usageValue, PHIDP_PREPARSED_DATA preparsedData, char* report,
                            std::uint32_t reportLength) {
  if (const auto host = hid::HostPreparsedOf(preparsedData))
    return host->calls.setUsageValue(reportType, usagePage, linkCollection, usage, usageValue, host->data, report,
                                     reportLength);
  hid::CallTarget target;
  ValueField value;
  if (NTSTATUS status = FindValueIn(reportType, usagePage, linkCollection, usage, preparsedData, report, reportLength,
                                    true, target, value);
      status != HIDP_STATUS_SUCCESS) {
    return status;
  }
  // The checks come before the first write, so a refused value leaves the report unchanged, its id
  // byte included.
  if (value.count > 1) return HIDP_STATUS_IS_VALUE_ARRAY;
  if (!Fits(usageValue, value.field->bitSize)) return HIDP_STATUS_VALUE_OUT_OF_RANGE;
  auto* bytes = reinterpret_cast<std::uint8_t*>(report);
  // Sets the id in a report that still had 0 there; otherwise the lookup has already made sure
  // that it is the same id.
  bytes[0] = value.field->reportId;
  hid::WriteBits(bytes + 1, value.BitOffset(), value.field->bitSize, usageValue);
  return HIDP_STATUS_SUCCESS;
}

NTSTATUS HidP_GetUsageValue(HIDP_REPORT_TYPE reportType, USAGE usagePage, std::uint16_t linkCollection, USAGE usage,
                            std::uint32_t* usageValue, PHIDP_PREPARSED_DATA preparsedData, const char* report,
                            std::uint32_t reportLength) {
  if (const auto host = hid::HostPreparsedOf(preparsedData))
    return host->calls.getUsageValue(reportType, usagePage, linkCollection, usage, usageValue, host->data, report,
                                     reportLength);
  // FindSingleValue also vouches for `usageValue`, so on success the pointer can be written and
  // the usage has exactly one field. On failure `*usageValue` is left alone.
  ValueField value;
  if (NTSTATUS status = FindSingleValue(reportType, usagePage, linkCollection, usage, preparsedData, report,
                                        reportLength, usageValue, value);
      status != HIDP_STATUS_SUCCESS) {
    return status;
  }
  *usageValue =
      hid::ReadBits(reinterpret_cast<const std::uint8_t*>(report) + 1, value.BitOffset(), value.field->bitSize);
  return HIDP_STATUS_SUCCESS;
}

// Reads one value and maps it linearly from the logical to the physical range. A failed lookup
// leaves `*usageValue` untouched, while the range failures further down leave 0 in it.
NTSTATUS HidP_GetScaledUsageValue(HIDP_REPORT_TYPE reportType, USAGE usagePage, std::uint16_t linkCollection,
                                  USAGE usage, std::int32_t* usageValue, PHIDP_PREPARSED_DATA preparsedData,
                                  const char* report, std::uint32_t reportLength) {
  if (const auto host = hid::HostPreparsedOf(preparsedData))
    return host->calls.getScaledUsageValue(reportType, usagePage, linkCollection, usage, usageValue, host->data, report,
                                           reportLength);
  ValueField value;
  if (NTSTATUS status = FindSingleValue(reportType, usagePage, linkCollection, usage, preparsedData, report,
                                        reportLength, usageValue, value);
      status != HIDP_STATUS_SUCCESS) {
    return status;
  }
  const hid::ReportField& field = *value.field;
  // Physical bounds both 0 are undefined and stand for the logical ones.
  const bool physical = field.physicalMin != 0 || field.physicalMax != 0;
  const std::int64_t logicalMin = field.logicalMin, logicalMax = field.logicalMax;
  const std::int64_t physicalMin = physical ? field.physicalMin : logicalMin;
  const std::int64_t physicalMax = physical ? field.physicalMax : logicalMax;
  *usageValue = 0;
  // Empty or reversed ranges are refused, which also keeps the divisor below from being 0.
  if (logicalMin >= logicalMax || physicalMin >= physicalMax) return HIDP_STATUS_BAD_LOG_PHY_VALUES;
  const std::int64_t raw = hid::FieldValue(field, reinterpret_cast<const std::uint8_t*>(report) + 1, value.index);
  if (raw < logicalMin || raw > logicalMax) {
    // A value outside the logical range is the "no data" state for a field that declares a null
    // state, and an error for the others. HIDP_STATUS_NULL therefore has two meanings here: that
    // state, or a null `usageValue`.
    return (field.flags & hid::ReportField::kNullState) ? HIDP_STATUS_NULL : HIDP_STATUS_VALUE_OUT_OF_RANGE;
  }
  // The product is formed before the division, so the fraction is lost just once. With logical 0
  // to 255 and physical -100 to 100, raw 51 gives -100 + 51 * 200 / 255 = -60. The offset is
  // rounded down, as both factors are not negative.
  const std::int64_t scaled =
      physicalMin + (raw - logicalMin) * (physicalMax - physicalMin) / (logicalMax - logicalMin);
  *usageValue = static_cast<std::int32_t>(scaled);
  return HIDP_STATUS_SUCCESS;
}

NTSTATUS HidP_GetUsageValueArray(HIDP_REPORT_TYPE reportType, USAGE usagePage, std::uint16_t linkCollection,
                                 USAGE usage, char* usageValue, std::uint16_t usageValueByteLength,
                                 PHIDP_PREPARSED_DATA preparsedData, const char* report, std::uint32_t reportLength) {
  if (const auto host = hid::HostPreparsedOf(preparsedData))
    return host->calls.getUsageValueArray(reportType, usagePage, linkCollection, usage, usageValue,
                                          usageValueByteLength, host->data, report, reportLength);
  hid::CallTarget target;
  ValueField value;
  if (NTSTATUS status = FindValueIn(reportType, usagePage, linkCollection, usage, preparsedData, report, reportLength,
                                    false, target, value);
      status != HIDP_STATUS_SUCCESS) {
    return status;
  }
  if (!usageValue) return HIDP_STATUS_NULL;
  // The mirror of HIDP_STATUS_IS_VALUE_ARRAY: a usage with one field has to go through the single
  // value calls.
  if (value.count == 1) return HIDP_STATUS_NOT_VALUE_ARRAY;
  if (usageValueByteLength < ArrayBytes(value)) return HIDP_STATUS_BUFFER_TOO_SMALL;
  auto* out = reinterpret_cast<std::uint8_t*>(usageValue);
  // Clears just the bytes the array needs, so the unused bits of the last one read as 0. Bytes of
  // the caller's buffer beyond them stay as they were.
  std::fill(out, out + ArrayBytes(value), std::uint8_t{0});
  const std::uint32_t bits = value.field->bitSize;
  if (bits == 0) return HIDP_STATUS_SUCCESS;
  const auto* body = reinterpret_cast<const std::uint8_t*>(report) + 1;
  // The fields are packed at their own width, not widened to bytes: three 12-bit fields land at
  // bits 0, 12 and 24 of the output.
  for (std::uint32_t i = 0; i < value.count; ++i)
    hid::WriteBits(out, i * bits, bits, hid::ReadBits(body, value.BitOffset(i), bits));
  return HIDP_STATUS_SUCCESS;
}

// The reverse of HidP_GetUsageValueArray with the same packing, so a buffer filled by that call
// can be passed back here. The caller must give room for all the fields; an array cannot be set in
// part.
NTSTATUS HidP_SetUsageValueArray(HIDP_REPORT_TYPE reportType, USAGE usagePage, std::uint16_t linkCollection,
                                 USAGE usage, const char* usageValue, std::uint16_t usageValueByteLength,
                                 PHIDP_PREPARSED_DATA preparsedData, char* report, std::uint32_t reportLength) {
  if (const auto host = hid::HostPreparsedOf(preparsedData))
    return host->calls.setUsageValueArray(reportType, usagePage, linkCollection, usage, usageValue,
                                          usageValueByteLength, host->data, report, reportLength);
  hid::CallTarget target;
  ValueField value;
  if (NTSTATUS status = FindValueIn(reportType, usagePage, linkCollection, usage, preparsedData, report, reportLength,
                                    true, target, value);
      status != HIDP_STATUS_SUCCESS) {
    return status;
  }
  if (!usageValue) return HIDP_STATUS_NULL;
  if (value.count == 1) return HIDP_STATUS_NOT_VALUE_ARRAY;
  if (usageValueByteLength < ArrayBytes(value)) return HIDP_STATUS_BUFFER_TOO_SMALL;
  auto* bytes = reinterpret_cast<std::uint8_t*>(report);
  // Written once every check has passed, and also for fields of 0 bits, where there is nothing
  // else to store.
  bytes[0] = value.field->reportId;
  const std::uint32_t bits = value.field->bitSize;
  if (bits == 0) return HIDP_STATUS_SUCCESS;
  const auto* in = reinterpret_cast<const std::uint8_t*>(usageValue);
  // No range test is needed as in HidP_SetUsageValue, because each value is read at the width it
  // is written with.
  for (std::uint32_t i = 0; i < value.count; ++i)
    hid::WriteBits(bytes + 1, value.BitOffset(i), bits, hid::ReadBits(in, i * bits, bits));
  return HIDP_STATUS_SUCCESS;
}

}  // namespace hestora::platform
