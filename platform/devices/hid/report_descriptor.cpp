#include "platform/devices/hid/report_descriptor.h"

#include "platform/devices/hid/preparsed_data.h"

namespace hestora::platform::hid {

NTSTATUS ParseReportDescriptor(std::span<const std::uint8_t>, std::vector<TopLevelCollection>& collections,
                               ParseFault*) {
  collections.clear();
  return HID_PARSE_NO_COLLECTION;
}

}  // namespace hestora::platform::hid
