// The notification handler's thread, window and message handling against a
// stand-in for the manager (recording_sink.h): the handshakes with their
// time-outs, which notification becomes which manager call, the suspended
// state and the sleep delay, and exceptions thrown by the manager.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "mvkusblb/notify/CDNHandler.h"
#include "tests/mvkusblb/recording_sink.h"
#include "platform/core/last_error.h"
#include "tests/mvkusblb/mvkusblb_fixture.h"

namespace hestora::mvkusblb::testing {
namespace {

using namespace hestora::platform;
using namespace std::chrono_literals;

// For the time-out paths only: a start that works may take longer, as the
// log's lock is shared with the notification thread.
constexpr std::uint32_t kShortTimeoutMs = 50;

class DevNotifyDouble : public MvkUsbLbTest {
 protected:
  void TearDown() override {
    m_handler.reset();
    MvkUsbLbTest::TearDown();
  }

  HWND Start() {
    EXPECT_EQ(m_handler->StartUpThread(nullptr, &m_manager), 1);
    return m_handler->GetNotificationWindowHandle();
  }
  // A hot key as a marker: once it has reached the manager, so has every
  // notification posted before it.
  std::vector<ManagerCall> CallsUpTo(HWND window, std::uint32_t marker) {
    m_bus->WaitUntilIdle();
    EXPECT_TRUE(PostMessage(window, WM_HOTKEY, marker, 0));
    return m_manager.WaitUntil({"SimulateButtonEvent", nullptr, marker});
  }

  RecordingSink m_manager;
  std::unique_ptr<CDNHandler> m_handler = std::make_unique<CDNHandler>();
};

TEST_F(DevNotifyDouble, StartsOneNamedWindowThatHoldsTheSleepUntilStopped) {
  EXPECT_EQ(m_handler->StartUpThread(nullptr, nullptr), 0);
  EXPECT_EQ(m_handler->GetNotificationWindowHandle(), nullptr);

  const HWND window = Start();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(m_bus->SleepDelaysHeld(), 1u);
  // A second start changes nothing: the manager keeps the same window.
  EXPECT_EQ(m_handler->StartUpThread(nullptr, &m_manager), 0);
  EXPECT_EQ(m_handler->GetNotificationWindowHandle(), window);
  EXPECT_NE(LoggedSinceStart().find("CDNHandler (WM_CREATE)"), std::string::npos);

  EXPECT_EQ(m_handler->ShutDownThread(), 1);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(m_handler->GetNotificationWindowHandle(), nullptr);
  EXPECT_EQ(m_bus->SleepDelaysHeld(), 0u);
  EXPECT_EQ(m_handler->ShutDownThread(), 1);
  // The class registered by the first start serves the next one.
  EXPECT_NE(Start(), nullptr);
}

// Holds the notification thread inside window creation (the window's bus
// subscription) until the test lets it go, or makes its end slow.
class StallingBus : public devices::sim::SimBus {
 public:
  std::uint64_t Subscribe(EventHandler handler) override {
    subscribing.wait();
    return SimBus::Subscribe(std::move(handler));
  }
  void Unsubscribe(std::uint64_t subscription) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(unsubscribeDelayMs.load()));
    SimBus::Unsubscribe(subscription);
  }
  std::latch subscribing{1};
  std::atomic<int> unsubscribeDelayMs = 0;
};

TEST_F(DevNotifyDouble, AStartThatTimesOutKeepsItsThreadToBeTakenOnOrEnded) {
  for (const bool retry : {true, false}) {
    SCOPED_TRACE(retry ? "started again" : "stopped");
    auto bus = std::make_shared<StallingBus>();
    Install(bus);
    auto handler = std::make_unique<CDNHandler>();
    handler->SetThreadTimeout(kShortTimeoutMs);
    EXPECT_EQ(handler->StartUpThread(nullptr, &m_manager), 0);
    EXPECT_FALSE(handler->IsStarted());
    EXPECT_NE(LoggedSinceStart().find("Timeout occurred while waiting for DeviceNotificationThread"),
              std::string::npos);

    bus->subscribing.count_down();
    if (retry) {
      // Once the late thread has its window, a new start takes it on.
      std::int32_t started = 0;
      for (int i = 0; i < 90 && started == 0; ++i) {
        started = handler->StartUpThread(nullptr, &m_manager);
        if (started == 0) std::this_thread::sleep_for(10ms);
      }
      EXPECT_EQ(started, 1);
      EXPECT_TRUE(IsWindow(handler->GetNotificationWindowHandle()));
    }
    handler->SetThreadTimeout(CDNHandler::kThreadTimeoutMs);
    EXPECT_EQ(handler->ShutDownThread(), 1);
    EXPECT_FALSE(handler->IsStarted());
    EXPECT_EQ(bus->SleepDelaysHeld(), 0u);
  }
}

TEST_F(DevNotifyDouble, AStopThatTimesOutAnswersZeroAndStillWaitsTheThreadOut) {
  auto bus = std::make_shared<StallingBus>();
  bus->subscribing.count_down();
  Install(bus);
  const HWND window = Start();
  m_handler->SetThreadTimeout(kShortTimeoutMs);
  bus->unsubscribeDelayMs = 4 * kShortTimeoutMs;

  EXPECT_EQ(m_handler->ShutDownThread(), 0);
  EXPECT_NE(LoggedSinceStart().find("Timeout occurred while waiting for notification thread shutdown"),
            std::string::npos);
  // The thread has ended all the same: its window is gone, and so is the delay.
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(bus->SleepDelaysHeld(), 0u);
}

TEST_F(DevNotifyDouble, NotificationsBecomeTheManagersCallsAndSuspendIgnoresArrivals) {
  const HWND window = Start();
  const std::uint32_t kDeviceChange = WM_DEVICECHANGE;
  const std::uint32_t kPower = WM_POWERBROADCAST;

  // Any HID interface arriving: the manager enumerates again.
  auto device = AttachHid("mic", kButtonDescriptor);
  // A removed device handle, registered as a device registers itself.
  const HANDLE handle = Open("sim:mic:hid:0");
  DEV_BROADCAST_HANDLE filter = {};
  filter.dbch_size = sizeof filter;
  filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
  filter.dbch_handle = handle;
  const HDEVNOTIFY registration = RegisterDeviceNotificationA(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  ASSERT_NE(registration, nullptr);
  m_bus->Remove(*device);
  EXPECT_EQ(CallsUpTo(window, 1), (std::vector<ManagerCall>{{"AddDevice", nullptr, kDeviceChange},
                                                            {"RemoveDevice", handle, kDeviceChange},
                                                            {"SimulateButtonEvent", nullptr, 1}}));
  UnregisterDeviceNotification(registration);

  // Suspend closes everything and lets the sleep go; arrivals wait for the
  // resume, which holds the sleep again and enumerates.
  m_bus->Suspend();
  m_bus->WaitUntilIdle();
  AttachHid("keyboard", kButtonDescriptor);
  auto calls = CallsUpTo(window, 2);
  EXPECT_EQ(std::vector<ManagerCall>(calls.begin() + 3, calls.end()),
            (std::vector<ManagerCall>{{"RemoveDevice", nullptr, kPower}, {"SimulateButtonEvent", nullptr, 2}}));
  EXPECT_TRUE(m_handler->IsSuspended());
  EXPECT_EQ(m_bus->SleepDelaysHeld(), 0u);

  m_bus->Resume();
  calls = CallsUpTo(window, 3);
  EXPECT_EQ(std::vector<ManagerCall>(calls.begin() + 5, calls.end()),
            (std::vector<ManagerCall>{{"AddDevice", nullptr, kPower}, {"SimulateButtonEvent", nullptr, 3}}));
  EXPECT_FALSE(m_handler->IsSuspended());
  EXPECT_EQ(m_bus->SleepDelaysHeld(), 1u);

  // The list's registration request carries the whole device handle, and
  // ends a suspended state too.
  m_bus->Suspend();
  m_bus->WaitUntilIdle();
  const auto fullHandle = reinterpret_cast<HANDLE>(std::uintptr_t{0x1234'5678'9ABC});
  ASSERT_TRUE(PostMessage(window, WM_APPEVENT_REGISTERDEVICE, reinterpret_cast<WPARAM>(fullHandle), 0));
  calls = CallsUpTo(window, 4);
  EXPECT_EQ(
      std::vector<ManagerCall>(calls.begin() + 7, calls.end()),
      (std::vector<ManagerCall>{
          {"RemoveDevice", nullptr, kPower}, {"RegisterDevice", fullHandle, 0}, {"SimulateButtonEvent", nullptr, 4}}));
  EXPECT_FALSE(m_handler->IsSuspended());
}

TEST_F(DevNotifyDouble, ExceptionsOfTheManagerNeverLeaveTheWindowAndASuspendStillLetsTheSleepGo) {
  const HWND window = Start();
  m_manager.ThrowFrom({"RemoveDevice", "RegisterDevice", "SimulateButtonEvent"});
  m_bus->Suspend();
  m_bus->WaitUntilIdle();
  ASSERT_TRUE(PostMessage(window, WM_APPEVENT_REGISTERDEVICE, 0, 0));
  ASSERT_TRUE(PostMessage(window, WM_HOTKEY, 9, 0));
  ASSERT_EQ(m_manager.WaitUntil({"SimulateButtonEvent", nullptr, 9}).size(), 3u);
  m_manager.ThrowFrom({});

  // The thread goes on handling messages.
  const auto calls = CallsUpTo(window, 5);
  EXPECT_EQ(calls.size(), 4u);
  EXPECT_EQ(m_bus->SleepDelaysHeld(), 0u);
  const std::string log = LoggedSinceStart();
  EXPECT_NE(log.find("Exception in ApplicationHandlerWndProc"), std::string::npos);
  EXPECT_NE(log.find("Exception in CDeviceNotificationHandler::RegisterDevice"), std::string::npos);
  EXPECT_NE(log.find("Exception in CDeviceNotificationHandler::SimulateButtonEvent"), std::string::npos);
}

}  // namespace
}  // namespace hestora::mvkusblb::testing
