// HidP_MaxDataListLength, HidP_GetData, HidP_SetData and
// HidP_InitializeReportForID: the controls of a report by data index.
#include <algorithm>
#include <map>
#include <vector>

#include "platform/devices/hid/call_target.h"
#include "platform/devices/hid/field_access.h"
#include "platform/devices/hid/hid_calls.h"
#include "platform/devices/hid/host_preparsed.h"

namespace hestora::platform {
namespace {

// Lists, writes and resets the controls of one HID report, each addressed by its data index. A
// handle that HostPreparsedOf recognizes is passed on to the host's own function; otherwise
// FindTarget picks the field table of the report type and the calls walk it. Constant fields and
// fields without usages are left out of that walk. Byte 0 of a report is its id and field bit
// offsets count from byte 1, so the helpers take the body at bytes + 1. Writes that touch array
// fields go through an ArrayFields kept for the length of one HidP_SetData call.
bool HasData(const hid::ReportField& field) {
  return !field.IsConstant() && field.CarriesData() && !field.usages.empty();
}

// A variable value item's usage `usage` has one field, not a value array.
bool IsSingleValue(const hid::ReportField& field, std::uint32_t usage) {
  // Fields beyond the number of usages belong to the last usage. With 3 fields for 2 usages, usage
  // 0 has one field and usage 1 is a value array; with 2 fields for 2 usages both are single. A
  // usage numbered at or past reportCount has no field at all.
  return usage < field.reportCount && (usage + 1 < field.UsageCount() || field.reportCount == field.UsageCount());
}

// A raw value that selects no usage of an array, or reads as a value's null:
// outside the logical range and within the field's bits; 0 when none is.
std::uint32_t RestValue(const hid::ReportField& field) {
  // The shift is done in 64 bits because a 32-bit field would overflow a 32-bit one.
  const std::uint64_t top = (std::uint64_t{1} << field.bitSize) - 1;
  // The order sets the preference: 0, then just above the range, then just below it. In 8 bits, a
  // range of 1 to 101 rests at 0, 0 to 101 at 102, and -127 to 127 at -128, stored as 0x80, since
  // 128 does not fit in signed 8 bits.
  for (std::int64_t candidate :
       {std::int64_t{0}, std::int64_t{field.logicalMax} + 1, std::int64_t{field.logicalMin} - 1}) {
    if (candidate >= field.logicalMin && candidate <= field.logicalMax) continue;
    // A negative logical minimum makes the field two's complement, the same test FieldValue uses,
    // so the candidate must fit the signed range of the bits there and the unsigned one otherwise.
    const bool fits = field.logicalMin < 0 ? candidate >= -static_cast<std::int64_t>((top + 1) / 2) &&
                                                 candidate < static_cast<std::int64_t>((top + 1) / 2)
                                           : candidate >= 0 && static_cast<std::uint64_t>(candidate) <= top;
    if (fits) return static_cast<std::uint32_t>(candidate) & static_cast<std::uint32_t>(top);
  }
  return 0;
}

std::uint32_t SlotOffset(const hid::ReportField& field, std::uint32_t slot) {
  return field.bitOffset + slot * field.bitSize;
}

// The fields of an array item as one HidP_SetData call finds and changes
// them, read once: which fields hold each usage and which hold none, so that
// a call of many entries stays linear in the item's fields.
class ArrayFields {
 public:
  // Reads every field of the item from the report body as it stands, so it has to be built before
  // the first write of the call to this item. SelectedUsage yields only numbers below UsageCount,
  // which keeps the index into holding_ in range.
  ArrayFields(const hid::ReportField& field, const std::uint8_t* body) : field_(field), holding_(field.UsageCount()) {
    for (std::uint32_t slot = field.reportCount; slot-- > 0;) {
      std::uint32_t usage = 0;
      if (hid::SelectedUsage(field, hid::FieldValue(field, body, slot), usage)) {
        holding_[usage].push_back(slot);
      } else {
        free_.push_back(slot);  // the lowest on top
      }
    }
  }

  // On takes the lowest free field unless one holds the usage; off frees
  // every field that holds it.
  NTSTATUS Set(std::uint32_t usage, bool on, std::uint8_t* body) {
    std::vector<std::uint32_t>& slots = holding_[usage];
    // Both lists are updated along with the report bits, so a later entry of the same call sees
    // the earlier ones: turning a button off twice gives HIDP_STATUS_BUTTON_NOT_PRESSED the second
    // time.
    if (!on) {
      if (slots.empty()) return HIDP_STATUS_BUTTON_NOT_PRESSED;
      // More than one field can hold the same usage, and the button reads as on while any of them
      // does, so all are put to rest.
      for (std::uint32_t slot : slots) {
        hid::WriteBits(body, SlotOffset(field_, slot), field_.bitSize, RestValue(field_));
        free_.push_back(slot);
      }
      slots.clear();
      return HIDP_STATUS_SUCCESS;
    }
    if (!slots.empty()) return HIDP_STATUS_SUCCESS;
    if (free_.empty()) return HIDP_STATUS_BUFFER_TOO_SMALL;
    const std::uint32_t slot = free_.back();
    free_.pop_back();
    // The inverse of SelectedUsage: with a logical minimum of 1, usage number 4 is stored as 5.
    hid::WriteBits(body, SlotOffset(field_, slot), field_.bitSize,
                   static_cast<std::uint32_t>(field_.logicalMin + static_cast<std::int64_t>(usage)));
    slots.push_back(slot);
    return HIDP_STATUS_SUCCESS;
  }

 private:
  // Refers to the caller's field, which must outlive this object.
  const hid::ReportField& field_;
  std::vector<std::vector<std::uint32_t>> holding_;  // per usage of the item
  std::vector<std::uint32_t> free_;
};

// One entry of HidP_SetData on a variable item's field of its data index.
NTSTATUS SetVariable(const hid::ReportField& field, std::uint32_t usage, const HIDP_DATA& data, std::uint8_t* body) {
  if (field.IsButton()) {
    // A usage past the last field has no bit in the report, and writing one would change whatever
    // follows the item.
    if (usage >= field.reportCount) return HIDP_STATUS_DATA_INDEX_NOT_FOUND;
    hid::WriteBits(body, field.bitOffset + usage, 1, data.On ? 1 : 0);
    return HIDP_STATUS_SUCCESS;
  }
  if (!IsSingleValue(field, usage)) return HIDP_STATUS_IS_VALUE_ARRAY;
  // Shifting a 32-bit value by 32 is undefined, hence the size test first. In 8 bits 255 passes
  // and 256 is refused; -1 has to come as 0xFF, since its sign-extended form has higher bits set.
  if (field.bitSize < 32 && (data.RawValue >> field.bitSize) != 0) return HIDP_STATUS_VALUE_OUT_OF_RANGE;
  hid::WriteBits(body, SlotOffset(field, usage), field.bitSize, data.RawValue);
  return HIDP_STATUS_SUCCESS;
}

// The field of `reportId` (0 in the report: any) that has `dataIndex`.
NTSTATUS FindDataIndex(const hid::ReportTypeData& report, std::uint16_t dataIndex, std::uint8_t reportId,
                       const hid::ReportField*& found, std::uint32_t& usage) {
  for (const hid::ReportField& field : report.fields) {
    if (!HasData(field) || !field.UsageOfDataIndex(dataIndex, usage)) continue;
    // The first field that has the index settles the result; a mismatched id ends the search
    // instead of trying later fields.
    if (reportId != 0 && field.reportId != reportId) return HIDP_STATUS_INCOMPATIBLE_REPORT_ID;
    found = &field;
    return HIDP_STATUS_SUCCESS;
  }
  return HIDP_STATUS_DATA_INDEX_NOT_FOUND;
}

}  // namespace

std::uint32_t HidP_MaxDataListLength(HIDP_REPORT_TYPE reportType, PHIDP_PREPARSED_DATA preparsedData) {
  if (const auto host = hid::HostPreparsedOf(preparsedData))
    return host->calls.maxDataListLength(reportType, host->data);
  hid::CallTarget target;
  // The result is a count, not a status, so a failed lookup can only show as 0.
  if (hid::FindTarget(preparsedData, reportType, target) != HIDP_STATUS_SUCCESS) return 0;
  std::uint32_t length = 0;
  for (const hid::ReportField& field : target.report->fields) {
    if (!HasData(field)) continue;
    if (field.IsButton()) {
      // An array field holds at most one usage and a variable button takes one field, so either
      // way reportCount bounds the entries. The sum runs over the fields of all report ids, which
      // makes it an upper bound for a single report.
      length += field.reportCount;
    } else {
      for (std::uint32_t usage = 0; usage < field.UsageCount() && usage < field.reportCount; ++usage) {
        length += IsSingleValue(field, usage) ? 1 : 0;
      }
    }
  }
  return length;
}

NTSTATUS HidP_GetData(HIDP_REPORT_TYPE reportType, HIDP_DATA* dataList, std::uint32_t* dataLength,
                      PHIDP_PREPARSED_DATA preparsedData, const char* report, std::uint32_t reportLength) {
  if (const auto host = hid::HostPreparsedOf(preparsedData))
    return host->calls.getData(reportType, dataList, dataLength, host->data, report, reportLength);
  hid::CallTarget target;
  if (NTSTATUS status = hid::FindTarget(preparsedData, reportType, report, reportLength, target);
      status != HIDP_STATUS_SUCCESS) {
    return status;
  }
  // A null list is accepted with a length of 0, which lets a caller ask for the number of entries:
  // the answer comes back in dataLength with HIDP_STATUS_BUFFER_TOO_SMALL if there are any.
  if (!dataLength || (!dataList && *dataLength != 0)) return HIDP_STATUS_NULL;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(report);
  const std::uint32_t room = *dataLength;
  std::uint32_t count = 0;
  bool reportFound = false;
  auto put = [&](std::uint16_t dataIndex, bool isButton, std::uint32_t value) {
    if (dataIndex == hid::ReportField::kNoDataIndex) return;
    if (count < room) {
      // On covers one byte of the union with RawValue, so the entry is cleared first to leave no
      // old bytes beside it.
      dataList[count] = {};
      dataList[count].DataIndex = dataIndex;
      if (isButton) {
        dataList[count].On = true;
      } else {
        dataList[count].RawValue = value;
      }
    }
    // Counts past the room too, so that dataLength can report the full number needed.
    ++count;
  };
  for (const hid::ReportField& field : target.report->fields) {
    if (!HasData(field) || field.reportId != bytes[0]) continue;
    reportFound = true;
    if (field.IsButton()) {
      // Two array fields holding the same usage give two entries with the same data index.
      hid::ForEachButtonOn(field, bytes + 1, [&](std::uint32_t usage) { put(field.DataIndexAt(usage), true, 0); });
      continue;
    }
    for (std::uint32_t usage = 0; usage < field.UsageCount() && usage < field.reportCount; ++usage) {
      if (IsSingleValue(field, usage)) {
        put(field.DataIndexAt(usage), false, hid::ReadBits(bytes + 1, SlotOffset(field, usage), field.bitSize));
      }
    }
  }
  // An id whose fields are all constant or without usages counts as not found. dataLength keeps
  // the caller's value here.
  if (!reportFound) return HIDP_STATUS_INCOMPATIBLE_REPORT_ID;
  *dataLength = count;
  return count > room ? HIDP_STATUS_BUFFER_TOO_SMALL : HIDP_STATUS_SUCCESS;
}

NTSTATUS HidP_SetData(HIDP_REPORT_TYPE reportType, const HIDP_DATA* dataList, std::uint32_t* dataLength,
                      PHIDP_PREPARSED_DATA preparsedData, char* report, std::uint32_t reportLength) {
  if (const auto host = hid::HostPreparsedOf(preparsedData))
    return host->calls.setData(reportType, dataList, dataLength, host->data, report, reportLength);
  hid::CallTarget target;
  if (NTSTATUS status = hid::FindTarget(preparsedData, reportType, report, reportLength, target);
      status != HIDP_STATUS_SUCCESS) {
    return status;
  }
  if (!dataLength || (!dataList && *dataLength != 0)) return HIDP_STATUS_NULL;
  auto* bytes = reinterpret_cast<std::uint8_t*>(report);
  // Keyed by the field's address, so all entries for one array item share the same record of used
  // and free fields.
  std::map<const hid::ReportField*, ArrayFields> arrays;
  for (std::uint32_t i = 0; i < *dataLength; ++i) {
    const hid::ReportField* field = nullptr;
    std::uint32_t usage = 0;
    NTSTATUS status = FindDataIndex(*target.report, dataList[i].DataIndex, bytes[0], field, usage);
    if (status == HIDP_STATUS_SUCCESS && field->IsArray()) {
      // Builds the record only on the item's first entry; later entries find it already in step
      // with what was written.
      auto array = arrays.try_emplace(field, *field, bytes + 1).first;
      status = array->second.Set(usage, dataList[i].On, bytes + 1);
    } else if (status == HIDP_STATUS_SUCCESS) {
      status = SetVariable(*field, usage, dataList[i], bytes + 1);
    }
    // Entries before the failing one stay written in the report.
    if (status != HIDP_STATUS_SUCCESS) {
      *dataLength = i;
      return status;
    }
    // Set only after an entry succeeds. From a report with id 0, a first entry of report 2 fixes
    // the id at 2, and a second entry of report 3 then fails with dataLength 1.
    bytes[0] = field->reportId;
  }
  return HIDP_STATUS_SUCCESS;
}

NTSTATUS HidP_InitializeReportForID(HIDP_REPORT_TYPE reportType, std::uint8_t reportId,
                                    PHIDP_PREPARSED_DATA preparsedData, char* report, std::uint32_t reportLength) {
  if (const auto host = hid::HostPreparsedOf(preparsedData))
    return host->calls.initializeReportForId(reportType, reportId, host->data, report, reportLength);
  hid::CallTarget target;
  if (NTSTATUS status = hid::FindTarget(preparsedData, reportType, report, reportLength, target);
      status != HIDP_STATUS_SUCCESS) {
    return status;
  }
  const auto& fields = target.report->fields;
  // Looks at constant fields as well, so a report of nothing but padding can be initialized. The
  // test comes before the fill, leaving the buffer untouched for an unknown id.
  if (std::none_of(fields.begin(), fields.end(),
                   [&](const hid::ReportField& field) { return field.reportId == reportId; })) {
    return HIDP_STATUS_REPORT_DOES_NOT_EXIST;
  }
  auto* bytes = reinterpret_cast<std::uint8_t*>(report);
  std::fill(bytes, bytes + reportLength, std::uint8_t{0});
  bytes[0] = reportId;
  for (const hid::ReportField& field : fields) {
    if (field.reportId != reportId || !HasData(field)) continue;
    // Variable buttons and values without a null state already rest at the 0 of the fill.
    const bool rests = field.IsArray() || (!field.IsButton() && (field.flags & hid::ReportField::kNullState));
    if (!rests) continue;
    const std::uint32_t rest = RestValue(field);
    // Covers all the fields, those of a value array included. An array with range 0 to 101 in 8
    // bits gets 102 in each, where the 0 left by the fill would select its first usage.
    for (std::uint32_t slot = 0; slot < field.reportCount; ++slot) {
      hid::WriteBits(bytes + 1, SlotOffset(field, slot), field.bitSize, rest);
    }
  }
  return HIDP_STATUS_SUCCESS;
}

}  // namespace hestora::platform
