#include "platform/devices/hid/preparsed_data.h"

namespace hestora::platform::hid {

std::uint32_t ReportField::UsageCount() const {
  std::uint32_t count = 0;
  for (const UsageSpan& span : usages) count += span.Count();
  return count;
}

std::pair<USAGE, USAGE> ReportField::UsageAt(std::uint32_t index) const {
  for (const UsageSpan& span : usages) {
    if (index < span.Count()) return {span.page, static_cast<USAGE>(span.min + index)};
    index -= span.Count();
  }
  return {0, 0};
}

std::uint16_t ReportField::DataIndexAt(std::uint32_t index) const {
  for (std::size_t i = 0; i < usages.size() && i < dataIndex.size(); ++i) {
    if (index < usages[i].Count()) {
      return dataIndex[i] == kNoDataIndex ? kNoDataIndex : static_cast<std::uint16_t>(dataIndex[i] + index);
    }
    index -= usages[i].Count();
  }
  return kNoDataIndex;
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

std::uint32_t ReportField::UsageOfSlot(std::uint32_t slot) const {
  const std::uint32_t count = UsageCount();
  return slot < count ? slot : count - 1;
}

}  // namespace hestora::platform::hid
