#include "platform/devices/hid/capabilities.h"

#include <algorithm>
#include <vector>

namespace hestora::platform::hid {
namespace {

constexpr std::uint32_t kMaxDataIndices = 0xFFFF;

template <class Caps>
Caps CapsOf(const ReportField& field, const UsageSpan& span, const HIDP_LINK_COLLECTION_NODE& link,
            std::uint32_t firstIndex) {
  Caps caps{};
  caps.UsagePage = span.page;
  caps.ReportID = field.reportId;
  caps.BitField = field.flags;
  caps.LinkCollection = field.linkCollection;
  caps.LinkUsage = link.LinkUsage;
  caps.LinkUsagePage = link.LinkUsagePage;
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

HIDP_VALUE_CAPS ValueCapsOf(const ReportField& field, const UsageSpan& span, const HIDP_LINK_COLLECTION_NODE& link,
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

// The class driver lists an item's usages from the last declared to the
// first. A variable item numbers its data indices in that order, an array in
// the order declared. A variable item gives each usage its own fields in
// turn, the last usage taking what is left; a value range has one field per
// usage. An array offers all its usages in each of its fields.
bool AddCapsOf(ReportField& field, const HIDP_LINK_COLLECTION_NODE& link, ReportTypeData& report,
               std::uint32_t& nextIndex) {
  const std::size_t spans = field.usages.size();
  if (nextIndex + field.UsageCount() > kMaxDataIndices) return false;
  field.dataIndex.assign(spans, ReportField::kNoDataIndex);
  std::vector<std::uint32_t> firstSlot(spans);
  for (std::size_t i = 0, index = nextIndex, slot = 0; i < spans; ++i) {
    if (field.IsArray()) field.dataIndex[i] = static_cast<std::uint16_t>(index);
    firstSlot[i] = static_cast<std::uint32_t>(slot);
    index += field.usages[i].Count();
    slot += field.usages[i].Count();
  }
  for (std::size_t i = spans; i-- > 0;) {
    const UsageSpan& span = field.usages[i];
    std::uint32_t slots = field.reportCount;
    if (!field.IsArray()) {
      // A usage left without a field keeps its capability, of ReportCount 0.
      const std::uint32_t left = field.reportCount - std::min(firstSlot[i], std::uint32_t{field.reportCount});
      slots = i + 1 == spans ? left : std::min(span.Count(), left);
      field.dataIndex[i] = static_cast<std::uint16_t>(nextIndex);
    }
    nextIndex += span.Count();
    if (field.IsButton()) {
      auto caps = CapsOf<HIDP_BUTTON_CAPS>(field, span, link, field.dataIndex[i]);
      caps.ReportCount = static_cast<std::uint16_t>(slots);
      report.buttonCaps.push_back(caps);
    } else {
      const std::uint32_t count = span.isRange ? std::min<std::uint32_t>(slots, 1) : slots;
      report.valueCaps.push_back(ValueCapsOf(field, span, link, field.dataIndex[i], static_cast<std::uint16_t>(count)));
    }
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
    for (ReportField& field : report.fields) {
      // Without usages an item is padding, constant or not.
      if (field.reportCount == 0 || field.usages.empty()) continue;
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
