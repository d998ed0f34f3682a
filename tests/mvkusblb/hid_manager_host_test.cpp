// The manager on the host backend against microphones emulated by umockdev:
// removals come from uevents through the udev monitor.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mvkusblb/MvkUsbLb.h"
#include "platform/devices/bus.h"
#include "platform/devices/host/host_bus.h"
#include "platform/devices/modules.h"
#include "tests/mvkusblb/hid_bus_fixture.h"
#include "tests/platform/devices/host/hidraw_mock.h"

namespace hestora::mvkusblb::testing {
namespace {

using namespace hestora::ids;

devices::testing::EmulatedHid Microphone(const std::string& usbDevice, int address) {
  return {usbDevice, address, VID_KORVANE, PID_TALVIO_M1400, 0x0100, "SN-7", kConsumerDescriptor};
}

class HidManagerHostTest : public MvkUsbLbTest {
 protected:
  void SetUp() override {
    MvkUsbLbTest::SetUp();
    if (!m_mock.Active()) GTEST_FAIL() << "needs the umockdev preload: run under umockdev-wrapper";
    // Without a system bus here, only the power events are missing.
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/hestora-test-bus", 1);
    m_simulated = devices::SetBusForTesting(devices::host::MakeHostBus());
    m_manager = std::make_unique<CHidManager>();
  }
  void TearDown() override {
    m_manager.reset();
    devices::SetBusForTesting(m_simulated);
    MvkUsbLbTest::TearDown();
  }

  devices::testing::HidrawMock m_mock;
  std::shared_ptr<devices::Bus> m_simulated;
  std::unique_ptr<CHidManager> m_manager;
};

TEST_F(HidManagerHostTest, AnUnpluggedMicrophoneLeavesTheListWithEvent41) {
  m_mock.Add(Microphone("1-2", 5), 0);
  ASSERT_EQ(m_manager->Open(0, &CallbackRecorder::Callback, platform::GetModuleHandle(nullptr)), HID_SUCCESS);
  ASSERT_EQ(m_manager->GetNumHidDevices(kM1400), 1);
  HidDeviceInfo info = {};
  ASSERT_EQ(m_manager->GetDeviceInfo(0, &info), HID_SUCCESS);
  // Its handle is registered for removal on the notification thread.
  ASSERT_TRUE(Logged("m_hDeviceNotification"));

  m_mock.Remove(0);
  EXPECT_EQ(ConnectionEvents(1),
            (std::vector<Event>{{info.dwDeviceNumber, kM1400, HID_EVENT_CONNECTION, HID_CONNECTION_REMOVED}}));
  EXPECT_EQ(m_manager->GetNumHidDevices(0), 0);
}

TEST_F(HidManagerHostTest, APluggedInMicrophoneJoinsTheListWithEvent40) {
  ASSERT_EQ(m_manager->Open(0, &CallbackRecorder::Callback, platform::GetModuleHandle(nullptr)), HID_SUCCESS);
  EXPECT_EQ(m_manager->GetNumHidDevices(0), 0);

  m_mock.Add(Microphone("1-2", 5), 0, /*announce=*/true);
  const std::vector<Event> events = ConnectionEvents(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].vendorProductId, kM1400);
  EXPECT_EQ(events[0].data, HID_CONNECTION_ARRIVED);
  EXPECT_EQ(m_manager->GetNumHidDevices(kM1400), 1);
}

// Without the udev rules an ordinary user's manager finds no microphone; the
// log says which node it could not open and which rule gives access.
TEST_F(HidManagerHostTest, AMicrophoneTheUserMayNotOpenIsNamedInTheLogWithTheRule) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give the node to root alone and open it as another user";
  m_mock.Add(Microphone("1-2", 5), 0);
  m_mock.RestrictNode(0);
  std::filesystem::permissions(LogFile(), std::filesystem::perms::all);  // the other user logs too
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(::seteuid(65534), 0);
  const std::int32_t opened = m_manager->Open(0, nullptr, 0);
  const std::int32_t found = m_manager->GetNumHidDevices(0);
  ASSERT_EQ(::seteuid(0), 0);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(opened, HID_SUCCESS);
  EXPECT_EQ(found, 0);
  EXPECT_TRUE(Logged("cannot open /dev/hidraw0: Permission denied")) << LoggedSinceStart();
  EXPECT_TRUE(Logged("70-hestora-hid.rules")) << LoggedSinceStart();
  EXPECT_NE(printed.find("cannot open /dev/hidraw0: Permission denied (crw------- root root)"), std::string::npos)
      << printed;
}

}  // namespace
}  // namespace hestora::mvkusblb::testing
