// HidP_GetCaps, HidP_GetLinkCollectionNodes, the button and value
// capability calls and HidP_MaxUsageListLength.
#include <algorithm>
#include <vector>

#include "platform/devices/hid/call_target.h"
#include "platform/devices/hid/hid_calls.h"
#include "platform/devices/hid/host_preparsed.h"
#include "platform/devices/hid/preparsed_handles.h"

namespace hestora::platform {
namespace {

// Zero in a filter matches anything. A usage matches when it lies inside the capability's range,
// ends included: 5 matches a range of 1 to 8. Single-usage capabilities are read through Range as
// well, because both forms share their offsets.
template <class Caps>
bool Matches(const Caps& caps, USAGE usagePage, std::uint16_t linkCollection, USAGE usage) {
  if (usagePage != 0 && caps.UsagePage != usagePage) return false;
  if (linkCollection != 0 && caps.LinkCollection != linkCollection) return false;
  return usage == 0 || (caps.Range.UsageMin <= usage && usage <= caps.Range.UsageMax);
}

// Shared by the button and value calls; the member pointer picks which list is searched. On entry
// *capsLength is the room in `out`, in elements, and on return the number copied. It stays
// untouched when the handle, type or pointer checks fail.
template <class Caps>
NTSTATUS GetMatchingCaps(HIDP_REPORT_TYPE reportType, USAGE usagePage, std::uint16_t linkCollection, USAGE usage,
                         Caps* out, std::uint16_t* capsLength, PHIDP_PREPARSED_DATA preparsedData,
                         std::vector<Caps> hid::ReportTypeData::*list) {
  hid::CallTarget target;
  if (NTSTATUS status = hid::FindTarget(preparsedData, reportType, target); status != HIDP_STATUS_SUCCESS) {
    return status;
  }
  // A null `out` is accepted with a length of zero, since the loop then stops at the first match
  // before writing.
  if (!capsLength || (!out && *capsLength != 0)) return HIDP_STATUS_NULL;
  std::uint16_t written = 0;
  bool more = false;
  for (const Caps& caps : target.report->*list) {
    if (!Matches(caps, usagePage, linkCollection, usage)) continue;
    // Reached only for a further match, so an exact fit still succeeds. With room for 2 and three
    // matches, two are copied, *capsLength stays 2 and the call reports a buffer that is too
    // small.
    if (written == *capsLength) {
      more = true;
      break;
    }
    out[written++] = caps;
  }
  *capsLength = written;
  // Must come before the test for no matches: with zero room nothing is written although a match
  // exists, and that is not a missing usage.
  if (more) return HIDP_STATUS_BUFFER_TOO_SMALL;
  return written ? HIDP_STATUS_SUCCESS : HIDP_STATUS_USAGE_NOT_FOUND;
}

}  // namespace

NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA preparsedData, HIDP_CAPS* capabilities) {
  // Handles that belong to the host are answered by the host's own functions on its own data; the
  // other calls here make the same test before looking the handle up locally.
  if (const auto host = hid::HostPreparsedOf(preparsedData)) return host->calls.getCaps(host->data, capabilities);
  const auto data = hid::LookUpPreparsedData(preparsedData);
  if (!data) return HIDP_STATUS_INVALID_PREPARSED_DATA;
  if (!capabilities) return HIDP_STATUS_NULL;
  *capabilities = data->caps;
  return HIDP_STATUS_SUCCESS;
}

NTSTATUS HidP_GetLinkCollectionNodes(HIDP_LINK_COLLECTION_NODE* linkCollectionNodes,
                                     std::uint32_t* linkCollectionNodesLength, PHIDP_PREPARSED_DATA preparsedData) {
  if (const auto host = hid::HostPreparsedOf(preparsedData))
    return host->calls.getLinkCollectionNodes(linkCollectionNodes, linkCollectionNodesLength, host->data);
  const auto data = hid::LookUpPreparsedData(preparsedData);
  if (!data) return HIDP_STATUS_INVALID_PREPARSED_DATA;
  if (!linkCollectionNodesLength) return HIDP_STATUS_NULL;
  const auto count = static_cast<std::uint32_t>(data->links.size());
  // The room is saved before the total overwrites it. Unlike the capability calls, a short buffer
  // receives no elements but the full count: room 0 with 3 nodes returns 3, which the caller can
  // use to allocate and call again.
  const std::uint32_t room = *linkCollectionNodesLength;
  *linkCollectionNodesLength = count;
  if (room < count) return HIDP_STATUS_BUFFER_TOO_SMALL;
  if (!linkCollectionNodes) return HIDP_STATUS_NULL;
  std::copy(data->links.begin(), data->links.end(), linkCollectionNodes);
  return HIDP_STATUS_SUCCESS;
}

NTSTATUS HidP_GetButtonCaps(HIDP_REPORT_TYPE reportType, HIDP_BUTTON_CAPS* buttonCaps, std::uint16_t* capsLength,
                            PHIDP_PREPARSED_DATA preparsedData) {
  // Three zeros switch off the filters, and the specific call also takes care of host handles.
  return HidP_GetSpecificButtonCaps(reportType, 0, 0, 0, buttonCaps, capsLength, preparsedData);
}

NTSTATUS HidP_GetValueCaps(HIDP_REPORT_TYPE reportType, HIDP_VALUE_CAPS* valueCaps, std::uint16_t* capsLength,
                           PHIDP_PREPARSED_DATA preparsedData) {
  return HidP_GetSpecificValueCaps(reportType, 0, 0, 0, valueCaps, capsLength, preparsedData);
}

NTSTATUS HidP_GetSpecificButtonCaps(HIDP_REPORT_TYPE reportType, USAGE usagePage, std::uint16_t linkCollection,
                                    USAGE usage, HIDP_BUTTON_CAPS* buttonCaps, std::uint16_t* capsLength,
                                    PHIDP_PREPARSED_DATA preparsedData) {
  if (const auto host = hid::HostPreparsedOf(preparsedData))
    return host->calls.getSpecificButtonCaps(reportType, usagePage, linkCollection, usage, buttonCaps, capsLength,
                                             host->data);
  return GetMatchingCaps(reportType, usagePage, linkCollection, usage, buttonCaps, capsLength, preparsedData,
                         &hid::ReportTypeData::buttonCaps);
}

NTSTATUS HidP_GetSpecificValueCaps(HIDP_REPORT_TYPE reportType, USAGE usagePage, std::uint16_t linkCollection,
                                   USAGE usage, HIDP_VALUE_CAPS* valueCaps, std::uint16_t* capsLength,
                                   PHIDP_PREPARSED_DATA preparsedData) {
  if (const auto host = hid::HostPreparsedOf(preparsedData))
    return host->calls.getSpecificValueCaps(reportType, usagePage, linkCollection, usage, valueCaps, capsLength,
                                            host->data);
  return GetMatchingCaps(reportType, usagePage, linkCollection, usage, valueCaps, capsLength, preparsedData,
                         &hid::ReportTypeData::valueCaps);
}

// Gives an upper bound on the usages one report can hold for a page, by adding up the fields of
// the matching button items. Failure returns 0, the same as a collection without such buttons,
// because there is no status to return.
std::uint32_t HidP_MaxUsageListLength(HIDP_REPORT_TYPE reportType, USAGE usagePage,
                                      PHIDP_PREPARSED_DATA preparsedData) {
  if (const auto host = hid::HostPreparsedOf(preparsedData))
    return host->calls.maxUsageListLength(reportType, usagePage, host->data);
  hid::CallTarget target;
  if (hid::FindTarget(preparsedData, reportType, target) != HIDP_STATUS_SUCCESS) return 0;
  std::uint32_t length = 0;
  for (const hid::ReportField& field : target.report->fields) {
    // Constant items, values and padding without usages never contribute to a usage list.
    if (field.IsConstant() || !field.IsButton() || field.usages.empty()) continue;
    // An item counts with all its fields as soon as one of its spans is on the page. Eight fields
    // with usages on two pages add 8 for either page, so the result can be more than a report
    // really yields, but not less.
    if (usagePage == 0 || std::any_of(field.usages.begin(), field.usages.end(),
                                      [&](const hid::UsageSpan& span) { return span.page == usagePage; })) {
      length += field.reportCount;
    }
  }
  return length;
}

}  // namespace hestora::platform
