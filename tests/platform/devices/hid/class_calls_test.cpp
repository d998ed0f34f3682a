// The class calls beyond the capability counts: link collection nodes, data
// by index, report initialisation, all-page usages, value arrays, scaled
// values, and the items only the class driver's rules give capabilities.
#include <gtest/gtest.h>

#include "platform/devices/hid/hid_calls.h"
#include "platform/devices/hid/report_descriptor.h"

namespace hestora::platform {
namespace {

// Report 1 of a gamepad: X, Y (bytes, physical 0..1000) in a physical
// collection; buttons 1-4 (bits); an array of two 4-bit fields over buttons
// 5-7 (logical 1..3); Z as four 4-bit fields (a value array); Rx of Report
// Size 0. 44 bits after the id: 7 bytes.
const std::vector<std::uint8_t> kGamepad = {
    0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0x85, 0x01,                          // Gamepad, Report ID 1
    0x09, 0x01, 0xA1, 0x00, 0x09, 0x30, 0x09, 0x31,                          //   Pointer: X, Y
    0x15, 0x00, 0x26, 0xFF, 0x00, 0x35, 0x00, 0x46, 0xE8, 0x03,              //   0..255, physical 0..1000
    0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0xC0,                                //   2 x 8 bits
    0x05, 0x09, 0x19, 0x01, 0x29, 0x04, 0x15, 0x00, 0x25, 0x01,              //   buttons 1-4
    0x75, 0x01, 0x95, 0x04, 0x81, 0x02,                                      //   4 x 1 bit
    0x19, 0x05, 0x29, 0x07, 0x15, 0x01, 0x25, 0x03, 0x75, 0x04, 0x95, 0x02,  //   buttons 5-7, 2 x 4 bits
    0x81, 0x00,                                                              //   Input (Array)
    0x05, 0x01, 0x09, 0x32, 0x15, 0x00, 0x25, 0x0F, 0x95, 0x04, 0x81, 0x02,  //   Z: 4 x 4 bits
    0x75, 0x00, 0x95, 0x01, 0x09, 0x33, 0x81, 0x02,                          //   Rx: Report Size 0
    0xC0,
};

// Parses the gamepad descriptor afresh for each test and holds the handle that the class calls
// take; TearDown frees it.
class Gamepad : public testing::Test {
 protected:
  void SetUp() override {
    std::vector<hid::TopLevelCollection> collections;
    ASSERT_EQ(hid::ParseReportDescriptor(kGamepad, collections), HIDP_STATUS_SUCCESS);
    // 44 bits fill 6 bytes, and the report ID in front makes 7. The tests pass this 7 as the
    // report length.
    ASSERT_EQ(collections[0].inputReportLength, 7);
    handle_ = hid::MakePreparsedDataHandle(collections[0].preparsed);
  }
  void TearDown() override { HidD_FreePreparsedData(handle_); }

  // X 10, Y 20, buttons 1 and 3, the array holding button 6, Z 1, 2, 3, 4.
  static std::vector<char> Report() { return {1, 10, 20, 0x25, 0x10, 0x32, 0x04}; }

  // Made in SetUp and freed in TearDown, so tests must not free it themselves.
  PHIDP_PREPARSED_DATA handle_ = nullptr;
};

TEST_F(Gamepad, LinkCollectionNodes) {
  HIDP_LINK_COLLECTION_NODE nodes[2];
  // Room for one node where two exist: the call fails but leaves the needed count in length, which
  // then serves as the capacity of the second call.
  std::uint32_t length = 1;
  EXPECT_EQ(HidP_GetLinkCollectionNodes(nodes, &length, handle_), HIDP_STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 2u);
  ASSERT_EQ(HidP_GetLinkCollectionNodes(nodes, &length, handle_), HIDP_STATUS_SUCCESS);
  EXPECT_EQ(nodes[0].LinkUsage, 0x05);
  // Type 1 is an application collection and type 0, below, a physical one. Node 0 is the top-level
  // collection, and the parent and child fields are indexes into this same array.
  EXPECT_EQ(nodes[0].CollectionType, 1u);
  EXPECT_EQ(nodes[0].NumberOfChildren, 1);
  EXPECT_EQ(nodes[0].FirstChild, 1);
  EXPECT_EQ(nodes[1].LinkUsage, 0x01);
  EXPECT_EQ(nodes[1].Parent, 0);
  EXPECT_EQ(nodes[1].CollectionType, 0u);
  EXPECT_EQ(HidP_GetLinkCollectionNodes(nodes, nullptr, handle_), HIDP_STATUS_NULL);
}

// Report Size 0 is a value of no bits: it holds 0 and nothing else.
TEST_F(Gamepad, ReportSizeZeroIsAValueOfNoBits) {
  HIDP_VALUE_CAPS caps;
  std::uint16_t length = 1;
  ASSERT_EQ(HidP_GetSpecificValueCaps(HidP_Input, 0x01, 0, 0x33, &caps, &length, handle_), HIDP_STATUS_SUCCESS);
  EXPECT_EQ(caps.BitSize, 0);
  EXPECT_EQ(caps.ReportCount, 1);
  std::vector<char> report = Report();
  // Starts at 7 so that the 0 checked below must have been written by the call.
  std::uint32_t value = 7;
  EXPECT_EQ(HidP_GetUsageValue(HidP_Input, 0x01, 0, 0x33, &value, handle_, report.data(), 7), HIDP_STATUS_SUCCESS);
  EXPECT_EQ(value, 0u);
  // Even 1 does not fit into no bits. The refused write must leave the report as it was, which the
  // last check compares in full.
  EXPECT_EQ(HidP_SetUsageValue(HidP_Input, 0x01, 0, 0x33, 1, handle_, report.data(), 7),
            HIDP_STATUS_VALUE_OUT_OF_RANGE);
  EXPECT_EQ(report, Report());
}

TEST_F(Gamepad, DataByIndexBothWays) {
  // Y 0, X 1 (listed last usage first), buttons 2-5, array 6-8, Z 9, Rx 10.
  const std::vector<std::pair<std::uint16_t, std::uint32_t>> expected = {{1, 10}, {0, 20}, {2, 1}, {4, 1}, {7, 1}};
  // The 8 matches X, Y, four single-bit buttons and the two array fields.
  EXPECT_EQ(HidP_MaxDataListLength(HidP_Input, handle_), 8u);
  std::vector<char> report = Report();
  HIDP_DATA data[8];
  std::uint32_t length = 8;
  ASSERT_EQ(HidP_GetData(HidP_Input, data, &length, handle_, report.data(), 7), HIDP_STATUS_SUCCESS);
  ASSERT_EQ(length, expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(data[i].DataIndex, expected[i].first) << i;
    // The first two entries are values and the rest buttons, and each kind is read through its own
    // member.
    EXPECT_EQ(i < 2 ? data[i].RawValue : std::uint32_t{data[i].On}, expected[i].second) << i;
  }
  // Too little room: the call fails but reports that 5 entries are needed.
  length = 2;
  EXPECT_EQ(HidP_GetData(HidP_Input, data, &length, handle_, report.data(), 7), HIDP_STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, expected.size());

  // Filled with 0x55 so that initialising must really clear every byte after the ID.
  std::vector<char> built(7, 0x55);
  ASSERT_EQ(HidP_InitializeReportForID(HidP_Input, 1, handle_, built.data(), 7), HIDP_STATUS_SUCCESS);
  EXPECT_EQ(built, (std::vector<char>{1, 0, 0, 0, 0, 0, 0}));
  length = static_cast<std::uint32_t>(expected.size());
  // Writes back the entries read above, so the round trip also depends on the short read having
  // left them usable.
  ASSERT_EQ(HidP_SetData(HidP_Input, data, &length, handle_, built.data(), 7), HIDP_STATUS_SUCCESS);
  std::vector<char> withoutZ = Report();
  // Z is not in the data list and so stays 0 in the built report. Its four fields are the high
  // half of byte 4, byte 5 and the low half of byte 6.
  withoutZ[4] &= 0x0F;
  withoutZ[5] = withoutZ[6] = 0;
  EXPECT_EQ(built, withoutZ);

  // The array's button off, then off once more.
  HIDP_DATA off = data[4];
  off.On = false;
  length = 1;
  ASSERT_EQ(HidP_SetData(HidP_Input, &off, &length, handle_, built.data(), 7), HIDP_STATUS_SUCCESS);
  // Byte 3 was 0x25; switching button 6 off empties the array field in its high half, which held
  // 2, while buttons 1 and 3 in the low half are not touched.
  EXPECT_EQ(built[3] & 0xF0, 0);
  EXPECT_EQ(HidP_SetData(HidP_Input, &off, &length, handle_, built.data(), 7), HIDP_STATUS_BUTTON_NOT_PRESSED);
  // On failure the length counts the entries handled before the bad one, here none.
  EXPECT_EQ(length, 0u);

  // A good entry followed by index 50, which the descriptor does not have: the length comes back
  // as 1.
  const HIDP_DATA unknown[] = {data[0], {50, 0, {1}}};
  length = 2;
  EXPECT_EQ(HidP_SetData(HidP_Input, unknown, &length, handle_, built.data(), 7), HIDP_STATUS_DATA_INDEX_NOT_FOUND);
  EXPECT_EQ(length, 1u);
  // The descriptor declares only report 1.
  EXPECT_EQ(HidP_InitializeReportForID(HidP_Input, 2, handle_, built.data(), 7), HIDP_STATUS_REPORT_DOES_NOT_EXIST);
}

TEST_F(Gamepad, UsagesOfEveryPage) {
  std::vector<char> report = Report();
  USAGE_AND_PAGE list[8];
  std::uint32_t length = 8;
  ASSERT_EQ(HidP_GetUsagesEx(HidP_Input, 0, list, &length, handle_, report.data(), 7), HIDP_STATUS_SUCCESS);
  // Byte 3 is 0x25. Its low half 0101 gives buttons 1 and 3. Its high half 2, counted from logical
  // minimum 1, picks the second usage, button 6. The other array field holds 0, outside 1..3, and
  // names no button.
  ASSERT_EQ(length, 3u);
  EXPECT_EQ(list[0].Usage, 1);
  EXPECT_EQ(list[1].Usage, 3);
  EXPECT_EQ(list[2].Usage, 6);
  EXPECT_EQ(list[2].UsagePage, 0x09);
}

TEST_F(Gamepad, ValueArrays) {
  std::vector<char> report = Report();
  char values[2] = {};
  // Four fields of 4 bits need 2 bytes, so a size of 1 is refused.
  EXPECT_EQ(HidP_GetUsageValueArray(HidP_Input, 0x01, 0, 0x32, values, 1, handle_, report.data(), 7),
            HIDP_STATUS_BUFFER_TOO_SMALL);
  ASSERT_EQ(HidP_GetUsageValueArray(HidP_Input, 0x01, 0, 0x32, values, 2, handle_, report.data(), 7),
            HIDP_STATUS_SUCCESS);
  // The fields are packed from the lowest bit up: 1 and 2 make 0x21, 3 and 4 make 0x43, although
  // in the report they start in the middle of byte 4.
  EXPECT_EQ(values[0], 0x21);
  EXPECT_EQ(values[1], 0x43);
  // X is a single field, so the array call refuses it, just as the single-value call below refuses
  // Z.
  EXPECT_EQ(HidP_GetUsageValueArray(HidP_Input, 0x01, 0, 0x30, values, 2, handle_, report.data(), 7),
            HIDP_STATUS_NOT_VALUE_ARRAY);
  std::uint32_t single = 0;
  EXPECT_EQ(HidP_GetUsageValue(HidP_Input, 0x01, 0, 0x32, &single, handle_, report.data(), 7),
            HIDP_STATUS_IS_VALUE_ARRAY);

  const char reversed[2] = {0x34, 0x12};
  ASSERT_EQ(HidP_SetUsageValueArray(HidP_Input, 0x01, 0, 0x32, reversed, 2, handle_, report.data(), 7),
            HIDP_STATUS_SUCCESS);
  // 0x34, 0x12 hold the fields 4, 3, 2, 1. The 4 goes to the high half of byte 4 (0x40), 3 and 2
  // make byte 5 (0x23), and 1 is the low half of byte 6. The neighbouring array field in the low
  // half of byte 4 keeps its 0.
  EXPECT_EQ(report, (std::vector<char>{1, 10, 20, 0x25, 0x40, 0x23, 0x01}));
}

TEST_F(Gamepad, ScaledValues) {
  std::vector<char> report = Report();
  std::int32_t scaled = 0;
  ASSERT_EQ(HidP_GetScaledUsageValue(HidP_Input, 0x01, 0, 0x30, &scaled, handle_, report.data(), 7),
            HIDP_STATUS_SUCCESS);
  // Logical 0..255 maps to physical 0..1000, and integer division drops the fraction: 10000 / 255
  // gives 39.
  EXPECT_EQ(scaled, 10 * 1000 / 255);
  // The byte must be read as 255, not as -1, because the logical minimum is 0; 255 then maps to
  // the top of the physical range.
  report[1] = static_cast<char>(0xFF);
  ASSERT_EQ(HidP_GetScaledUsageValue(HidP_Input, 0x01, 0, 0x30, &scaled, handle_, report.data(), 7),
            HIDP_STATUS_SUCCESS);
  EXPECT_EQ(scaled, 1000);
  // Rx: logical 0..15 and no bits, read as 0: physical 0.
  ASSERT_EQ(HidP_GetScaledUsageValue(HidP_Input, 0x01, 0, 0x33, &scaled, handle_, report.data(), 7),
            HIDP_STATUS_SUCCESS);
  EXPECT_EQ(scaled, 0);
}

TEST(ClassCalls, ScaledValueNeedsARange) {
  // One value of logical 0..0.
  const std::vector<std::uint8_t> descriptor = {0x05, 0x01, 0x09, 0x04, 0xA1, 0x01, 0x09, 0x30, 0x15, 0x00,
                                                0x25, 0x00, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0};
  std::vector<hid::TopLevelCollection> collections;
  ASSERT_EQ(hid::ParseReportDescriptor(descriptor, collections), HIDP_STATUS_SUCCESS);
  PHIDP_PREPARSED_DATA handle = hid::MakePreparsedDataHandle(collections[0].preparsed);
  // The descriptor has no report ID, yet the buffer still begins with an ID byte of 0, so one data
  // byte makes a length of 2.
  char report[2] = {0, 0};
  std::int32_t scaled = 0;
  // Scaling divides by the width of the logical range, which is 0 here, so the call reports bad
  // limits instead of a value.
  EXPECT_EQ(HidP_GetScaledUsageValue(HidP_Input, 0x01, 0, 0x30, &scaled, handle, report, 2),
            HIDP_STATUS_BAD_LOG_PHY_VALUES);
  HidD_FreePreparsedData(handle);
}

// A value range over two fields is one capability of ReportCount 1 (a field
// per usage), as the class driver records it.
TEST(ClassCalls, ValueRangeHasReportCountOne) {
  const std::vector<std::uint8_t> descriptor = {0x05, 0x01, 0x09, 0x04, 0xA1, 0x01, 0x19, 0x21, 0x29, 0x22, 0x15,
                                                0x00, 0x25, 0x10, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0xC0};
  std::vector<hid::TopLevelCollection> collections;
  ASSERT_EQ(hid::ParseReportDescriptor(descriptor, collections), HIDP_STATUS_SUCCESS);
  PHIDP_PREPARSED_DATA handle = hid::MakePreparsedDataHandle(collections[0].preparsed);
  HIDP_VALUE_CAPS caps[2];
  // There is room for two capabilities, so the 1 that comes back shows that the range was not
  // split by usage.
  std::uint16_t length = 2;
  ASSERT_EQ(HidP_GetValueCaps(HidP_Input, caps, &length, handle), HIDP_STATUS_SUCCESS);
  ASSERT_EQ(length, 1);
  EXPECT_TRUE(caps[0].IsRange);
  EXPECT_EQ(caps[0].Range.UsageMin, 33);
  EXPECT_EQ(caps[0].Range.UsageMax, 34);
  EXPECT_EQ(caps[0].Range.DataIndexMin, 0);
  // Usages 0x21 and 0x22 (33 and 34) each have their own data index, 0 and 1, although they share
  // one capability.
  EXPECT_EQ(caps[0].Range.DataIndexMax, 1);
  EXPECT_EQ(caps[0].ReportCount, 1);
  HidD_FreePreparsedData(handle);
}

// A node's children chain from the one declared last.
TEST(ClassCalls, LinkCollectionSiblings) {
  // Three empty or nearly empty collections inside one application collection: usages 1, 2 and 3
  // with types physical, logical and physical. Only the third holds a field.
  const std::vector<std::uint8_t> descriptor = {0x05, 0x01, 0x09, 0x0C, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00,
                                                0xC0, 0x09, 0x02, 0xA1, 0x02, 0xC0, 0x09, 0x03, 0xA1, 0x00,
                                                0x75, 0x08, 0x95, 0x01, 0x09, 0x30, 0x81, 0x02, 0xC0, 0xC0};
  std::vector<hid::TopLevelCollection> collections;
  ASSERT_EQ(hid::ParseReportDescriptor(descriptor, collections), HIDP_STATUS_SUCCESS);
  PHIDP_PREPARSED_DATA handle = hid::MakePreparsedDataHandle(collections[0].preparsed);
  HIDP_LINK_COLLECTION_NODE nodes[4];
  std::uint32_t length = 4;
  ASSERT_EQ(HidP_GetLinkCollectionNodes(nodes, &length, handle), HIDP_STATUS_SUCCESS);
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(nodes[0].NumberOfChildren, 3);
  // Nodes are numbered in the order declared, so the chain runs 3, 2, 1, and a next sibling of 0
  // ends it.
  EXPECT_EQ(nodes[0].FirstChild, 3);
  EXPECT_EQ(nodes[3].NextSibling, 2);
  EXPECT_EQ(nodes[2].NextSibling, 1);
  EXPECT_EQ(nodes[1].NextSibling, 0);
  EXPECT_EQ(nodes[2].CollectionType, 2u);
  HIDP_VALUE_CAPS caps;
  std::uint16_t count = 1;
  ASSERT_EQ(HidP_GetValueCaps(HidP_Input, &caps, &count, handle), HIDP_STATUS_SUCCESS);
  // The value belongs to the innermost open collection. Its node index and its usage both happen
  // to be 3, but they are separate fields.
  EXPECT_EQ(caps.LinkCollection, 3);
  EXPECT_EQ(caps.LinkUsage, 3);
  HidD_FreePreparsedData(handle);
}

// A constant item with usages has capabilities marked constant; one without
// usages is padding and has none.
TEST(ClassCalls, ConstantItemsWithUsages) {
  // Both inputs carry flags 0x03, constant and variable. The usages apply only to the first,
  // because a main item clears them, so the second has none.
  const std::vector<std::uint8_t> descriptor = {
      0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15, 0x00, 0x25,
      0x7F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x03, 0x95, 0x01, 0x81, 0x03, 0xC0,
  };
  std::vector<hid::TopLevelCollection> collections;
  ASSERT_EQ(hid::ParseReportDescriptor(descriptor, collections), HIDP_STATUS_SUCCESS);
  PHIDP_PREPARSED_DATA handle = hid::MakePreparsedDataHandle(collections[0].preparsed);
  HIDP_VALUE_CAPS caps[3];
  // Room for three, so a count of 2 shows that the padding was left out.
  std::uint16_t length = 3;
  ASSERT_EQ(HidP_GetValueCaps(HidP_Input, caps, &length, handle), HIDP_STATUS_SUCCESS);
  ASSERT_EQ(length, 2);
  // Within one item the usage listed last comes first, as with X and Y in the gamepad.
  EXPECT_EQ(caps[0].NotRange.Usage, 0x31);
  EXPECT_EQ(caps[1].NotRange.Usage, 0x30);
  // Bit 0 of the item's flags marks it constant.
  EXPECT_EQ(caps[0].BitField & 0x01, 0x01);
  HidD_FreePreparsedData(handle);
}

}  // namespace
}  // namespace hestora::platform
