/*
 * Translates between the ways of numbering one report item's usages: position among those
 * declared, {page, usage} pair, data index and field slot. SetUsages must run first, since the
 * lookups rest on the running counts it builds beside the spans.
 */
#include "platform/devices/hid/preparsed_data.h"

#include <algorithm>

namespace hestora::platform::hid {

std::size_t ReportField::SpanOf(std::uint32_t index) const {
  // firstUsage ascends from 0, so the wanted span is the last one starting at or before index.
  // Spans of 3 and 2 usages give {0, 3}; for index 3 upper_bound stops at position 2, and less 1
  // that is span 1.
  return static_cast<std::size_t>(std::upper_bound(firstUsage.begin(), firstUsage.end(), index) - firstUsage.begin()) -
         1;
}

void ReportField::SetUsages(std::vector<UsageSpan> spans) {
  usages = std::move(spans);
  firstUsage.clear();
  usageCount = 0;
  for (const UsageSpan& span : usages) {
    firstUsage.push_back(usageCount);
    usageCount += span.Count();
  }
}

std::pair<USAGE, USAGE> ReportField::UsageAt(std::uint32_t index) const {
  if (index >= usageCount) return {0, 0};
  const std::size_t span = SpanOf(index);
  return {usages[span].page, static_cast<USAGE>(usages[span].min + (index - firstUsage[span]))};
}

std::uint16_t ReportField::DataIndexAt(std::uint32_t index) const {
  // Data indices are filled in later than the usages; until there is one per span, no usage has
  // any.
  if (index >= usageCount || dataIndex.size() != usages.size()) return kNoDataIndex;
  const std::size_t span = SpanOf(index);
  if (dataIndex[span] == kNoDataIndex) return kNoDataIndex;
  return static_cast<std::uint16_t>(dataIndex[span] + (index - firstUsage[span]));
}

bool ReportField::UsageOfDataIndex(std::uint16_t wanted, std::uint32_t& index) const {
  std::uint32_t start = 0;
  for (std::size_t i = 0; i < usages.size() && i < dataIndex.size(); ++i) {
    if (dataIndex[i] != kNoDataIndex && dataIndex[i] <= wanted && wanted - dataIndex[i] < usages[i].Count()) {
      index = start + (wanted - dataIndex[i]);
      return true;
    }
    start += usages[i].Count();
  }
  return false;
}

std::uint32_t ReportField::UsageOfSlot(std::uint32_t slot) const { return slot < usageCount ? slot : usageCount - 1; }

}  // namespace hestora::platform::hid
