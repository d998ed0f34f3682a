// HidP_SetUsageValue and HidP_GetUsageValue.
#include "platform/devices/hid/call_target.h"
#include "platform/devices/hid/hid_calls.h"
#include "platform/devices/hid/report_bits.h"

namespace hestora::platform {
namespace {

struct ValueField {
  const hid::ReportField* field = nullptr;
  std::uint32_t index = 0;  // of the usage's field among the item's
};

// The position of `usage` among the item's usages, if it has one.
bool IndexOf(const hid::ReportField& field, USAGE usagePage, USAGE usage, std::uint32_t& index) {
  std::uint32_t start = 0;
  for (const hid::UsageSpan& span : field.usages) {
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
    if (field.IsConstant() || field.IsButton() || !hid::InLinkCollection(field, linkCollection) ||
        !IndexOf(field, usagePage, usage, index) || index >= field.reportCount) {
      continue;
    }
    if (!anyId && field.reportId != reportId) {
      inOtherReport = true;
      continue;
    }
    // The last usage takes every field left over.
    if (index + 1 == field.UsageCount() && field.reportCount > field.UsageCount()) return HIDP_STATUS_IS_VALUE_ARRAY;
    found = {&field, index};
    return HIDP_STATUS_SUCCESS;
  }
  return inOtherReport ? HIDP_STATUS_INCOMPATIBLE_REPORT_ID : HIDP_STATUS_USAGE_NOT_FOUND;
}

// Whether `value` fits `bits`, unsigned or as a negative number.
bool Fits(std::uint32_t value, std::uint32_t bits) {
  if (bits >= 32) return true;
  if (bits == 0) return value == 0;
  const auto signedValue = static_cast<std::int32_t>(value);
  return value < (1u << bits) || (signedValue < 0 && signedValue >= -(std::int32_t{1} << (bits - 1)));
}

}  // namespace

NTSTATUS HidP_SetUsageValue(HIDP_REPORT_TYPE reportType, USAGE usagePage, std::uint16_t linkCollection, USAGE usage,
                            std::uint32_t usageValue, PHIDP_PREPARSED_DATA preparsedData, char* report,
                            std::uint32_t reportLength) {
  hid::CallTarget target;
  if (NTSTATUS status = hid::FindTarget(preparsedData, reportType, report, reportLength, target);
      status != HIDP_STATUS_SUCCESS) {
    return status;
  }
  auto* bytes = reinterpret_cast<std::uint8_t*>(report);
  ValueField value;
  if (NTSTATUS status = FindValue(*target.report, usagePage, linkCollection, usage, bytes[0], bytes[0] == 0, value);
      status != HIDP_STATUS_SUCCESS) {
    return status;
  }
  const hid::ReportField& field = *value.field;
  if (!Fits(usageValue, field.bitSize)) return HIDP_STATUS_VALUE_OUT_OF_RANGE;
  bytes[0] = field.reportId;
  hid::WriteBits(bytes + 1, field.bitOffset + value.index * field.bitSize, field.bitSize, usageValue);
  return HIDP_STATUS_SUCCESS;
}

NTSTATUS HidP_GetUsageValue(HIDP_REPORT_TYPE reportType, USAGE usagePage, std::uint16_t linkCollection, USAGE usage,
                            std::uint32_t* usageValue, PHIDP_PREPARSED_DATA preparsedData, const char* report,
                            std::uint32_t reportLength) {
  hid::CallTarget target;
  if (NTSTATUS status = hid::FindTarget(preparsedData, reportType, report, reportLength, target);
      status != HIDP_STATUS_SUCCESS) {
    return status;
  }
  if (!usageValue) return HIDP_STATUS_NULL;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(report);
  ValueField value;
  if (NTSTATUS status = FindValue(*target.report, usagePage, linkCollection, usage, bytes[0], false, value);
      status != HIDP_STATUS_SUCCESS) {
    return status;
  }
  const hid::ReportField& field = *value.field;
  *usageValue = hid::ReadBits(bytes + 1, field.bitOffset + value.index * field.bitSize, field.bitSize);
  return HIDP_STATUS_SUCCESS;
}

}  // namespace hestora::platform
