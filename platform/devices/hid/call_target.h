// What every HidP_ call checks first: a live handle, a report type, and for
// the calls on a report buffer, the buffer and its length.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/devices/hid/preparsed_data.h"

namespace hestora::platform::hid {

struct CallTarget {
  std::shared_ptr<const PreparsedData> data;  // held for the call, so that a concurrent free is sound
  const ReportTypeData* report = nullptr;
  std::uint16_t reportLength = 0;
};

NTSTATUS FindTarget(PHIDP_PREPARSED_DATA handle, HIDP_REPORT_TYPE type, CallTarget& target);
// FindTarget, then a report buffer of the type's length: HIDP_STATUS_NULL for
// no buffer, HIDP_STATUS_INVALID_REPORT_LENGTH for another length,
// HIDP_STATUS_REPORT_DOES_NOT_EXIST when the collection has no such reports.
NTSTATUS FindTarget(PHIDP_PREPARSED_DATA handle, HIDP_REPORT_TYPE type, const void* report, std::uint32_t reportLength,
                    CallTarget& target);

// Link collection 0 stands for any collection.
inline bool InLinkCollection(const ReportField& field, std::uint16_t linkCollection) {
  return linkCollection == 0 || field.linkCollection == linkCollection;
}

}  // namespace hestora::platform::hid
