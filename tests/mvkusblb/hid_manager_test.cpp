/*
 * Tests CHidManager on a simulated bus: devices are plugged in, the manager is opened, and the
 * tests check its device list, the numbers it gives to devices and the events that reach the
 * callback. Arrivals and removals come by two routes, by direct calls to AddDevice and
 * RemoveDevice or, when Open gets a module instance, through the manager's notification thread.
 * Button events need Open with a callback and then Activate. Events from a device or from the bus
 * come in on other threads, so the tests wait for the expected number of them before comparing.
 */
#include "mvkusblb/MvkUsbLb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mvkusblb/list/UsbHidDeviceList.h"
#include "platform/devices/hid/hid_calls.h"
#include "platform/devices/modules.h"
#include "platform/devices/notify/messages.h"
#include "tests/mvkusblb/hid_bus_fixture.h"
#include "tests/mvkusblb/event_wait.h"

namespace hestora::mvkusblb::testing {
namespace {

using namespace hestora::ids;
using platform::WM_DEVICECHANGE;
using platform::WM_POWERBROADCAST;

// Button 2 of an older microphone down, then up.
const Bytes kButtonDown = {0x00, 0x02, 0x00};
const Bytes kButtonUp = {0x00, 0x00, 0x00};

class HidManagerTest : public HidBusTest {
 protected:
  // After the fixture has set up the log, which the manager would otherwise
  // set up from the system directory.
  void SetUp() override {
    HidBusTest::SetUp();
    m_manager = std::make_unique<CHidManager>();
  }
  void TearDown() override {
    // Reverse order of SetUp: the manager is destroyed while the base fixture is still in place.
    m_manager.reset();
    HidBusTest::TearDown();
  }
  std::vector<Event> EventsOfType(std::uint32_t type) {
    std::vector<Event> events;
    for (const Event& event : CallbackRecorder::Instance().Events())
      if (event.type == type) events.push_back(event);
    return events;
  }
  // Presses a button on `device` and waits for its message to come back.
  bool ButtonReaches(devices::sim::SimScriptedHidDevice& device, std::size_t eventsBefore) {
    // The press and the release bring one message each, so two more than eventsBefore are awaited;
    // a shorter result gives false.
    device.SendInput(kButtonDown);
    device.SendInput(kButtonUp);
    return CallbackRecorder::Instance().WaitFor(eventsBefore + 2).size() >= eventsBefore + 2;
  }
  // Looks up the number of the device at a list position. The check inside does not end the test,
  // so after a failed lookup the returned number means nothing.
  std::uint32_t NumberAt(std::uint32_t index) {
    HidDeviceInfo info = {};
    EXPECT_EQ(m_manager->GetDeviceInfo(index, &info), HID_SUCCESS);
    return info.dwDeviceNumber;
  }

  std::unique_ptr<CHidManager> m_manager;
};

TEST_F(HidManagerTest, OpenAndCloseAcceptOnlyDeviceIdZero) {
  // Close before any Open is refused even for the one valid id.
  EXPECT_EQ(m_manager->Close(0), ERR_NOT_INITIALIZED);
  EXPECT_EQ(m_manager->Open(1, nullptr, nullptr), ERR_INVALID_DEVICE_ID);
  EXPECT_NE(LoggedSinceStart().find("invalid device id"), std::string::npos);

  // No known device: open, and empty.
  EXPECT_EQ(m_manager->Open(0, nullptr, nullptr), HID_SUCCESS);
  EXPECT_EQ(m_manager->GetNumHidDevices(0), 0);
  HidDeviceInfo info = {};
  // An open manager with an empty list answers ERR_NO_DEVICE_OPEN and a closed one
  // ERR_NOT_INITIALIZED. The checks below use that difference to tell whether a Close took effect.
  EXPECT_EQ(m_manager->GetDeviceInfo(0, &info), ERR_NO_DEVICE_OPEN);

  EXPECT_EQ(m_manager->Close(5), ERR_INVALID_DEVICE_ID);
  EXPECT_EQ(m_manager->GetDeviceInfo(0, &info), ERR_NO_DEVICE_OPEN);  // still open
  EXPECT_EQ(m_manager->Close(0), HID_SUCCESS);
  EXPECT_EQ(m_manager->GetDeviceInfo(0, &info), ERR_NOT_INITIALIZED);
  EXPECT_EQ(m_manager->SetCommandMode(2, 220), ERR_NOT_INITIALIZED);
}

TEST_F(HidManagerTest, DeviceIdsSelectByCategoryModelOrNumber) {
  PlugMicrophone("m1400");
  Plug("foot", VID_KORVANE, PID_FOOTSWITCH, kConsumerDescriptor);
  Plug("classic", VID_KORVANE, PID_CLASSIC_INT, kConsumerDescriptor);
  ASSERT_EQ(m_manager->Open(0, nullptr, nullptr), HID_SUCCESS);

  // One argument selects in several ways: 0 takes every device, a category takes its kind, a
  // vendor and product id takes a model, and a device number takes the single device that holds
  // it.
  EXPECT_EQ(m_manager->GetNumHidDevices(0), 3);
  EXPECT_EQ(m_manager->GetNumHidDevices(HID_CATEGORY_FOOTSWITCH), 1);
  EXPECT_EQ(m_manager->GetNumHidDevices(HID_CATEGORY_TALVIO2), 0);
  EXPECT_EQ(m_manager->GetNumHidDevices(kM1400), 1);
  EXPECT_EQ(m_manager->GetNumHidDevices(NumberAt(2)), 1);

  HidDeviceInfo info = {};
  ASSERT_EQ(m_manager->GetDeviceInfo(0, &info), HID_SUCCESS);
  EXPECT_EQ(info.dwVendorProductId, kM1400);
  EXPECT_STREQ(info.szDeviceType, "M1400");
  // Numbers follow each other in list order. With three devices the last index is 2, so 3 is the
  // first one refused.
  EXPECT_EQ(NumberAt(1), info.dwDeviceNumber + 1);
  EXPECT_EQ(m_manager->GetDeviceInfo(3, &info), ERR_INVALID_PARAMETER);

  // Closing empties the list; the count needs no open manager.
  ASSERT_EQ(m_manager->Close(0), HID_SUCCESS);
  EXPECT_EQ(m_manager->GetNumHidDevices(0), 0);
}

TEST_F(HidManagerTest, TheUpgradeModeGoesToTheTalvio2MicrophonesOnly) {
  auto talvio2 = PlugTalvio2("t2");
  PlugMicrophone("m1400");
  ASSERT_EQ(m_manager->Open(0, nullptr, nullptr), HID_SUCCESS);
  EXPECT_EQ(m_manager->GetNumHidDevices(HID_CATEGORY_TALVIO2), 1);
  HidDeviceInfo info = {};
  ASSERT_EQ(m_manager->GetDeviceInfo(0, &info), HID_SUCCESS);
  EXPECT_EQ(info.wVersionNumber, 0x0113);
  EXPECT_STREQ(info.szDeviceType, "M2100");

  // The category leaves the M1400 out of the selection, and the Talvio II simulation counts one
  // switch to the upgrade mode.
  EXPECT_EQ(m_manager->SetCommandMode(HID_CATEGORY_TALVIO2, 220), HID_SUCCESS);
  EXPECT_EQ(talvio2->Upgrades(), 1u);
}

TEST_F(HidManagerTest, EnumeratingAgainKeepsTheListedDevicesAndUsesNoNumber) {
  PlugMicrophone("a");
  ASSERT_EQ(m_manager->Open(0, nullptr, nullptr), HID_SUCCESS);
  const std::uint32_t first = NumberAt(0);
  // Opening an open manager enumerates again. The listed device keeps its number, and the repeat
  // must not use one up either: the device plugged in later still gets first + 1.
  ASSERT_EQ(m_manager->Open(0, nullptr, nullptr), HID_SUCCESS);
  EXPECT_EQ(m_manager->GetNumHidDevices(0), 1);
  EXPECT_EQ(NumberAt(0), first);

  PlugMicrophone("b");
  ASSERT_EQ(m_manager->Open(0, nullptr, nullptr), HID_SUCCESS);
  EXPECT_EQ(m_manager->GetNumHidDevices(0), 2);
  EXPECT_EQ(NumberAt(1), first + 1);
}

TEST_F(HidManagerTest, OtherMakersInterfacesNeverHideTheMakersDevices) {
  // The foreign interfaces are plugged in ahead of the microphone, so a limit that counted them,
  // or a search that stopped at them, could leave it out of the list.
  for (int i = 0; i < 40; ++i) Plug("keyboard" + std::to_string(i), 0x1234, 0x0001, kConsumerDescriptor);
  PlugMicrophone("mic");
  ASSERT_EQ(m_manager->Open(0, nullptr, nullptr), HID_SUCCESS);
  EXPECT_EQ(m_manager->GetNumHidDevices(0), 1);
}

TEST_F(HidManagerTest, AMicrophoneBeyondAFullListIsNotOpened) {
  std::vector<std::shared_ptr<devices::sim::SimTalvio2Device>> microphones;
  // The loop runs up to and including kMaxDevices, which makes one microphone more than the list
  // can hold.
  for (std::uint32_t i = 0; i <= UsbHidDeviceList::kMaxDevices; ++i)
    microphones.push_back(PlugTalvio2("mic" + std::to_string(i)));
  ASSERT_EQ(m_manager->Open(0, nullptr, nullptr), HID_SUCCESS);
  EXPECT_EQ(m_manager->GetNumHidDevices(0), static_cast<std::int32_t>(UsbHidDeviceList::kMaxDevices));
  // Opening a Talvio II asks its command channel for the model number.
  EXPECT_FALSE(microphones[UsbHidDeviceList::kMaxDevices - 1]->OutputReports().empty());
  // No output report at all means the surplus microphone was left unopened, not opened first and
  // then dropped.
  EXPECT_TRUE(microphones.back()->OutputReports().empty());
  EXPECT_NE(LoggedSinceStart().find("hid devices limit reached!"), std::string::npos);
}

TEST_F(HidManagerTest, AFailedEnumerationStillOpensTheManager) {
  platform::GUID hid = {};
  platform::HidD_GetHidGuid(&hid);
  m_bus->FailEnumeration(hid, 13);
  // Open passes the enumeration error back, yet the manager counts as open afterwards: Close
  // answers HID_SUCCESS and not ERR_NOT_INITIALIZED. A caller that gets this error still has a
  // manager to close.
  EXPECT_EQ(m_manager->Open(0, nullptr, nullptr), ERR_DEVICE_NOT_OPEN);
  EXPECT_EQ(m_manager->Close(0), HID_SUCCESS);
}

TEST_F(HidManagerTest, ActivatedDevicesReportButtonsAndSimulatedButtons) {
  auto mic = PlugMicrophone("mic");
  ASSERT_EQ(m_manager->Open(0, &CallbackRecorder::Callback, nullptr), HID_SUCCESS);
  // Open with a callback is not enough for simulated buttons. They are refused until Activate, and
  // again after Deactivate.
  EXPECT_EQ(m_manager->SimulateButtonEvent(5, 0), ERR_NOT_INITIALIZED);
  ASSERT_EQ(m_manager->Activate(0, nullptr), HID_SUCCESS);
  ASSERT_TRUE(ButtonReaches(*mic, 0));

  // The real press and release have left two events, which would spoil the exact comparison below.
  // The simulated event is compared without waiting, since the callback has run by the time
  // SimulateButtonEvent returns.
  CallbackRecorder::Instance().Clear();
  EXPECT_EQ(m_manager->SimulateButtonEvent(5, 0), HID_SUCCESS);
  EXPECT_EQ(CallbackRecorder::Instance().Events(), (std::vector<Event>{{NumberAt(0), kM1400, HID_EVENT_BUTTON, 5}}));

  EXPECT_EQ(m_manager->Deactivate(0), HID_SUCCESS);
  EXPECT_EQ(m_manager->SimulateButtonEvent(5, 0), ERR_NOT_INITIALIZED);
}

TEST_F(HidManagerTest, ASimulatedButtonWithNoDeviceComesFromDevice999) {
  ASSERT_EQ(m_manager->Open(0, &CallbackRecorder::Callback, nullptr), HID_SUCCESS);
  ASSERT_EQ(m_manager->Activate(0, nullptr), HID_SUCCESS);
  // The list is empty, so there is no real number or model to report; the event carries 999 and
  // the M1400 id instead.
  EXPECT_EQ(m_manager->SimulateButtonEvent(7, 0), HID_SUCCESS);
  EXPECT_EQ(CallbackRecorder::Instance().Events(), (std::vector<Event>{{999, kM1400, HID_EVENT_BUTTON, 7}}));
}

TEST_F(HidManagerTest, AnArrivingDeviceIsActivatedWithTheRememberedIdNotTheLastOne) {
  ASSERT_EQ(m_manager->Open(0, &CallbackRecorder::Callback, nullptr), HID_SUCCESS);
  ASSERT_EQ(m_manager->Activate(0, nullptr), HID_SUCCESS);
  // Id 2 selects the Talvio II microphones only; it is not remembered.
  ASSERT_EQ(m_manager->Activate(HID_CATEGORY_TALVIO2, nullptr), HID_SUCCESS);

  auto mic = PlugMicrophone("late");
  // The microphone was not there when Activate ran, so its button can only get through if
  // AddDevice activates it as well. With id 2 this M1400 would not be selected and would stay
  // silent; with the remembered id 0 it is.
  EXPECT_EQ(m_manager->AddDevice(nullptr, WM_DEVICECHANGE), HID_SUCCESS);
  ASSERT_EQ(m_manager->GetNumHidDevices(0), 1);
  EXPECT_TRUE(ButtonReaches(*mic, 0));
}

TEST_F(HidManagerTest, ArrivalsNeedAnOpenManagerWithACallback) {
  EXPECT_EQ(m_manager->AddDevice(nullptr, WM_DEVICECHANGE), ERR_NOT_INITIALIZED);
  ASSERT_EQ(m_manager->Open(0, nullptr, nullptr), HID_SUCCESS);
  PlugMicrophone("mic");
  // A manager that is open but has no callback gives the same error as one that was never opened,
  // and the microphone on the bus is not listed.
  EXPECT_EQ(m_manager->AddDevice(nullptr, WM_DEVICECHANGE), ERR_NOT_INITIALIZED);
  EXPECT_EQ(m_manager->GetNumHidDevices(0), 0);
  EXPECT_NE(LoggedSinceStart().find("AddDevice: not initialized"), std::string::npos);
}

TEST_F(HidManagerTest, SuspendClosesEveryDeviceAndResumeFindsThemAgain) {
  PlugMicrophone("a");
  PlugMicrophone("b");
  ASSERT_EQ(m_manager->Open(0, &CallbackRecorder::Callback, nullptr), HID_SUCCESS);
  ASSERT_EQ(m_manager->GetNumHidDevices(0), 2);
  const std::uint32_t first = NumberAt(0);

  // A message that is neither the device change nor the power one is refused, and the list stays
  // as it was.
  EXPECT_EQ(m_manager->RemoveDevice(nullptr, 0x0100), ERR_NOT_INITIALIZED);
  EXPECT_EQ(m_manager->GetNumHidDevices(0), 2);

  EXPECT_EQ(m_manager->RemoveDevice(nullptr, WM_POWERBROADCAST), HID_SUCCESS);
  EXPECT_EQ(m_manager->GetNumHidDevices(0), 0);
  EXPECT_EQ(EventsOfType(HID_EVENT_CONNECTION),
            (std::vector<Event>{{first, kM1400, HID_EVENT_CONNECTION, HID_CONNECTION_SUSPENDED},
                                {first + 1, kM1400, HID_EVENT_CONNECTION, HID_CONNECTION_SUSPENDED}}));

  EXPECT_EQ(m_manager->AddDevice(nullptr, WM_POWERBROADCAST), HID_SUCCESS);
  EXPECT_EQ(m_manager->GetNumHidDevices(0), 2);
  // Resuming makes new list entries with new numbers. As first and first + 1 went to the suspended
  // devices, even the lowest number now lies above both, so numbers kept from before a suspend no
  // longer find a device.
  EXPECT_GT(NumberAt(0), first + 1);
}

// The manager a callback calls back into.
std::atomic<CHidManager*> g_manager = nullptr;
// -1 marks that the callback has not made its calls yet; the tests reset it before use.
std::atomic<int> g_closeFromCallback = -1;
std::atomic<int> g_countFromCallback = -1;

// Calls back into the manager from within its callback, on the first button event only, and keeps
// both results for the test thread to check. Events go on to the recorder in either case, since
// ButtonReaches waits for them there.
void CallingBackCallback(std::uint32_t number, std::uint32_t vendorProduct, std::uint32_t type, std::uintptr_t data,
                         std::uintptr_t userData) {
  if (type == HID_EVENT_BUTTON && g_closeFromCallback == -1) {
    g_closeFromCallback = g_manager.load()->Close(0);
    g_countFromCallback = g_manager.load()->GetNumHidDevices(0);
  }
  CallbackRecorder::Callback(number, vendorProduct, type, data, userData);
}

TEST_F(HidManagerTest, ACallbackMayCallBackButNeverCloseItsOwnThread) {
  g_manager = m_manager.get();
  g_closeFromCallback = -1;
  auto mic = PlugMicrophone("mic");
  ASSERT_EQ(m_manager->Open(0, &CallingBackCallback, nullptr), HID_SUCCESS);
  ASSERT_EQ(m_manager->Activate(0, nullptr), HID_SUCCESS);
  ASSERT_TRUE(ButtonReaches(*mic, 0));
  // Close has to wait for the input thread to end, and here it is called on that very thread, so
  // it must refuse instead of waiting for itself. The device stays listed, hence the count of 1,
  // and Close from the test thread succeeds afterwards.
  EXPECT_EQ(g_closeFromCallback, ERR_NOT_INITIALIZED);
  EXPECT_EQ(g_countFromCallback, 1);
  EXPECT_EQ(m_manager->Close(0), HID_SUCCESS);
}

// Points to a promise on the test's stack until the callback takes it.
std::promise<void>* g_callbackEntered = nullptr;
std::atomic<bool> g_sawBusy = false;

// Keeps asking while the manager's caller closes this very device.
void AskingCallback(std::uint32_t, std::uint32_t, std::uint32_t type, std::uintptr_t, std::uintptr_t) {
  if (type != HID_EVENT_BUTTON || g_callbackEntered == nullptr) return;
  // The pointer is cleared as it is taken, so a later button event returns at the check above.
  // Fulfilling the same promise twice would throw.
  std::exchange(g_callbackEntered, nullptr)->set_value();
  const auto until = std::chrono::steady_clock::now() + kEventWait;
  // A count of 0 shows that Close has begun on the other thread. The callback then returns and
  // lets its thread end; the deadline keeps it from looping forever if the count never changes.
  while (!g_sawBusy && std::chrono::steady_clock::now() < until) {
    if (g_manager.load()->GetNumHidDevices(0) == 0) g_sawBusy = true;
    // Paced, so that the closing thread gets the manager's lock and the
    // log's in between.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST_F(HidManagerTest, CloseWaitingForAnInputThreadWhoseCallbackAsksTheManagerEnds) {
  g_manager = m_manager.get();
  g_sawBusy = false;
  std::promise<void> entered;
  std::future<void> inside = entered.get_future();
  g_callbackEntered = &entered;
  auto mic = PlugMicrophone("mic");
  ASSERT_EQ(m_manager->Open(0, &AskingCallback, nullptr), HID_SUCCESS);
  ASSERT_EQ(m_manager->Activate(0, nullptr), HID_SUCCESS);
  mic->SendInput(kButtonDown);
  // Close must begin while the callback is still running, so the test waits until it has been
  // entered. If Close kept the manager's lock while waiting for the input thread, the callback
  // would wait for the lock and Close for the callback.
  ASSERT_EQ(inside.wait_for(kEventWait), std::future_status::ready);
  EXPECT_EQ(m_manager->Close(0), HID_SUCCESS);
  EXPECT_TRUE(g_sawBusy);
}

// With a module instance the manager's notification thread follows the bus.
class HidManagerNotificationTest : public HidManagerTest {
 protected:
  static platform::HINSTANCE Instance() { return platform::GetModuleHandle(nullptr); }
  static Event Connection(std::uint32_t number, std::uint32_t code) {
    return {number, kM1400, HID_EVENT_CONNECTION, code};
  }
};

TEST_F(HidManagerNotificationTest, ArrivalsAndRemovalsReachTheListThroughTheNotificationThread) {
  // An invalid id still starts the thread, whose window the list keeps.
  EXPECT_EQ(m_manager->Open(1, &CallbackRecorder::Callback, Instance()), ERR_INVALID_DEVICE_ID);
  ASSERT_EQ(m_manager->Open(0, &CallbackRecorder::Callback, Instance()), HID_SUCCESS);

  auto mic = PlugMicrophone("mic");
  std::vector<Event> events = ConnectionEvents(1);
  ASSERT_EQ(events.size(), 1u);
  const std::uint32_t number = events[0].deviceNumber;
  EXPECT_EQ(events[0], Connection(number, HID_CONNECTION_ARRIVED));

  // Another maker's device: enumerated again, the microphone kept as it is.
  Plug("keyboard", 0x1234, 0x0001, kConsumerDescriptor);
  // The keyboard causes no connection event to wait for, so its path in the log is the sign that
  // the arrival was handled. Without it the checks below could pass before anything happened.
  ASSERT_TRUE(Logged(PathOf("keyboard")));
  EXPECT_EQ(m_manager->GetNumHidDevices(0), 1);
  EXPECT_EQ(NumberAt(0), number);

  m_bus->Remove(*mic);
  // The argument is the total number of connection events so far, not of new ones: the arrival was
  // the first, this removal is the second and the return below the third.
  EXPECT_EQ(ConnectionEvents(2).back(), Connection(number, HID_CONNECTION_REMOVED));
  EXPECT_EQ(m_manager->GetNumHidDevices(0), 0);

  // Plugged in again: a new object with the next number.
  m_bus->Attach(mic);
  EXPECT_EQ(ConnectionEvents(3).back(), Connection(number + 1, HID_CONNECTION_ARRIVED));
  EXPECT_EQ(m_manager->GetNumHidDevices(0), 1);
}

TEST_F(HidManagerNotificationTest, SuspendClosesTheDevicesAndResumeBringsThemBack) {
  PlugMicrophone("a");
  PlugMicrophone("b");
  ASSERT_EQ(m_manager->Open(0, &CallbackRecorder::Callback, Instance()), HID_SUCCESS);
  const std::uint32_t first = NumberAt(0);
  ASSERT_TRUE(Logged("CDeviceNotificationHandler (WM_APPEVENT_REGISTERDEVICE)"));

  m_bus->Suspend();
  EXPECT_EQ(ConnectionEvents(2), (std::vector<Event>{Connection(first, HID_CONNECTION_SUSPENDED),
                                                     Connection(first + 1, HID_CONNECTION_SUSPENDED)}));
  EXPECT_EQ(m_manager->GetNumHidDevices(0), 0);

  m_bus->Resume();
  const std::vector<Event> events = ConnectionEvents(4);
  ASSERT_EQ(events.size(), 4u);
  // The first two events are still those of the suspend. The devices come back as new entries, so
  // the numbering goes on at first + 2.
  EXPECT_EQ(events[2], Connection(first + 2, HID_CONNECTION_RESUMED));
  EXPECT_EQ(events[3], Connection(first + 3, HID_CONNECTION_RESUMED));
  EXPECT_EQ(m_manager->GetNumHidDevices(0), 2);
}

}  // namespace
}  // namespace hestora::mvkusblb::testing
