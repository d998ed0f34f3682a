// The HID class calls on preparsed data, as the library above makes them.
// Report buffers and lengths follow the rule in hid_types.h. A link
// collection of 0 means any collection of the top-level collection.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/devices/guid.h"
#include "platform/devices/hid/hid_types.h"

namespace hestora::platform {

namespace hid {
struct PreparsedData;
// A caller's own handle on `preparsed`, valid until HidD_FreePreparsedData;
// HidD_GetPreparsedData hands out one of these per call. Null for null data.
PHIDP_PREPARSED_DATA MakePreparsedDataHandle(std::shared_ptr<const PreparsedData> preparsed);
}  // namespace hid

// Frees a handle of MakePreparsedDataHandle; false for one that is not (or no
// longer) live. Every HidP_ call refuses such a handle with
// HIDP_STATUS_INVALID_PREPARSED_DATA, and a handle freed on one thread while
// another uses it stays sound until that call returns.
bool HidD_FreePreparsedData(PHIDP_PREPARSED_DATA preparsedData);

void HidD_GetHidGuid(GUID* hidGuid);

NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA preparsedData, HIDP_CAPS* capabilities);

// The capabilities of `reportType` that match `usagePage`, `linkCollection`
// and `usage` (each 0 for any), in descriptor order. `capsLength` gives the
// room in `buttonCaps` and gets the number written; with too little room the
// first ones are written and HIDP_STATUS_BUFFER_TOO_SMALL returned; none
// matching is HIDP_STATUS_USAGE_NOT_FOUND.
NTSTATUS HidP_GetSpecificButtonCaps(HIDP_REPORT_TYPE reportType, USAGE usagePage, std::uint16_t linkCollection,
                                    USAGE usage, HIDP_BUTTON_CAPS* buttonCaps, std::uint16_t* capsLength,
                                    PHIDP_PREPARSED_DATA preparsedData);
NTSTATUS HidP_GetSpecificValueCaps(HIDP_REPORT_TYPE reportType, USAGE usagePage, std::uint16_t linkCollection,
                                   USAGE usage, HIDP_VALUE_CAPS* valueCaps, std::uint16_t* capsLength,
                                   PHIDP_PREPARSED_DATA preparsedData);

// The most button usages of `usagePage` (0 for all pages) that one report of
// `reportType` can hold; 0 for an invalid handle or report type.
std::uint32_t HidP_MaxUsageListLength(HIDP_REPORT_TYPE reportType, USAGE usagePage, PHIDP_PREPARSED_DATA preparsedData);

// The button usages of `usagePage` that are on in `report`, in descriptor
// order. `usageLength` gives the room in `usageList` and gets the number of
// usages on; the rest of the room is zeroed, so that the list reads as
// zero-terminated. Too little room: HIDP_STATUS_BUFFER_TOO_SMALL, the list
// full of the first ones. A report whose id holds no such buttons:
// HIDP_STATUS_INCOMPATIBLE_REPORT_ID; no such buttons at all:
// HIDP_STATUS_USAGE_NOT_FOUND; `reportLength` other than the report type's
// length: HIDP_STATUS_INVALID_REPORT_LENGTH.
NTSTATUS HidP_GetUsages(HIDP_REPORT_TYPE reportType, USAGE usagePage, std::uint16_t linkCollection, USAGE* usageList,
                        std::uint32_t* usageLength, PHIDP_PREPARSED_DATA preparsedData, char* report,
                        std::uint32_t reportLength);

// Of two usage lists of `usageListLength` entries, each ending at its first 0:
// the usages only in `previous` into `breakList`, those only in `current` into
// `makeList`, each zero-padded to the length.
NTSTATUS HidP_UsageListDifference(const USAGE* previous, const USAGE* current, USAGE* breakList, USAGE* makeList,
                                  std::uint32_t usageListLength);

// One value usage's field in `report`. Setting into a report whose byte 0 is 0
// writes the field's report id there; a report that already holds another id
// is HIDP_STATUS_INCOMPATIBLE_REPORT_ID. A value that does not fit the field's
// bits (unsigned, or as a negative number sign-extended to 32 bits) is
// HIDP_STATUS_VALUE_OUT_OF_RANGE, not cut. A usage with several values is
// HIDP_STATUS_IS_VALUE_ARRAY. Getting gives the field's bits unsigned.
NTSTATUS HidP_SetUsageValue(HIDP_REPORT_TYPE reportType, USAGE usagePage, std::uint16_t linkCollection, USAGE usage,
                            std::uint32_t usageValue, PHIDP_PREPARSED_DATA preparsedData, char* report,
                            std::uint32_t reportLength);
NTSTATUS HidP_GetUsageValue(HIDP_REPORT_TYPE reportType, USAGE usagePage, std::uint16_t linkCollection, USAGE usage,
                            std::uint32_t* usageValue, PHIDP_PREPARSED_DATA preparsedData, const char* report,
                            std::uint32_t reportLength);

}  // namespace hestora::platform
