// The notification handler inside the manager on the host bus, against
// hidraw nodes emulated by umockdev: a microphone plugged in joins through
// the udev monitor's uevent, its buttons reach the callback, and unplugging
// it closes it. Runs under umockdev-wrapper.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "mvkusblb/MvkUsbLb.h"
#include "platform/devices/host/host_bus.h"
#include "tests/TempFolder.h"
#include "tests/mvkusblb/hid_bus_fixture.h"
#include "tests/platform/devices/host/hidraw_mock.h"

namespace hestora::mvkusblb::testing {
namespace {

constexpr std::uint32_t kM1400 = (std::uint32_t{ids::PID_TALVIO_M1400} << 16) | ids::VID_KORVANE;

class DevNotifyOnHost : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!m_mock.Active()) FAIL() << "needs the umockdev preload: run under umockdev-wrapper";
    // Without a system bus here, only the power events are missing.
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + m_folder.File("no-bus")).c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", m_folder.Path().c_str(), 1);
    m_previous = devices::SetBusForTesting(devices::host::MakeHostBus());
    CallbackRecorder::Instance().Clear();
  }
  void TearDown() override {
    m_manager.reset();
    devices::SetBusForTesting(m_previous);
  }

  // The events once `count` have come; the udev monitor's thread and the
  // emulated nodes are slower than the simulated bus.
  static std::vector<Event> Events(std::size_t count) {
    std::vector<Event> events;
    for (int i = 0; i < 3 && events.size() < count; ++i) events = CallbackRecorder::Instance().WaitFor(count);
    return events;
  }

  tests::TempFolder m_folder;
  devices::testing::HidrawMock m_mock;
  std::shared_ptr<devices::Bus> m_previous;
  std::unique_ptr<CHidManager> m_manager = std::make_unique<CHidManager>();
};

TEST_F(DevNotifyOnHost, AMicrophonePluggedInJoinsReportsItsButtonsAndLeavesWhenUnplugged) {
  ASSERT_EQ(m_manager->Open(0, &CallbackRecorder::Callback, platform::GetModuleHandle(nullptr)), HID_SUCCESS);
  ASSERT_EQ(m_manager->Activate(0, nullptr), HID_SUCCESS);
  EXPECT_EQ(m_manager->GetNumHidDevices(0), 0);

  m_mock.Add({"1-2", 5, ids::VID_KORVANE, ids::PID_TALVIO_M1400, 0x0100, "SN-1", kConsumerDescriptor}, 0,
             /*announce=*/true);
  std::vector<Event> events = Events(1);
  ASSERT_EQ(events.size(), 1u);
  const std::uint32_t number = events[0].deviceNumber;
  EXPECT_EQ(events[0], (Event{number, kM1400, HID_EVENT_CONNECTION, HID_CONNECTION_ARRIVED}));
  EXPECT_EQ(m_manager->GetNumHidDevices(0), 1);

  // Button 8 (usage 8) pressed: no report id on hidraw for this collection.
  m_mock.SendInput(0, {0x80, 0x00});
  events = Events(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1], (Event{number, kM1400, HID_EVENT_BUTTON, 12}));

  m_mock.Remove(0);
  events = Events(3);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2], (Event{number, kM1400, HID_EVENT_CONNECTION, HID_CONNECTION_REMOVED}));
  EXPECT_EQ(m_manager->GetNumHidDevices(0), 0);
}

}  // namespace
}  // namespace hestora::mvkusblb::testing
