/*
 * Drives a window through device and power notifications and checks what its procedure receives. A
 * bus event runs the subscribers' handlers on a thread of the bus, and the resulting messages wait
 * in the queue of the test's thread. DispatchQueued then hands them to NoticeProcedure, which
 * copies what it read into t_notices, where the tests look. A test therefore registers first,
 * causes events next, and dispatches before it checks. The last test stands apart: it looks the
 * calls up by module and name.
 */
#include "platform/devices/notify/device_notification.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/events.h"
#include "platform/core/last_error.h"
#include "platform/core/threads.h"
#include "platform/devices/device_io.h"
#include "platform/devices/modules.h"
#include "platform/devices/notify/messages.h"
#include "test_bus.h"

namespace hestora::platform {
namespace {

using devices::BusEvent;
using devices::InterfaceInfo;

// What the procedure read from each notification, while it was dispatched.
struct Notice {
  // Fields that do not apply keep their defaults: a power notice fills only message and event, and
  // an interface notice leaves both handles null.
  std::uint32_t message = 0;
  WPARAM event = 0;
  std::uint32_t deviceType = 0;
  std::string devicePath;
  HANDLE handle = nullptr;
  HDEVNOTIFY registration = nullptr;
  GUID interfaceClass{};
};
// Filled by the thread that dispatches, which is the thread of the test, so no lock is needed.
// Tests share that thread, so SetUp has to empty it.
thread_local std::vector<Notice> t_notices;

// Copies values out of the record instead of keeping lParam, so the checks made after dispatch do
// not depend on how long the record lives.
LRESULT NoticeProcedure(HWND, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
  Notice notice;
  notice.message = message;
  notice.event = wParam;
  // Recorded before lParam is looked at, as a power message brings no device record; the next line
  // then returns.
  if (message == WM_POWERBROADCAST) t_notices.push_back(notice);
  if (message != WM_DEVICECHANGE) return 0;
  // Both record kinds begin with this header, and its type decides which of the casts below is
  // valid.
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
  notice.deviceType = header->dbch_devicetype;
  if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
    const auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(lParam);
    notice.devicePath = record->dbcc_name;
    notice.interfaceClass = record->dbcc_classguid;
    // The size covers the path and its terminator but no padding: for /sim/hid/microphone that is
    // 28 + 19 + 1 = 48.
    EXPECT_EQ(record->dbcc_size, offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) + notice.devicePath.size() + 1);
  } else {
    // No name follows a handle record, so its size is fixed. Any type other than an interface is
    // read this way.
    const auto* record = reinterpret_cast<const DEV_BROADCAST_HANDLE*>(lParam);
    EXPECT_EQ(record->dbch_size, sizeof(DEV_BROADCAST_HANDLE));
    notice.handle = record->dbch_handle;
    notice.registration = record->dbch_hdevnotify;
  }
  t_notices.push_back(notice);
  return 1;
}

// Two interfaces share a class and the third has another, so a filter by class can be told from a
// filter by handle.
const InterfaceInfo kMicrophone{GUID_DEVINTERFACE_HID, "/sim/hid/microphone", "HID\\MIC"};
const InterfaceInfo kKeyboard{GUID_DEVINTERFACE_HID, "/sim/hid/keyboard", "HID\\KBD"};
const InterfaceInfo kDfu{GUID_DEVINTERFACE_DFU, "/sim/dfu/0", "USB\\DFU"};

// Adds a window of the test's thread to the test bus. The base SetUp runs first, so the window and
// the registrations are made with that bus installed.
class DeviceNotifications : public devices::testing::TestBusFixture {
 protected:
  // Runs once for the suite, because registering the same class name a second time is refused.
  static void SetUpTestSuite() {
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = &NoticeProcedure;
    windowClass.lpszClassName = "Hestora Notice Window";
    RegisterClass(&windowClass);
  }
  void SetUp() override {
    TestBusFixture::SetUp();
    t_notices.clear();
    // Creation calls NoticeProcedure with messages it does not record; its answer of 0 lets the
    // creation go on.
    m_window = CreateWindow("Hestora Notice Window", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_window, nullptr);
  }
  // Undoes SetUp in reverse, so the window goes while the test bus is still installed. Some tests
  // leave their registration in place until here.
  void TearDown() override {
    DestroyWindow(m_window);
    TestBusFixture::TearDown();
  }

  // The filter's name stays empty; only the class selects, and even that is ignored when flags ask
  // for all classes.
  HDEVNOTIFY RegisterClassFilter(const GUID& interfaceClass, std::uint32_t flags = DEVICE_NOTIFY_WINDOW_HANDLE) {
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = interfaceClass;
    return RegisterDeviceNotificationA(m_window, &filter, flags);
  }
  // The filter's own dbch_hdevnotify stays null. The registration returned here is what a later
  // notice carries in that field.
  HDEVNOTIFY RegisterHandleFilter(HANDLE device) {
    DEV_BROADCAST_HANDLE filter{};
    filter.dbch_size = sizeof filter;
    filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
    filter.dbch_handle = device;
    return RegisterDeviceNotificationA(m_window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  }
  // Dispatches everything queued so far; a marker message shows where that ends.
  void DispatchQueued() {
    // GetMessage blocks on an empty queue, so the marker also keeps the loop from hanging. Emit
    // joins its thread before it returns, so the messages of earlier events are already queued
    // ahead of the marker. The marker itself is not dispatched.
    PostMessage(m_window, WM_USER, 0, 0);
    MSG message{};
    while (GetMessage(&message, nullptr, 0, 0) > 0 && message.message != WM_USER) DispatchMessage(&message);
  }

  HWND m_window = nullptr;
};

// The DFU arrival sits between two microphone events, so a filter that let other classes through
// would give three notices instead of two.
TEST_F(DeviceNotifications, AClassFilterGetsArrivalsAndRemovalsOfItsClassWithThePath) {
  HDEVNOTIFY registration = RegisterClassFilter(GUID_DEVINTERFACE_HID);
  ASSERT_NE(registration, nullptr);
  m_bus->Arrive(kMicrophone);
  m_bus->Arrive(kDfu);
  m_bus->Leave(kMicrophone);
  DispatchQueued();
  ASSERT_EQ(t_notices.size(), 2u);
  EXPECT_EQ(t_notices[0].event, DBT_DEVICEARRIVAL);
  EXPECT_EQ(t_notices[0].deviceType, DBT_DEVTYP_DEVICEINTERFACE);
  EXPECT_EQ(t_notices[0].devicePath, kMicrophone.devicePath);
  EXPECT_EQ(t_notices[0].interfaceClass, GUID_DEVINTERFACE_HID);
  EXPECT_EQ(t_notices[1].event, DBT_DEVICEREMOVECOMPLETE);

  // Emptied so that the last check sees only what comes after the registration has ended.
  t_notices.clear();
  EXPECT_TRUE(UnregisterDeviceNotification(registration));
  // The first call used the registration up, so the same value is now an invalid handle.
  EXPECT_FALSE(UnregisterDeviceNotification(registration));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  m_bus->Arrive(kMicrophone);
  DispatchQueued();
  EXPECT_TRUE(t_notices.empty());
}

// The filter names the HID class but the event is of the DFU class, so the notice can only come
// from the flag.
TEST_F(DeviceNotifications, AllClassesFlagTakesEveryClass) {
  RegisterClassFilter(GUID_DEVINTERFACE_HID, DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
  m_bus->Arrive(kDfu);
  DispatchQueued();
  ASSERT_EQ(t_notices.size(), 1u);
  EXPECT_EQ(t_notices[0].interfaceClass, GUID_DEVINTERFACE_DFU);
}

// Both devices have a registration on the same window, so a single notice shows that the match is
// made by handle and not by window or class.
TEST_F(DeviceNotifications, AHandleFilterGetsTheRemovalOfThatHandlesDeviceOnly) {
  m_bus->Arrive(kMicrophone);
  m_bus->Arrive(kKeyboard);
  // The test bus opens only paths that are present, so the arrivals must come first. They leave no
  // notices, since nothing is registered yet.
  HANDLE microphone = CreateFile(kMicrophone.devicePath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE keyboard = CreateFile(kKeyboard.devicePath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(microphone, INVALID_HANDLE_VALUE);
  HDEVNOTIFY forMicrophone = RegisterHandleFilter(microphone);
  ASSERT_NE(forMicrophone, nullptr);
  ASSERT_NE(RegisterHandleFilter(keyboard), nullptr);

  m_bus->Leave(kMicrophone);
  DispatchQueued();
  ASSERT_EQ(t_notices.size(), 1u);
  EXPECT_EQ(t_notices[0].event, DBT_DEVICEREMOVECOMPLETE);
  EXPECT_EQ(t_notices[0].deviceType, DBT_DEVTYP_HANDLE);
  EXPECT_EQ(t_notices[0].handle, microphone);
  // Tells the two registrations of this window apart.
  EXPECT_EQ(t_notices[0].registration, forMicrophone);
  CloseHandle(microphone);
  CloseHandle(keyboard);
}

TEST_F(DeviceNotifications, PowerEventsReachEveryWindowUnasked) {
  // Nothing is registered here, and the event has an empty interface because it concerns no
  // device.
  m_bus->Emit({BusEvent::Kind::Suspend, {}});
  m_bus->Emit({BusEvent::Kind::Resume, {}});
  DispatchQueued();
  ASSERT_EQ(t_notices.size(), 2u);
  EXPECT_EQ(t_notices[0].message, WM_POWERBROADCAST);
  EXPECT_EQ(t_notices[0].event, PBT_APMSUSPEND);
  EXPECT_EQ(t_notices[1].event, PBT_APMRESUMESUSPEND);
}

TEST_F(DeviceNotifications, ARecordOutlivesItsRegistrationUntilDispatched) {
  HDEVNOTIFY registration = RegisterClassFilter(GUID_DEVINTERFACE_HID);
  m_bus->Arrive(kMicrophone);
  // Arrive returns only after the handlers have run, so the message is already queued when its
  // registration ends. The record it points to must still be readable at dispatch.
  UnregisterDeviceNotification(registration);
  DispatchQueued();
  ASSERT_EQ(t_notices.size(), 1u);
  EXPECT_EQ(t_notices[0].devicePath, kMicrophone.devicePath);
}

TEST_F(DeviceNotifications, BadFiltersAndRecipientsAreRefused) {
  m_bus->Arrive(kMicrophone);
  // A valid handle that is neither a device nor a window; it serves both as a bad filter handle
  // and as a bad recipient.
  HANDLE event = CreateEvent(nullptr, true, false, nullptr);
  DEV_BROADCAST_HANDLE handleFilter{};
  handleFilter.dbch_size = sizeof handleFilter;
  handleFilter.dbch_devicetype = DBT_DEVTYP_HANDLE;
  handleFilter.dbch_handle = event;
  // Copied after the other fields are set, so only the size differs. The expected error shows that
  // the size is judged before the handle.
  DEV_BROADCAST_HANDLE shortHandle = handleFilter;
  shortHandle.dbch_size = sizeof shortHandle - 4;
  // 12 bytes cover just the size, type and reserved fields, so the class lies outside the stated
  // size.
  DEV_BROADCAST_DEVICEINTERFACE_A shortClass{12, DBT_DEVTYP_DEVICEINTERFACE, 0, GUID_DEVINTERFACE_HID, {}};
  // The size is right for a bare header, which leaves the type as the reason for the refusal.
  DEV_BROADCAST_HDR volume{sizeof(DEV_BROADCAST_HDR), 2, 0};
  struct Case {
    const char* what;
    HANDLE recipient;
    const void* filter;
    std::uint32_t flags;
    std::uint32_t error;
  };
  // In the last case the filter's handle is no device either, yet the error expected is the one
  // for the recipient.
  for (const Case c : {Case{"not a device handle", m_window, &handleFilter, 0, ERROR_INVALID_HANDLE},
                       Case{"short handle record", m_window, &shortHandle, 0, ERROR_INVALID_PARAMETER},
                       Case{"short class record", m_window, &shortClass, 0, ERROR_INVALID_PARAMETER},
                       Case{"unsupported type", m_window, &volume, 0, ERROR_INVALID_PARAMETER},
                       Case{"no filter", m_window, nullptr, 0, ERROR_INVALID_PARAMETER},
                       Case{"service recipient", m_window, &shortClass, 1, ERROR_INVALID_PARAMETER},
                       Case{"not a window", event, &handleFilter, 0, ERROR_INVALID_WINDOW_HANDLE}}) {
    EXPECT_EQ(RegisterDeviceNotificationA(c.recipient, c.filter, c.flags), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  CloseHandle(event);
}

TEST(Modules, TheNotificationCallsAreFoundByName) {
  HMODULE user32 = GetModuleHandle("user32.dll");
  ASSERT_NE(user32, nullptr);
  // Case and the .dll ending make no difference to a module name, unlike the names of calls below.
  EXPECT_EQ(GetModuleHandle("USER32"), user32);
  EXPECT_EQ(
      reinterpret_cast<decltype(&RegisterDeviceNotificationA)>(GetProcAddress(user32, "RegisterDeviceNotificationA")),
      &RegisterDeviceNotificationA);
  EXPECT_EQ(
      reinterpret_cast<decltype(&UnregisterDeviceNotification)>(GetProcAddress(user32, "UnregisterDeviceNotification")),
      &UnregisterDeviceNotification);
  EXPECT_EQ(GetProcAddress(user32, "registerdevicenotificationa"), nullptr) << "call names are exact";
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(reinterpret_cast<decltype(&CancelIo)>(GetProcAddress(GetModuleHandle("kernel32.dll"), "CancelIo")),
            &CancelIo);
  EXPECT_NE(GetModuleHandle(nullptr), nullptr);
  EXPECT_EQ(GetModuleHandle("advapi32.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // The name exists in kernel32, so the error here comes from the null module.
  EXPECT_EQ(GetProcAddress(nullptr, "CancelIo"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
}  // namespace hestora::platform
