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

}  // namespace hestora::platform::hid
