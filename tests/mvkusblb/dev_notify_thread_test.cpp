// The notification handler inside the manager on the simulated bus, beyond
// the manager's own tests of arrivals and removals: the sleep delay around a
// suspend, arrivals while suspended, hot keys, and the handler's end.
#include "mvkusblb/notify/CDNHandler.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "mvkusblb/MvkUsbLb.h"
#include "mvkusblb/list/UsbHidDeviceList.h"
#include "tests/mvkusblb/hid_bus_fixture.h"

namespace hestora::mvkusblb::testing {
namespace {

using namespace hestora::platform;

class DevNotifyManager : public HidBusTest {
 protected:
  void TearDown() override {
    m_manager.reset();
    HidBusTest::TearDown();
  }

  // Opened with the recording callback and activated, as an application
  // that wants the devices' events does.
  void OpenAndActivate() {
    ASSERT_EQ(m_manager->Open(0, &CallbackRecorder::Callback, GetModuleHandle(nullptr)), HID_SUCCESS);
    ASSERT_EQ(m_manager->Activate(0, nullptr), HID_SUCCESS);
    m_window = FindWindow(kNotificationWindowName, kNotificationWindowName);
    ASSERT_NE(m_window, nullptr);
  }
  // The number of the device the last event came from.
  static std::uint32_t LastNumber() { return CallbackRecorder::Instance().Events().back().deviceNumber; }
  // A hot key as a marker, twice: once both have come, so have the events
  // of every notification before them and of the registrations that handling
  // those posted. The events since the last call, without the markers.
  std::vector<Event> EventsUpTo(std::uintptr_t marker) {
    const auto isMarker = [&](const Event& event) { return event.type == HID_EVENT_BUTTON && event.data == marker; };
    m_bus->WaitUntilIdle();
    std::vector<Event> events;
    for (std::ptrdiff_t round = 1; round <= 2; ++round) {
      EXPECT_TRUE(PostMessage(m_window, WM_HOTKEY, marker, 0));
      for (std::size_t count = std::max(events.size(), m_seen) + 1;
           std::count_if(events.begin(), events.end(), isMarker) < round && count < m_seen + 20; ++count)
        events = CallbackRecorder::Instance().WaitFor(count);
    }
    std::vector<Event> since(events.begin() + static_cast<std::ptrdiff_t>(std::min(m_seen, events.size())),
                             events.end());
    m_seen = events.size();
    std::erase_if(since, isMarker);
    return since;
  }

  std::unique_ptr<CHidManager> m_manager = std::make_unique<CHidManager>();
  HWND m_window = nullptr;
  std::size_t m_seen = 0;
};

TEST_F(DevNotifyManager, SuspendClosesEveryDeviceBeforeTheSleepAndResumeOpensThemAgain) {
  PlugMicrophone("first");
  PlugMicrophone("second");
  OpenAndActivate();
  EXPECT_TRUE(EventsUpTo(1).empty());
  // The hot key went through the first listed device.
  const std::uint32_t number = LastNumber();
  EXPECT_GE(number, UsbHidDeviceList::kFirstDeviceNumber);
  EXPECT_EQ(CallbackRecorder::Instance().Events().back(), (Event{number, kM1400, HID_EVENT_BUTTON, 1}));
  EXPECT_EQ(m_bus->SleepDelaysHeld(), 1u);

  m_bus->Suspend();
  const std::vector<Event> closed = EventsUpTo(2);
  EXPECT_EQ(closed, (std::vector<Event>{{number, kM1400, HID_EVENT_CONNECTION, HID_CONNECTION_SUSPENDED},
                                        {number + 1, kM1400, HID_EVENT_CONNECTION, HID_CONNECTION_SUSPENDED}}));
  EXPECT_EQ(m_manager->GetNumHidDevices(0), 0);
  EXPECT_EQ(m_bus->SleepDelaysHeld(), 0u);
  // With no device open the hot key still reaches the application.
  EXPECT_EQ(CallbackRecorder::Instance().Events().back(), (Event{999, kM1400, HID_EVENT_BUTTON, 2}));

  // Arrivals wait for the resume.
  PlugMicrophone("third");
  EXPECT_TRUE(EventsUpTo(3).empty());
  EXPECT_EQ(m_manager->GetNumHidDevices(0), 0);

  m_bus->Resume();
  std::vector<Event> back = EventsUpTo(4);
  EXPECT_EQ(back.size(), 3u);
  EXPECT_TRUE(std::all_of(back.begin(), back.end(), [](const Event& event) {
    return event.type == HID_EVENT_CONNECTION && event.data == HID_CONNECTION_RESUMED &&
           event.vendorProductId == kM1400;
  }));
  EXPECT_EQ(m_manager->GetNumHidDevices(0), 3);
  EXPECT_EQ(m_bus->SleepDelaysHeld(), 1u);
}

TEST_F(DevNotifyManager, TheManagersDestructorEndsTheHandlerWithItsWindowAndDelay) {
  ASSERT_EQ(m_manager->Open(0, &CallbackRecorder::Callback, GetModuleHandle(nullptr)), HID_SUCCESS);
  const HWND window = FindWindow(kNotificationWindowName, kNotificationWindowName);
  EXPECT_NE(window, nullptr);
  m_manager.reset();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(m_bus->SleepDelaysHeld(), 0u);
}

}  // namespace
}  // namespace hestora::mvkusblb::testing
