// The upgrade round trip of the simulated Talvio II at the bus: the upgrade
// frame takes the HID interface away, the DFU interface arrives with the same
// parent, and a whole image loaded and a reset bring the microphone back with
// the version the image names; anything less leaves it in firmware-upgrade mode.
#include <gtest/gtest.h>

#include <utility>

#include "platform/core/last_error.h"
#include "platform/devices/dfu_driver.h"
#include "platform/devices/hid/hidsdi.h"
#include "platform/devices/sim/firmware_image.h"
#include "platform/devices/sim/sim_talvio2_device.h"
#include "tests/platform/devices/dfu_client.h"
#include "tests/platform/devices/sim/hid_fixture.h"

namespace hestora::devices::testing {
namespace {

using namespace hestora::platform;
using namespace std::chrono_literals;

constexpr char kHidPath[] = "sim:mic:hid:0";

class Talvio2Upgrade : public SimHidTest {
 protected:
  void SetUp() override {
    SimHidTest::SetUp();
    Talvio2Firmware::State state;
    state.qmxNumber = 0x2100;
    m_mic = std::make_shared<sim::SimTalvio2Device>("mic", HidAttributes{ids::VID_KORVANE, ids::PID_TALVIO2_A, 0x0113},
                                                    u"SN000042", state, sim::MakeImage(0x0113),
                                                    sim::Talvio2Upgrade{20ms, 500ms, 20ms, 500ms});
    m_mic->SetPort("usb-1");
    m_bus->Attach(m_mic);
    m_bus->WaitUntilIdle();
  }

  using Talvio2Firmware = sim::Talvio2Firmware;

  std::vector<std::string> Present(const GUID& interfaceClass) {
    std::uint32_t error = 1;
    std::vector<std::string> paths;
    for (const auto& info : m_bus->PresentInterfaces(interfaceClass, error)) paths.push_back(info.instanceId);
    return paths;
  }
  std::string Parent(const std::string& instance) {
    std::string parent;
    EXPECT_EQ(m_bus->ParentInstance(instance, parent), ERROR_SUCCESS) << instance;
    return parent;
  }
  void Pass(std::chrono::milliseconds time) {
    Advance(time);
    m_bus->WaitUntilIdle();
  }
  bool WriteFrame(HANDLE handle, std::uint8_t command) {
    const std::vector<std::uint8_t> report = {0, command, 0, 0, 0, 0, 0, 0, 0, 0};
    std::uint32_t done = 0;
    return WriteFile(handle, report.data(), 10, &done, nullptr);
  }
  // Upgrade frame through the HID interface until the DFU interface is there.
  void EnterUpgradeMode() {
    HANDLE hid = Open(kHidPath);
    ASSERT_NE(hid, INVALID_HANDLE_VALUE);
    const std::string parent = Parent(kHidPath);
    ASSERT_TRUE(WriteFrame(hid, 0x08));
    Pass(19ms);
    EXPECT_EQ(Present(GUID_DEVINTERFACE_HID), std::vector<std::string>{kHidPath});
    Pass(1ms);
    EXPECT_TRUE(Present(GUID_DEVINTERFACE_HID).empty());
    EXPECT_FALSE(WriteFrame(hid, 0x87));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    Pass(499ms);
    EXPECT_TRUE(Present(GUID_DEVINTERFACE_DFU).empty());
    Pass(1ms);
    ASSERT_EQ(Present(GUID_DEVINTERFACE_DFU), std::vector<std::string>{"sim:mic-dfu"});
    EXPECT_EQ(Parent("sim:mic-dfu"), parent);
    m_dfu = OpenFirstDfuDevice();
    ASSERT_NE(m_dfu, INVALID_HANDLE_VALUE);
    m_handles.push_back(m_dfu);
  }
  // The microphone's version number once it is back after a reset, or none.
  std::optional<std::uint16_t> VersionAfterReset() {
    EXPECT_TRUE(SimpleRequest(m_dfu, dfu::IOCTL_DFU_RESET));
    Pass(1000ms);
    if (Present(GUID_DEVINTERFACE_HID).empty()) return std::nullopt;
    EXPECT_TRUE(Present(GUID_DEVINTERFACE_DFU).empty());
    HANDLE hid = Open(kHidPath);
    HIDD_ATTRIBUTES attributes{};
    EXPECT_TRUE(HidD_GetAttributes(hid, &attributes));
    return attributes.VersionNumber;
  }

  std::shared_ptr<sim::SimTalvio2Device> m_mic;
  HANDLE m_dfu = INVALID_HANDLE_VALUE;
};

TEST_F(Talvio2Upgrade, AWholeImageAndAResetBringTheMicrophoneBackWithTheImagesVersion) {
  ASSERT_NO_FATAL_FAILURE(EnterUpgradeMode());
  const std::vector<std::uint8_t> image = sim::MakeImage(0x0114, 1000);
  ASSERT_TRUE(Download(m_dfu, image).ok);
  std::vector<std::uint8_t> readBack;
  ASSERT_TRUE(Upload(m_dfu, readBack).ok);
  EXPECT_EQ(readBack, image);

  EXPECT_EQ(VersionAfterReset(), 0x0114);
  EXPECT_EQ(Parent(kHidPath), "sim:usb:usb-1");
  // Its firmware's state outlives the round trip.
  EXPECT_EQ(m_mic->Firmware().Snapshot().qmxNumber, 0x2100);
  EXPECT_EQ(m_mic->Upgrades(), 1u);
  EXPECT_EQ(m_mic->Restarts(), 1u);

  // And it goes round again.
  ASSERT_NO_FATAL_FAILURE(EnterUpgradeMode());
  ASSERT_TRUE(Download(m_dfu, sim::MakeImage(0x0203)).ok);
  EXPECT_EQ(VersionAfterReset(), 0x0203);
}

TEST_F(Talvio2Upgrade, WhatIsNotAWholeImageNamingItsVersionLeavesItInFirmwareUpgradeMode) {
  struct Case {
    const char* what;
    std::optional<sim::Fault> fault;
    std::vector<std::uint8_t> image;
  };
  sim::Fault failing;
  failing.request = dfu::Request::download;
  failing.block = 3;
  const Case cases[] = {
      {"download cut short", failing, sim::MakeImage(0x0114, 1000)},
      {"image naming no version", std::nullopt, std::vector<std::uint8_t>(1000, 0x5A)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();  // a microphone of its own
    if (c.fault) m_mic->DfuMode()->AddFault(*c.fault);
    ASSERT_NO_FATAL_FAILURE(EnterUpgradeMode());
    EXPECT_EQ(Download(m_dfu, c.image).ok, !c.fault);
    EXPECT_EQ(VersionAfterReset(), std::nullopt);
    EXPECT_EQ(Present(GUID_DEVINTERFACE_DFU), std::vector<std::string>{"sim:mic-dfu"});
    EXPECT_EQ(m_mic->Restarts(), 0u);

    // A whole image loaded afterwards still brings it back.
    ASSERT_TRUE(Download(m_dfu, sim::MakeImage(0x0115)).ok);
    EXPECT_EQ(VersionAfterReset(), 0x0115);
    for (HANDLE handle : std::exchange(m_handles, {})) CloseHandle(handle);
  }
}

TEST_F(Talvio2Upgrade, AResetWithoutADownloadRestartsTheImageItHad) {
  ASSERT_NO_FATAL_FAILURE(EnterUpgradeMode());
  EXPECT_EQ(VersionAfterReset(), 0x0113);
}

}  // namespace
}  // namespace hestora::devices::testing
