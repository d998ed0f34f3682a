// The base of every device object of the HID device library: one open HID
// collection of one of the maker's devices, its report buffers, button table,
// configuration key, removal registration and device-information record, and
// its input report thread, which turns reports into callback events.
//
// Threads: the list's operations call in on the thread of the manager's
// caller; the input report thread (InputReportThread, which owns what it
// works on) calls HandleDeviceReport and, through SendDeviceData, the
// callback. The callback and its changes are guarded by the list's shared
// lock. Lock order: device before shared; never wait for the device's lock
// while holding the shared lock.
//
// Destruction: a device is closed, its input report thread ended, while the
// whole model still exists: UsbHidDevicePtr's deleter closes before it
// deletes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "mvkusblb/device/HidCollection.h"
#include "mvkusblb/device/InputReportThread.h"
#include "mvkusblb/MvkUsbLbTypes.h"
#include "platform/core/sync.h"
#include "platform/devices/cfgmgr.h"
#include "platform/devices/device_io.h"
#include "platform/devices/modules.h"
#include "platform/devices/notify/device_notification.h"
#include "platform/devices/notify/messages.h"
#include "platform/registry/registry.h"

namespace hestora::mvkusblb {

class UsbHidDevice {
 public:
  static constexpr std::uint32_t kMaxUsages = mvkusblb::kMaxUsages;

  UsbHidDevice();
  UsbHidDevice(const UsbHidDevice&) = delete;
  UsbHidDevice& operator=(const UsbHidDevice&) = delete;

  // Slots in the order of the library's device interface.
  virtual ~UsbHidDevice();
  virtual std::int32_t OpenHidDevice(const char* devicePath, platform::DEVINST devInst, bool openAsync);
  virtual std::int32_t FillDeviceInfo();
  virtual std::int32_t CloseHidDevice();
  virtual std::uint32_t GetVendorProductId();
  virtual std::uint32_t GetDeviceNumber();
  virtual std::uint32_t GetCategory();
  virtual const char* GetDeviceType();
  virtual std::int32_t SetLedMode(std::uint32_t dwLedMode);
  virtual std::int32_t DisplayState(std::uint32_t dwState);
  virtual std::int32_t SetCommandMode(std::uint32_t dwCommand, std::uint32_t dwMode);
  virtual std::int32_t AssignButtonToMessage(std::uint32_t button, std::uint32_t message, std::uint32_t third);
  virtual std::int32_t GetButtonMessage(std::uint32_t button, std::uint32_t* message, std::uint32_t* second);
  virtual std::int32_t GetDeviceInfo(HidDeviceInfo* info);
  virtual std::int32_t SaveConfiguration();
  virtual std::int32_t LoadConfiguration();
  virtual void SaveConfigurationValues(platform::HKEY key) = 0;
  virtual void LoadConfigurationValues(platform::HKEY key) = 0;
  virtual void FilterUsageLists(std::uint32_t usagesCompared);
  virtual std::int32_t SetDirectMode(std::uint32_t value);
  virtual std::int32_t GetDirectMode(std::uint32_t* value);
  virtual std::int32_t AddChildInterface(const char* devicePath, const platform::HIDP_CAPS& caps);
  virtual std::int32_t AddDeviceInfo(std::uint32_t infoCode);
  virtual std::int32_t GetQMXNumber(std::uint16_t* number);
  virtual std::int32_t SetQMXNumber(std::uint16_t number);
  virtual std::int32_t GetSerialNumber(std::string* text);
  virtual std::int32_t SetSerialNumber(const std::string& text);
  virtual std::int32_t GetProductString(std::string* text);
  virtual std::int32_t SetProductString(const std::string& text);
  virtual std::int32_t GetFeatureIdentifier(std::uint32_t* value);
  virtual std::int32_t SetFeatureIdentifier(std::uint32_t value);
  virtual std::int32_t SetLED(std::uint32_t led, std::uint32_t ignored, std::uint32_t ledState);
  virtual std::int32_t SetParameterValue(std::uint32_t first, std::uint32_t second);
  virtual std::int32_t GetParameterValue(std::uint32_t first, std::uint32_t* second);
  virtual std::int32_t SetParameterFlag(std::uint32_t first, std::uint32_t second);
  virtual std::int32_t GetParameterFlag(std::uint32_t first, std::uint32_t* second);
  virtual std::int32_t GetOptionValue(std::uint32_t* value);
  virtual std::int32_t SetOptionValue(std::uint32_t value);
  virtual std::int32_t SetOptionMode(std::uint32_t value);
  virtual std::int32_t GetOptionMode(std::uint32_t* value);
  virtual std::int32_t SetEntry(std::uint32_t first, std::uint32_t second, std::uint32_t third);
  // In: the key; out: the key, its value and a third byte, as the device answers.
  virtual std::int32_t QueryEntry(std::uint16_t* key, std::uint16_t* value, std::uint8_t* third);
  virtual std::uint16_t GetVersionNumber();
  // The block and the buffers are addresses, so they are pointers here.
  virtual std::int32_t TransferSettings(std::uint32_t settingsId, std::uint8_t* block);
  virtual std::int32_t SetCommandModeEx(std::uint32_t id, std::uint8_t* first, std::uint8_t* second);
  virtual std::int32_t HandleButtonEvent(std::uint32_t usage, bool pressed, std::uint32_t* messageValue);
  virtual std::int32_t RegisterHidDevice(platform::HWND notifyWindow);
  virtual std::int32_t UnRegisterHidDevice();
  virtual platform::HANDLE OpenAndFillDeviceInfo(const char* devicePath, bool openAsync);
  virtual std::int32_t ReadOverlapped(platform::HANDLE readEvent, std::uint32_t* lastError);
  virtual std::int32_t HandleDeviceReport();
  virtual std::int32_t WriteToDevice();

  // The input report thread.
  std::int32_t StartUp(HidDeviceCallback dwCallback, platform::CriticalSection* pCsSharedDataAccess);
  std::int32_t ShutDownThread();
  std::int32_t Activate(HidDeviceCallback dwCallback);
  std::int32_t Deactivate();
  std::int32_t WaitForThreadNotification(std::uint32_t timeoutMs);
  std::int32_t ClearThreadNotification();
  void SendDeviceData(std::uint32_t eventType, std::uintptr_t eventData, std::uint32_t ignored = 0);
  // The same with `userData` as the callback's fifth argument for this one
  // event (bar codes pass their length); m_dwUserData is kept as it was.
  void SendDeviceDataWithUserData(std::uint32_t eventType, std::uintptr_t eventData, std::uintptr_t userData);
  bool CancelPendingIo(platform::HANDLE handle, platform::HMODULE kernel32);

  // Set by the list when the device joins it.
  void SetDeviceNumber(std::uint32_t number) { m_dwDeviceNumber = number; }
  // A connection event (40 to 43) to be reported at registration or close.
  void SetConnectionCode(std::uint32_t code) { m_dwConnectionCode = code; }
  // The list finds its devices by synchronous handle and by path.
  platform::HANDLE GetDeviceHandle() const { return m_collection.m_hDevice; }
  const char* GetDevicePath() const { return m_collection.m_szDevicePath; }
  // The overlapped handle of the input report thread.
  platform::HANDLE GetAsyncHandle() const { return m_collection.m_hAsyncDevice; }
  // Handed to the callback with every event; set under the shared lock.
  void SetUserDataForCallback(std::uintptr_t userData) { m_dwUserData = userData; }
  bool IsActive();

 protected:
  // Opens the device's configuration key for `access` (KEY_READ opens,
  // anything else creates); ERROR_SUCCESS with the key in `key`, or the
  // registry's error code.
  platform::LSTATUS OpenConfigurationKey(platform::REGSAM access, platform::HKEY* key);

  // For the model constructors.
  void SetCategory(std::uint32_t category) { m_dwDeviceCategory = category; }
  void SetButtonRange(std::uint32_t first, std::uint32_t last) {
    m_dwFirstButton = first;
    m_dwLastButton = last;
  }

  const platform::HIDD_ATTRIBUTES& Attributes() const { return m_collection.m_Attributes; }
  platform::DEVINST DeviceInstance() const { return m_devInst; }
  std::uint32_t FirstButton() const { return m_dwFirstButton; }
  std::uint32_t LastButton() const { return m_dwLastButton; }
  // Message code and second value per button usage.
  std::uint32_t (&ButtonMessages())[kMaxUsages] { return m_buttonMessage; }
  const std::uint32_t (&ButtonMessages() const)[kMaxUsages] { return m_buttonMessage; }
  std::uint32_t (&SecondButtonValues())[kMaxUsages] { return m_buttonMessage2; }
  // What WriteToDevice puts into the output report (the models' LED bits).
  std::uint32_t& OutputValue() { return m_dwOutputValue; }
  void SetAdditionalInfo(std::uint32_t info) { m_dwAdditionalInfo = info; }
  char (&DrivePath())[kMaxPathLength] { return m_szDrivePath; }
  void SetVersionText(const char* text, std::uint32_t extra);

  // On the input report thread only (HandleDeviceReport, FilterUsageLists,
  // HandleButtonEvent): the report just read and what it is compared with.
  HidReportSide& InputSide() { return m_collection.m_Input; }
  InputReportState& Report() { return m_input.State(); }

  // The callback and the shared lock without a thread, for handing reports
  // over on the caller's own thread.
  void ConnectCallback(HidDeviceCallback callback, platform::CriticalSection* shared) {
    m_dwCallback = callback;
    m_pCsSharedDataAccess = shared;
  }

 private:
  HidCollection m_collection{"mvkusblb\\UsbHidDevice"};
  platform::HDEVNOTIFY m_hDeviceNotification = nullptr;
  std::uint32_t m_dwDeviceNumber = 0;
  std::uint32_t m_dwDeviceCategory = HID_CATEGORY_CLASSIC;
  HidDeviceCallback m_dwCallback = nullptr;
  std::uint32_t m_dwOutputValue = 0;
  std::uint32_t m_dwConnectionCode = 0;
  std::uint32_t m_buttonMessage[kMaxUsages] = {};
  std::uint32_t m_buttonMessage2[kMaxUsages] = {};
  std::uint32_t m_dwFirstButton = 0;
  std::uint32_t m_dwLastButton = 8;
  platform::CriticalSection* m_pCsSharedDataAccess = nullptr;
  // Pointer-sized: a model may keep an address here for its events.
  std::uintptr_t m_dwUserData = 0;
  std::uint32_t m_dwAdditionalInfo = 0;
  char m_szDrivePath[kMaxPathLength] = {};
  char m_szVersionText[8] = {};
  std::uint32_t m_dwVersionExtra = 0;
  platform::DEVINST m_devInst = 0;
  // Declared last: it ends before anything it may reach goes.
  InputReportThread m_input{*this};
};

// Closes a device before deleting it, so that its input report thread has
// ended before any part of its model is destroyed.
struct CloseAndDelete {
  void operator()(UsbHidDevice* device) const;
};
using UsbHidDevicePtr = std::unique_ptr<UsbHidDevice, CloseAndDelete>;

template <class Device, class... Arguments>
UsbHidDevicePtr MakeDevice(Arguments&&... arguments) {
  return UsbHidDevicePtr(new Device(std::forward<Arguments>(arguments)...));
}

}  // namespace hestora::mvkusblb
