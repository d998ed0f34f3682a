/*
 * Drives a small UsbHidDevice subclass against simulated HID devices and checks what comes out as
 * callback events, LED modes, registry values and log text. The fixture holds one device object; a
 * test attaches a simulated device, opens it by its "sim:" path, then starts the input thread and
 * activates it, in that order. Reports sent by the simulated device travel through the thread to
 * HandleButtonEvent, whose SendDeviceData call ends in CallbackRecorder. The recorder is one
 * shared instance and fills from another thread, so tests wait on it for a number of events before
 * they look.
 */
#include "mvkusblb/device/UsbHidDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/sync.h"
#include "tests/mvkusblb/mvkusblb_fixture.h"

namespace hestora::mvkusblb::testing {
namespace {

using platform::HKEY;

// A model of the least kind: one configuration value, button events sent as
// usage + 1000 (pressed) or + 2000 (released), LED modes recorded.
class TestDevice : public UsbHidDevice {
 public:
  // Buttons count from 1, so entry 0 belongs to button 1: after 501 has been assigned to button 1,
  // the stored value is 501.
  void SaveConfigurationValues(HKEY key) override {
    platform::RegSetDword(key, "ButtonAssignment", ButtonMessages()[0]);
  }
  // A missing value loads as 0, which is also the field's initial value. To prove that a load took
  // place, a test has to save something other than 0 first.
  void LoadConfigurationValues(HKEY key) override {
    loadedAssignment = platform::RegGetDword(key, "ButtonAssignment").value_or(0);
  }
  // Records before delegating, so the list holds each mode that was asked for, whatever the base
  // class returns for it.
  std::int32_t SetLedMode(std::uint32_t mode) override {
    ledModes.push_back(mode);
    return UsbHidDevice::SetLedMode(mode);
  }
  // The usages in these tests stay far below 1000, so the two offsets cannot overlap: 1003 is
  // usage 3 pressed, 2003 the same usage released.
  std::int32_t HandleButtonEvent(std::uint32_t usage, bool pressed, std::uint32_t*) override {
    SendDeviceData(HID_EVENT_BUTTON, usage + (pressed ? 1000 : 2000));
    return 0;
  }
  // Keeps only the last count passed in; the usage lists themselves stay as they are.
  void FilterUsageLists(std::uint32_t compared) override { usagesCompared = compared; }

  // Hands out a reference, not a copy. Closing the device empties pData, so references to its
  // elements must not be used after a close.
  HidReportSide& Input() { return InputSide(); }
  std::uint32_t ButtonChanges() { return Report().buttonChanges; }
  void SetVersionText(const char* text) { UsbHidDevice::SetVersionText(text, 0); }
  // The value is stored unchecked; whether it fits the report field shows only in WriteToDevice.
  void SetOutputValue(std::uint32_t value) { OutputValue() = value; }
  platform::HANDLE Device() const { return GetDeviceHandle(); }
  platform::HANDLE AsyncDevice() const { return GetAsyncHandle(); }

  // In order of the calls. Closing an open device adds a 255 of its own, so a comparison of the
  // whole list depends on whether a close came before it.
  std::vector<std::uint32_t> ledModes;
  std::uint32_t loadedAssignment = 0;
  std::uint32_t usagesCompared = 0;
};

class UsbHidDeviceTest : public MvkUsbLbTest {
 protected:
  // The device is closed first, while the window it may be registered with still exists and before
  // the base fixture is torn down. A test may have closed it already; a second close returns 1 and
  // sends no further LED mode.
  void TearDown() override {
    m_device.CloseHidDevice();
    if (m_window != nullptr) platform::DestroyWindow(m_window);
    MvkUsbLbTest::TearDown();
  }
  // Attaches a simulated device and opens it under a path built from its name: "buttons" becomes
  // "sim:buttons:hid:0". The open is checked with EXPECT because ASSERT cannot be used in a
  // function that returns a value, so a test runs on after a failed open.
  std::shared_ptr<devices::sim::SimScriptedHidDevice> Plug(const std::vector<std::uint8_t>& descriptor,
                                                           const std::string& name = "dev") {
    auto hid = AttachHid(name, descriptor);
    EXPECT_EQ(m_device.OpenHidDevice(("sim:" + name + ":hid:0").c_str(), 0, false), 1);
    return hid;
  }
  // Activate returns 0 while no input thread runs, so StartUp has to come first. The null callback
  // keeps the one given to StartUp. A failing ASSERT leaves only this helper, and the calling test
  // continues.
  void StartActive() {
    ASSERT_EQ(m_device.StartUp(&CallbackRecorder::Callback, &CallbackRecorder::Instance().shared), 1);
    ASSERT_EQ(m_device.Activate(nullptr), 1);
  }
  // A hidden window of this thread, as the notification thread has one.
  platform::HWND NotificationWindow() {
    platform::WNDCLASS windowClass = {};
    // The default procedure is enough, because the removal test looks at each message itself
    // before dispatching it.
    windowClass.lpfnWndProc = platform::DefWindowProc;
    windowClass.lpszClassName = "UsbHidDeviceTestWindow";
    // More than one test may register this name in the same process, so the result says little;
    // what counts is that the window gets created.
    platform::RegisterClass(&windowClass);
    m_window = platform::CreateWindow("UsbHidDeviceTestWindow", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(m_window, nullptr);
    return m_window;
  }
  // The state the thread reaches by itself after a read fails.
  bool BecomesInactive() {
    // The input thread changes the state in its own time, so this polls, and gives up after 900
    // sleeps of a nominal 1 ms each.
    for (int i = 0; i < 900 && m_device.IsActive(); ++i) platform::Sleep(1);
    return !m_device.IsActive();
  }

  TestDevice m_device;
  platform::HWND m_window = nullptr;
};

// Opening lays out pData from the report descriptor. The value range becomes one entry per usage,
// here 48, 49 and 50, whereas the eight buttons share a single entry that carries their range, 1
// to 8. Code that indexes pData must not expect one entry per button.
TEST_F(UsbHidDeviceTest, DataArraysFollowTheCapabilities) {
  Plug(kValueRangeDescriptor);
  const std::vector<HidData>& values = m_device.Input().pData;
  ASSERT_EQ(values.size(), 3u);
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_FALSE(values[i].IsButtonData);
    EXPECT_EQ(values[i].ValueData.Usage, 48 + i);
    EXPECT_EQ(values[i].Status, platform::HIDP_STATUS_SUCCESS);
  }
  // The same object opens a second device next. From here on `values` refers to a list that has
  // been emptied and filled again.
  m_device.CloseHidDevice();

  Plug(kButtonDescriptor, "buttons");
  const HidData& buttons = m_device.Input().pData.at(0);
  EXPECT_TRUE(buttons.IsButtonData);
  EXPECT_EQ(buttons.UsagePage, 9);
  EXPECT_EQ(buttons.ButtonData.UsageMin, 1u);
  EXPECT_EQ(buttons.ButtonData.UsageMax, 8u);
  EXPECT_EQ(buttons.ButtonData.MaxUsageLength, 8u);
}

// A failed open returns 0. Closing afterwards still returns 1, but sends no LED mode, unlike a
// close that follows a successful open.
TEST_F(UsbHidDeviceTest, OpenOfAMissingPathLeavesTheDeviceClosed) {
  EXPECT_EQ(m_device.OpenHidDevice("sim:nothing:hid:0", 0, false), 0);
  EXPECT_EQ(m_device.Device(), platform::INVALID_HANDLE_VALUE);
  EXPECT_EQ(m_device.CloseHidDevice(), 1);
  EXPECT_TRUE(m_device.ledModes.empty());
}

TEST_F(UsbHidDeviceTest, DeviceInfoCutsEveryTextInsideItsField) {
  Plug(kButtonDescriptor);
  m_device.SetVersionText("1234567");
  HidDeviceInfo info;
  // With every byte preset to 0xAA, bytes the call writes can be told from bytes it leaves alone;
  // a zero found below must have been written.
  std::memset(&info, 0xAA, sizeof info);
  EXPECT_EQ(m_device.GetDeviceInfo(&info), 0);
  // The product id takes the upper 16 bits and the vendor id the lower 16: product 0x1234 with
  // vendor 0xABCD would give 0x1234ABCD.
  EXPECT_EQ(info.dwVendorProductId, (std::uint32_t{ids::PID_TALVIO2_A} << 16) | ids::VID_KORVANE);
  EXPECT_EQ(info.wVersionNumber, 0x0102);
  EXPECT_EQ(info.wNumberInputButtonCaps, 1);
  EXPECT_STREQ(info.szDevicePath, "sim:dev:hid:0");
  EXPECT_STREQ(info.szDeviceType, "M1100");
  // Seven characters were set and five come back, still followed by a terminator: a text that is
  // too long is shortened, not refused.
  EXPECT_STREQ(info.szVersionText, "12345");
  EXPECT_EQ(info.wVersionExtra, 0);
  EXPECT_STREQ(info.szDrivePath, "");
  EXPECT_EQ(info.dwAdditionalInfo, 0u);
  // The byte after a terminator is the caller's.
  EXPECT_EQ(static_cast<unsigned char>(info.szDevicePath[sizeof "sim:dev:hid:0"]), 0xAA);
}

// Accepted buttons run from 1 to 9, although the descriptor declares only 8, so the table's limit
// is not the descriptor's range. The third argument may be 0 and is otherwise held to the same
// limit: button 1 together with 10 is refused.
TEST_F(UsbHidDeviceTest, ButtonTableKeepsToItsButtons) {
  Plug(kButtonDescriptor);
  const struct {
    std::uint32_t button, third;
    std::int32_t result;
  } cases[] = {{0, 0, ERR_INVALID_PARAMETER},
               {1, 0, 0},
               {9, 9, 0},
               {10, 0, ERR_INVALID_PARAMETER},
               {1, 10, ERR_INVALID_PARAMETER}};
  for (const auto& c : cases)
    EXPECT_EQ(m_device.AssignButtonToMessage(c.button, 500 + c.button, c.third), c.result) << c.button;
  // `second` starts at 7 so that the 0 expected below must come from the call.
  std::uint32_t message = 0, second = 7;
  EXPECT_EQ(m_device.GetButtonMessage(9, &message, &second), 0);
  EXPECT_EQ(message, 509u);
  EXPECT_EQ(second, 0u);
  EXPECT_EQ(m_device.GetButtonMessage(10, &message, &second), ERR_INVALID_PARAMETER);
  // Assigning saved the table.
  EXPECT_EQ(m_device.LoadConfiguration(), 1);
  EXPECT_EQ(m_device.loadedAssignment, 501u);
}

TEST_F(UsbHidDeviceTest, StatesAndLedsBecomeLedModes) {
  // No device is open here; the modes are recorded on their way to the base class. States 0 and 12
  // have no mode of their own and both give 101.
  for (std::uint32_t state : {6, 7, 8, 9, 10, 11, 0, 12}) m_device.DisplayState(state);
  EXPECT_EQ(m_device.ledModes, (std::vector<std::uint32_t>{110, 106, 111, 107, 102, 103, 101, 101}));

  m_device.ledModes.clear();
  // Each LED owns a block of four modes starting at 102 + 4 * led, and states 0, 1, 2, 3 pick
  // offsets 3, 1, 2, 0 in it. LED 1 with state 2 gives 106 + 2 = 108.
  for (std::uint32_t led = 0; led < 3; ++led)
    for (std::uint32_t state = 0; state < 4; ++state) m_device.SetLED(led, 0, state);
  EXPECT_EQ(m_device.ledModes,
            (std::vector<std::uint32_t>{105, 103, 104, 102, 109, 107, 108, 106, 113, 111, 112, 110}));
  m_device.ledModes.clear();
  // An unknown LED is an error, while an unknown state of a known LED returns 0. Neither sends a
  // mode.
  EXPECT_EQ(m_device.SetLED(3, 0, 0), ERR_NOT_SUPPORTED);
  EXPECT_EQ(m_device.SetLED(1, 0, 4), 0);
  EXPECT_TRUE(m_device.ledModes.empty());
  // State 101 goes through unchanged as a mode, where state 4 above was dropped.
  m_device.SetLED(2, 0, 101);
  EXPECT_EQ(m_device.ledModes, std::vector<std::uint32_t>{101});
}

TEST_F(UsbHidDeviceTest, WriteToDevicePutsTheOutputValueInTheReport) {
  auto hid = Plug(kButtonDescriptor);
  m_device.SetOutputValue(0x5A);
  EXPECT_EQ(m_device.WriteToDevice(), 1);
  m_device.SetOutputValue(0x100);  // does not fit the 8-bit field: nothing is written
  EXPECT_EQ(m_device.WriteToDevice(), 0);
  // Only the first write arrived: the report id 0, then the value. Had 0x100 been cut to its low 8
  // bits, a second report {0x00, 0x00} would stand here.
  EXPECT_EQ(hid->OutputReports(), (std::vector<std::vector<std::uint8_t>>{{0x00, 0x5A}}));
}

// Only the first close finds an open device, so 255 is sent once. The second returns 1 as well,
// which lets callers close without asking for the state.
TEST_F(UsbHidDeviceTest, CloseIsIdempotent) {
  Plug(kButtonDescriptor);
  EXPECT_EQ(m_device.CloseHidDevice(), 1);
  EXPECT_EQ(m_device.ledModes, std::vector<std::uint32_t>{255});
  EXPECT_EQ(m_device.CloseHidDevice(), 1);
  EXPECT_EQ(m_device.ledModes.size(), 1u);
  EXPECT_TRUE(m_device.Input().pData.empty());
}

// LoadConfiguration returns 0 as long as nothing is stored for the device type. StartUp then
// writes the current values under a key that contains the type, M1100, and the same call returns
// 1.
TEST_F(UsbHidDeviceTest, FirstStartUpOfANewDeviceTypeWritesItsDefaults) {
  Plug(kButtonDescriptor);
  EXPECT_EQ(m_device.LoadConfiguration(), 0);
  ASSERT_EQ(m_device.StartUp(&CallbackRecorder::Callback, &CallbackRecorder::Instance().shared), 1);
  HKEY key = nullptr;
  ASSERT_EQ(platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER, "Control Panel\\Korvane Speech\\M1100\\default", 0,
                                   platform::KEY_READ, &key),
            0);
  // RegGetDword returns an optional, so a missing value would not compare equal to 0 and the check
  // covers its presence too.
  EXPECT_EQ(platform::RegGetDword(key, "ButtonAssignment"), 0u);
  platform::RegCloseKey(key);
  EXPECT_EQ(m_device.LoadConfiguration(), 1);
}

// Walks one device through the stages of its thread: none, started but inactive, active, inactive,
// active, shut down, started again. Activate and Deactivate return 0 while there is no thread;
// asking for the state already reached returns 1.
TEST_F(UsbHidDeviceTest, Handshakes) {
  Plug(kButtonDescriptor);
  EXPECT_EQ(m_device.Activate(nullptr), 0);
  EXPECT_EQ(m_device.Deactivate(), 0);
  EXPECT_NE(LoggedSinceStart().find("Input Report Thread not started!"), std::string::npos);

  auto& shared = CallbackRecorder::Instance().shared;
  ASSERT_EQ(m_device.StartUp(&CallbackRecorder::Callback, &shared), 1);
  EXPECT_EQ(m_device.StartUp(&CallbackRecorder::ThrowingCallback, &shared), 1);  // started: kept as it was
  EXPECT_EQ(m_device.Deactivate(), 1);                                           // inactive already
  EXPECT_EQ(m_device.Activate(nullptr), 1);
  EXPECT_TRUE(m_device.IsActive());
  EXPECT_EQ(m_device.Activate(&CallbackRecorder::Callback), 1);
  EXPECT_EQ(m_device.Deactivate(), 1);
  EXPECT_FALSE(m_device.IsActive());
  EXPECT_EQ(m_device.Activate(nullptr), 1);

  // Shutting down from the active state needs no Deactivate first. It also closes the overlapped
  // handle, while the device can be started again without another OpenHidDevice.
  EXPECT_EQ(m_device.ShutDownThread(), 1);
  EXPECT_FALSE(m_device.IsActive());
  EXPECT_EQ(m_device.AsyncDevice(), platform::INVALID_HANDLE_VALUE);
  EXPECT_EQ(m_device.Activate(nullptr), 0);
  // A new start opens the overlapped handle again.
  ASSERT_EQ(m_device.StartUp(&CallbackRecorder::Callback, &shared), 1);
  EXPECT_NE(m_device.AsyncDevice(), platform::INVALID_HANDLE_VALUE);
  EXPECT_EQ(m_device.Activate(nullptr), 1);
}

TEST_F(UsbHidDeviceTest, HeldButtonsAreNoNewsAndReleasesComeFirst) {
  auto hid = Plug(kButtonDescriptor);
  StartActive();
  const std::uint32_t vidPid = m_device.GetVendorProductId();
  // Each button has one bit, button 1 the lowest. So 0x04 is button 3, 0x14 = 0x10 + 0x04 is 5 and
  // 3, and 0x41 = 0x40 + 0x01 is 7 and 1.
  hid->SendInput(std::vector<std::uint8_t>{0x00, 0x04});  // 3 down
  ASSERT_EQ(CallbackRecorder::Instance().WaitFor(1).size(), 1u);
  hid->SendInput(std::vector<std::uint8_t>{0x00, 0x14});  // 3 held, 5 down
  ASSERT_EQ(CallbackRecorder::Instance().WaitFor(2).size(), 2u);
  EXPECT_EQ(m_device.ButtonChanges(), 1u);
  hid->SendInput(std::vector<std::uint8_t>{0x00, 0x41});  // 3 and 5 up, 1 and 7 down
  // WaitFor returns the events from the beginning, not just the new ones: one press, one more
  // press, then two releases and two presses make 6.
  const std::vector<Event> events = CallbackRecorder::Instance().WaitFor(6);
  EXPECT_EQ(events, (std::vector<Event>{{0, vidPid, HID_EVENT_BUTTON, 1003},
                                        {0, vidPid, HID_EVENT_BUTTON, 1005},
                                        {0, vidPid, HID_EVENT_BUTTON, 2003},
                                        {0, vidPid, HID_EVENT_BUTTON, 2005},
                                        {0, vidPid, HID_EVENT_BUTTON, 1001},
                                        {0, vidPid, HID_EVENT_BUTTON, 1007}}));
  EXPECT_EQ(m_device.ButtonChanges(), 4u);  // two presses, then each release counted on
}

// The cut to 20 applies to the comparison alone: pData keeps the 24 usages of the descriptor, and
// the excess is logged.
TEST_F(UsbHidDeviceTest, UsageListsAreComparedOverTwentyAtMost) {
  auto hid = Plug(kWideButtonDescriptor);
  EXPECT_EQ(m_device.Input().pData.at(0).ButtonData.MaxUsageLength, 24u);
  StartActive();
  hid->SendInput(std::vector<std::uint8_t>{0x00, 0x01, 0x00, 0x00});
  // The event results from comparing the report, so once it is here the count has been recorded.
  ASSERT_EQ(CallbackRecorder::Instance().WaitFor(1).size(), 1u);
  EXPECT_EQ(m_device.usagesCompared, 20u);
  EXPECT_NE(LoggedSinceStart().find("ButtonData.MaxUsageLength exceeds limit"), std::string::npos);
}

TEST_F(UsbHidDeviceTest, UnpluggedWhileActiveDropsToInactiveSilently) {
  auto hid = Plug(kButtonDescriptor);
  StartActive();
  m_bus->Remove(*hid);
  // An empty event list means something only after the thread has dealt with the failed read, so
  // the wait has to come first.
  ASSERT_TRUE(BecomesInactive());
  EXPECT_TRUE(CallbackRecorder::Instance().Events().empty());
  EXPECT_NE(LoggedSinceStart().find("ERROR_DEVICE_NOT_CONNECTED"), std::string::npos);
}

TEST_F(UsbHidDeviceTest, AnyOtherReadFailureIsReportedAsEvent2) {
  auto hid = Plug(kButtonDescriptor);
  // Arranged before the thread starts, so that the failure is in place when the first read is
  // made.
  hid->FailReadAt(1, 31);
  StartActive();
  hid->SendInput(std::vector<std::uint8_t>{0x00, 0x04});
  ASSERT_TRUE(BecomesInactive());
  EXPECT_EQ(CallbackRecorder::Instance().WaitFor(1),
            (std::vector<Event>{{0, m_device.GetVendorProductId(), HID_EVENT_ERROR, ERR_READ_REPORT}}));
  // A later activation starts afresh.
  EXPECT_EQ(m_device.Activate(nullptr), 1);
  hid->SendInput(std::vector<std::uint8_t>{0x00, 0x04});
  // The total of two is the earlier error event plus the press of button 3.
  EXPECT_EQ(CallbackRecorder::Instance().WaitFor(2).size(), 2u);
}

TEST_F(UsbHidDeviceTest, ACallbackThatThrowsNeverReachesTheThread) {
  auto hid = Plug(kButtonDescriptor);
  ASSERT_EQ(m_device.StartUp(&CallbackRecorder::ThrowingCallback, &CallbackRecorder::Instance().shared), 1);
  ASSERT_EQ(m_device.Activate(nullptr), 1);
  hid->SendInput(std::vector<std::uint8_t>{0x00, 0x01});
  hid->SendInput(std::vector<std::uint8_t>{0x00, 0x00});
  // Press and release both arrive, so the exception from the first call did not end the thread: it
  // is caught around the callback and logged.
  EXPECT_EQ(CallbackRecorder::Instance().WaitFor(2).size(), 2u);
  EXPECT_TRUE(m_device.IsActive());
  EXPECT_NE(LoggedSinceStart().find("Exception in SendDeviceData"), std::string::npos);
}

// A connection code waits in the device until a later call sends it as an event: an arrival at
// registration, a removal at close. The arrival set after registration is never sent, which leaves
// two events.
TEST_F(UsbHidDeviceTest, ConnectionCodesAreSentAtRegistrationAndClose) {
  Plug(kButtonDescriptor);
  ASSERT_EQ(m_device.StartUp(&CallbackRecorder::Callback, &CallbackRecorder::Instance().shared), 1);
  platform::HWND window = NotificationWindow();

  m_device.SetConnectionCode(HID_CONNECTION_ARRIVED);
  EXPECT_EQ(m_device.RegisterHidDevice(window), 1);
  m_device.SetConnectionCode(HID_CONNECTION_ARRIVED);  // an arrival is never reported at close
  m_device.UnRegisterHidDevice();
  m_device.SetConnectionCode(HID_CONNECTION_REMOVED);
  m_device.CloseHidDevice();
  // The ids remain readable after the close, and match those in the event sent during it.
  const std::uint32_t vidPid = m_device.GetVendorProductId();
  EXPECT_EQ(CallbackRecorder::Instance().WaitFor(2),
            (std::vector<Event>{{0, vidPid, HID_EVENT_CONNECTION, HID_CONNECTION_ARRIVED},
                                {0, vidPid, HID_EVENT_CONNECTION, HID_CONNECTION_REMOVED}}));
  EXPECT_EQ(m_device.RegisterHidDevice(nullptr), 0);
}

TEST_F(UsbHidDeviceTest, RemovalNotificationNamesTheWholeHandle) {
  auto hid = Plug(kButtonDescriptor);
  platform::HWND window = NotificationWindow();
  ASSERT_EQ(m_device.RegisterHidDevice(window), 1);
  m_bus->Remove(*hid);
  // The removal must be in the queue before the marker is posted; otherwise WM_USER could end the
  // loop before the notification is read.
  m_bus->WaitUntilIdle();
  platform::PostMessage(window, platform::WM_USER, 0, 0);  // ends the loop below
  std::vector<platform::HANDLE> removed;
  platform::MSG message;
  while (platform::GetMessage(&message, nullptr, 0, 0) > 0 && message.message != platform::WM_USER) {
    if (message.message == platform::WM_DEVICECHANGE && message.wParam == platform::DBT_DEVICEREMOVECOMPLETE)
      removed.push_back(reinterpret_cast<const platform::DEV_BROADCAST_HANDLE*>(message.lParam)->dbch_handle);
    platform::DispatchMessage(&message);
  }
  // The device is still open, so Device() gives the handle that was registered. Exactly one entry
  // is expected: a repeated notification would fail as well.
  EXPECT_EQ(removed, std::vector<platform::HANDLE>{m_device.Device()});
}

}  // namespace
}  // namespace hestora::mvkusblb::testing
