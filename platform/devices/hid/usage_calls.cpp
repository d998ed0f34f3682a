// HidP_GetUsages, HidP_GetUsagesEx and HidP_UsageListDifference.
#include <algorithm>
#include <optional>

#include "platform/devices/hid/call_target.h"
#include "platform/devices/hid/field_access.h"
#include "platform/devices/hid/hid_calls.h"
#include "platform/devices/hid/host_preparsed.h"

namespace hestora::platform {
namespace {

// A field can carry spans of several pages, so a match here does not mean that each of its usages
// is of `usagePage`; ForEachUsageOn tests the page again for each button.
bool HasPage(const hid::ReportField& field, USAGE usagePage) {
  return std::any_of(field.usages.begin(), field.usages.end(),
                     [&](const hid::UsageSpan& span) { return span.page == usagePage; });
}

// The entries of a usage list before its end or its first 0.
std::uint32_t ListLength(const USAGE* list, std::uint32_t length) {
  // A list that fills its whole array needs no closing 0: std::find then returns the end and the
  // length is `length`. {4, 5, 0, 7} has length 2, and the 7 behind the 0 is not seen.
  return static_cast<std::uint32_t>(std::find(list, list + length, USAGE{0}) - list);
}

// Writes to `out` the usages of `from` that are not in `other`, zero-padded.
void Missing(const USAGE* from, const USAGE* other, USAGE* out, std::uint32_t length) {
  // Both lengths are taken before `out` is written. A usage that stands twice in `from` and not in
  // `other` is written twice.
  const std::uint32_t fromLength = ListLength(from, length), otherLength = ListLength(other, length);
  std::uint32_t written = 0;
  for (std::uint32_t i = 0; i < fromLength; ++i) {
    if (std::find(other, other + otherLength, from[i]) == other + otherLength) out[written++] = from[i];
  }
  // `written` cannot pass `fromLength`, which is at most `length`, so the entries fit and the rest
  // of `out` becomes 0, the mark that ends a list.
  std::fill(out + written, out + length, USAGE{0});
}

// The buttons of the report that are on, of `usagePage` (none: of every page),
// each as `on(page, usage)` in descriptor order; the status of HidP_GetUsages.
template <class On>
NTSTATUS ForEachUsageOn(const hid::CallTarget& target, std::optional<USAGE> usagePage, std::uint16_t linkCollection,
                        const std::uint8_t* report, On on) {
  // Two flags keep the failures apart: no button field matches the page and link collection in any
  // report of this type, or one does, but under another report id than byte 0 of this report.
  bool pageFound = false, reportFound = false;
  for (const hid::ReportField& field : target.report->fields) {
    if (field.IsConstant() || !field.IsButton() || !hid::InLinkCollection(field, linkCollection) ||
        (usagePage && !HasPage(field, *usagePage))) {
      continue;
    }
    pageFound = true;
    if (field.reportId != report[0]) continue;
    reportFound = true;
    // Byte 0 is the report id, so the field's bits are counted from byte 1. A matching report with
    // no button on calls `on` not once and still ends in success.
    hid::ForEachButtonOn(field, report + 1, [&](std::uint32_t usageIndex) {
      const auto [page, usage] = field.UsageAt(usageIndex);
      // Usage 0 is dropped because 0 ends a usage list and would hide the entries behind it.
      if ((!usagePage || page == *usagePage) && usage != 0) on(page, usage);
    });
  }
  if (!pageFound) return HIDP_STATUS_USAGE_NOT_FOUND;
  if (!reportFound) return HIDP_STATUS_INCOMPATIBLE_REPORT_ID;
  return HIDP_STATUS_SUCCESS;
}

// The common part of both calls: `put(index, page, usage)` for the room, the
// count in `*usageLength` and the rest of the room zeroed with `clear`.
template <class Entry, class Put>
NTSTATUS ListUsages(HIDP_REPORT_TYPE reportType, std::optional<USAGE> usagePage, std::uint16_t linkCollection,
                    Entry* list, std::uint32_t* usageLength, PHIDP_PREPARSED_DATA preparsedData, const char* report,
                    std::uint32_t reportLength, Put put) {
  hid::CallTarget target;
  if (NTSTATUS status = hid::FindTarget(preparsedData, reportType, report, reportLength, target);
      status != HIDP_STATUS_SUCCESS) {
    return status;
  }
  // A null list is accepted with a length of 0, which lets a caller ask for the count alone.
  if (!usageLength || (!list && *usageLength != 0)) return HIDP_STATUS_NULL;
  // Kept apart because `*usageLength` is both the room on entry and the count on return.
  const std::uint32_t room = *usageLength;
  std::uint32_t count = 0;
  const NTSTATUS status = ForEachUsageOn(target, usagePage, linkCollection,
                                         reinterpret_cast<const std::uint8_t*>(report), [&](USAGE page, USAGE usage) {
                                           // Counting goes on when the room is used up. With room
                                           // for 2 and 3 buttons on, two entries are written,
                                           // `*usageLength` becomes 3 and the status is
                                           // HIDP_STATUS_BUFFER_TOO_SMALL.
                                           if (count < room) put(list[count], page, usage);
                                           ++count;
                                         });
  // On these failures `put` has not run, so the list and `*usageLength` are as the caller left
  // them.
  if (status != HIDP_STATUS_SUCCESS) return status;
  *usageLength = count;
  if (count > room) return HIDP_STATUS_BUFFER_TOO_SMALL;
  std::fill(list + count, list + room, Entry{});
  return HIDP_STATUS_SUCCESS;
}

}  // namespace

NTSTATUS HidP_GetUsages(HIDP_REPORT_TYPE reportType, USAGE usagePage, std::uint16_t linkCollection, USAGE* usageList,
                        std::uint32_t* usageLength, PHIDP_PREPARSED_DATA preparsedData, char* report,
                        std::uint32_t reportLength) {
  // Preparsed data that stands for the host's own goes to the host's function, with `host->data`
  // in place of the caller's pointer; the code below handles the rest.
  if (const auto host = hid::HostPreparsedOf(preparsedData))
    return host->calls.getUsages(reportType, usagePage, linkCollection, usageList, usageLength, host->data, report,
                                 reportLength);
  return ListUsages(reportType, usagePage, linkCollection, usageList, usageLength, preparsedData, report, reportLength,
                    [](USAGE& entry, USAGE, USAGE usage) { entry = usage; });
}

NTSTATUS HidP_GetUsagesEx(HIDP_REPORT_TYPE reportType, std::uint16_t linkCollection, USAGE_AND_PAGE* buttonList,
                          std::uint32_t* usageLength, PHIDP_PREPARSED_DATA preparsedData, char* report,
                          std::uint32_t reportLength) {
  if (const auto host = hid::HostPreparsedOf(preparsedData))
    return host->calls.getUsagesEx(reportType, linkCollection, buttonList, usageLength, host->data, report,
                                   reportLength);
  return ListUsages(reportType, std::nullopt, linkCollection, buttonList, usageLength, preparsedData, report,
                    reportLength, [](USAGE_AND_PAGE& entry, USAGE page, USAGE usage) {
                      // USAGE_AND_PAGE holds the usage before the page, the reverse of the
                      // callback's argument order.
                      entry = {usage, page};
                    });
}

// Compares two button lists: `breakList` gets the usages that went off, `makeList` those that came
// on. From {4, 5, 0} to {5, 6, 0} they are {4, 0, 0} and {6, 0, 0}.
NTSTATUS HidP_UsageListDifference(const USAGE* previous, const USAGE* current, USAGE* breakList, USAGE* makeList,
                                  std::uint32_t usageListLength) {
  if (usageListLength != 0 && (!previous || !current || !breakList || !makeList)) return HIDP_STATUS_NULL;
  // `breakList` is filled before the second call reads both inputs again, so it must not share
  // memory with either of them.
  Missing(previous, current, breakList, usageListLength);
  Missing(current, previous, makeList, usageListLength);
  return HIDP_STATUS_SUCCESS;
}

}  // namespace hestora::platform
