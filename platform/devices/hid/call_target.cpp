/*
 * Resolves a preparsed-data handle and report type to the parsed reports and their length; the
 * second overload adds the buffer checks on top of the first.
 */
#include "platform/devices/hid/call_target.h"

#include "platform/devices/hid/preparsed_handles.h"

namespace hestora::platform::hid {

NTSTATUS FindTarget(PHIDP_PREPARSED_DATA handle, HIDP_REPORT_TYPE type, CallTarget& target) {
  target.data = LookUpPreparsedData(handle);
  if (!target.data) return HIDP_STATUS_INVALID_PREPARSED_DATA;
  const HIDP_CAPS& caps = target.data->caps;
  switch (type) {
    case HidP_Input:
      target.reportLength = caps.InputReportByteLength;
      break;
    case HidP_Output:
      target.reportLength = caps.OutputReportByteLength;
      break;
    case HidP_Feature:
      target.reportLength = caps.FeatureReportByteLength;
      break;
    default:
      return HIDP_STATUS_INVALID_REPORT_TYPE;
  }
  // The type is used as an index, which is sound only because the switch has already turned away
  // other values.
  target.report = &target.data->reports[type];
  return HIDP_STATUS_SUCCESS;
}

NTSTATUS FindTarget(PHIDP_PREPARSED_DATA handle, HIDP_REPORT_TYPE type, const void* report, std::uint32_t reportLength,
                    CallTarget& target) {
  if (NTSTATUS status = FindTarget(handle, type, target); status != HIDP_STATUS_SUCCESS) return status;
  if (!report) return HIDP_STATUS_NULL;
  // Tested before the length comparison, so a collection without such reports gives this status
  // whatever length the caller passed, zero included.
  if (target.reportLength == 0) return HIDP_STATUS_REPORT_DOES_NOT_EXIST;
  if (reportLength != target.reportLength) return HIDP_STATUS_INVALID_REPORT_LENGTH;
  return HIDP_STATUS_SUCCESS;
}

}  // namespace hestora::platform::hid
