/*
 * Checks the descriptor parser from both sides with two tables. Well-formed descriptors are
 * parsed, and their collections are compared with the expected figures, first as the parser
 * returns them and then as HidP_GetCaps reports them through a handle. Malformed ones must be
 * refused with a given status at a given byte offset, and must leave no collections behind. Small
 * builders wrap or repeat items so that the offsets can be worked out by hand. Two closing tests
 * cover input exactly at the limits and the scope of global items and usage pages.
 */
#include "platform/devices/hid/report_descriptor.h"

#include <gtest/gtest.h>

#include "platform/devices/hid/hid_calls.h"
#include "tests/platform/devices/hid/test_descriptors.h"

namespace hestora::platform::hid {
namespace {

struct ExpectedCollection {
  std::uint16_t usagePage, usage;
  // Empty when the reports carry no IDs.
  std::vector<std::uint8_t> reportIds;
  // In bytes, with the leading ID byte counted even when no IDs are used; 0 means there is no
  // report of that type.
  std::uint16_t input, output, feature;  // report lengths
  // Counts the top-level collection itself, so 1 means that nothing is nested in it.
  std::uint16_t links;
  // Counts capability entries, not usages. The 24 consumer buttons come from one range and count
  // as 1, while the sixteen separately declared buttons count as 16.
  std::uint16_t inputButtons, inputValues, outputButtons, outputValues, featureButtons, featureValues;
};

struct DescriptorCase {
  const test::NamedDescriptor* descriptor;
  std::vector<ExpectedCollection> collections;
};

// GoogleTest finds this by argument type and prints the name instead of a dump of the object's
// bytes.
void PrintTo(const DescriptorCase& c, std::ostream* os) { *os << c.descriptor->name; }

class DescriptorTable : public testing::TestWithParam<DescriptorCase> {};

// What the parser reports of each collection, and what HidP_GetCaps gives
// through a handle on its preparsed data, agree with the descriptor.
TEST_P(DescriptorTable, CollectionsAndCapabilities) {
  const DescriptorCase& c = GetParam();
  std::vector<TopLevelCollection> collections;
  ParseFault fault;
  ASSERT_EQ(ParseReportDescriptor(c.descriptor->bytes, collections, &fault), HIDP_STATUS_SUCCESS) << fault.message;
  // Fatal, because the loop indexes both lists by the same number.
  ASSERT_EQ(collections.size(), c.collections.size());
  for (std::size_t i = 0; i < collections.size(); ++i) {
    SCOPED_TRACE("collection " + std::to_string(i));
    const ExpectedCollection& want = c.collections[i];
    const TopLevelCollection& got = collections[i];
    EXPECT_EQ(got.usagePage, want.usagePage);
    EXPECT_EQ(got.usage, want.usage);
    EXPECT_EQ(got.reportIds, want.reportIds);
    EXPECT_EQ(got.inputReportLength, want.input);
    EXPECT_EQ(got.outputReportLength, want.output);
    EXPECT_EQ(got.featureReportLength, want.feature);

    PHIDP_PREPARSED_DATA handle = MakePreparsedDataHandle(got.preparsed);
    HIDP_CAPS caps;
    ASSERT_EQ(HidP_GetCaps(handle, &caps), HIDP_STATUS_SUCCESS);
    // HidP_GetCaps has filled the caller's own structure, so the handle can go before the figures
    // are compared.
    EXPECT_TRUE(HidD_FreePreparsedData(handle));
    EXPECT_EQ(caps.UsagePage, want.usagePage);
    EXPECT_EQ(caps.Usage, want.usage);
    EXPECT_EQ(caps.InputReportByteLength, want.input);
    EXPECT_EQ(caps.OutputReportByteLength, want.output);
    EXPECT_EQ(caps.FeatureReportByteLength, want.feature);
    EXPECT_EQ(caps.NumberLinkCollectionNodes, want.links);
    EXPECT_EQ(caps.NumberInputButtonCaps, want.inputButtons);
    EXPECT_EQ(caps.NumberInputValueCaps, want.inputValues);
    EXPECT_EQ(caps.NumberOutputButtonCaps, want.outputButtons);
    EXPECT_EQ(caps.NumberOutputValueCaps, want.outputValues);
    EXPECT_EQ(caps.NumberFeatureButtonCaps, want.featureButtons);
    EXPECT_EQ(caps.NumberFeatureValueCaps, want.featureValues);
  }
}

// The numbers follow the member order of ExpectedCollection. For the mouse that is page 1, usage
// 2, no IDs, 4 input bytes, no output or feature report, 2 link collections, then 1 button and 2
// value entries for input. The last argument names each case after its descriptor; such names must
// be unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    ParseReportDescriptor, DescriptorTable,
    testing::Values(DescriptorCase{&test::kVendorCommands, {{0xFFA0, 1, {}, 4, 9, 2, 1, 0, 1, 0, 1, 0, 1}}},
                    DescriptorCase{&test::kConsumerButtons, {{0x0C, 1, {}, 4, 0, 0, 1, 1, 0, 0, 0, 0, 0}}},
                    DescriptorCase{&test::kSixteenButtons, {{0xFFA1, 1, {}, 3, 0, 0, 1, 16, 0, 0, 0, 0, 0}}},
                    DescriptorCase{&test::kEightButtons, {{0xFFA1, 2, {}, 2, 9, 0, 1, 8, 0, 0, 1, 0, 0}}},
                    DescriptorCase{&test::kAxes, {{0x01, 4, {}, 4, 0, 0, 1, 0, 1, 0, 0, 0, 0}}},
                    DescriptorCase{&test::kMouse, {{0x01, 2, {}, 4, 0, 0, 2, 1, 2, 0, 0, 0, 0}}},
                    DescriptorCase{
                        &test::kKeyboardAndConsumer,
                        {{0x01, 6, {1}, 9, 2, 0, 1, 2, 0, 1, 0, 0, 0}, {0x0C, 1, {2}, 5, 0, 0, 1, 1, 0, 0, 0, 0, 0}}},
                    DescriptorCase{&test::kVendorWithIds, {{0xFFA0, 1, {3, 4, 5}, 8, 2, 3, 1, 0, 1, 0, 1, 0, 2}}}),
    [](const testing::TestParamInfo<DescriptorCase>& info) { return std::string(info.param.descriptor->name); });

struct MalformedCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  NTSTATUS status;
  // Offset of the first byte of the faulty item, or the descriptor's length when the fault is that
  // it ended without any collection.
  std::size_t faultOffset;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class MalformedTable : public testing::TestWithParam<MalformedCase> {};

// Refused with the status of the fault, at the item that has it, and nothing
// handed out.
TEST_P(MalformedTable, IsRefused) {
  const MalformedCase& c = GetParam();
  // Starts with one element, so the check for an empty list at the end proves that the parser
  // clears what the caller passed in.
  std::vector<TopLevelCollection> collections(1);
  ParseFault fault;
  EXPECT_EQ(ParseReportDescriptor(c.bytes, collections, &fault), c.status) << fault.message;
  EXPECT_EQ(fault.offset, c.faultOffset) << fault.message;
  EXPECT_FALSE(fault.message.empty());
  EXPECT_TRUE(collections.empty());
}

// An application collection around `body`.
std::vector<std::uint8_t> InCollection(std::vector<std::uint8_t> body) {
  // The prefix is seven bytes long, so the body starts at offset 7. The offsets in the table below
  // build on that.
  body.insert(body.begin(), {0x06, 0xA0, 0xFF, 0x09, 0x01, 0xA1, 0x01});
  body.push_back(0xC0);
  return body;
}

// Opens all collections first and then closes them; depth 2 gives A1 00 A1 00 C0 C0. Each opening
// item takes two bytes, so the first one past the limit stands at twice the limit.
std::vector<std::uint8_t> Nested(std::size_t depth) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < depth; ++i) bytes.insert(bytes.end(), {0xA1, 0x00});
  bytes.insert(bytes.end(), depth, 0xC0);
  return bytes;
}

// One byte per push and no matching pops. The first push too many is therefore at 7 plus the
// limit, and pushes still open at the end are no fault in themselves.
std::vector<std::uint8_t> Pushes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count, 0xA4);
  return InCollection(bytes);
}

// Most faults are placed at the item itself, but a half or reversed usage range only shows at the
// main item that uses it: for usage_minimum_alone that is 7 + 2 + 2 + 2 = 13. A collection left
// open is reported where it was opened, at 2. In report_past_limit the first Input fills the
// report with 4095 bytes plus the ID byte, and the second, at 16, adds one too many. The too_long
// case is made of pushes and still gives the length status at 0, so the length is checked before
// any item.
INSTANTIATE_TEST_SUITE_P(
    ParseReportDescriptor, MalformedTable,
    testing::Values(
        MalformedCase{"empty", {}, HID_PARSE_NO_COLLECTION, 0},
        MalformedCase{"only_globals", {0x05, 0x01, 0x15, 0x00}, HID_PARSE_NO_COLLECTION, 4},
        MalformedCase{"truncated_data", {0x05, 0x01, 0x26, 0xFF}, HID_PARSE_TRUNCATED_ITEM, 2},
        MalformedCase{"truncated_four_byte_item", InCollection({0x0B, 0x01, 0x00}), HID_PARSE_TRUNCATED_ITEM, 7},
        MalformedCase{"long_item", {0xFE, 0x02, 0x10, 0x00, 0x00}, HID_PARSE_LONG_ITEM, 0},
        MalformedCase{"reserved_item_type", {0x0C}, HID_PARSE_RESERVED_ITEM, 0},
        MalformedCase{"reserved_main_tag", InCollection({0x00}), HID_PARSE_RESERVED_ITEM, 7},
        MalformedCase{"reserved_global_tag", {0xC4, 0x00}, HID_PARSE_RESERVED_ITEM, 0},
        MalformedCase{"reserved_local_tag", {0x68, 0x00}, HID_PARSE_RESERVED_ITEM, 0},
        MalformedCase{"delimiter", InCollection({0xA9, 0x01, 0x09, 0x02, 0xA9, 0x00}), HID_PARSE_DELIMITER, 7},
        MalformedCase{"report_id_zero", InCollection({0x85, 0x00}), HID_PARSE_BAD_VALUE, 7},
        MalformedCase{"report_id_past_255", InCollection({0x86, 0x00, 0x01}), HID_PARSE_BAD_VALUE, 7},
        MalformedCase{"report_size_past_32_bits", InCollection({0x75, 0x21}), HID_PARSE_BAD_VALUE, 7},
        MalformedCase{"report_count_past_65535", InCollection({0x97, 0x00, 0x00, 0x01, 0x00}), HID_PARSE_BAD_VALUE, 7},
        MalformedCase{"usage_page_past_16_bits", {0x07, 0x00, 0x00, 0x01, 0x00}, HID_PARSE_BAD_VALUE, 0},
        MalformedCase{"usage_minimum_alone", InCollection({0x19, 0x01, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02}),
                      HID_PARSE_USAGE_RANGE, 13},
        MalformedCase{"usage_maximum_alone", InCollection({0x29, 0x01, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02}),
                      HID_PARSE_USAGE_RANGE, 13},
        MalformedCase{"usage_minimum_twice", InCollection({0x19, 0x01, 0x19, 0x02}), HID_PARSE_USAGE_RANGE, 9},
        MalformedCase{"usage_range_reversed",
                      InCollection({0x19, 0x05, 0x29, 0x01, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02}), HID_PARSE_USAGE_RANGE,
                      15},
        MalformedCase{"usage_range_across_pages",
                      InCollection({0x1B, 0x01, 0x00, 0x09, 0x00, 0x2B, 0x05, 0x00, 0x0C, 0x00, 0x75, 0x01, 0x95, 0x01,
                                    0x81, 0x02}),
                      HID_PARSE_USAGE_RANGE, 21},
        MalformedCase{"end_collection_without_collection", {0xC0}, HID_PARSE_UNBALANCED, 0},
        MalformedCase{"collection_not_closed", {0x09, 0x01, 0xA1, 0x01, 0xA1, 0x00, 0xC0}, HID_PARSE_UNBALANCED, 2},
        MalformedCase{"nested_too_deep", Nested(kMaxCollectionDepth + 1), HID_PARSE_COLLECTION_DEPTH,
                      2 * kMaxCollectionDepth},
        MalformedCase{"pop_without_push", InCollection({0xB4}), HID_PARSE_PUSH_POP, 7},
        MalformedCase{"push_too_deep", Pushes(kMaxPushDepth + 1), HID_PARSE_PUSH_POP, 7 + kMaxPushDepth},
        MalformedCase{
            "input_outside_collection", {0x75, 0x08, 0x95, 0x01, 0x81, 0x02}, HID_PARSE_OUTSIDE_COLLECTION, 4},
        MalformedCase{"report_past_limit",
                      InCollection({0x75, 0x08, 0x96, 0xFF, 0x0F, 0x81, 0x02, 0x95, 0x01, 0x81, 0x02}),
                      HID_PARSE_REPORT_TOO_LONG, 16},
        MalformedCase{"reports_with_and_without_ids",
                      InCollection({0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0x85, 0x01, 0x81, 0x02}), HID_PARSE_REPORT_ID,
                      15},
        MalformedCase{"report_id_in_two_collections",
                      {0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x75, 0x08, 0x95, 0x01,
                       0x81, 0x02, 0xC0, 0x09, 0x02, 0xA1, 0x01, 0x81, 0x02, 0xC0},
                      HID_PARSE_REPORT_ID,
                      17},
        MalformedCase{"two_collections_without_ids",
                      {0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0, 0x09, 0x02, 0xA1, 0x01, 0x91,
                       0x02, 0xC0},
                      HID_PARSE_REPORT_ID,
                      15},
        MalformedCase{"too_long", std::vector<std::uint8_t>(kMaxDescriptorBytes + 1, 0xA4), HID_PARSE_TOO_LONG, 0}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

// The limits hold at their edge: as deep, as many pushes and as long a report
// as allowed still parse.
TEST(ParseReportDescriptor, AcceptsWhatIsWithinItsLimits) {
  std::vector<TopLevelCollection> collections;
  EXPECT_EQ(ParseReportDescriptor(Nested(kMaxCollectionDepth), collections), HIDP_STATUS_SUCCESS);
  EXPECT_EQ(ParseReportDescriptor(Pushes(kMaxPushDepth), collections), HIDP_STATUS_SUCCESS);
  // One byte less than the limit, because the ID byte counts towards the report length.
  const std::uint16_t count = kMaxReportBytes - 1;
  // The report count is a two-byte item with the low byte first, so the count is split that way.
  ASSERT_EQ(ParseReportDescriptor(InCollection({0x75, 0x08, 0x96, static_cast<std::uint8_t>(count & 0xFF),
                                                static_cast<std::uint8_t>(count >> 8), 0x81, 0x02}),
                                  collections),
            HIDP_STATUS_SUCCESS);
  EXPECT_EQ(collections[0].inputReportLength, kMaxReportBytes);
}

// Push and Pop keep the global state, and a usage takes the page in force at
// its main item; four data bytes carry their own page.
TEST(ParseReportDescriptor, GlobalStateAndUsagePages) {
  const std::vector<std::uint8_t> bytes = InCollection({
      0x75, 0x08, 0x95, 0x01,        // 1 x 8 bits
      0xA4,                          // Push
      0x75, 0x10,                    //   Report Size (16)
      0x09, 0x05,                    //   Usage (5), page at the main item
      0x05, 0x0C,                    //   Usage Page (Consumer)
      0x81, 0x02,                    //   Input: one 16-bit value, Consumer:5
      0xB4,                          // Pop: 8 bits again, page 0xFFA0
      0x0B, 0x07, 0x00, 0x01, 0x00,  // Usage (0x0001:7)
      0x81, 0x02,                    // Input: one 8-bit value, page 1
  });
  std::vector<TopLevelCollection> collections;
  ASSERT_EQ(ParseReportDescriptor(bytes, collections), HIDP_STATUS_SUCCESS);
  // One ID byte, two bytes for the 16-bit value and one for the 8-bit value.
  EXPECT_EQ(collections[0].inputReportLength, 1 + 2 + 1);
  PHIDP_PREPARSED_DATA handle = MakePreparsedDataHandle(collections[0].preparsed);
  HIDP_VALUE_CAPS caps[2];
  std::uint16_t length = 2;
  ASSERT_EQ(HidP_GetSpecificValueCaps(HidP_Input, 0, 0, 0, caps, &length, handle), HIDP_STATUS_SUCCESS);
  // Entries of separate main items keep the order of the descriptor, so the 16-bit value comes
  // first.
  ASSERT_EQ(length, 2);
  // Usage 5 was given before the page changed to 0x0C, yet it takes the new page, because the page
  // is applied at the main item.
  EXPECT_EQ(caps[0].UsagePage, 0x0C);
  EXPECT_EQ(caps[0].NotRange.Usage, 5);
  EXPECT_EQ(caps[0].BitSize, 16);
  // The usage 0x00010007 has its page in the upper 16 bits, and that wins over the page 0xFFA0
  // that Pop brought back.
  EXPECT_EQ(caps[1].UsagePage, 0x01);
  EXPECT_EQ(caps[1].NotRange.Usage, 7);
  // Report Size is 8 again after Pop. Had the push not saved it, the 16 would still be in force
  // and the report one byte longer.
  EXPECT_EQ(caps[1].BitSize, 8);
  HidD_FreePreparsedData(handle);
}

}  // namespace
}  // namespace hestora::platform::hid
