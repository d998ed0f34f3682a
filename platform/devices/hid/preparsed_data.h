// What the parser knows of one top-level collection: its capabilities and
// where each report field lies, for the HidP_ calls.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/devices/hid/hid_types.h"

namespace hestora::platform::hid {

inline constexpr std::size_t kReportTypes = 3;  // input, output, feature

// Usages given to a main item, in the order declared: one usage or a range.
struct UsageSpan {
  USAGE page = 0;
  USAGE min = 0, max = 0;
  bool isRange = false;

  std::uint32_t Count() const { return std::uint32_t{max} - min + 1; }
};

// A string or designator index, or a range of them.
struct IndexSpan {
  std::uint16_t min = 0, max = 0;
  bool isRange = false;
};

// One Input, Output or Feature item: reportCount fields of bitSize bits.
struct ReportField {
  std::uint8_t reportId = 0;
  std::uint32_t bitOffset = 0;  // from the start of byte 1, the byte after the id
  std::uint16_t bitSize = 0;
  std::uint16_t reportCount = 0;
  std::uint16_t flags = 0;  // the item's data: constant, variable, relative, ...
  std::uint16_t linkCollection = 0;
  std::int32_t logicalMin = 0, logicalMax = 0;
  std::int32_t physicalMin = 0, physicalMax = 0;
  std::uint32_t unitExponent = 0, unit = 0;
  IndexSpan strings, designators;
  std::vector<UsageSpan> usages;          // none: padding; set with SetUsages
  std::vector<std::uint32_t> firstUsage;  // per span, the number of usages before it
  std::uint32_t usageCount = 0;           // a range counting each of its usages
  std::vector<std::uint16_t> dataIndex;   // of each span's first usage, set with the capabilities

  static constexpr std::uint16_t kConstant = 0x01;
  static constexpr std::uint16_t kVariable = 0x02;
  static constexpr std::uint16_t kRelative = 0x04;
  static constexpr std::uint16_t kNullState = 0x40;
  static constexpr std::uint16_t kNoDataIndex = 0xFFFF;

  bool IsConstant() const { return (flags & kConstant) != 0; }
  // Fields of no bits carry nothing; no call walks them.
  bool CarriesData() const { return bitSize != 0 && reportCount != 0; }
  bool IsArray() const { return (flags & kVariable) == 0; }
  // Buttons are on/off controls: arrays of them, or single bits.
  bool IsButton() const { return IsArray() || bitSize == 1; }
  void SetUsages(std::vector<UsageSpan> spans);
  std::uint32_t UsageCount() const { return usageCount; }
  // The span that holds usage number `index` (below UsageCount()).
  std::size_t SpanOf(std::uint32_t index) const;
  // Usage number `index` of those declared as {page, usage}; {0, 0} past them.
  std::pair<USAGE, USAGE> UsageAt(std::uint32_t index) const;
  // The data index of usage number `index` of those declared, kNoDataIndex
  // for none.
  std::uint16_t DataIndexAt(std::uint32_t index) const;
  // The usage number whose data index is `dataIndex`, if the item has it.
  bool UsageOfDataIndex(std::uint16_t dataIndex, std::uint32_t& index) const;
  // The usage number of the field number `slot` of a variable item: each
  // usage its own field in turn, the last usage taking what is left.
  std::uint32_t UsageOfSlot(std::uint32_t slot) const;
};

struct ReportTypeData {
  std::vector<ReportField> fields;  // descriptor order, constant ones included
  std::vector<HIDP_BUTTON_CAPS> buttonCaps;
  std::vector<HIDP_VALUE_CAPS> valueCaps;
};

class HostPreparsed;  // host_preparsed.h

struct PreparsedData {
  HIDP_CAPS caps{};
  // Set for data the host's class driver made: the calls go there, and
  // nothing below caps is filled.
  std::shared_ptr<const HostPreparsed> host;
  std::vector<HIDP_LINK_COLLECTION_NODE> links;  // link collection 0 is the top-level collection
  std::array<ReportTypeData, kReportTypes> reports;
};

}  // namespace hestora::platform::hid
