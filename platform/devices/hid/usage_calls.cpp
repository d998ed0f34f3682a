// HidP_GetUsages and HidP_UsageListDifference.
#include <algorithm>

#include "platform/devices/hid/call_target.h"
#include "platform/devices/hid/hid_calls.h"
#include "platform/devices/hid/report_bits.h"

namespace hestora::platform {
namespace {

// Field number `index`, sign-extended where the logical range is signed.
std::int64_t FieldValue(const hid::ReportField& field, const std::uint8_t* body, std::uint32_t index) {
  const std::uint32_t raw = hid::ReadBits(body, field.bitOffset + index * field.bitSize, field.bitSize);
  if (field.logicalMin >= 0 || field.bitSize == 0) return raw;
  const std::uint32_t sign = 1u << (field.bitSize - 1);
  return static_cast<std::int32_t>((raw ^ sign) - sign);
}

// Calls `on(page, usage)` for each button of `field` that is on in the report
// body (the bytes after the id). An array field holds the indices of its
// buttons that are on, counted from its logical minimum; one out of the
// logical range holds none.
template <class On>
void ForEachButtonOn(const hid::ReportField& field, const std::uint8_t* body, On on) {
  const std::uint32_t usages = field.UsageCount();
  for (std::uint32_t i = 0; i < field.reportCount; ++i) {
    if (field.IsArray()) {
      const std::int64_t value = FieldValue(field, body, i);
      if (value < field.logicalMin || value > field.logicalMax || value - field.logicalMin >= usages) continue;
      const auto [page, usage] = field.UsageAt(static_cast<std::uint32_t>(value - field.logicalMin));
      on(page, usage);
    } else if (hid::ReadBits(body, field.bitOffset + i, 1) != 0) {
      const auto [page, usage] = field.UsageAt(std::min(i, usages - 1));
      on(page, usage);
    }
  }
}

bool HasPage(const hid::ReportField& field, USAGE usagePage) {
  return std::any_of(field.usages.begin(), field.usages.end(),
                     [&](const hid::UsageSpan& span) { return span.page == usagePage; });
}

// The entries of a usage list before its end or its first 0.
std::uint32_t ListLength(const USAGE* list, std::uint32_t length) {
  return static_cast<std::uint32_t>(std::find(list, list + length, USAGE{0}) - list);
}

// Writes to `out` the usages of `from` that are not in `other`, zero-padded.
void Missing(const USAGE* from, const USAGE* other, USAGE* out, std::uint32_t length) {
  const std::uint32_t fromLength = ListLength(from, length), otherLength = ListLength(other, length);
  std::uint32_t written = 0;
  for (std::uint32_t i = 0; i < fromLength; ++i) {
    if (std::find(other, other + otherLength, from[i]) == other + otherLength) out[written++] = from[i];
  }
  std::fill(out + written, out + length, USAGE{0});
}

}  // namespace

NTSTATUS HidP_GetUsages(HIDP_REPORT_TYPE reportType, USAGE usagePage, std::uint16_t linkCollection, USAGE* usageList,
                        std::uint32_t* usageLength, PHIDP_PREPARSED_DATA preparsedData, char* report,
                        std::uint32_t reportLength) {
  hid::CallTarget target;
  if (NTSTATUS status = hid::FindTarget(preparsedData, reportType, report, reportLength, target);
      status != HIDP_STATUS_SUCCESS) {
    return status;
  }
  if (!usageLength || (!usageList && *usageLength != 0)) return HIDP_STATUS_NULL;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(report);
  const std::uint32_t room = *usageLength;
  std::uint32_t count = 0;
  bool pageFound = false, reportFound = false;
  for (const hid::ReportField& field : target.report->fields) {
    if (field.IsConstant() || !field.IsButton() || !hid::InLinkCollection(field, linkCollection) ||
        !HasPage(field, usagePage)) {
      continue;
    }
    pageFound = true;
    if (field.reportId != bytes[0]) continue;
    reportFound = true;
    ForEachButtonOn(field, bytes + 1, [&](USAGE page, USAGE usage) {
      if (page != usagePage || usage == 0) return;
      if (count < room) usageList[count] = usage;
      ++count;
    });
  }
  if (!pageFound) return HIDP_STATUS_USAGE_NOT_FOUND;
  if (!reportFound) return HIDP_STATUS_INCOMPATIBLE_REPORT_ID;
  *usageLength = count;
  if (count > room) return HIDP_STATUS_BUFFER_TOO_SMALL;
  std::fill(usageList + count, usageList + room, USAGE{0});
  return HIDP_STATUS_SUCCESS;
}

NTSTATUS HidP_UsageListDifference(const USAGE* previous, const USAGE* current, USAGE* breakList, USAGE* makeList,
                                  std::uint32_t usageListLength) {
  if (usageListLength != 0 && (!previous || !current || !breakList || !makeList)) return HIDP_STATUS_NULL;
  Missing(previous, current, breakList, usageListLength);
  Missing(current, previous, makeList, usageListLength);
  return HIDP_STATUS_SUCCESS;
}

}  // namespace hestora::platform
