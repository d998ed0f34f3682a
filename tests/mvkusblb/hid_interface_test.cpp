/*
 * Drives HidInterface against a scripted simulated HID device: each test writes or reads through
 * the interface and then compares the reports the simulation recorded, or the bytes that reached
 * the caller's buffer. The fixture attaches a device and opens it first, so each test starts with
 * an open interface. On the device side a report begins with an id byte, which the custom data
 * calls add when writing and leave out when reading.
 */
#include "mvkusblb/device/HidInterface.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/mvkusblb/mvkusblb_fixture.h"

namespace hestora::mvkusblb::testing {
namespace {

using devices::testing::kVendorDescriptor;  // 9-byte reports in and out

class HidInterfaceTest : public MvkUsbLbTest {
 protected:
  void SetUp() override {
    MvkUsbLbTest::SetUp();
    m_hid = AttachHid("cmd", kVendorDescriptor);
    ASSERT_EQ(m_interface.OpenHidDevice("sim:cmd:hid:0", false), 1);
  }
  std::shared_ptr<devices::sim::SimScriptedHidDevice> m_hid;
  HidInterface m_interface;
};

TEST_F(HidInterfaceTest, CloseAnswersWhetherAnythingWasOpen) {
  // SetUp has opened the device, so the first close finds something and answers 0, the second
  // finds nothing and answers 1. Opening counts the other way round: 1 is success.
  EXPECT_EQ(m_interface.CloseHidDevice(), 0);
  EXPECT_EQ(m_interface.CloseHidDevice(), 1);
  EXPECT_EQ(m_interface.OpenHidDevice("sim:cmd:hid:0", false), 1);
  EXPECT_EQ(m_interface.OpenHidDevice("sim:missing:hid:0", false), 0);
}

TEST_F(HidInterfaceTest, WriteCustomDataCopiesNoMoreThanTheCallersFrame) {
  const std::array<std::uint8_t, 12> longFrame = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::array<std::uint8_t, 3> shortFrame = {0xA1, 0xA2, 0xA3};
  // A report holds eight data bytes after the id, so 9 to 12 of the long frame are dropped, while
  // the short frame is filled up with zeros.
  EXPECT_EQ(m_interface.WriteCustomData(longFrame.data(), longFrame.size()), 1);
  EXPECT_EQ(m_interface.WriteCustomData(shortFrame.data(), shortFrame.size()), 1);
  EXPECT_EQ(m_hid->OutputReports(), (std::vector<std::vector<std::uint8_t>>{{0, 1, 2, 3, 4, 5, 6, 7, 8},
                                                                            {0, 0xA1, 0xA2, 0xA3, 0, 0, 0, 0, 0}}));
  m_hid->FailWrites(31);
  EXPECT_EQ(m_interface.WriteCustomData(longFrame.data(), longFrame.size()), 0);
}

// Report id 0x12: 9-byte input reports.
const std::vector<std::uint8_t> kReportIdDescriptor = {0x06, 0xA0, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85,
                                                       0x12, 0x09, 0x02, 0x15, 0x00, 0x26, 0xFF, 0x00,
                                                       0x75, 0x08, 0x95, 0x08, 0x81, 0x02, 0xC0};

TEST_F(HidInterfaceTest, ReadFromDeviceGivesTheFirstTwoBytes) {
  auto hid = AttachHid("ids", kReportIdDescriptor);
  HidInterface withIds;
  ASSERT_EQ(withIds.OpenHidDevice("sim:ids:hid:0", false), 1);
  // The id byte counts as the first of the two: 0x12 becomes the high byte and 0x34 the low one.
  ASSERT_TRUE(hid->SendInput(std::vector<std::uint8_t>{0x12, 0x34, 3, 4, 5, 6, 7, 8, 9}));
  std::uint32_t value = 0;
  EXPECT_EQ(withIds.ReadFromDevice(0, &value), 1);
  EXPECT_EQ(value, 0x1234u);
}

TEST_F(HidInterfaceTest, ReadCustomDataGivesTheReportWithinTheCallersFrame) {
  m_hid->SendInput(std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8});
  std::array<std::uint8_t, 8> frame = {};
  EXPECT_EQ(m_interface.ReadCustomData(frame.data(), frame.size()), 1);
  EXPECT_EQ(frame, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));

  m_hid->SendInput(std::vector<std::uint8_t>{0, 9, 9, 9, 9, 9, 9, 9, 9});
  // The 0xEE bytes lie beyond the length of 3 passed below, so they change if the eight-byte
  // payload is copied whole.
  std::array<std::uint8_t, 6> guarded = {0, 0, 0, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(m_interface.ReadCustomData(guarded.data(), 3), 1);
  EXPECT_EQ(guarded, (std::array<std::uint8_t, 6>{9, 9, 9, 0xEE, 0xEE, 0xEE}));
}

TEST_F(HidInterfaceTest, AFailedReadHandsOutTheLastError) {
  m_hid->FailReadAt(1, 31);
  m_hid->SendInput(std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8});
  std::uint32_t value = 0;
  // On failure the value is an error code and not report data, so a caller has to look at the
  // result first.
  EXPECT_EQ(m_interface.ReadFromDevice(0, &value), 0);
  EXPECT_EQ(value, 31u);
  std::array<std::uint8_t, 8> frame = {};
  m_interface.CloseHidDevice();
  EXPECT_EQ(m_interface.ReadCustomData(frame.data(), frame.size()), 0);
}

}  // namespace
}  // namespace hestora::mvkusblb::testing
