// The usage calls on any report, of any length and id, for a descriptor of
// the input's own: they answer with one of their statuses, never read or
// write past the report or the lists, and what they read back is consistent.
//
// Input: one byte L, L bytes of report descriptor, one byte of usage-list
// room, then the report bytes (byte 0 the report id).
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/devices/hid/hid_calls.h"
#include "platform/devices/hid/report_descriptor.h"

using hestora::fuzz::FuzzCheck;
using namespace hestora::platform;

namespace {

struct Input {
  // A view into the fuzzer's bytes, not a copy, so an Input must not outlive the data passed to
  // Split.
  std::span<const std::uint8_t> descriptor;
  std::uint32_t room = 0;
  std::vector<char> report;  // exactly as long as given, so that a read past it shows
};

// With L = 3 the descriptor is bytes 1 to 3, the room is byte 4 and the report starts at byte 5.
// So 5 bytes are the least accepted, and they give an empty report. The size < 2 test must come
// first, as data[0] is read after it.
bool Split(const std::uint8_t* data, std::size_t size, Input& input) {
  if (size < 2 || size < 2u + data[0]) return false;
  input.descriptor = {data + 1, data[0]};
  input.room = data[1 + data[0]];
  input.report.assign(data + 2 + data[0], data + size);
  return true;
}

bool OneOf(NTSTATUS status, std::initializer_list<NTSTATUS> allowed) {
  return std::find(allowed.begin(), allowed.end(), status) != allowed.end();
}

// The usages on, into a list with `room` entries and a guard after them.
std::vector<USAGE> Usages(HIDP_REPORT_TYPE type, USAGE page, std::uint32_t room, PHIDP_PREPARSED_DATA handle,
                          std::vector<char>& report) {
  constexpr USAGE kGuard = 0xBEEF;
  // One entry more than the call is told of: list[room] holds the guard, even when room is 0.
  std::vector<USAGE> list(room + 1, kGuard);
  // Goes in as the room and comes back as the number of usages written.
  std::uint32_t length = room;
  const NTSTATUS status = HidP_GetUsages(type, page, 0, list.data(), &length, handle, report.data(),
                                         static_cast<std::uint32_t>(report.size()));
  // Id and length come from the input and need not fit the descriptor, so these refusals are
  // ordinary answers; any other status fails.
  FuzzCheck(OneOf(status, {HIDP_STATUS_SUCCESS, HIDP_STATUS_BUFFER_TOO_SMALL, HIDP_STATUS_INCOMPATIBLE_REPORT_ID,
                           HIDP_STATUS_USAGE_NOT_FOUND, HIDP_STATUS_INVALID_REPORT_LENGTH,
                           HIDP_STATUS_REPORT_DOES_NOT_EXIST, HIDP_STATUS_NULL}),
            "HidP_GetUsages answered " + std::to_string(static_cast<std::uint32_t>(status)));
  // Tested before the status is looked at, because a call that refuses must leave the guard alone
  // too.
  FuzzCheck(list[room] == kGuard, "HidP_GetUsages wrote past the list");
  // The caller can't tell a refusal from a report with nothing on; both give an empty list.
  if (status != HIDP_STATUS_SUCCESS) return {};
  // Room and descriptor are independent, so both bounds count: with room 200 and a maximum of 8, a
  // length of 9 fails.
  FuzzCheck(length <= room && length <= HidP_MaxUsageListLength(type, page, handle), "more usages than room");
  list.resize(length);
  // A 0 ends a list in CheckDifference, so one among the usages would hide those behind it.
  FuzzCheck(std::find(list.begin(), list.end(), USAGE{0}) == list.end(), "usage 0 listed as on");
  return list;
}

void CheckDifference(std::vector<USAGE> previous, std::vector<USAGE> current) {
  // The extra entry gives both lists at least one closing 0. {4, 5} and {5} become {4, 5, 0} and
  // {5, 0, 0}, with 4 as the break and no make.
  const std::size_t length = std::max(previous.size(), current.size()) + 1;
  previous.resize(length, 0);
  current.resize(length, 0);
  std::vector<USAGE> breaks(length + 1, 0xBEEF), makes(length + 1, 0xBEEF);
  FuzzCheck(HidP_UsageListDifference(previous.data(), current.data(), breaks.data(), makes.data(),
                                     static_cast<std::uint32_t>(length)) == HIDP_STATUS_SUCCESS,
            "HidP_UsageListDifference failed");
  FuzzCheck(breaks[length] == 0xBEEF && makes[length] == 0xBEEF, "HidP_UsageListDifference wrote past a list");
  const std::set<USAGE> before(previous.begin(), std::find(previous.begin(), previous.end(), USAGE{0}));
  const std::set<USAGE> after(current.begin(), std::find(current.begin(), current.end(), USAGE{0}));
  for (std::size_t i = 0; i < length && breaks[i] != 0; ++i)
    FuzzCheck(before.count(breaks[i]) && !after.count(breaks[i]), "a break of a usage that stays");
  for (std::size_t i = 0; i < length && makes[i] != 0; ++i)
    FuzzCheck(after.count(makes[i]) && !before.count(makes[i]), "a make of a usage that was on");
}

// A value read and set again leaves the report as it was.
void CheckValues(HIDP_REPORT_TYPE type, PHIDP_PREPARSED_DATA handle, std::uint16_t count, std::vector<char>& report) {
  std::vector<HIDP_VALUE_CAPS> values(count);
  std::uint16_t length = count;
  // Zero for page, collection and usage filters nothing out, so the caps of every value field of
  // this type are asked for.
  if (count == 0 || HidP_GetSpecificValueCaps(type, 0, 0, 0, values.data(), &length, handle) != HIDP_STATUS_SUCCESS)
    return;
  const auto reportLength = static_cast<std::uint32_t>(report.size());
  for (const HIDP_VALUE_CAPS& caps : values) {
    std::uint32_t value = 0;
    const NTSTATUS status =
        HidP_GetUsageValue(type, caps.UsagePage, 0, caps.Range.UsageMin, &value, handle, report.data(), reportLength);
    FuzzCheck(OneOf(status, {HIDP_STATUS_SUCCESS, HIDP_STATUS_INCOMPATIBLE_REPORT_ID, HIDP_STATUS_USAGE_NOT_FOUND,
                             HIDP_STATUS_INVALID_REPORT_LENGTH, HIDP_STATUS_IS_VALUE_ARRAY,
                             HIDP_STATUS_REPORT_DOES_NOT_EXIST, HIDP_STATUS_NULL}),
              "HidP_GetUsageValue answered " + std::to_string(static_cast<std::uint32_t>(status)));
    if (status != HIDP_STATUS_SUCCESS) continue;
    // A field of 8 bits must read below 256. From 32 bits up any value fits, and stopping there
    // also keeps the shift below the width of its 64-bit operand.
    FuzzCheck(caps.BitSize >= 32 || value < (std::uint64_t{1} << caps.BitSize), "a value wider than its field");
    // The set call writes into the report itself, so the comparison needs a copy; it covers the
    // whole report and so also shows a write into neighbouring fields.
    const std::vector<char> before = report;
    FuzzCheck(HidP_SetUsageValue(type, caps.UsagePage, 0, caps.Range.UsageMin, value, handle, report.data(),
                                 reportLength) == HIDP_STATUS_SUCCESS,
              "a value read cannot be set");
    FuzzCheck(report == before, "setting the value read changed the report");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input;
  if (!Split(data, size, input)) return 0;
  std::vector<hid::TopLevelCollection> collections;
  if (hid::ParseReportDescriptor(input.descriptor, collections, nullptr) != HIDP_STATUS_SUCCESS) return 0;
  for (const hid::TopLevelCollection& collection : collections) {
    PHIDP_PREPARSED_DATA handle = hid::MakePreparsedDataHandle(collection.preparsed);
    HIDP_CAPS caps;
    FuzzCheck(HidP_GetCaps(handle, &caps) == HIDP_STATUS_SUCCESS, "HidP_GetCaps failed");
    // Indexed by report type below, so the order must stay input, output, feature, as in
    // HIDP_REPORT_TYPE.
    const std::uint16_t buttons[] = {caps.NumberInputButtonCaps, caps.NumberOutputButtonCaps,
                                     caps.NumberFeatureButtonCaps};
    const std::uint16_t values[] = {caps.NumberInputValueCaps, caps.NumberOutputValueCaps, caps.NumberFeatureValueCaps};
    for (HIDP_REPORT_TYPE type : {HidP_Input, HidP_Output, HidP_Feature}) {
      std::vector<HIDP_BUTTON_CAPS> buttonCaps(buttons[type]);
      std::uint16_t length = buttons[type];
      // Page 0 is asked for besides the declared pages, so Usages runs even for a type without
      // buttons. The set asks once for a page that several caps share.
      std::set<USAGE> pages = {0};
      if (length != 0 &&
          HidP_GetSpecificButtonCaps(type, 0, 0, 0, buttonCaps.data(), &length, handle) == HIDP_STATUS_SUCCESS) {
        for (const HIDP_BUTTON_CAPS& button : buttonCaps) pages.insert(button.UsagePage);
      }
      for (USAGE page : pages) {
        const std::vector<USAGE> on = Usages(type, page, input.room, handle, input.report);
        std::vector<char> inverted = input.report;
        // Byte 0 stays, as it is the report id and another id could get the report refused.
        // Flipping the rest turns one-bit buttons over: 0x05 becomes 0xFA, so bits 0 and 2 give
        // breaks and the other six give makes.
        for (std::size_t i = 1; i < inverted.size(); ++i) inverted[i] = static_cast<char>(~inverted[i]);
        CheckDifference(on, Usages(type, page, input.room, handle, inverted));
      }
      // Gets the input's own report, not a copy: the pages, types and collections that follow rely
      // on CheckValues leaving it unchanged.
      CheckValues(type, handle, values[type], input.report);
    }
    // Each collection has its own handle, needed by every call above, so it is freed last.
    FuzzCheck(HidD_FreePreparsedData(handle), "a live handle could not be freed");
  }
  return 0;
}
