// The manager on the host backend against microphones emulated by umockdev:
// arrivals and removals come from uevents through the udev monitor.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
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

constexpr std::uint32_t kM1400 = (std::uint32_t{PID_TALVIO_M1400} << 16) | VID_KORVANE;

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
  // The connection events once there are `count` of them (bounded wait).
  std::vector<Event> ConnectionEvents(std::size_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(900);
    std::vector<Event> events;
    for (;;) {
      events.clear();
      for (const Event& event : CallbackRecorder::Instance().Events())
        if (event.type == HID_EVENT_CONNECTION) events.push_back(event);
      if (events.size() >= count || std::chrono::steady_clock::now() >= until) return events;
      CallbackRecorder::Instance().WaitFor(CallbackRecorder::Instance().Events().size() + 1);
    }
  }

  devices::testing::HidrawMock m_mock;
  std::shared_ptr<devices::Bus> m_simulated;
  std::unique_ptr<CHidManager> m_manager;
};

TEST_F(HidManagerHostTest, PluggingAndUnpluggingAMicrophoneReachTheCallback) {
  ASSERT_EQ(m_manager->Open(0, &CallbackRecorder::Callback, platform::GetModuleHandle(nullptr)), HID_SUCCESS);
  EXPECT_EQ(m_manager->GetNumHidDevices(0), 0);

  m_mock.Add(Microphone("1-2", 5), 0, /*announce=*/true);
  std::vector<Event> events = ConnectionEvents(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].vendorProductId, kM1400);
  EXPECT_EQ(events[0].data, HID_CONNECTION_ARRIVED);
  EXPECT_EQ(m_manager->GetNumHidDevices(kM1400), 1);

  m_mock.Remove(0);
  events = ConnectionEvents(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1], (Event{events[0].deviceNumber, kM1400, HID_EVENT_CONNECTION, HID_CONNECTION_REMOVED}));
  EXPECT_EQ(m_manager->GetNumHidDevices(0), 0);
}

}  // namespace
}  // namespace hestora::mvkusblb::testing
