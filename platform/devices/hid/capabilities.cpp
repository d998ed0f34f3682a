#include "platform/devices/hid/capabilities.h"

#include <algorithm>

namespace hestora::platform::hid {
namespace {

constexpr std::uint32_t kMaxDataIndices = 0xFFFF;

template <class Caps>
Caps CapsOf(const ReportField& field, const UsageSpan& span, const LinkUsage& link, std::uint32_t firstIndex) {
  Caps caps{};
  caps.UsagePage = span.page;
  caps.ReportID = field.reportId;
  caps.BitField = field.flags;
  caps.LinkCollection = field.linkCollection;
  caps.LinkUsage = link.usage;
  caps.LinkUsagePage = link.page;
  caps.IsRange = span.isRange;
  caps.IsStringRange = field.strings.isRange;
  caps.IsDesignatorRange = field.designators.isRange;
  caps.IsAbsolute = (field.flags & ReportField::kRelative) == 0;
  // The single-usage form shares the range form's offsets.
  caps.Range = {span.min,
                span.max,
                field.strings.min,
                field.strings.max,
                field.designators.min,
                field.designators.max,
                static_cast<std::uint16_t>(firstIndex),
                static_cast<std::uint16_t>(firstIndex + span.Count() - 1)};
  return caps;
}

HIDP_VALUE_CAPS ValueCapsOf(const ReportField& field, const UsageSpan& span, const LinkUsage& link,
                            std::uint32_t firstIndex, std::uint16_t reportCount) {
  auto caps = CapsOf<HIDP_VALUE_CAPS>(field, span, link, firstIndex);
  caps.HasNull = (field.flags & ReportField::kNullState) != 0;
  caps.BitSize = field.bitSize;
  caps.ReportCount = reportCount;
  caps.UnitsExp = field.unitExponent;
  caps.Units = field.unit;
  caps.LogicalMin = field.logicalMin;
  caps.LogicalMax = field.logicalMax;
  caps.PhysicalMin = field.physicalMin;
  caps.PhysicalMax = field.physicalMax;
  return caps;
}

// An array offers all its usages in each of its fields; a variable item gives
// each usage its own fields in turn, the last usage taking what is left.
bool AddCapsOf(const ReportField& field, const LinkUsage& link, ReportTypeData& report, std::uint32_t& nextIndex) {
  std::uint32_t slot = 0;
  for (std::size_t i = 0; i < field.usages.size(); ++i) {
    const UsageSpan& span = field.usages[i];
    if (!field.IsArray() && slot >= field.reportCount) break;
    const bool last = i + 1 == field.usages.size();
    std::uint32_t slots = field.reportCount;
    if (!field.IsArray()) slots = last ? field.reportCount - slot : std::min(span.Count(), field.reportCount - slot);
    if (nextIndex + span.Count() > kMaxDataIndices) return false;
    if (field.IsButton()) {
      auto caps = CapsOf<HIDP_BUTTON_CAPS>(field, span, link, nextIndex);
      caps.ReportCount = static_cast<std::uint16_t>(slots);
      report.buttonCaps.push_back(caps);
    } else {
      report.valueCaps.push_back(ValueCapsOf(field, span, link, nextIndex, static_cast<std::uint16_t>(slots)));
    }
    nextIndex += span.Count();
    if (!field.IsArray()) slot += span.Count();
  }
  return true;
}

}  // namespace

bool BuildCapabilities(PreparsedData& data) {
  std::uint16_t* counts[kReportTypes][3] = {
      {&data.caps.NumberInputButtonCaps, &data.caps.NumberInputValueCaps, &data.caps.NumberInputDataIndices},
      {&data.caps.NumberOutputButtonCaps, &data.caps.NumberOutputValueCaps, &data.caps.NumberOutputDataIndices},
      {&data.caps.NumberFeatureButtonCaps, &data.caps.NumberFeatureValueCaps, &data.caps.NumberFeatureDataIndices}};
  for (std::size_t type = 0; type < kReportTypes; ++type) {
    ReportTypeData& report = data.reports[type];
    std::uint32_t nextIndex = 0;
    for (const ReportField& field : report.fields) {
      if (field.IsConstant() || field.reportCount == 0) continue;
      if (!AddCapsOf(field, data.links[field.linkCollection], report, nextIndex)) return false;
    }
    *counts[type][0] = static_cast<std::uint16_t>(report.buttonCaps.size());
    *counts[type][1] = static_cast<std::uint16_t>(report.valueCaps.size());
    *counts[type][2] = static_cast<std::uint16_t>(nextIndex);
  }
  data.caps.NumberLinkCollectionNodes = static_cast<std::uint16_t>(data.links.size());
  return true;
}

}  // namespace hestora::platform::hid
