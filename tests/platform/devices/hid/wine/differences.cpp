/*
 * Parses a descriptor with the library, reads the result back through the HidP calls and lists
 * where it departs from a reference parser's result. CompareWithReference first settles crashes
 * and refusals, then walks the top-level collections in step, and a Comparison appends each
 * mismatch to the shared output list. A Difference pairs a group, under which like mismatches
 * gather, with a detail that gives the place and both values. At the end the groups are renamed if
 * Trait found something in the descriptor that explains the mismatches as a whole.
 */
#include "tests/platform/devices/hid/wine/differences.h"

#include <memory>

#include "platform/devices/hid/hid_calls.h"
#include "platform/devices/hid/preparsed_data.h"
#include "platform/devices/hid/report_descriptor.h"

namespace hestora::platform::hid::test {
namespace {

// Indexed by HIDP_REPORT_TYPE, whose values run input 0, output 1, feature 2; the count arrays in
// CompareWithReference keep the same order.
const char* const kTypes[] = {"input", "output", "feature"};

class Comparison {
 public:
  explicit Comparison(std::vector<Difference>& out) : out_(out) {}

  // Equal values leave no trace. Otherwise caps.Usage at collection 0 with 1 against 2 gives the
  // group "caps.Usage" and the detail "collection 0: ours 1, reference 2". Both values must have
  // the same type, or T can't be deduced.
  template <class T>
  void Field(const std::string& group, const std::string& where, T ours, T theirs) {
    if (ours == theirs) return;
    out_.push_back({group, where + ": ours " + std::to_string(ours) + ", reference " + std::to_string(theirs)});
  }

  void Caps(const std::string& where, const HIDP_CAPS& ours, const HIDP_CAPS& theirs) {
#define HESTORA_CAPS_FIELD(name) Field("caps." #name, where, ours.name, theirs.name)
    HESTORA_CAPS_FIELD(Usage);
    HESTORA_CAPS_FIELD(UsagePage);
    HESTORA_CAPS_FIELD(InputReportByteLength);
    HESTORA_CAPS_FIELD(OutputReportByteLength);
    HESTORA_CAPS_FIELD(FeatureReportByteLength);
    HESTORA_CAPS_FIELD(NumberLinkCollectionNodes);
    HESTORA_CAPS_FIELD(NumberInputButtonCaps);
    HESTORA_CAPS_FIELD(NumberInputValueCaps);
    HESTORA_CAPS_FIELD(NumberInputDataIndices);
    HESTORA_CAPS_FIELD(NumberOutputButtonCaps);
    HESTORA_CAPS_FIELD(NumberOutputValueCaps);
    HESTORA_CAPS_FIELD(NumberOutputDataIndices);
    HESTORA_CAPS_FIELD(NumberFeatureButtonCaps);
    HESTORA_CAPS_FIELD(NumberFeatureValueCaps);
    HESTORA_CAPS_FIELD(NumberFeatureDataIndices);
#undef HESTORA_CAPS_FIELD
  }

  // The fields both capability records have.
  template <class Caps>
  void Common(const std::string& kind, const std::string& where, const Caps& ours, const Caps& theirs) {
#define HESTORA_COMMON_FIELD(name) Field(kind + "." #name, where, ours.name, theirs.name)
    HESTORA_COMMON_FIELD(UsagePage);
    HESTORA_COMMON_FIELD(ReportID);
    HESTORA_COMMON_FIELD(IsAlias);
    HESTORA_COMMON_FIELD(BitField);
    HESTORA_COMMON_FIELD(LinkCollection);
    HESTORA_COMMON_FIELD(LinkUsage);
    HESTORA_COMMON_FIELD(LinkUsagePage);
    HESTORA_COMMON_FIELD(IsRange);
    HESTORA_COMMON_FIELD(IsStringRange);
    HESTORA_COMMON_FIELD(IsDesignatorRange);
    HESTORA_COMMON_FIELD(IsAbsolute);
    // The reference leaves every button's count 0: a group of its own.
    Field(kind + (kind == "button" && theirs.ReportCount == 0 ? ".ReportCount 0" : ".ReportCount"), where,
          ours.ReportCount, theirs.ReportCount);
    // A single usage's record leaves the range's upper ends reserved.
    HESTORA_COMMON_FIELD(Range.UsageMin);
    // The lower ends can be read for either kind of record: in a single usage's record the same
    // storage holds its one usage, string, designator and data index.
    HESTORA_COMMON_FIELD(Range.StringMin);
    HESTORA_COMMON_FIELD(Range.DesignatorMin);
    HESTORA_COMMON_FIELD(Range.DataIndexMin);
    if (ours.IsRange && theirs.IsRange) {
      HESTORA_COMMON_FIELD(Range.UsageMax);
      HESTORA_COMMON_FIELD(Range.StringMax);
      HESTORA_COMMON_FIELD(Range.DesignatorMax);
      HESTORA_COMMON_FIELD(Range.DataIndexMax);
    }
#undef HESTORA_COMMON_FIELD
  }

  void Value(const std::string& where, const HIDP_VALUE_CAPS& ours, const HIDP_VALUE_CAPS& theirs) {
    Common("value", where, ours, theirs);
#define HESTORA_VALUE_FIELD(name) Field("value." #name, where, ours.name, theirs.name)
    HESTORA_VALUE_FIELD(HasNull);
    HESTORA_VALUE_FIELD(BitSize);
    HESTORA_VALUE_FIELD(UnitsExp);
    // A unit whose top bit of its item's data the reference took for a sign.
    const bool signExtended = theirs.Units == static_cast<std::uint32_t>(static_cast<std::int16_t>(ours.Units)) ||
                              theirs.Units == static_cast<std::uint32_t>(static_cast<std::int8_t>(ours.Units));
    Field(signExtended ? "value.Units sign-extended" : "value.Units", where, ours.Units, theirs.Units);
    HESTORA_VALUE_FIELD(LogicalMin);
    HESTORA_VALUE_FIELD(LogicalMax);
    HESTORA_VALUE_FIELD(PhysicalMin);
    HESTORA_VALUE_FIELD(PhysicalMax);
#undef HESTORA_VALUE_FIELD
  }

  void Node(const std::string& where, const HIDP_LINK_COLLECTION_NODE& ours, const HIDP_LINK_COLLECTION_NODE& theirs) {
#define HESTORA_NODE_FIELD(name) Field("node." #name, where, std::uint32_t{ours.name}, std::uint32_t{theirs.name})
    HESTORA_NODE_FIELD(LinkUsage);
    HESTORA_NODE_FIELD(LinkUsagePage);
    HESTORA_NODE_FIELD(Parent);
    HESTORA_NODE_FIELD(NumberOfChildren);
    HESTORA_NODE_FIELD(NextSibling);
    HESTORA_NODE_FIELD(FirstChild);
    HESTORA_NODE_FIELD(CollectionType);
    HESTORA_NODE_FIELD(IsAlias);
#undef HESTORA_NODE_FIELD
  }

  // Records of both sides, compared one by one when their numbers agree.
  template <class T, class Compare>
  void List(const std::string& group, const std::string& where, const std::vector<T>& ours,
            const std::vector<T>& theirs, Compare compare) {
    // With unequal counts the indices no longer pair up matching records, so one count difference
    // stands for the whole list.
    if (ours.size() != theirs.size()) {
      Field(group + " count", where, ours.size(), theirs.size());
      return;
    }
    for (std::size_t i = 0; i < ours.size(); ++i) compare(where + " [" + std::to_string(i) + "]", ours[i], theirs[i]);
  }

 private:
  std::vector<Difference>& out_;
};

template <class Caps>
std::vector<Caps> Read(HIDP_REPORT_TYPE type, std::uint16_t count, PHIDP_PREPARSED_DATA handle,
                       NTSTATUS (*get)(HIDP_REPORT_TYPE, Caps*, std::uint16_t*, PHIDP_PREPARSED_DATA)) {
  // The count comes from HIDP_CAPS. length goes in as the room available and comes back as the
  // number of records written, to which the vector is then cut.
  std::vector<Caps> caps(count);
  std::uint16_t length = count;
  get(type, caps.data(), &length, handle);
  caps.resize(length);
  return caps;
}

constexpr const char* kMixed = "usage ranges mixed with other usages in one item";

// What of the descriptor makes the two differ throughout, if anything: the
// group of every difference but those of single fields named apart.
std::string Trait(const std::vector<TopLevelCollection>& collections) {
  // The first trait that applies wins: several collections, then mixed usages, then excess usages.
  // The list must not be empty, since the first collection is read below without a check.
  if (collections.size() > 1) return "several top-level collections";
  bool mixed = false, excess = false;
  for (const auto& report : collections[0].preparsed->reports) {
    for (const ReportField& field : report.fields) {
      bool range = false;
      for (const UsageSpan& span : field.usages) range = range || span.isRange;
      // A range beside any other span counts as mixed, so two ranges in one item do as well as a
      // range and a single usage.
      mixed = mixed || (range && field.usages.size() > 1);
      // A variable item gives each field its own usage, so usages 1 to 4 with a Report Count of 3
      // leave one over. Arrays are exempt, as their usages are the choices a field can report.
      excess = excess || (!field.IsArray() && field.UsageCount() > field.reportCount);
    }
  }
  if (mixed) return kMixed;
  if (excess) return "more usages than fields in a variable item";
  return "";
}

// These groups keep their plain names under a trait other than kMixed, because they come from how
// the reference fills one field and not from the descriptor's shape.
bool OfItsOwn(const std::string& what) { return what == "button.ReportCount 0" || what == "value.Units sign-extended"; }

}  // namespace

std::vector<Difference> CompareWithReference(const std::vector<std::uint8_t>& descriptor,
                                             const ReferenceResult& reference) {
  std::vector<Difference> out;
  if (reference.crashed) return {{"reference crashed", "the reference's parser ended its process"}};
  std::vector<TopLevelCollection> collections;
  ParseFault fault;
  const bool ours = ParseReportDescriptor(descriptor, collections, &fault) == HIDP_STATUS_SUCCESS;
  // An NTSTATUS is a failure when negative. HIDP_STATUS_SUCCESS itself is not zero, so a test for
  // 0 would turn down good results.
  const bool theirs = reference.status >= 0;
  if (ours != theirs) {
    if (ours) return {{"refused by the reference only", "reference status " + std::to_string(reference.status)}};
    return {{"refused by ours only", fault.message}};
  }
  // Both sides refusing the descriptor counts as agreement, whatever their reasons.
  if (!ours) return out;
  Comparison compare(out);
  const std::string trait = Trait(collections);
  // Collections are paired by index below, so unequal numbers end the comparison here. The trait,
  // if there is one, already serves as the group, as the renaming at the end is not reached.
  if (collections.size() != reference.collections.size()) {
    compare.Field(trait.empty() ? "top-level collections" : trait, "descriptor", collections.size(),
                  reference.collections.size());
    return out;
  }
  for (std::size_t c = 0; c < collections.size(); ++c) {
    const std::string where = "collection " + std::to_string(c);
    const ReferenceCollection& ref = reference.collections[c];
    // The handle serves the calls of this pass only and is freed at its end, after the
    // capabilities and nodes have been copied into vectors.
    PHIDP_PREPARSED_DATA handle = MakePreparsedDataHandle(collections[c].preparsed);
    HIDP_CAPS caps{};
    HidP_GetCaps(handle, &caps);
    compare.Caps(where, caps, ref.caps);
    const std::uint16_t buttons[] = {caps.NumberInputButtonCaps, caps.NumberOutputButtonCaps,
                                     caps.NumberFeatureButtonCaps};
    const std::uint16_t values[] = {caps.NumberInputValueCaps, caps.NumberOutputValueCaps, caps.NumberFeatureValueCaps};
    for (HIDP_REPORT_TYPE type : {HidP_Input, HidP_Output, HidP_Feature}) {
      const std::string at = where + " " + kTypes[type];
      compare.List("button caps", at + " button", Read(type, buttons[type], handle, HidP_GetButtonCaps),
                   ref.buttons[type],
                   [&](const std::string& w, const auto& a, const auto& b) { compare.Common("button", w, a, b); });
      compare.List("value caps", at + " value", Read(type, values[type], handle, HidP_GetValueCaps), ref.values[type],
                   [&](const std::string& w, const auto& a, const auto& b) { compare.Value(w, a, b); });
    }
    std::vector<HIDP_LINK_COLLECTION_NODE> nodes(caps.NumberLinkCollectionNodes);
    // The call takes a pointer to a 32-bit length, so the count is copied out of its narrower
    // field.
    std::uint32_t length = caps.NumberLinkCollectionNodes;
    HidP_GetLinkCollectionNodes(nodes.data(), &length, handle);
    compare.List("link collection nodes", where + " node", nodes, ref.nodes,
                 [&](const std::string& w, const auto& a, const auto& b) { compare.Node(w, a, b); });
    HidD_FreePreparsedData(handle);
  }
  if (!trait.empty()) {
    for (Difference& d : out) {
      // Where the reference drops usages, all else differs with them.
      if (trait == kMixed) {
        // The trait becomes the whole group and the old group moves into the detail, so mixed
        // descriptors gather under one heading, fields with a group of their own included.
        d = {trait, d.what + " " + d.detail};
      } else if (!OfItsOwn(d.what)) {
        // Here the old group stays visible behind the trait, as in "several top-level collections
        // / caps.Usage".
        d = {trait + " / " + d.what, d.detail};
      }
    }
  }
  return out;
}

}  // namespace hestora::platform::hid::test
