// The report descriptor parser against any bytes: a refusal names its fault
// and hands out nothing; what it accepts keeps its own limits, and the HidP_
// calls on it keep their buffer rules on reports of every id, with the input
// itself as the report bytes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "platform/devices/hid/hid_calls.h"
#include "platform/devices/hid/report_descriptor.h"

namespace {

using namespace hestora::platform;

// The abort ends the whole process, so the checks below can rely on the earlier ones having held.
void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "hid_descriptor: %s\n", what);
  std::abort();
}

// The length must be at least 1, since the id goes into the first byte. That byte of the input is
// overwritten, a longer input is cut and a shorter one is filled up with zeros: 3 bytes for length
// 5 and id 2 give 2, the second and third input bytes, then two zeros.
std::vector<char> ReportFrom(const std::uint8_t* data, std::size_t size, std::uint16_t length, std::uint8_t id) {
  std::vector<char> report(length);
  std::copy_n(data, std::min<std::size_t>(size, length), report.begin());
  report[0] = static_cast<char>(id);
  return report;
}

constexpr std::uint16_t kConstant = 0x01;  // in a capability's BitField

// Once per usage page of the report's buttons that are not constant.
void CheckButtons(HIDP_REPORT_TYPE type, std::vector<char>& report, PHIDP_PREPARSED_DATA handle,
                  const std::vector<HIDP_BUTTON_CAPS>& buttons) {
  // Several capabilities can share a page, and HidP_GetUsages answers for a whole page at once, so
  // the set spares repeated calls.
  std::set<USAGE> pages;
  for (const HIDP_BUTTON_CAPS& caps : buttons) {
    // The cast matters where char is signed: an id of 0x80 would otherwise compare as -128 and
    // never match.
    if (caps.ReportID == static_cast<std::uint8_t>(report[0]) && (caps.BitField & kConstant) == 0) {
      pages.insert(caps.UsagePage);
    }
  }
  for (USAGE page : pages) {
    const std::uint32_t most = HidP_MaxUsageListLength(type, page, handle);
    Check(most > 0, "a button capability without room in the usage list");
    // One element more than the call is told about. It keeps its 0xFFFF unless the call writes
    // past the length it was given.
    std::vector<USAGE> list(most + 1, 0xFFFF);
    std::uint32_t length = most;
    const NTSTATUS status = HidP_GetUsages(type, page, 0, list.data(), &length, handle, report.data(),
                                           static_cast<std::uint32_t>(report.size()));
    Check(status == HIDP_STATUS_SUCCESS, "HidP_GetUsages failed on a report of its buttons");
    // Must come before the search for usage 0, which takes length as the end of its range within
    // the list.
    Check(length <= most, "more usages than HidP_MaxUsageListLength");
    Check(list[most] == 0xFFFF, "HidP_GetUsages wrote past the list");
    Check(std::find(list.begin(), list.begin() + length, USAGE{0}) == list.begin() + length, "usage 0 listed");
  }
}

// A value of the report's own id, set with its lowest bit flipped, reads back
// so (a value of no bits holds only 0).
void CheckValues(HIDP_REPORT_TYPE type, std::vector<char>& report, PHIDP_PREPARSED_DATA handle,
                 const std::vector<HIDP_VALUE_CAPS>& values) {
  const auto length = static_cast<std::uint32_t>(report.size());
  // The calls take a usage's first item, which may be one of no bits.
  auto hasNoBits = [&](USAGE page, USAGE usage) {
    // Report ids are not compared, so an item without bits in any report of this type rules the
    // usage out.
    return std::any_of(values.begin(), values.end(), [&](const HIDP_VALUE_CAPS& other) {
      // Range.UsageMin shares its storage with NotRange.Usage and so serves both forms, but
      // UsageMax means something only for a range. A range from 0x30 to 0x32 covers 0x31; a single
      // 0x30 covers itself alone.
      const USAGE last = other.IsRange ? other.Range.UsageMax : other.NotRange.Usage;
      return other.BitSize == 0 && other.UsagePage == page && other.Range.UsageMin <= usage && usage <= last;
    });
  };
  for (const HIDP_VALUE_CAPS& caps : values) {
    if (caps.ReportID != static_cast<std::uint8_t>(report[0]) || hasNoBits(caps.UsagePage, caps.Range.UsageMin)) {
      continue;
    }
    std::uint32_t before = 0;
    // A refused read is no fault here. Only a value that can be read has to be settable.
    if (HidP_GetUsageValue(type, caps.UsagePage, 0, caps.Range.UsageMin, &before, handle, report.data(), length) !=
        HIDP_STATUS_SUCCESS) {
      continue;
    }
    // The lowest bit fits whichever field of the usage the calls pick.
    const std::uint32_t flipped = before ^ 1u;
    Check(HidP_SetUsageValue(type, caps.UsagePage, 0, caps.Range.UsageMin, flipped, handle, report.data(), length) ==
              HIDP_STATUS_SUCCESS,
          "a value read cannot be set");
    std::uint32_t after = 0;
    Check(HidP_GetUsageValue(type, caps.UsagePage, 0, caps.Range.UsageMin, &after, handle, report.data(), length) ==
              HIDP_STATUS_SUCCESS,
          "a value set cannot be read");
    // The flipped value always differs from the first one, so a set that changed nothing is
    // caught: 6 is written as 7, and reading 6 again aborts. The report keeps the new value for
    // the checks that follow.
    Check(after == flipped, "a value set reads back otherwise");
  }
}

// HidP_GetData stays within HidP_MaxDataListLength, and what it reads sets
// back into a report initialised for the id.
void CheckData(HIDP_REPORT_TYPE type, std::vector<char>& report, PHIDP_PREPARSED_DATA handle) {
  const std::uint32_t most = HidP_MaxDataListLength(type, handle);
  // The extra element gives data() real storage even when the maximum is 0.
  std::vector<HIDP_DATA> data(most + 1);
  // Goes in as the room in the list and comes back as the number of items read, which is the count
  // HidP_SetData gets below.
  std::uint32_t length = most;
  const auto size = static_cast<std::uint32_t>(report.size());
  if (HidP_GetData(type, data.data(), &length, handle, report.data(), size) != HIDP_STATUS_SUCCESS) return;
  Check(length <= most, "more data than HidP_MaxDataListLength");
  // A fresh report rather than the one just read, so the items are set without the old contents in
  // place. The two reports are not compared afterwards.
  std::vector<char> built(report.size());
  if (HidP_InitializeReportForID(type, static_cast<std::uint8_t>(report[0]), handle, built.data(), size) !=
      HIDP_STATUS_SUCCESS) {
    return;
  }
  const NTSTATUS status = HidP_SetData(type, data.data(), &length, handle, built.data(), size);
  // Running out of room is accepted as well as success; any other status aborts.
  Check(status == HIDP_STATUS_SUCCESS || status == HIDP_STATUS_BUFFER_TOO_SMALL, "data read cannot be set");
}

// Reads all capabilities of one kind through the function passed in, as the button and value calls
// differ only in the structure they fill. Zero for page, collection and usage means no filter.
// With a count of 0 the call has to answer "usage not found" and leave the length at 0.
template <class Caps>
std::vector<Caps> AllCaps(HIDP_REPORT_TYPE type, std::uint16_t count, PHIDP_PREPARSED_DATA handle,
                          NTSTATUS (*get)(HIDP_REPORT_TYPE, USAGE, std::uint16_t, USAGE, Caps*, std::uint16_t*,
                                          PHIDP_PREPARSED_DATA)) {
  std::vector<Caps> caps(count);
  std::uint16_t length = count;
  const NTSTATUS status = get(type, 0, 0, 0, caps.data(), &length, handle);
  Check(count == 0 ? status == HIDP_STATUS_USAGE_NOT_FOUND : status == HIDP_STATUS_SUCCESS,
        "the capabilities counted cannot all be read");
  Check(length == count, "capabilities read differ from those counted");
  return caps;
}

void CheckCollection(const hid::TopLevelCollection& collection, const std::uint8_t* data, std::size_t size) {
  // Freed at the end of this function, so a return added in between would leak it. A failed Check
  // needs no clean-up, as it ends the process.
  PHIDP_PREPARSED_DATA handle = hid::MakePreparsedDataHandle(collection.preparsed);
  HIDP_CAPS caps;
  Check(HidP_GetCaps(handle, &caps) == HIDP_STATUS_SUCCESS, "HidP_GetCaps failed");
  // This array and the two after it are indexed by HIDP_REPORT_TYPE, so their order has to stay
  // input, output, feature (0, 1, 2).
  const std::uint16_t lengths[] = {caps.InputReportByteLength, caps.OutputReportByteLength,
                                   caps.FeatureReportByteLength};
  const std::uint16_t buttonCounts[] = {caps.NumberInputButtonCaps, caps.NumberOutputButtonCaps,
                                        caps.NumberFeatureButtonCaps};
  const std::uint16_t valueCounts[] = {caps.NumberInputValueCaps, caps.NumberOutputValueCaps,
                                       caps.NumberFeatureValueCaps};
  std::vector<std::uint8_t> ids = collection.reportIds;
  // A collection without report ids is still tested once, with the 0 that its reports carry in the
  // first byte.
  if (ids.empty()) ids.push_back(0);
  for (HIDP_REPORT_TYPE type : {HidP_Input, HidP_Output, HidP_Feature}) {
    Check(lengths[type] <= hid::kMaxReportBytes, "a report longer than the limit");
    // Read before the length is looked at, so the counts are checked even for a type that has no
    // report.
    const auto buttons = AllCaps<HIDP_BUTTON_CAPS>(type, buttonCounts[type], handle, HidP_GetSpecificButtonCaps);
    const auto values = AllCaps<HIDP_VALUE_CAPS>(type, valueCounts[type], handle, HidP_GetSpecificValueCaps);
    // ReportFrom writes the first byte without asking, so a length of 0 must not reach it.
    if (lengths[type] == 0) continue;
    for (std::uint8_t id : ids) {
      std::vector<char> report = ReportFrom(data, size, lengths[type], id);
      // The order counts: the buttons are read from the input's own bytes, CheckValues then
      // changes the report, and CheckData works on the changed one.
      CheckButtons(type, report, handle, buttons);
      CheckValues(type, report, handle, values);
      CheckData(type, report, handle);
    }
  }
  Check(HidD_FreePreparsedData(handle), "a live handle could not be freed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<hid::TopLevelCollection> collections;
  hid::ParseFault fault;
  if (hid::ParseReportDescriptor({data, size}, collections, &fault) != HIDP_STATUS_SUCCESS) {
    Check(collections.empty(), "a refused descriptor handed out collections");
    // The offset may equal the size, which is just past the last byte: for 10 bytes, 10 passes and
    // 11 aborts.
    Check(!fault.message.empty() && fault.offset <= size, "a refusal without its fault");
    return 0;
  }
  // This also means that empty input has to be refused, unless the parser can make a collection
  // out of nothing.
  Check(!collections.empty(), "an accepted descriptor without collections");
  for (const hid::TopLevelCollection& collection : collections) CheckCollection(collection, data, size);
  return 0;
}
