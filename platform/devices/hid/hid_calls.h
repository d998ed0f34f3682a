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

// The collection's link collection nodes, node 0 the top-level collection.
// `linkCollectionNodesLength` gives the room and gets the number of nodes;
// with too little room nothing is written and HIDP_STATUS_BUFFER_TOO_SMALL
// returned.
NTSTATUS HidP_GetLinkCollectionNodes(HIDP_LINK_COLLECTION_NODE* linkCollectionNodes,
                                     std::uint32_t* linkCollectionNodesLength, PHIDP_PREPARSED_DATA preparsedData);

// The capabilities of `reportType` that match `usagePage`, `linkCollection`
// and `usage` (each 0 for any), in the class driver's order: main items in
// descriptor order, the usages of one item from the last declared to the
// first. A variable item numbers its data indices in that listed order, an
// array in declaration order. Constant items with usages have capabilities
// too (BitField has the constant bit); a value range has ReportCount 1 (one
// field per usage); a usage of a variable item left without a field has none. `capsLength` gives the
// room in `buttonCaps` and gets the number written; with too little room the
// first ones are written and HIDP_STATUS_BUFFER_TOO_SMALL returned; none
// matching is HIDP_STATUS_USAGE_NOT_FOUND.
NTSTATUS HidP_GetSpecificButtonCaps(HIDP_REPORT_TYPE reportType, USAGE usagePage, std::uint16_t linkCollection,
                                    USAGE usage, HIDP_BUTTON_CAPS* buttonCaps, std::uint16_t* capsLength,
                                    PHIDP_PREPARSED_DATA preparsedData);
NTSTATUS HidP_GetSpecificValueCaps(HIDP_REPORT_TYPE reportType, USAGE usagePage, std::uint16_t linkCollection,
                                   USAGE usage, HIDP_VALUE_CAPS* valueCaps, std::uint16_t* capsLength,
                                   PHIDP_PREPARSED_DATA preparsedData);
// All of them: the above with usage page, link collection and usage 0.
NTSTATUS HidP_GetButtonCaps(HIDP_REPORT_TYPE reportType, HIDP_BUTTON_CAPS* buttonCaps, std::uint16_t* capsLength,
                            PHIDP_PREPARSED_DATA preparsedData);
NTSTATUS HidP_GetValueCaps(HIDP_REPORT_TYPE reportType, HIDP_VALUE_CAPS* valueCaps, std::uint16_t* capsLength,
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

// HidP_GetUsages for the buttons of every usage page, each with its page.
NTSTATUS HidP_GetUsagesEx(HIDP_REPORT_TYPE reportType, std::uint16_t linkCollection, USAGE_AND_PAGE* buttonList,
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
// HIDP_STATUS_IS_VALUE_ARRAY. Getting gives the field's bits unsigned. A
// field of Report Size 0 holds only 0.
NTSTATUS HidP_SetUsageValue(HIDP_REPORT_TYPE reportType, USAGE usagePage, std::uint16_t linkCollection, USAGE usage,
                            std::uint32_t usageValue, PHIDP_PREPARSED_DATA preparsedData, char* report,
                            std::uint32_t reportLength);
NTSTATUS HidP_GetUsageValue(HIDP_REPORT_TYPE reportType, USAGE usagePage, std::uint16_t linkCollection, USAGE usage,
                            std::uint32_t* usageValue, PHIDP_PREPARSED_DATA preparsedData, const char* report,
                            std::uint32_t reportLength);

// The value in physical units: the field's bits (signed where the logical
// minimum is) mapped from the logical range onto the physical one, which
// stands for the logical range when both its bounds are 0. An empty or
// reversed range is HIDP_STATUS_BAD_LOG_PHY_VALUES; a value outside the
// logical range HIDP_STATUS_NULL for an item with a null state, otherwise
// HIDP_STATUS_VALUE_OUT_OF_RANGE.
NTSTATUS HidP_GetScaledUsageValue(HIDP_REPORT_TYPE reportType, USAGE usagePage, std::uint16_t linkCollection,
                                  USAGE usage, std::int32_t* usageValue, PHIDP_PREPARSED_DATA preparsedData,
                                  const char* report, std::uint32_t reportLength);

// All the fields of a usage with several (a value array, as the last usage of
// an item with more fields than usages), packed at their bit size from bit 0
// of `usageValue` on. HIDP_STATUS_NOT_VALUE_ARRAY for a usage of one field;
// HIDP_STATUS_BUFFER_TOO_SMALL for fewer bytes than the fields' bits need.
NTSTATUS HidP_GetUsageValueArray(HIDP_REPORT_TYPE reportType, USAGE usagePage, std::uint16_t linkCollection,
                                 USAGE usage, char* usageValue, std::uint16_t usageValueByteLength,
                                 PHIDP_PREPARSED_DATA preparsedData, const char* report, std::uint32_t reportLength);
NTSTATUS HidP_SetUsageValueArray(HIDP_REPORT_TYPE reportType, USAGE usagePage, std::uint16_t linkCollection,
                                 USAGE usage, const char* usageValue, std::uint16_t usageValueByteLength,
                                 PHIDP_PREPARSED_DATA preparsedData, char* report, std::uint32_t reportLength);

// The most HIDP_DATA entries HidP_GetData can give for one report of
// `reportType`: one per field of an array or button item, one per value
// usage of a single field; 0 for an invalid handle or report type.
std::uint32_t HidP_MaxDataListLength(HIDP_REPORT_TYPE reportType, PHIDP_PREPARSED_DATA preparsedData);

// The controls of the report's id by data index, in descriptor order: each
// button that is on (On true) and each value of a single field (RawValue);
// value arrays are left to HidP_GetUsageValueArray. `dataLength` gives the
// room and gets the number of entries; too little room is
// HIDP_STATUS_BUFFER_TOO_SMALL with the room filled. A report id that the
// report type does not use: HIDP_STATUS_INCOMPATIBLE_REPORT_ID.
NTSTATUS HidP_GetData(HIDP_REPORT_TYPE reportType, HIDP_DATA* dataList, std::uint32_t* dataLength,
                      PHIDP_PREPARSED_DATA preparsedData, const char* report, std::uint32_t reportLength);

// Sets each entry's control: a button on or off, a value's raw bits. Report
// ids as HidP_SetUsageValue. On the first entry that fails, `dataLength` gets
// its position and the status says why: HIDP_STATUS_DATA_INDEX_NOT_FOUND,
// HIDP_STATUS_INCOMPATIBLE_REPORT_ID, HIDP_STATUS_VALUE_OUT_OF_RANGE,
// HIDP_STATUS_IS_VALUE_ARRAY, HIDP_STATUS_BUFFER_TOO_SMALL (an array item
// with every field in use) or HIDP_STATUS_BUTTON_NOT_PRESSED (an array button
// turned off that is not on).
NTSTATUS HidP_SetData(HIDP_REPORT_TYPE reportType, const HIDP_DATA* dataList, std::uint32_t* dataLength,
                      PHIDP_PREPARSED_DATA preparsedData, char* report, std::uint32_t reportLength);

// A report of id `reportId` with every control at rest: array fields and
// values with a null state at a value outside their logical range, all else
// 0. HIDP_STATUS_REPORT_DOES_NOT_EXIST for an id the report type does not use.
NTSTATUS HidP_InitializeReportForID(HIDP_REPORT_TYPE reportType, std::uint8_t reportId,
                                    PHIDP_PREPARSED_DATA preparsedData, char* report, std::uint32_t reportLength);

}  // namespace hestora::platform
