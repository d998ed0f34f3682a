/*
 * Checks the HidP_ and HidD_ calls by their results on fixed descriptors. A descriptor is parsed
 * into top-level collections, one collection's preparsed data is put behind a handle, and that
 * handle goes into the calls along with a report buffer whose byte 0 is the report ID, 0 where the
 * collection has none. Capabilities come first, then usage lists, then single values, and last the
 * life of the handles themselves. A handle has to be made before the calls and freed once after
 * them, which Collection does for the tests that use it.
 */
#include "platform/devices/hid/hid_calls.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/devices/hid/report_descriptor.h"
#include "tests/platform/devices/hid/test_descriptors.h"

namespace hestora::platform {
namespace {

// A handle on one top-level collection of a test descriptor.
class Collection {
 public:
  // The parse is checked with EXPECT because a constructor cannot use the ASSERT macros. If the
  // parse yields too few collections, at() throws instead of reading past the end.
  explicit Collection(const hid::test::NamedDescriptor& descriptor, std::size_t index = 0) {
    std::vector<hid::TopLevelCollection> collections;
    EXPECT_EQ(hid::ParseReportDescriptor(descriptor.bytes, collections), HIDP_STATUS_SUCCESS);
    collection_ = collections.at(index);
    handle_ = hid::MakePreparsedDataHandle(collection_.preparsed);
  }
  ~Collection() { HidD_FreePreparsedData(handle_); }
  // The destructor frees the handle, so a copy would free the same handle a second time.
  Collection(const Collection&) = delete;
  Collection& operator=(const Collection&) = delete;

  PHIDP_PREPARSED_DATA handle() const { return handle_; }
  // Gives a zeroed buffer of the collection's own length for that type. The type is used as the
  // index, so the array has to stay in the order of HidP_Input, HidP_Output, HidP_Feature (0, 1,
  // 2).
  std::vector<char> Report(HIDP_REPORT_TYPE type) const {
    const std::uint16_t lengths[] = {collection_.inputReportLength, collection_.outputReportLength,
                                     collection_.featureReportLength};
    return std::vector<char>(lengths[type]);
  }

 private:
  hid::TopLevelCollection collection_;
  PHIDP_PREPARSED_DATA handle_;
};

// Reads the pressed usages of an input report and checks the status on the way. The report is
// taken by value because the call wants a writable buffer, and tests pass const or temporary ones.
std::vector<USAGE> Usages(const Collection& c, USAGE page, std::vector<char> report, NTSTATUS expected,
                          std::uint32_t room = 8) {
  std::vector<USAGE> list(room, 0xEEEE);
  std::uint32_t length = room;
  EXPECT_EQ(HidP_GetUsages(HidP_Input, page, 0, list.data(), &length, c.handle(), report.data(),
                           static_cast<std::uint32_t>(report.size())),
            expected);
  // The length goes in as the room and comes back as a count. Taking the smaller of the two keeps
  // resize from adding entries the call never wrote when the room was too small.
  list.resize(std::min(length, room));
  return list;
}

// Listed from the last usage declared to the first, numbered in that order.
TEST(HidCaps, SeparateButtonUsagesAreOneCapabilityEach) {
  Collection c(hid::test::kSixteenButtons);
  HIDP_BUTTON_CAPS caps[16];
  std::uint16_t length = 16;
  ASSERT_EQ(HidP_GetSpecificButtonCaps(HidP_Input, 0, 0, 0, caps, &length, c.handle()), HIDP_STATUS_SUCCESS);
  ASSERT_EQ(length, 16);
  for (std::uint16_t i = 0; i < 16; ++i) {
    EXPECT_EQ(caps[i].UsagePage, 0x09);
    EXPECT_FALSE(caps[i].IsRange);
    // The first entry is usage 16 with data index 0, the last is usage 1 with data index 15.
    EXPECT_EQ(caps[i].NotRange.Usage, 16 - i);
    EXPECT_EQ(caps[i].NotRange.DataIndex, i);
    EXPECT_EQ(caps[i].LinkUsagePage, 0xFFA1);
    EXPECT_EQ(caps[i].LinkUsage, 1);
  }
  EXPECT_EQ(HidP_MaxUsageListLength(HidP_Input, 0x09, c.handle()), 16u);
}

TEST(HidCaps, SelectionAndRoom) {
  Collection c(hid::test::kSixteenButtons);
  HIDP_BUTTON_CAPS caps[16];
  std::uint16_t length = 16;
  // A zero page, link collection or usage leaves that criterion open. Here page 9 and usage 5 are
  // given, so one of the sixteen entries is left.
  EXPECT_EQ(HidP_GetSpecificButtonCaps(HidP_Input, 0x09, 0, 5, caps, &length, c.handle()), HIDP_STATUS_SUCCESS);
  ASSERT_EQ(length, 1);
  EXPECT_EQ(caps[0].NotRange.Usage, 5);
  // With room for 3 of 16 the call reports the shortage, and the length stays at 3 rather than
  // becoming the number needed.
  length = 3;
  EXPECT_EQ(HidP_GetSpecificButtonCaps(HidP_Input, 0, 0, 0, caps, &length, c.handle()), HIDP_STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 3);
  length = 16;
  EXPECT_EQ(HidP_GetSpecificButtonCaps(HidP_Input, 0x0C, 0, 0, caps, &length, c.handle()), HIDP_STATUS_USAGE_NOT_FOUND);
  // Asking for capabilities of a report type the collection lacks is answered as a usage not
  // found, while 3, one past HidP_Feature, is an invalid type.
  EXPECT_EQ(HidP_GetSpecificButtonCaps(HidP_Output, 0, 0, 0, caps, &length, c.handle()), HIDP_STATUS_USAGE_NOT_FOUND);
  EXPECT_EQ(HidP_GetSpecificButtonCaps(static_cast<HIDP_REPORT_TYPE>(3), 0, 0, 0, caps, &length, c.handle()),
            HIDP_STATUS_INVALID_REPORT_TYPE);
}

TEST(HidCaps, ValueRangeAndNestedCollection) {
  Collection axes(hid::test::kAxes);
  HIDP_VALUE_CAPS value;
  std::uint16_t length = 1;
  // Three axes declared as a range share one entry, so room for a single one is enough: usages 48
  // to 50 take data indices 0 to 2.
  ASSERT_EQ(HidP_GetSpecificValueCaps(HidP_Input, 0, 0, 0, &value, &length, axes.handle()), HIDP_STATUS_SUCCESS);
  EXPECT_TRUE(value.IsRange);
  EXPECT_EQ(value.Range.UsageMin, 48);
  EXPECT_EQ(value.Range.UsageMax, 50);
  EXPECT_EQ(value.Range.DataIndexMin, 0);
  EXPECT_EQ(value.Range.DataIndexMax, 2);
  EXPECT_EQ(value.ReportCount, 1);  // one field per usage of the range
  EXPECT_EQ(value.BitSize, 8);
  EXPECT_EQ(value.LogicalMin, -127);
  EXPECT_EQ(value.LogicalMax, 127);
  EXPECT_TRUE(value.IsAbsolute);

  Collection mouse(hid::test::kMouse);
  HIDP_VALUE_CAPS axis[2];
  length = 2;
  // Link collection 1 is the collection nested in the top-level one, which is number 0. The mouse
  // has just these two, so asking for number 2 below finds nothing.
  ASSERT_EQ(HidP_GetSpecificValueCaps(HidP_Input, 0x01, 1, 0, axis, &length, mouse.handle()), HIDP_STATUS_SUCCESS);
  ASSERT_EQ(length, 2);
  // Y before X, data indices in that order after the three buttons.
  EXPECT_EQ(axis[0].NotRange.Usage, 0x31);
  EXPECT_EQ(axis[0].NotRange.DataIndex, 3);
  EXPECT_EQ(axis[1].NotRange.Usage, 0x30);
  EXPECT_EQ(axis[1].NotRange.DataIndex, 4);
  EXPECT_EQ(axis[1].LinkCollection, 1);
  EXPECT_EQ(axis[1].LinkUsage, 0x01);
  EXPECT_FALSE(axis[1].IsAbsolute);
  EXPECT_EQ(axis[1].ReportCount, 1);
  EXPECT_EQ(HidP_GetSpecificValueCaps(HidP_Input, 0x01, 2, 0, axis, &length, mouse.handle()),
            HIDP_STATUS_USAGE_NOT_FOUND);
}

TEST(HidUsages, VariableButtonsInReportOrderWithTheRestZeroed) {
  Collection c(hid::test::kConsumerButtons);
  EXPECT_EQ(HidP_MaxUsageListLength(HidP_Input, 0x0C, c.handle()), 24u);
  // Page 0 counts the buttons of all pages. A page the collection does not have gives 0, since
  // this call has no status to return.
  EXPECT_EQ(HidP_MaxUsageListLength(HidP_Input, 0, c.handle()), 24u);
  EXPECT_EQ(HidP_MaxUsageListLength(HidP_Input, 0x09, c.handle()), 0u);
  // Bits 0, 9 and 23: usages 1, 10 and 24.
  const std::vector<char> report = {0, 0x01, 0x02, static_cast<char>(0x80)};
  // Byte 0 is the report ID. Bit 0 of byte 1 is usage 1, bit 1 of byte 2 is bit 9 and so usage 10,
  // and the top bit of byte 3 is bit 23 and so usage 24.
  EXPECT_EQ(Usages(c, 0x0C, report, HIDP_STATUS_SUCCESS, 5), (std::vector<USAGE>{1, 10, 24}));
  std::vector<USAGE> list(5, 0xEEEE);
  std::uint32_t length = 5;
  std::vector<char> copy = report;
  // Called directly because Usages() cuts the list to its count. The 0xEEEE filler shows that the
  // unused tail is really written with zeros.
  ASSERT_EQ(HidP_GetUsages(HidP_Input, 0x0C, 0, list.data(), &length, c.handle(), copy.data(), 4), HIDP_STATUS_SUCCESS);
  EXPECT_EQ(list, (std::vector<USAGE>{1, 10, 24, 0, 0}));

  // Three usages are down but there is room for two: the call fails, yet the first two are still
  // delivered.
  EXPECT_EQ(Usages(c, 0x0C, report, HIDP_STATUS_BUFFER_TOO_SMALL, 2), (std::vector<USAGE>{1, 10}));
  Usages(c, 0x09, report, HIDP_STATUS_USAGE_NOT_FOUND);
  // The length must match the collection's 4 bytes, so 3 bytes are refused.
  Usages(c, 0x0C, {0, 0, 0}, HIDP_STATUS_INVALID_REPORT_LENGTH);
}

TEST(HidUsages, ArraysByReportId) {
  Collection keyboard(hid::test::kKeyboardAndConsumer, 0);
  // Left Shift (bit 1), then keys 4 and 0x29 in the array; 0 is no key.
  const std::vector<char> keys = {1, 0x02, 0, 0x04, 0x29, 0, 0, 0, 0};
  // Bit 1 of the modifier byte is the second usage from 0xE0, hence 0xE1. The modifiers come
  // before the array keys, as they do in the report.
  EXPECT_EQ(Usages(keyboard, 0x07, keys, HIDP_STATUS_SUCCESS), (std::vector<USAGE>{0xE1, 0x04, 0x29}));
  // A key code past the logical maximum names no key.
  EXPECT_EQ(Usages(keyboard, 0x07, {1, 0, 0, 0x66, 0, 0, 0, 0, 0}, HIDP_STATUS_SUCCESS), std::vector<USAGE>{});
  // Report ID 2 belongs to the other collection of the same descriptor, so the keyboard's handle
  // does not accept it.
  Usages(keyboard, 0x07, {2, 0, 0, 0, 0, 0, 0, 0, 0}, HIDP_STATUS_INCOMPATIBLE_REPORT_ID);
  // The most that can be down at once: eight modifier bits plus six array slots.
  EXPECT_EQ(HidP_MaxUsageListLength(HidP_Input, 0x07, keyboard.handle()), 8u + 6u);

  Collection consumer(hid::test::kKeyboardAndConsumer, 1);
  // The slots are 16 bits wide with the low byte first, so 0x23, 0x02 is usage 0x223.
  EXPECT_EQ(Usages(consumer, 0x0C, {2, static_cast<char>(0xE9), 0, 0x23, 0x02}, HIDP_STATUS_SUCCESS),
            (std::vector<USAGE>{0xE9, 0x223}));
}

TEST(HidUsages, ListDifference) {
  struct Case {
    std::vector<USAGE> previous, current, released, pressed;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {{4, 5, 0}, {5, 6, 0}, {4, 0, 0}, {6, 0, 0}},
      {{0, 0, 0}, {7, 8, 9}, {0, 0, 0}, {7, 8, 9}},
      {{7, 8, 9}, {0, 0, 0}, {7, 8, 9}, {0, 0, 0}},
      // A list ends at its first 0; what stands after it is not a usage.
      {{3, 0, 9}, {0, 9, 0}, {3, 0, 0}, {0, 0, 0}},
  };
  // In the second case 5 is in both lists and appears in neither result, 4 is released and 6
  // pressed. The filler in the output lists proves that every entry past the result is set to 0.
  for (const Case& c : cases) {
    std::vector<USAGE> released(3, 0xEEEE), pressed(3, 0xEEEE);
    ASSERT_EQ(HidP_UsageListDifference(c.previous.data(), c.current.data(), released.data(), pressed.data(), 3),
              HIDP_STATUS_SUCCESS);
    EXPECT_EQ(released, c.released);
    EXPECT_EQ(pressed, c.pressed);
  }
}

TEST(HidValues, SetAndGetInTheirFields) {
  Collection axes(hid::test::kAxes);
  std::vector<char> report = axes.Report(HidP_Input);
  // Only input reports here; a signed value is given as its 32-bit pattern.
  EXPECT_EQ(
      HidP_SetUsageValue(HidP_Input, 0x01, 0, 0x31, static_cast<std::uint32_t>(-5), axes.handle(), report.data(), 4),
      HIDP_STATUS_SUCCESS);
  EXPECT_EQ(HidP_SetUsageValue(HidP_Input, 0x01, 0, 0x32, 0x7F, axes.handle(), report.data(), 4), HIDP_STATUS_SUCCESS);
  // The three axes 0x30, 0x31 and 0x32 follow the ID byte in order. -5 is stored as its low eight
  // bits, 0xFB, in byte 2, and the untouched axis 0x30 stays 0.
  EXPECT_EQ(report, (std::vector<char>{0, 0, static_cast<char>(0xFB), 0x7F}));
  std::uint32_t value = 0;
  EXPECT_EQ(HidP_GetUsageValue(HidP_Input, 0x01, 0, 0x31, &value, axes.handle(), report.data(), 4),
            HIDP_STATUS_SUCCESS);
  // The raw field comes back without sign extension: 0xFB, not -5 as a 32-bit pattern.
  EXPECT_EQ(value, 0xFBu);
  EXPECT_EQ(HidP_SetUsageValue(HidP_Input, 0x01, 0, 0x30, 0x100, axes.handle(), report.data(), 4),
            HIDP_STATUS_VALUE_OUT_OF_RANGE);
  // -129 is 0xFFFFFF7F. Cutting it to eight bits would store 0x7F, which reads as +127, so the
  // call has to refuse it.
  EXPECT_EQ(
      HidP_SetUsageValue(HidP_Input, 0x01, 0, 0x30, static_cast<std::uint32_t>(-129), axes.handle(), report.data(), 4),
      HIDP_STATUS_VALUE_OUT_OF_RANGE);
  EXPECT_EQ(HidP_SetUsageValue(HidP_Input, 0x01, 0, 0x33, 1, axes.handle(), report.data(), 4),
            HIDP_STATUS_USAGE_NOT_FOUND);
  // When setting a value, a report type the collection lacks has its own status, unlike the
  // capability calls, which answer that the usage was not found.
  EXPECT_EQ(HidP_SetUsageValue(HidP_Output, 0x01, 0, 0x30, 1, axes.handle(), report.data(), 4),
            HIDP_STATUS_REPORT_DOES_NOT_EXIST);
  EXPECT_EQ(HidP_SetUsageValue(HidP_Input, 0x01, 0, 0x30, 1, axes.handle(), report.data(), 3),
            HIDP_STATUS_INVALID_REPORT_LENGTH);
}

TEST(HidValues, ReportIdIsWrittenIntoAZeroedReportAndChecked) {
  Collection c(hid::test::kVendorWithIds);
  std::vector<char> output = c.Report(HidP_Output);
  ASSERT_EQ(output.size(), 2u);
  // Byte 0 goes in as 0 and comes back as 4, the ID of the report that holds usage 2.
  ASSERT_EQ(HidP_SetUsageValue(HidP_Output, 0xFFA0, 0, 2, 0xA5, c.handle(), output.data(), 2), HIDP_STATUS_SUCCESS);
  EXPECT_EQ(output, (std::vector<char>{4, static_cast<char>(0xA5)}));

  std::vector<char> feature = {6, 0, 0};
  std::uint32_t value = 0;
  // An ID that is already set has to be that of the usage's report. Usage 4 lives in feature
  // report 5, so 6 is refused for reading and for writing.
  EXPECT_EQ(HidP_GetUsageValue(HidP_Feature, 0xFFA0, 0, 4, &value, c.handle(), feature.data(), 3),
            HIDP_STATUS_INCOMPATIBLE_REPORT_ID);
  EXPECT_EQ(HidP_SetUsageValue(HidP_Feature, 0xFFA0, 0, 4, 1, c.handle(), feature.data(), 3),
            HIDP_STATUS_INCOMPATIBLE_REPORT_ID);
  feature = {5, 0x11, 0x22};
  EXPECT_EQ(HidP_GetUsageValue(HidP_Feature, 0xFFA0, 0, 4, &value, c.handle(), feature.data(), 3), HIDP_STATUS_SUCCESS);
  EXPECT_EQ(value, 0x22u);
}

TEST(HidValues, OneUsageOverSeveralFieldsIsAValueArray) {
  Collection c(hid::test::kVendorCommands);
  std::vector<char> output = c.Report(HidP_Output);
  // Usage 3 covers more than one field of the 9-byte output report, so a single value would be
  // ambiguous and is refused. Usage 4 of the feature report has one field and is accepted.
  EXPECT_EQ(HidP_SetUsageValue(HidP_Output, 0xFFA0, 0, 3, 1, c.handle(), output.data(), 9), HIDP_STATUS_IS_VALUE_ARRAY);
  std::vector<char> feature = c.Report(HidP_Feature);
  EXPECT_EQ(HidP_SetUsageValue(HidP_Feature, 0xFFA0, 0, 4, 0x5A, c.handle(), feature.data(), 2), HIDP_STATUS_SUCCESS);
  EXPECT_EQ(feature, (std::vector<char>{0, 0x5A}));
}

// Fields that do not start on a byte boundary, as in the mouse report.
TEST(HidValues, FieldsAcrossByteBoundaries) {
  const std::vector<std::uint8_t> bytes = {0x09, 0x01, 0xA1, 0x01, 0x75, 0x03, 0x95, 0x01, 0x09, 0x01, 0x81, 0x02,
                                           0x75, 0x0B, 0x09, 0x02, 0x81, 0x02, 0x75, 0x02, 0x81, 0x01, 0xC0};
  std::vector<hid::TopLevelCollection> collections;
  ASSERT_EQ(hid::ParseReportDescriptor(bytes, collections), HIDP_STATUS_SUCCESS);
  PHIDP_PREPARSED_DATA handle = hid::MakePreparsedDataHandle(collections[0].preparsed);
  std::vector<char> report(3);
  // The wider field is set first, leaving 0x58, 0x2D. Setting the low three bits afterwards must
  // keep the upper five of the shared byte: (0x5AB << 3) | 5 is 0x2D5D, stored low byte first.
  ASSERT_EQ(HidP_SetUsageValue(HidP_Input, 0, 0, 2, 0x5AB, handle, report.data(), 3), HIDP_STATUS_SUCCESS);
  ASSERT_EQ(HidP_SetUsageValue(HidP_Input, 0, 0, 1, 0x5, handle, report.data(), 3), HIDP_STATUS_SUCCESS);
  // Bits 0-2: 5; bits 3-13: 0x5AB.
  EXPECT_EQ(report, (std::vector<char>{0, 0x5D, 0x2D}));
  std::uint32_t value = 0;
  EXPECT_EQ(HidP_GetUsageValue(HidP_Input, 0, 0, 2, &value, handle, report.data(), 3), HIDP_STATUS_SUCCESS);
  EXPECT_EQ(value, 0x5ABu);
  HidD_FreePreparsedData(handle);
}

TEST(HidHandles, OnlyLiveHandlesAreServed) {
  std::vector<hid::TopLevelCollection> collections;
  ASSERT_EQ(hid::ParseReportDescriptor(hid::test::kAxes.bytes, collections), HIDP_STATUS_SUCCESS);
  PHIDP_PREPARSED_DATA first = hid::MakePreparsedDataHandle(collections[0].preparsed);
  PHIDP_PREPARSED_DATA second = hid::MakePreparsedDataHandle(collections[0].preparsed);
  EXPECT_NE(first, second);
  HIDP_CAPS caps;
  EXPECT_TRUE(HidD_FreePreparsedData(first));
  // Both handles stand for the same preparsed data, and freeing one leaves the other working.
  EXPECT_EQ(HidP_GetCaps(second, &caps), HIDP_STATUS_SUCCESS);
  // A handle has to match exactly; one byte past a live one is refused and the live one is left
  // alone.
  EXPECT_FALSE(
      HidD_FreePreparsedData(reinterpret_cast<PHIDP_PREPARSED_DATA>(reinterpret_cast<std::uintptr_t>(second) + 1)));
  EXPECT_TRUE(HidD_FreePreparsedData(second));
  // A second free and a free of null report failure and do nothing else.
  EXPECT_FALSE(HidD_FreePreparsedData(second));
  EXPECT_FALSE(HidD_FreePreparsedData(nullptr));
  EXPECT_EQ(hid::MakePreparsedDataHandle(nullptr), nullptr);
  EXPECT_EQ(HidP_GetCaps(nullptr, &caps), HIDP_STATUS_INVALID_PREPARSED_DATA);
  EXPECT_EQ(HidP_MaxUsageListLength(HidP_Input, 0, nullptr), 0u);

  GUID guid{};
  HidD_GetHidGuid(&guid);
  EXPECT_EQ(guid, GUID_DEVINTERFACE_HID);
}

// A handle freed on one thread while another reads through it (the sanitizer
// runs watch this).
TEST(HidHandles, FreeWhileInUse) {
  std::vector<hid::TopLevelCollection> collections;
  ASSERT_EQ(hid::ParseReportDescriptor(hid::test::kConsumerButtons.bytes, collections), HIDP_STATUS_SUCCESS);
  PHIDP_PREPARSED_DATA handle = hid::MakePreparsedDataHandle(collections[0].preparsed);
  // From here on the handle alone keeps the preparsed data alive, so the free below can drop the
  // last owner while a read is under way.
  collections.clear();
  std::thread reader([handle] {
    for (int i = 0; i < 1000; ++i) {
      HIDP_CAPS caps;
      const NTSTATUS status = HidP_GetCaps(handle, &caps);
      // The free may land before, between or after the reads. Each read must therefore give either
      // the full answer or the status for a dead handle, and the first refusal ends the loop.
      if (status != HIDP_STATUS_SUCCESS) {
        EXPECT_EQ(status, HIDP_STATUS_INVALID_PREPARSED_DATA);
        break;
      }
      EXPECT_EQ(caps.InputReportByteLength, 4);
    }
  });
  EXPECT_TRUE(HidD_FreePreparsedData(handle));
  // The thread has to be joined before it goes out of scope, or its destructor ends the program.
  reader.join();
}

}  // namespace
}  // namespace hestora::platform
