/*
 * Turns the bytes of a HID report descriptor into one entry per top-level collection, with its
 * usages, field positions and report lengths. ParseReportDescriptor drives a Parser in two steps:
 * Run goes through the items, where global and local ones only update state and main ones use that
 * state to open or close collections or add fields; Finish, which needs a successful Run, then
 * builds capabilities and lengths. Bit counts kept per report type and id give each field its
 * place. The first fault ends the parse and leaves the result empty.
 */
#include "platform/devices/hid/report_descriptor.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "platform/devices/hid/capabilities.h"
#include "platform/devices/hid/descriptor_items.h"
#include "platform/devices/hid/preparsed_data.h"

namespace hestora::platform::hid {
namespace {

namespace MainTag {
constexpr std::uint8_t Input = 0x8, Output = 0x9, Collection = 0xA, Feature = 0xB, EndCollection = 0xC;
}
namespace GlobalTag {
constexpr std::uint8_t UsagePage = 0x0, LogicalMin = 0x1, LogicalMax = 0x2, PhysicalMin = 0x3, PhysicalMax = 0x4,
                       UnitExponent = 0x5, Unit = 0x6, ReportSize = 0x7, ReportId = 0x8, ReportCount = 0x9, Push = 0xA,
                       Pop = 0xB;
}
namespace LocalTag {
constexpr std::uint8_t Usage = 0x0, UsageMin = 0x1, UsageMax = 0x2, DesignatorIndex = 0x3, DesignatorMin = 0x4,
                       DesignatorMax = 0x5, StringIndex = 0x7, StringMin = 0x8, StringMax = 0x9, Delimiter = 0xA;
}

// State set by global items. It stays in force across main items and collections until changed,
// and Push and Pop save and restore the whole of it, the report id included.
struct Globals {
  USAGE usagePage = 0;
  std::int32_t logicalMin = 0, logicalMax = 0, physicalMin = 0, physicalMax = 0;
  std::uint32_t unitExponent = 0, unit = 0;
  std::uint32_t reportSize = 0, reportCount = 0;
  std::uint8_t reportId = 0;
};

// A usage as declared: four data bytes carry their own page in the high half,
// fewer take the usage page in force at the main item.
struct DeclaredUsage {
  std::uint32_t value = 0;
  bool hasPage = false;
};

// A single usage has min equal to max. Both ends keep their page as declared until ResolveUsages
// can settle and compare them.
struct DeclaredSpan {
  DeclaredUsage min, max;
  bool isRange = false;
};

// State set by local items, which lasts for one main item. usageMin and usageMax hold whichever
// end of a range came first until the other arrives.
struct Locals {
  std::vector<DeclaredSpan> usages;
  std::optional<DeclaredUsage> usageMin, usageMax;
  IndexSpan strings, designators;
};

// link is the collection's index in the links of its top-level collection. The item is kept so
// that a collection left open can be reported where it was opened.
struct OpenCollection {
  std::uint16_t link;
  DescriptorItem item;
};

// Marks a report id that no collection uses yet. Zero would not do, as it is the index of the
// first collection.
constexpr std::size_t kNoOwner = ~std::size_t{0};
constexpr std::size_t kReportIds = 256;

std::string Number(std::uint32_t value) { return std::to_string(value); }

// Holds the state of one parse and never resets it, so each descriptor needs a Parser of its own.
class Parser {
 public:
  explicit Parser(ParseFault* fault) : fault_(fault) { owner_.fill(kNoOwner); }

  NTSTATUS Run(std::span<const std::uint8_t> descriptor) {
    std::size_t offset = 0;
    while (offset < descriptor.size()) {
      DescriptorItem item;
      NTSTATUS status = ReadItem(descriptor, offset, item, fault_);
      if (status == HIDP_STATUS_SUCCESS) status = Dispatch(item);
      if (status != HIDP_STATUS_SUCCESS) return status;
    }
    // Can only be judged after the last item. An empty descriptor passes this test and is refused
    // by the next one.
    if (!open_.empty()) return Refuse(HID_PARSE_UNBALANCED, open_.back().item, "Collection not closed", fault_);
    if (collections_.empty()) return RefuseAt(HID_PARSE_NO_COLLECTION, descriptor.size(), "no top-level collection");
    return HIDP_STATUS_SUCCESS;
  }

  NTSTATUS Finish(std::vector<TopLevelCollection>& out, std::size_t end) {
    for (std::size_t index = 0; index < collections_.size(); ++index) {
      PreparsedData& data = *collections_[index];
      if (!BuildCapabilities(data)) {
        return RefuseAt(
            HID_PARSE_BAD_VALUE, end,
            "top-level collection " + Number(index) + " declares more than 65535 usages of one report type");
      }
      TopLevelCollection& collection = out.emplace_back();
      collection.usagePage = data.caps.UsagePage;
      collection.usage = data.caps.Usage;
      std::vector<std::uint8_t>& ids = idsOf_[index];
      std::sort(ids.begin(), ids.end());
      // Id 0 means reports without a Report ID. AddField keeps it from mixing with other ids, so
      // after sorting the first entry decides for the whole list.
      if (!ids.empty() && ids[0] != 0) collection.reportIds = ids;
      data.caps.InputReportByteLength = collection.inputReportLength = ReportLength(HidP_Input, index);
      data.caps.OutputReportByteLength = collection.outputReportLength = ReportLength(HidP_Output, index);
      data.caps.FeatureReportByteLength = collection.featureReportLength = ReportLength(HidP_Feature, index);
      collection.preparsed = collections_[index];
    }
    return HIDP_STATUS_SUCCESS;
  }

 private:
  NTSTATUS RefuseAt(NTSTATUS status, std::size_t offset, std::string what) {
    if (fault_) *fault_ = {offset, std::move(what) + " (at offset " + Number(static_cast<std::uint32_t>(offset)) + ")"};
    return status;
  }

  // The longest report of the type among the collection's ids, 0 if none.
  std::uint16_t ReportLength(HIDP_REPORT_TYPE type, std::size_t collection) const {
    std::uint32_t length = 0;
    for (std::uint8_t id : idsOf_[collection]) {
      // Bits are rounded up to bytes and one byte is added for the id, even when the descriptor
      // has none: 12 bits give 1 + (12 + 7) / 8 = 3. Since used_ decides and not the bit count, a
      // report declared with no bits still has length 1.
      if (used_[type][id]) length = std::max(length, 1 + (bits_[type][id] + 7) / 8);
    }
    // The cast loses nothing, because AddField holds every report to kMaxReportBytes.
    return static_cast<std::uint16_t>(length);
  }

  NTSTATUS Dispatch(const DescriptorItem& item) {
    switch (item.type) {
      case ItemType::Main:
        return Main(item);
      case ItemType::Global:
        return Global(item);
      case ItemType::Local:
        return Local(item);
      default:
        return Refuse(HID_PARSE_RESERVED_ITEM, item, "reserved item type", fault_);
    }
  }

  NTSTATUS Main(const DescriptorItem& item) {
    NTSTATUS status;
    switch (item.tag) {
      case MainTag::Input:
        status = AddField(item, HidP_Input);
        break;
      case MainTag::Output:
        status = AddField(item, HidP_Output);
        break;
      case MainTag::Feature:
        status = AddField(item, HidP_Feature);
        break;
      case MainTag::Collection:
        status = Open(item);
        break;
      case MainTag::EndCollection:
        status = Close(item);
        break;
      default:
        return Refuse(HID_PARSE_RESERVED_ITEM, item, "reserved main item tag " + Number(item.tag), fault_);
    }
    // Every main item uses up the local state, Collection and End Collection included; otherwise a
    // collection's usage would also be given to the first field inside it.
    locals_ = {};
    return status;
  }

  NTSTATUS Global(const DescriptorItem& item) {
    switch (item.tag) {
      case GlobalTag::UsagePage:
        if (item.data > 0xFFFF) return BadValue(item, "Usage Page");
        globals_.usagePage = static_cast<USAGE>(item.data);
        return HIDP_STATUS_SUCCESS;
      case GlobalTag::LogicalMin:
        globals_.logicalMin = item.Signed();
        return HIDP_STATUS_SUCCESS;
      case GlobalTag::LogicalMax:
        globals_.logicalMax = item.Signed();
        return HIDP_STATUS_SUCCESS;
      case GlobalTag::PhysicalMin:
        globals_.physicalMin = item.Signed();
        return HIDP_STATUS_SUCCESS;
      case GlobalTag::PhysicalMax:
        globals_.physicalMax = item.Signed();
        return HIDP_STATUS_SUCCESS;
      case GlobalTag::UnitExponent:
        globals_.unitExponent = item.data;
        return HIDP_STATUS_SUCCESS;
      case GlobalTag::Unit:
        globals_.unit = item.data;
        return HIDP_STATUS_SUCCESS;
      case GlobalTag::ReportSize:
        // A wider field would not fit the 32-bit value that ReadBits and WriteBits work with. Zero
        // is accepted and makes a field for which CarriesData() is false.
        if (item.data > kMaxFieldBits) return BadValue(item, "Report Size");
        globals_.reportSize = item.data;
        return HIDP_STATUS_SUCCESS;
      case GlobalTag::ReportId:
        // Zero is refused because the parser keeps it for reports without an id; the upper bound
        // keeps the id inside the tables indexed by it.
        if (item.data == 0 || item.data >= kReportIds) return BadValue(item, "Report ID");
        globals_.reportId = static_cast<std::uint8_t>(item.data);
        return HIDP_STATUS_SUCCESS;
      case GlobalTag::ReportCount:
        // Refused here so that the cast to the 16-bit reportCount in AddField cannot cut it short.
        if (item.data > 0xFFFF) return BadValue(item, "Report Count");
        globals_.reportCount = item.data;
        return HIDP_STATUS_SUCCESS;
      case GlobalTag::Push:
        if (pushed_.size() == kMaxPushDepth) {
          return Refuse(HID_PARSE_PUSH_POP, item, "Push deeper than " + Number(kMaxPushDepth), fault_);
        }
        pushed_.push_back(globals_);
        return HIDP_STATUS_SUCCESS;
      case GlobalTag::Pop:
        if (pushed_.empty()) return Refuse(HID_PARSE_PUSH_POP, item, "Pop without Push", fault_);
        globals_ = pushed_.back();
        pushed_.pop_back();
        return HIDP_STATUS_SUCCESS;
      default:
        return Refuse(HID_PARSE_RESERVED_ITEM, item, "reserved global item tag " + Number(item.tag), fault_);
    }
  }

  NTSTATUS Local(const DescriptorItem& item) {
    const DeclaredUsage usage{item.data, item.size == 4};
    switch (item.tag) {
      case LocalTag::Usage:
        locals_.usages.push_back({usage, usage, false});
        return HIDP_STATUS_SUCCESS;
      case LocalTag::UsageMin:
        return RangeEnd(item, locals_.usageMin, "Usage Minimum");
      case LocalTag::UsageMax:
        return RangeEnd(item, locals_.usageMax, "Usage Maximum");
      case LocalTag::DesignatorIndex:
      case LocalTag::DesignatorMin:
      case LocalTag::DesignatorMax:
      case LocalTag::StringIndex:
      case LocalTag::StringMin:
      case LocalTag::StringMax:
        IndexItem(item);
        return HIDP_STATUS_SUCCESS;
      case LocalTag::Delimiter:
        return Refuse(HID_PARSE_DELIMITER, item, "Delimiter (alternative usages are not supported)", fault_);
      default:
        return Refuse(HID_PARSE_RESERVED_ITEM, item, "reserved local item tag " + Number(item.tag), fault_);
    }
  }

  // String and designator indices only describe; nothing checks them.
  void IndexItem(const DescriptorItem& item) {
    // The string tags, 0x7 to 0x9, lie above the designator tags, 0x3 to 0x5, so one comparison
    // picks the span.
    IndexSpan& span = item.tag >= LocalTag::StringIndex ? locals_.strings : locals_.designators;
    const auto value = static_cast<std::uint16_t>(item.data);
    switch (item.tag) {
      // Unlike a usage range, one end is accepted without the other, which then keeps its value, 0
      // at first.
      case LocalTag::StringMin:
      case LocalTag::DesignatorMin:
        span.min = value;
        span.isRange = true;
        break;
      case LocalTag::StringMax:
      case LocalTag::DesignatorMax:
        span.max = value;
        span.isRange = true;
        break;
      default:
        span = {value, value, false};
    }
  }

  NTSTATUS BadValue(const DescriptorItem& item, const char* name) {
    return Refuse(HID_PARSE_BAD_VALUE, item, std::string(name) + " " + Number(item.data) + " out of range", fault_);
  }

  // One end of a usage range; the range is declared once both ends are.
  NTSTATUS RangeEnd(const DescriptorItem& item, std::optional<DeclaredUsage>& end, const char* name) {
    // A completed pair is cleared below, so an end that is still set belongs to an unfinished
    // range. Minimum, Maximum, Minimum, Maximum declares two ranges, while Minimum, Minimum is
    // refused.
    if (end) return Refuse(HID_PARSE_USAGE_RANGE, item, std::string(name) + " given twice for one range", fault_);
    end = DeclaredUsage{item.data, item.size == 4};
    if (locals_.usageMin && locals_.usageMax) {
      locals_.usages.push_back({*locals_.usageMin, *locals_.usageMax, true});
      locals_.usageMin.reset();
      locals_.usageMax.reset();
    }
    return HIDP_STATUS_SUCCESS;
  }

  // The declared usages with their pages, as the main item `item` takes them.
  NTSTATUS ResolveUsages(const DescriptorItem& item, std::vector<UsageSpan>& usages) {
    if (locals_.usageMin || locals_.usageMax) {
      return Refuse(HID_PARSE_USAGE_RANGE, item,
                    locals_.usageMin ? "Usage Minimum without Usage Maximum" : "Usage Maximum without Usage Minimum",
                    fault_);
    }
    // Pages are settled here and not in Local because a Usage Page item may come between a usage
    // and its main item, and the later page counts.
    auto pageOf = [&](const DeclaredUsage& u) {
      return u.hasPage ? static_cast<USAGE>(u.value >> 16) : globals_.usagePage;
    };
    for (const DeclaredSpan& declared : locals_.usages) {
      // The casts keep the low 16 bits, the usage itself. A four-byte 0x00070004 becomes page 7,
      // usage 4, and a one-byte 0x04 becomes the same when the usage page in force is 7.
      UsageSpan span{pageOf(declared.min), static_cast<USAGE>(declared.min.value),
                     static_cast<USAGE>(declared.max.value), declared.isRange};
      // One end may carry its page and the other take the global one, as long as the two agree.
      if (span.page != pageOf(declared.max)) {
        return Refuse(HID_PARSE_USAGE_RANGE, item, "usage range across usage pages", fault_);
      }
      // UsageSpan::Count() subtracts min from max unsigned and would wrap around for a reversed
      // range. Equal ends pass as a range of one usage.
      if (span.min > span.max) {
        return Refuse(HID_PARSE_USAGE_RANGE, item,
                      "usage range " + Number(span.min) + ".." + Number(span.max) + " reversed", fault_);
      }
      usages.push_back(span);
    }
    return HIDP_STATUS_SUCCESS;
  }

  NTSTATUS Open(const DescriptorItem& item) {
    if (open_.size() == kMaxCollectionDepth) {
      return Refuse(HID_PARSE_COLLECTION_DEPTH, item, "collections nested deeper than " + Number(kMaxCollectionDepth),
                    fault_);
    }
    std::vector<UsageSpan> usages;
    if (NTSTATUS status = ResolveUsages(item, usages); status != HIDP_STATUS_SUCCESS) return status;
    HIDP_LINK_COLLECTION_NODE node{};
    // Only the first declared usage names the collection. With none, it gets usage 0 on the page
    // in force.
    node.LinkUsagePage = usages.empty() ? globals_.usagePage : usages[0].page;
    node.LinkUsage = usages.empty() ? 0 : usages[0].min;
    node.CollectionType = item.data & 0xFF;
    // With nothing open this is a top-level collection. collections_ and idsOf_ grow together so
    // that one index serves both, and link numbers start again from 0 in the new links.
    if (open_.empty()) {
      collections_.push_back(std::make_shared<PreparsedData>());
      idsOf_.emplace_back();
      collections_.back()->caps.UsagePage = node.LinkUsagePage;
      collections_.back()->caps.Usage = node.LinkUsage;
    }
    std::vector<HIDP_LINK_COLLECTION_NODE>& links = collections_.back()->links;
    const auto link = static_cast<std::uint16_t>(links.size());
    if (!open_.empty()) {
      // This reference points into links, so the parent must be updated before the push_back
      // below, which may move the elements.
      HIDP_LINK_COLLECTION_NODE& parent = links[open_.back().link];
      node.Parent = open_.back().link;
      // A new child goes to the front of its parent's list. After children 1 and 2 of collection
      // 0, FirstChild is 2, the NextSibling of 2 is 1 and that of 1 is 0, which ends the list, as
      // link 0 is never a child.
      node.NextSibling = parent.FirstChild;
      parent.FirstChild = link;
      ++parent.NumberOfChildren;
    }
    open_.push_back({link, item});
    links.push_back(node);
    return HIDP_STATUS_SUCCESS;
  }

  NTSTATUS Close(const DescriptorItem& item) {
    if (open_.empty()) return Refuse(HID_PARSE_UNBALANCED, item, "End Collection without Collection", fault_);
    // The node stays in links; only the nesting steps back, so that what follows attaches to the
    // parent again.
    open_.pop_back();
    return HIDP_STATUS_SUCCESS;
  }

  NTSTATUS AddField(const DescriptorItem& item, HIDP_REPORT_TYPE type) {
    if (open_.empty()) return Refuse(HID_PARSE_OUTSIDE_COLLECTION, item, "report item outside any collection", fault_);
    const std::uint8_t id = globals_.reportId;
    // The rule spans the whole descriptor and all report types. Both directions are tested because
    // Pop can bring back the id 0 that was in force before a Report ID item.
    if ((id != 0 && anyWithoutId_) || (id == 0 && anyWithId_)) {
      return Refuse(HID_PARSE_REPORT_ID, item, "reports with and without a Report ID in one descriptor", fault_);
    }
    const std::size_t collection = collections_.size() - 1;
    // An id belongs to the first top-level collection that adds a field with it, whatever the
    // report type. The id in force outlives End Collection, so a second top-level collection that
    // sets none of its own is refused here at its first field.
    if (owner_[id] != kNoOwner && owner_[id] != collection) {
      return Refuse(HID_PARSE_REPORT_ID, item,
                    id ? "Report ID " + Number(id) + " used by two top-level collections"
                       : std::string("two top-level collections with reports and no Report ID"),
                    fault_);
    }
    // The limit is checked before anything is stored. The largest end that passes is 4095 * 8 =
    // 32760 bits, or 4096 bytes with the id byte, so narrowing it to 32 bits further down is
    // exact.
    const std::uint64_t end =
        std::uint64_t{bits_[type][id]} + std::uint64_t{globals_.reportSize} * globals_.reportCount;
    if (1 + (end + 7) / 8 > kMaxReportBytes) {
      return Refuse(HID_PARSE_REPORT_TOO_LONG, item,
                    "report " + Number(id) + " longer than " + Number(kMaxReportBytes) + " bytes", fault_);
    }
    ReportField field;
    std::vector<UsageSpan> usages;
    if (NTSTATUS status = ResolveUsages(item, usages); status != HIDP_STATUS_SUCCESS) return status;
    // SetUsages also builds the running counts that the usage lookups need; filling the vector
    // alone would leave them out.
    field.SetUsages(std::move(usages));
    field.reportId = id;
    // A field starts where the last one of the same type and id ended, so reports whose items are
    // interleaved do not disturb each other. Three 1-bit fields and then one of 5 bits lie at 0
    // and 3, and the count ends at 8.
    field.bitOffset = bits_[type][id];
    field.bitSize = static_cast<std::uint16_t>(globals_.reportSize);
    field.reportCount = static_cast<std::uint16_t>(globals_.reportCount);
    field.flags = static_cast<std::uint16_t>(item.data);
    field.linkCollection = open_.back().link;
    field.logicalMin = globals_.logicalMin;
    field.logicalMax = globals_.logicalMax;
    field.physicalMin = globals_.physicalMin;
    field.physicalMax = globals_.physicalMax;
    field.unitExponent = globals_.unitExponent;
    field.unit = globals_.unit;
    field.strings = locals_.strings;
    field.designators = locals_.designators;
    collections_.back()->reports[type].fields.push_back(std::move(field));

    bits_[type][id] = static_cast<std::uint32_t>(end);
    used_[type][id] = true;
    // Runs once per id, so an id shared by input and feature reports is listed a single time.
    if (owner_[id] == kNoOwner) {
      owner_[id] = collection;
      idsOf_[collection].push_back(id);
    }
    (id ? anyWithId_ : anyWithoutId_) = true;
    return HIDP_STATUS_SUCCESS;
  }

  ParseFault* fault_;
  Globals globals_;
  std::vector<Globals> pushed_;
  Locals locals_;
  std::vector<OpenCollection> open_;
  std::vector<std::shared_ptr<PreparsedData>> collections_;
  // Per report type and id: the bits declared so far, and whether any item
  // declared them; per id the collection that holds it, and the other way round.
  std::array<std::array<std::uint32_t, kReportIds>, kReportTypes> bits_{};
  std::array<std::array<bool, kReportIds>, kReportTypes> used_{};
  std::array<std::size_t, kReportIds> owner_;
  std::vector<std::vector<std::uint8_t>> idsOf_;  // per collection, as first used
  bool anyWithId_ = false, anyWithoutId_ = false;
};

}  // namespace

NTSTATUS ParseReportDescriptor(std::span<const std::uint8_t> descriptor, std::vector<TopLevelCollection>& collections,
                               ParseFault* fault) {
  // Done before the length check, so that a reused vector keeps nothing from an earlier parse on
  // that return either.
  collections.clear();
  if (descriptor.size() > kMaxDescriptorBytes) {
    if (fault)
      *fault = {0, "descriptor of " + Number(static_cast<std::uint32_t>(descriptor.size())) + " bytes, more than " +
                       Number(kMaxDescriptorBytes)};
    return HID_PARSE_TOO_LONG;
  }
  Parser parser(fault);
  NTSTATUS status = parser.Run(descriptor);
  if (status == HIDP_STATUS_SUCCESS) status = parser.Finish(collections, descriptor.size());
  // Finish may already have added entries for the collections before the one that failed.
  if (status != HIDP_STATUS_SUCCESS) collections.clear();
  return status;
}

}  // namespace hestora::platform::hid
