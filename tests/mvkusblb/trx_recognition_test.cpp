// The TRX recorders through the manager: the device list creates their
// classes, attaches each command collection to the recorder of its serial
// number and tells a recorder of a bar-code scanner found before it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mvkusblb/MvkUsbLb.h"
#include "platform/device_ids.h"
#include "platform/devices/sim/sim_trx_recorder.h"
#include "tests/mvkusblb/mvkusblb_fixture.h"

namespace hestora::mvkusblb::testing {
namespace {

using devices::sim::SimTrxRecorder;

class TrxRecognitionTest : public MvkUsbLbTest {
 protected:
  void SetUp() override {
    MvkUsbLbTest::SetUp();
    m_manager = std::make_unique<CHidManager>();
  }
  void TearDown() override {
    m_manager.reset();
    MvkUsbLbTest::TearDown();
  }
  static SimTrxRecorder Recorder(const std::string& name, std::uint16_t productId, const std::u16string& serial) {
    devices::sim::SimTrxRecorderConfig config;
    config.name = name;
    config.attributes = {ids::VID_KORVANE, productId, 0x0100};
    config.serial = serial;
    return devices::sim::MakeTrxRecorder(config);
  }
  // The device number and additional information of the list's device at `index`.
  HidDeviceInfo InfoAt(std::uint32_t index) {
    HidDeviceInfo info = {};
    EXPECT_EQ(m_manager->GetDeviceInfo(index, &info), HID_SUCCESS);
    return info;
  }

  std::unique_ptr<CHidManager> m_manager;
};

TEST_F(TrxRecognitionTest, CommandCollectionEnumeratedFirstGoesToTheRecorderOfItsSerialNumber) {
  const SimTrxRecorder first = Recorder("first", ids::PID_TRX3400_00, u"1001");
  const SimTrxRecorder second = Recorder("second", ids::PID_TRX3700_52, u"1002");
  first.command->SetStatus(0x81, 1);
  // Both command collections come before the recorders; the second's has
  // another serial number than the first recorder.
  m_bus->Attach(first.command);
  m_bus->Attach(second.command);
  m_bus->Attach(first.main);
  m_bus->Attach(second.main);
  ASSERT_EQ(m_manager->Open(0, nullptr, nullptr), HID_SUCCESS);
  ASSERT_EQ(m_manager->GetNumHidDevices(0), 2);
  const HidDeviceInfo firstInfo = InfoAt(0);
  const HidDeviceInfo secondInfo = InfoAt(1);
  EXPECT_STREQ(firstInfo.szDeviceType, "TRX3400_00");
  EXPECT_STREQ(secondInfo.szDeviceType, "TRX3700_52");

  EXPECT_EQ(m_manager->SetCommandMode(firstInfo.dwDeviceNumber, 211), ERR_FILE_NOT_FOUND);
  EXPECT_EQ(m_manager->SetCommandMode(secondInfo.dwDeviceNumber, 220), HID_SUCCESS);
  EXPECT_EQ(first.command->OutputReports().size(), 1u);
  EXPECT_EQ(second.command->OutputReports().size(), 1u);
}

TEST_F(TrxRecognitionTest, RecorderWithoutACommandCollectionOfItsSerialGetsNone) {
  const SimTrxRecorder recorder = Recorder("rec", ids::PID_TRX3400_00, u"2001");
  const SimTrxRecorder other = Recorder("other", ids::PID_TRX3400_00, u"2002");
  m_bus->Attach(other.command);
  m_bus->Attach(recorder.main);
  ASSERT_EQ(m_manager->Open(0, nullptr, nullptr), HID_SUCCESS);
  ASSERT_EQ(m_manager->GetNumHidDevices(0), 1);
  EXPECT_EQ(m_manager->SetCommandMode(InfoAt(0).dwDeviceNumber, 210), ERR_WRITE_REPORT);
  EXPECT_TRUE(other.command->OutputReports().empty());
}

TEST_F(TrxRecognitionTest, BarcodeScannerBeforeAnyRecorderIsGivenToTheNextOne) {
  const SimTrxRecorder recorder = Recorder("rec", ids::PID_TRX3600_00, u"3001");
  m_bus->Attach(recorder.barcode);
  m_bus->Attach(recorder.main);
  m_bus->Attach(recorder.command);
  ASSERT_EQ(m_manager->Open(0, nullptr, nullptr), HID_SUCCESS);
  ASSERT_EQ(m_manager->GetNumHidDevices(0), 1);
  EXPECT_EQ(InfoAt(0).dwAdditionalInfo, 2u);
  EXPECT_NE(LoggedSinceStart().find("AddDeviceInfo: TRX Barcode"), std::string::npos);
}

// Recorders without a serial number are no match for each other, and a
// scanner goes only to the recorder of its own serial number, whichever was
// found last.
TEST_F(TrxRecognitionTest, ScannersAndCommandCollectionsGoOnlyToTheirOwnRecorder) {
  const SimTrxRecorder owner = Recorder("owner", ids::PID_TRX3600_00, u"77");
  const SimTrxRecorder anonymous = Recorder("anonymous", ids::PID_TRX3600_00, u"");
  const SimTrxRecorder otherAnonymous = Recorder("other", ids::PID_TRX3600_00, u"");
  m_bus->Attach(owner.main);
  m_bus->Attach(otherAnonymous.command);
  m_bus->Attach(anonymous.main);
  m_bus->Attach(owner.barcode);
  ASSERT_EQ(m_manager->Open(0, nullptr, nullptr), HID_SUCCESS);
  ASSERT_EQ(m_manager->GetNumHidDevices(0), 2);
  const HidDeviceInfo ownerInfo = InfoAt(0);
  const HidDeviceInfo anonymousInfo = InfoAt(1);
  EXPECT_EQ(ownerInfo.dwAdditionalInfo, 2u);
  EXPECT_EQ(anonymousInfo.dwAdditionalInfo, 0u);
  EXPECT_EQ(m_manager->SetCommandMode(anonymousInfo.dwDeviceNumber, 210), ERR_WRITE_REPORT);
  EXPECT_TRUE(otherAnonymous.command->OutputReports().empty());
}

}  // namespace
}  // namespace hestora::mvkusblb::testing
