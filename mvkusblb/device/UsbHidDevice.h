// The base of every device object of the HID device library: one open HID
// collection of one of the maker's devices, its report buffers, button table,
// configuration key, removal registration and device-information record, and
// its input report thread, which turns reports into callback events.
//
// Threads: the list's operations call in on the thread of the manager's
// caller; the input report thread calls HandleDeviceReport and, through
// SendDeviceData, the callback. m_bActive is guarded by m_csDevice, the
// callback and its changes by the list's shared lock. Lock order: device
// before shared; never wait for m_csDevice while holding the shared lock.
#pragma once

#include <cstdint>
#include <string>

#include "mvkusblb/device/HidCollection.h"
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
  // Button usages a report is compared over.
  static constexpr std::uint32_t kMaxUsages = 20;
  static constexpr std::uint32_t kThreadStartTimeoutMs = 10000;
  static constexpr std::uint32_t kThreadEndTimeoutMs = 10000;
  static constexpr std::uint32_t kHandshakeTimeoutMs = 4000;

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
  platform::HANDLE GetDeviceHandle() const { return m_hDevice; }
  const char* GetDevicePath() const { return m_szDevicePath; }
  // Handed to the callback with every event; set under the shared lock.
  void SetUserDataForCallback(std::uintptr_t userData) { m_dwUserData = userData; }
  bool IsActive();

 protected:
  // Opens the device's configuration key for `access` (KEY_READ opens,
  // anything else creates); ERROR_SUCCESS with the key in `key`, or the
  // registry's error code.
  platform::LSTATUS OpenConfigurationKey(platform::REGSAM access, platform::HKEY* key);

  HidCollection m_collection{"mvkusblb\\UsbHidDevice"};
  char (&m_szDevicePath)[kMaxPathLength] = m_collection.m_szDevicePath;
  platform::HANDLE m_hThread = nullptr;
  std::uint32_t m_dwThreadId = 0;
  platform::HANDLE& m_hDevice = m_collection.m_hDevice;
  platform::HANDLE& m_hAsyncDevice = m_collection.m_hAsyncDevice;
  platform::HDEVNOTIFY m_hDeviceNotification = nullptr;
  std::uint32_t m_dwDeviceNumber = 0;
  std::uint32_t m_dwDeviceCategory = HID_CATEGORY_CLASSIC;
  std::uint32_t m_bActive = 0;
  std::uint32_t m_bThreadStarted = 0;
  HidDeviceCallback m_dwCallback = nullptr;
  platform::PHIDP_PREPARSED_DATA& m_pPreparsedData = m_collection.m_pPreparsedData;
  platform::HIDP_CAPS& m_Caps = m_collection.m_Caps;
  platform::HIDD_ATTRIBUTES& m_Attributes = m_collection.m_Attributes;
  HidReportSide& m_Input = m_collection.m_Input;
  HidReportSide& m_Output = m_collection.m_Output;
  std::uint32_t m_dwOutputValue = 0;
  std::uint32_t m_dwConnectionCode = 0;
  platform::USAGE m_previousUsages[kMaxUsages] = {};
  platform::USAGE m_pressedUsages[kMaxUsages] = {};
  std::uint32_t m_dwButtonChanges = 0;
  std::uint32_t m_dwPreviousButtonChanges = 0;
  std::uint32_t m_buttonMessage[kMaxUsages] = {};
  std::uint32_t m_buttonMessage2[kMaxUsages] = {};
  std::uint32_t m_buttonState[kMaxUsages] = {};
  std::uint32_t m_dwFirstButton = 0;
  std::uint32_t m_dwLastButton = 8;
  platform::HANDLE m_hTerminateEvent = nullptr;
  platform::HANDLE m_hToggleEvent = nullptr;
  platform::HANDLE m_hReadEvent = nullptr;
  platform::HANDLE m_hNotificationSemaphore = nullptr;
  platform::CriticalSection* m_pCsSharedDataAccess = nullptr;
  platform::CriticalSection m_csDevice;
  std::uint32_t m_bFilterSlideSwitch = 0;
  std::uint32_t m_dwLastState = 0;
  // Pointer-sized: a model may keep an address here for its events.
  std::uintptr_t m_dwUserData = 0;
  std::uint32_t m_dwAdditionalInfo = 0;
  char m_szDrivePath[kMaxPathLength] = {};
  char m_szVersionText[8] = {};
  std::uint32_t m_dwVersionExtra = 0;
  platform::DEVINST m_devInst = 0;
  // The pending read, and the length of the report it brought.
  platform::OVERLAPPED m_overlapped = {};
  std::uint32_t m_dwBytesRead = 0;

 private:
  static std::uint32_t HidReportInputThread(void* parameter);
  void RunInputThread();
  // Leaves the active state after a failed read; true when it was active.
  void DropAfterReadFailure(std::uint32_t lastError);
  void CloseThreadObjects();
};

}  // namespace hestora::mvkusblb
