// Our descriptor parser against Wine's, on the project's test descriptors and
// generated valid ones of many shapes: every difference is grouped, printed
// with its reason, and must be one whose reason is known; ours must accept
// every generated descriptor.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>

#include "tests/platform/devices/hid/test_descriptors.h"
#include "tests/platform/devices/hid/wine/descriptor_generator.h"
#include "tests/platform/devices/hid/wine/differences.h"
#include "tests/platform/devices/hid/wine/reference_run.h"

namespace hestora::platform::hid::test {
namespace {

constexpr std::size_t kGenerated = 2000;
// Any fixed value: a difference found once is found again on the next run.
constexpr std::uint32_t kGeneratorSeries = 1;

// The differences whose reason is known, and the side that is right: by the
// field that differs, or by what makes a descriptor differ throughout.
const std::map<std::string, std::string> kExplained = {
    {"several top-level collections",
     "Wine merges several top-level collections into one; HID 1.11 and Windows keep each its own (ours)"},
    {"usage ranges mixed with other usages in one item",
     "Wine drops the usages declared before a range, and a range before a later usage; HID 1.11 assigns every "
     "usage declared, in order (ours)"},
    {"button.ReportCount 0", "Wine leaves a button capability's ReportCount 0; Windows gives its fields (ours)"},
    {"value.Units sign-extended", "Wine sign-extends Unit; HID 1.11 defines it as nibbles, not a number (ours)"},
    {"more usages than fields in a variable item / value.ReportCount",
     "Wine gives a value usage left without a field ReportCount 65535 (one field less than none); HID 1.11 gives "
     "it no control, ours ReportCount 0"},
};

// Looks up the full name first, then the part before the first " / ", so a cause listed alone
// explains each field reported under it. "several top-level collections / value.ReportCount" would
// be found by its first part, while the last entry of the table, listed with its field, explains
// that field alone. Null when neither is listed; otherwise the pointer is into the constant map.
const std::string* ReasonOf(const std::string& what) {
  auto known = kExplained.find(what);
  if (known == kExplained.end()) known = kExplained.find(what.substr(0, what.find(" / ")));
  return known == kExplained.end() ? nullptr : &known->second;
}

struct Group {
  std::size_t descriptors = 0;
  std::vector<std::string> examples;  // the first few
};

constexpr std::size_t kExamples = 3;

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  char digits[3];
  for (std::uint8_t b : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", b);
    text += digits;
  }
  return text;
}

// Prints the table whether or not the test passes, and uses EXPECT in the loops so that one
// unknown difference does not hide the others.
TEST(WineDifferential, EveryDifferenceHasAKnownReason) {
  const WineSetup setup{HESTORA_WINE, HESTORA_HID_REFERENCE, HESTORA_WINE_HIDPARSE, HESTORA_WINE_PREFIX};
  // A setting left empty skips the test instead of failing it. The compiler joins the reason text,
  // so HESTORA_WINE_MISSING must be a string literal.
  if (setup.wine[0] == '\0' || setup.program[0] == '\0' || setup.hidparse[0] == '\0') {
    GTEST_SKIP() << "needs Wine 64-bit with hidparse.sys and the mingw-w64 cross compiler (" HESTORA_WINE_MISSING ")";
  }
  std::vector<std::vector<std::uint8_t>> descriptors;
  for (const NamedDescriptor* named : kAllDescriptors) descriptors.push_back(named->bytes);
  // Indices below this are the project's own descriptors, in the order of kAllDescriptors; the
  // examples below take their names by the same index.
  const std::size_t own = descriptors.size();
  for (auto& generated : GenerateDescriptors(kGeneratorSeries, kGenerated)) descriptors.push_back(std::move(generated));

  const auto start = std::chrono::steady_clock::now();
  std::vector<ReferenceResult> reference;
  std::string error;
  // ASSERT, because the loop below reads reference[i] for each descriptor and a failed run may
  // leave results unfilled.
  ASSERT_TRUE(RunReference(setup, descriptors, reference, error)) << error;
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::map<std::string, Group> groups;
  std::size_t agreeing = 0;
  for (std::size_t i = 0; i < descriptors.size(); ++i) {
    const std::vector<Difference> differences = CompareWithReference(descriptors[i], reference[i]);
    if (differences.empty()) ++agreeing;
    for (const Difference& d : differences) {
      // Refusal is checked apart from the table, so that each refused descriptor is printed in
      // full and not just the first few.
      EXPECT_NE(d.what, "refused by ours only") << Hex(descriptors[i]) << ": " << d.detail;
    }
    std::map<std::string, const Difference*> seen;
    // emplace keeps the first difference of a name, so a descriptor with five differences of one
    // name counts once. The pointers stay valid because differences outlives this map.
    for (const Difference& d : differences) seen.emplace(d.what, &d);
    for (const auto& [what, d] : seen) {
      Group& group = groups[what];
      // The count before the increment decides: 0, 1 and 2 add an example, later ones are only
      // counted.
      if (group.descriptors++ < kExamples) {
        group.examples.push_back(std::string(i < own ? kAllDescriptors[i]->name : "generated") + " " +
                                 Hex(descriptors[i]) + ": " + d->detail);
      }
    }
  }
  std::printf("%zu descriptors (%zu of the tests), %zu agree on every field; reference run %.1f s\n",
              descriptors.size(), own, agreeing, seconds);
  for (const auto& [what, group] : groups) {
    const std::string* reason = ReasonOf(what);
    std::printf("%s: %zu descriptors\n  %s\n", what.c_str(), group.descriptors,
                reason ? reason->c_str() : "REASON NOT KNOWN");
    for (const std::string& example : group.examples) std::printf("  e.g. %s\n", example.c_str());
    // front() exists, since a group is made only together with its first example.
    EXPECT_TRUE(reason) << what << " differs for a reason not known, e.g. " << group.examples.front();
  }
}

}  // namespace
}  // namespace hestora::platform::hid::test
