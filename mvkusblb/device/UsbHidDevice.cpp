/*
 * Implements the base of a USB HID device: opening and closing, button assignments kept in the
 * registry, window notification, and the turning of input reports into button events.
 * OpenHidDevice first opens the synchronous handle, which brings the path, the capabilities and
 * the buffers; StartUp then opens a second, overlapped handle for the input thread, and Activate
 * and Deactivate switch the reading on and off. Reports flow from ReadOverlapped to
 * HandleDeviceReport and on to HandleButtonEvent, while SendDeviceData passes events to the
 * callback under the shared data lock. Operations the base cannot carry out answer
 * ERR_NOT_SUPPORTED.
 */
#include "mvkusblb/device/UsbHidDevice.h"

#include <algorithm>
#include <exception>
#include <mutex>

#include "mvkusblb/device/CallbackScope.h"
#include "platform/core/events.h"
#include "platform/core/last_error.h"
#include "platform/devices/hid/hid_calls.h"

namespace {
constexpr const char* kLogUnit = "mvkusblb\\UsbHidDevice";
}
#include "mvkusblb/Log.h"
#include "mvkusblb/notify/DeviceNotificationCalls.h"

namespace hestora::mvkusblb {

using namespace hestora::platform;

namespace {
constexpr const char* kConfigurationPath = "Control Panel\\Korvane Speech";
constexpr const char* kDefaultKey = "default";
constexpr std::uint32_t kLedModeAllOff = 101;
constexpr std::uint32_t kLedModeClose = 255;

// The answer of the operations this base does not support, logged as entered.
std::int32_t NotSupported(const char* function, int line) {
  // The calling method hands in its own name and line, so the log entry points to the operation
  // and not to this helper.
  fnLOGFunction(kLogModule, kLogUnit, line, function);
  return ERR_NOT_SUPPORTED;
}

// Read access opens an existing key and fails when there is none, so loading leaves the registry
// unchanged. Other access creates a missing key that outlasts a restart. On success the caller has
// to close the key.
LSTATUS OpenOrCreate(HKEY parent, const char* name, REGSAM access, HKEY* key) {
  if (access == KEY_READ) return RegOpenKeyEx(parent, name, 0, access, key);
  return RegCreateKeyEx(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key, nullptr);
}
}  // namespace

UsbHidDevice::UsbHidDevice() = default;

UsbHidDevice::~UsbHidDevice() {
  // Owners destroy devices through UsbHidDevicePtr, which has closed this one
  // already; what is left here reaches only the base's own operations.
  CloseHidDevice();
}

void CloseAndDelete::operator()(UsbHidDevice* device) const {
  if (device == nullptr) return;
  // Closing comes before the delete because, once destructors run, virtual calls no longer reach a
  // model's overrides. The input thread, too, has to end while the object is still whole.
  device->CloseHidDevice();
  delete device;
}

void UsbHidDevice::SetVersionText(const char* text, std::uint32_t extra) {
  CopyTextField(m_szVersionText, sizeof m_szVersionText, text);
  m_dwVersionExtra = extra;
}

// Called twice in a device's life: first by the owner with the synchronous mode, then by StartUp
// with the asynchronous one. A failed asynchronous open leaves the synchronous handle as it was.
std::int32_t UsbHidDevice::OpenHidDevice(const char* devicePath, DEVINST devInst, bool openAsync) {
  MVK_LOG_FUNCTION("UsbHidDevice::OpenHidDevice ()");
  MVK_LOG_TEXT_PARAM("DevicePath", devicePath);
  MVK_LOG_PARAM("bOpenAsnc", "%d", openAsync);
  try {
    m_devInst = devInst;
    if (openAsync) {
      m_collection.m_hAsyncDevice = OpenAndFillDeviceInfo(devicePath, true);
      if (m_collection.m_hAsyncDevice == INVALID_HANDLE_VALUE) {
        MVK_LOG_NUMERR(GetLastError(), "OpenAndFillDeviceInfo()");
        return 0;
      }
      return 1;
    }
    m_collection.m_hDevice = OpenAndFillDeviceInfo(devicePath, false);
    return m_collection.m_hDevice == INVALID_HANDLE_VALUE ? 0 : 1;
  } catch (const std::exception&) {
    MVK_LOG_NUMERR(ERR_EXCEPTION, "Exception in OpenHidDevice()");
    return 0;
  }
}

HANDLE UsbHidDevice::OpenAndFillDeviceInfo(const char* devicePath, bool openAsync) {
  MVK_LOG_FUNCTION("UsbHidDevice::OpenAndFillDeviceInfo ()");
  HANDLE handle = m_collection.Open(devicePath, openAsync);
  // The overlapped handle has no buffers of its own; its reads go into the input buffer built here
  // for the synchronous one.
  if (handle != INVALID_HANDLE_VALUE && !openAsync) FillDeviceInfo();
  return handle;
}

std::int32_t UsbHidDevice::FillDeviceInfo() {
  MVK_LOG_FUNCTION("UsbHidDevice::FillDeviceInfo()");
  m_collection.FillSides();
  return 1;
}

std::int32_t UsbHidDevice::CloseHidDevice() {
  MVK_LOG_FUNCTION("UsbHidDevice::CloseHidDevice()");
  // The synchronous handle decides whether the device counts as open. Without it nothing is closed
  // and the answer is 1.
  if (m_collection.m_hDevice == INVALID_HANDLE_VALUE) return 1;
  std::int32_t result = 0;
  try {
    // The order matters. The LED mode is set while the handle is still open, the thread ends
    // before the buffers and preparsed data it works on are released, and a waiting connection
    // code goes out while the callback's user data is still in place.
    SetLedMode(kLedModeClose);
    result = ShutDownThread();
    UnRegisterHidDevice();
    m_collection.Release();
  } catch (const std::exception&) {
    MVK_LOG_NUMERR(ERR_EXCEPTION, "Exception in CloseHidDevice");
    result = 0;
  }
  m_dwUserData = 0;
  return result;
}

std::uint32_t UsbHidDevice::GetVendorProductId() {
  // The product ID is the first argument and the vendor ID the second. Both are zero until a
  // synchronous open has read the attributes.
  return DeviceIdentifier(m_collection.m_Attributes.ProductID, m_collection.m_Attributes.VendorID);
}

std::uint32_t UsbHidDevice::GetDeviceNumber() { return m_dwDeviceNumber; }

std::uint32_t UsbHidDevice::GetCategory() { return m_dwDeviceCategory; }

// The text also names the registry key of the device type, so changing it leaves saved button
// assignments behind under the old name.
const char* UsbHidDevice::GetDeviceType() { return "M1100"; }

// Sends nothing to the device in the base. DisplayState, SetLED and CloseHidDevice set their modes
// through this method, so its answer becomes the result of the first two.
std::int32_t UsbHidDevice::SetLedMode(std::uint32_t dwLedMode) {
  MVK_LOG_FUNCTION("UsbHidDevice::SetLedMode()");
  MVK_LOG_PARAM("dwLedMode", "%d", dwLedMode);
  return ERR_DEVICE_NOT_OPEN;
}

std::int32_t UsbHidDevice::DisplayState(std::uint32_t dwState) {
  MVK_LOG_FUNCTION("UsbHidDevice::DisplayState()");
  MVK_LOG_PARAM("dwState", "%d", dwState);
  constexpr std::uint32_t kModes[] = {110, 106, 111, 107, 102, 103};  // states 6 to 11
  // The range check keeps the index inside the six entries: state 8 takes entry 2 and gives 111,
  // while states 5 and 12 give 101.
  const std::uint32_t mode = dwState >= 6 && dwState <= 11 ? kModes[dwState - 6] : kLedModeAllOff;
  return SetLedMode(mode);
}

std::int32_t UsbHidDevice::SetCommandMode(std::uint32_t dwCommand, std::uint32_t dwMode) {
  MVK_LOG_FUNCTION("UsbHidDevice::SetCommandMode()");
  MVK_LOG_PARAM("dwCommand", "%d", dwCommand);
  MVK_LOG_PARAM("dwMode", "%d", dwMode);
  return m_collection.m_hDevice == INVALID_HANDLE_VALUE ? ERR_DEVICE_NOT_OPEN : ERR_NOT_SUPPORTED;
}

// Buttons are numbered from 1 within the device's own range of slots. With a first button of 3 and
// a last of 10 there are 8 buttons, and button 1 goes to slot 3 and button 8 to slot 10. Button 0
// is refused, as it would land one slot before the range. The third argument is checked against
// the range, where 0 passes, but is not stored. The result speaks for the assignment in memory,
// not for the saving.
std::int32_t UsbHidDevice::AssignButtonToMessage(std::uint32_t button, std::uint32_t message, std::uint32_t third) {
  MVK_LOG_FUNCTION("UsbHidDevice::AssignButtonToMessage()");
  const std::uint32_t buttons = m_dwLastButton - m_dwFirstButton + 1;
  if (button == 0 || button > buttons || third > buttons) return ERR_INVALID_PARAMETER;
  m_buttonMessage[m_dwFirstButton + button - 1] = message;
  SaveConfiguration();
  return HID_SUCCESS;
}

std::int32_t UsbHidDevice::GetButtonMessage(std::uint32_t button, std::uint32_t* message, std::uint32_t* second) {
  MVK_LOG_FUNCTION("UsbHidDevice::GetButtonMessage()");
  const std::uint32_t buttons = m_dwLastButton - m_dwFirstButton + 1;
  // A button outside the range leaves both output values untouched.
  if (button == 0 || button > buttons) return ERR_INVALID_PARAMETER;
  *message = m_buttonMessage[m_dwFirstButton + button - 1];
  *second = m_buttonMessage2[m_dwFirstButton + button - 1];
  return HID_SUCCESS;
}

// Needs a valid target, which is written without a check. Texts too long for their fields are cut,
// and the identifiers are those read at the synchronous open.
std::int32_t UsbHidDevice::GetDeviceInfo(HidDeviceInfo* info) {
  MVK_LOG_FUNCTION("UsbHidDevice::GetDeviceInfo()");
  info->dwDeviceCategory = m_dwDeviceCategory;
  info->dwVendorProductId = GetVendorProductId();
  info->dwDeviceNumber = m_dwDeviceNumber;
  info->wVendorId = m_collection.m_Attributes.VendorID;
  info->wProductId = m_collection.m_Attributes.ProductID;
  info->wVersionNumber = m_collection.m_Attributes.VersionNumber;
  info->wNumberInputButtonCaps = m_collection.m_Caps.NumberInputButtonCaps;
  CopyTextField(info->szDevicePath, sizeof info->szDevicePath, m_collection.m_szDevicePath);
  info->dwAdditionalInfo = m_dwAdditionalInfo;
  CopyTextField(info->szDeviceType, sizeof info->szDeviceType, GetDeviceType());
  CopyTextField(info->szVersionText, sizeof info->szVersionText, m_szVersionText);
  // Keeps the low 16 bits of the stored value: 0x12345 becomes 0x2345.
  info->wVersionExtra = static_cast<std::uint16_t>(m_dwVersionExtra);
  CopyTextField(info->szDrivePath, sizeof info->szDrivePath, m_szDrivePath);
  return HID_SUCCESS;
}

LSTATUS UsbHidDevice::OpenConfigurationKey(REGSAM access, HKEY* key) {
  HKEY base = nullptr;
  LSTATUS status = OpenOrCreate(HKEY_CURRENT_USER, kConfigurationPath, access, &base);
  if (status != ERROR_SUCCESS) {
    MVK_LOG_NUMERR(status, "failed to open Configuation Registry Path");
    return status;
  }
  status = OpenOrCreate(base, GetDeviceType(), access, key);
  // The parent key was needed just to reach the one below it, which stays valid on its own. The
  // caller closes that one, and has nothing to close after a failure.
  RegCloseKey(base);
  if (status != ERROR_SUCCESS) MVK_LOG_NUMERR(status, "failed to open Configuation Registry Path (deviceType)");
  return status;
}

std::int32_t UsbHidDevice::SaveConfiguration() {
  MVK_LOG_FUNCTION("UsbHidDevice::SaveConfiguration()");
  HKEY key = nullptr;
  if (OpenConfigurationKey(KEY_WRITE, &key) != ERROR_SUCCESS) return 0;
  HKEY defaults = nullptr;
  // The values lie three levels deep: the common path, the device type, then the default key.
  // Write access creates whichever level is missing.
  const LSTATUS status = OpenOrCreate(key, kDefaultKey, KEY_WRITE, &defaults);
  if (status != ERROR_SUCCESS) {
    MVK_LOG_NUMERR(status, "failed to create default Registry Path");
    RegCloseKey(key);
    return 0;
  }
  SaveConfigurationValues(defaults);
  RegCloseKey(defaults);
  RegCloseKey(key);
  return 1;
}

std::int32_t UsbHidDevice::LoadConfiguration() {
  MVK_LOG_FUNCTION("UsbHidDevice::LoadConfiguration()");
  HKEY key = nullptr;
  if (OpenConfigurationKey(KEY_READ, &key) != ERROR_SUCCESS) return 0;
  HKEY defaults = nullptr;
  // The result tells whether the default key exists, not whether values were found in it. StartUp
  // takes 0 as the sign to write the present assignments.
  const bool found = RegOpenKeyEx(key, kDefaultKey, 0, KEY_READ, &defaults) == ERROR_SUCCESS;
  if (found) {
    LoadConfigurationValues(defaults);
    RegCloseKey(defaults);
  }
  RegCloseKey(key);
  return found ? 1 : 0;
}

// Leaves the usages as they are. HandleDeviceReport calls it after comparing two reports and
// before sending events, so a change made to the pressed usages at this point decides which press
// events follow.
void UsbHidDevice::FilterUsageLists(std::uint32_t) {}

std::int32_t UsbHidDevice::SetDirectMode(std::uint32_t value) {
  MVK_LOG_FUNCTION("UsbHidDevice::SetDirectMode()");
  MVK_LOG_PARAM("Set", "%d", value);
  return HID_SUCCESS;
}

// SetDirectMode accepts a value without keeping it, so the answer here is 0 whatever was set
// before.
std::int32_t UsbHidDevice::GetDirectMode(std::uint32_t* value) {
  MVK_LOG_FUNCTION("UsbHidDevice::GetDirectMode()");
  *value = 0;
  return HID_SUCCESS;
}

std::int32_t UsbHidDevice::AddChildInterface(const char*, const HIDP_CAPS&) {
  MVK_LOG_FUNCTION("UsbHidDevice::AddChildInterface()");
  return HID_SUCCESS;
}
std::int32_t UsbHidDevice::AddDeviceInfo(std::uint32_t) {
  MVK_LOG_FUNCTION("UsbHidDevice::AddDeviceInfo()");
  return HID_SUCCESS;
}

std::int32_t UsbHidDevice::GetQMXNumber(std::uint16_t* number) {
  MVK_LOG_FUNCTION("UsbHidDevice::GetQMXNumber()");
  *number = m_collection.m_Attributes.ProductID;
  return HID_SUCCESS;
}

std::int32_t UsbHidDevice::SetQMXNumber(std::uint16_t) {
  return NotSupported("UsbHidDevice::SetQMXNumber()", __LINE__);
}

std::int32_t UsbHidDevice::GetSerialNumber(std::string* text) {
  // The text is emptied before the refusal, so a caller that ignores the result does not go on
  // with an old serial number.
  text->clear();
  return NotSupported("UsbHidDevice::GetSerialNumber()", __LINE__);
}

std::int32_t UsbHidDevice::SetSerialNumber(const std::string&) {
  return NotSupported("UsbHidDevice::SetSerialNumber()", __LINE__);
}
std::int32_t UsbHidDevice::GetProductString(std::string*) {
  return NotSupported("UsbHidDevice::GetProductString()", __LINE__);
}
std::int32_t UsbHidDevice::SetProductString(const std::string&) {
  return NotSupported("UsbHidDevice::SetProductString()", __LINE__);
}
std::int32_t UsbHidDevice::GetFeatureIdentifier(std::uint32_t*) {
  return NotSupported("UsbHidDevice::GetFeatureIdentifier()", __LINE__);
}
std::int32_t UsbHidDevice::SetFeatureIdentifier(std::uint32_t) {
  return NotSupported("UsbHidDevice::SetFeatureIdentifier()", __LINE__);
}

std::int32_t UsbHidDevice::SetLED(std::uint32_t led, std::uint32_t, std::uint32_t ledState) {
  MVK_LOG_FUNCTION("UsbHidDevice::SetLED()");
  if (led > 2) return ERR_NOT_SUPPORTED;
  // Must come before the range check below, because 101 is above 3 and would otherwise return 0
  // with no mode set.
  if (ledState == kLedModeAllOff) return SetLedMode(kLedModeAllOff);
  constexpr std::uint32_t kModes[3][4] = {{105, 103, 104, 102}, {109, 107, 108, 106}, {113, 111, 112, 110}};
  if (ledState > 3) return 0;
  // The LED picks the row and the state the column: LED 1 with state 3 gives 106, and LED 2 with
  // state 0 gives 113.
  return SetLedMode(kModes[led][ledState]);
}

std::int32_t UsbHidDevice::SetParameterValue(std::uint32_t, std::uint32_t) {
  return NotSupported("UsbHidDevice::SetParameterValue()", __LINE__);
}
std::int32_t UsbHidDevice::GetParameterValue(std::uint32_t, std::uint32_t*) {
  return NotSupported("UsbHidDevice::GetParameterValue()", __LINE__);
}
std::int32_t UsbHidDevice::SetParameterFlag(std::uint32_t, std::uint32_t) {
  return NotSupported("UsbHidDevice::SetParameterFlag()", __LINE__);
}
std::int32_t UsbHidDevice::GetParameterFlag(std::uint32_t, std::uint32_t*) {
  return NotSupported("UsbHidDevice::GetParameterFlag()", __LINE__);
}
std::int32_t UsbHidDevice::GetOptionValue(std::uint32_t*) {
  return NotSupported("UsbHidDevice::GetOptionValue()", __LINE__);
}
std::int32_t UsbHidDevice::SetOptionValue(std::uint32_t) {
  return NotSupported("UsbHidDevice::SetOptionValue()", __LINE__);
}
std::int32_t UsbHidDevice::SetOptionMode(std::uint32_t) {
  return NotSupported("UsbHidDevice::SetOptionMode()", __LINE__);
}
std::int32_t UsbHidDevice::GetOptionMode(std::uint32_t*) {
  return NotSupported("UsbHidDevice::GetOptionMode()", __LINE__);
}
std::int32_t UsbHidDevice::SetEntry(std::uint32_t, std::uint32_t, std::uint32_t) {
  return NotSupported("UsbHidDevice::SetEntry()", __LINE__);
}
std::int32_t UsbHidDevice::QueryEntry(std::uint16_t*, std::uint16_t*, std::uint8_t*) {
  return NotSupported("UsbHidDevice::QueryEntry()", __LINE__);
}
std::uint16_t UsbHidDevice::GetVersionNumber() { return m_collection.m_Attributes.VersionNumber; }
std::int32_t UsbHidDevice::TransferSettings(std::uint32_t, std::uint8_t*) {
  return NotSupported("UsbHidDevice::TransferSettings()", __LINE__);
}
std::int32_t UsbHidDevice::SetCommandModeEx(std::uint32_t, std::uint8_t*, std::uint8_t*) {
  return NotSupported("UsbHidDevice::SetCommandModeEx()", __LINE__);
}
// The base ties no usage to a message. HandleDeviceReport ignores the result and goes on with the
// next usage.
std::int32_t UsbHidDevice::HandleButtonEvent(std::uint32_t, bool, std::uint32_t*) { return 0; }

std::int32_t UsbHidDevice::RegisterHidDevice(HWND notifyWindow) {
  MVK_LOG_FUNCTION("UsbHidDevice::RegisterHidDevice()");
  MVK_LOG_PARAM("hNotifyWnd", "%p", reinterpret_cast<std::uintptr_t>(notifyWindow));
  try {
    // The registration function is looked up at run time; when it is not found, the method gives
    // up before touching the window.
    const RegisterDeviceNotificationCall registerNotification = FindRegisterDeviceNotification(kLogUnit);
    if (registerNotification == nullptr) return 0;
    DEV_BROADCAST_HANDLE filter = {};
    filter.dbch_size = sizeof filter;
    filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
    // The window is told about changes to this open handle, so the synchronous open has to come
    // before the registration.
    filter.dbch_handle = m_collection.m_hDevice;
    m_hDeviceNotification =
        registerNotification(reinterpret_cast<HANDLE>(notifyWindow), &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (m_hDeviceNotification == nullptr) {
      MVK_LOG_NUMERR(GetLastError(), "= GetLastError() after RegisterDeviceNotification()");
      MVK_LOG_VARIABLE("hNotifyWnd= ", "%p", reinterpret_cast<std::uintptr_t>(notifyWindow));
      return 0;
    }
    MVK_LOG_VARIABLE("m_hDeviceNotification", "%p", reinterpret_cast<std::uintptr_t>(m_hDeviceNotification));
    // A connection code that was waiting for the window goes out once and is then cleared.
    // SendDeviceData drops events while no lock or callback is set, so StartUp has to have run for
    // the code to arrive.
    if (m_dwConnectionCode != 0) {
      SendDeviceData(HID_EVENT_CONNECTION, m_dwConnectionCode);
      m_dwConnectionCode = 0;
    }
    return 1;
  } catch (const std::exception&) {
    MVK_LOG_NUMERR(ERR_EXCEPTION, "Exception in UsbHidDevice::RegisterHidDevice()");
    return 0;
  }
}

std::int32_t UsbHidDevice::UnRegisterHidDevice() {
  MVK_LOG_FUNCTION("UsbHidDevice::UnRegisterHidDevice()");
  // A waiting code is still reported at closing, except an arrival, which is not sent for a device
  // that is going away.
  if (m_dwConnectionCode != 0 && m_dwConnectionCode != HID_CONNECTION_ARRIVED) {
    SendDeviceData(HID_EVENT_CONNECTION, m_dwConnectionCode);
    m_dwConnectionCode = 0;
  }
  return 0;
}

std::int32_t UsbHidDevice::WriteToDevice() {
  MVK_LOG_FUNCTION("UsbHidDevice::WriteToDevice()");
  if (!m_collection.HasOutputReport()) return 0;
  return m_collection.WriteOutputValue(m_dwOutputValue) ? 1 : 0;
}

// The input report thread.

bool UsbHidDevice::IsActive() { return m_input.IsActive(); }

std::int32_t UsbHidDevice::StartUp(HidDeviceCallback dwCallback, CriticalSection* pCsSharedDataAccess) {
  MVK_LOG_FUNCTION("UsbHidDevice::StartUp()");
  MVK_LOG_PARAM("dwCallback", "%p", reinterpret_cast<std::uintptr_t>(dwCallback));
  MVK_LOG_PARAM("pCsSharedDataAccess", "%p", reinterpret_cast<std::uintptr_t>(pCsSharedDataAccess));
  // A second call changes nothing, not even the callback; Activate is the way to replace that.
  if (m_input.Started()) return 1;
  if (m_collection.m_hAsyncDevice != INVALID_HANDLE_VALUE)
    MVK_LOG_NUMERR(0, "UsbHidDevice::StartUpThread: m_hAsyncDevice != INVALID_HANDLE_VALUE");
  if (dwCallback == nullptr || pCsSharedDataAccess == nullptr) {
    MVK_LOG_NUMERR(0, "UsbHidDevice::StartUpThread: invalid parameter");
    return 0;
  }
  m_pCsSharedDataAccess = pCsSharedDataAccess;
  // Uses the path kept by the synchronous open, which therefore has to come first.
  if (!OpenHidDevice(m_collection.m_szDevicePath, m_devInst, true)) {
    MVK_LOG_NUMERR(GetLastError(), "OpenHidDevice async");
    return 0;
  }
  if (!m_input.CreateObjects()) return 0;
  // Set before the thread exists, so no report can be handled without a callback in place.
  m_dwCallback = dwCallback;
  if (!m_input.Start()) return 0;
  // When nothing is stored yet, the present assignments are written as the defaults for the next
  // start.
  if (!LoadConfiguration()) SaveConfiguration();
  return 1;
}

std::int32_t UsbHidDevice::ReadOverlapped(HANDLE readEvent, std::uint32_t* lastError) {
  InputReportState& state = m_input.State();
  // The system writes to this structure until the read ends, so it lives in the thread's state and
  // not on the stack. It is renewed here, with no earlier read still pending on it.
  state.overlapped = OVERLAPPED{};
  state.overlapped.hEvent = readEvent;
  state.bytesRead = 0;
  std::vector<char>& buffer = m_collection.m_Input.pcReportBuffer;
  if (ReadFile(m_collection.m_hAsyncDevice, buffer.data(), static_cast<std::uint32_t>(buffer.size()), &state.bytesRead,
               &state.overlapped)) {
    // The read is already complete; setting the event lets Run pick it up like one that finishes
    // later.
    SetEvent(readEvent);
    return 1;
  }
  *lastError = GetLastError();
  // A pending read counts as started; its length is filled in later by GetOverlappedResult in Run.
  // Other errors return 0, with the code left for the caller.
  return *lastError == ERROR_IO_PENDING ? 1 : 0;
}

std::int32_t UsbHidDevice::HandleDeviceReport() {
  HidReportSide& input = m_collection.m_Input;
  // Just the first data item is looked at, and it must hold buttons; reports of other kinds are
  // ignored.
  if (input.pData.empty() || !input.pData.front().IsButtonData) return 0;
  try {
    InputReportState& state = m_input.State();
    HidData& buttons = input.pData.front();
    std::vector<char>& report = input.pcReportBuffer;
    // The usages are read from the whole report; a short one has none to give.
    if (state.bytesRead < report.size()) {
      MVK_LOG_NUMERR(state.bytesRead, "short input report ignored");
      return 0;
    }
    // Holds the capacity of the usage list on the way in and the number of usages found on the way
    // out.
    std::uint32_t usageLength = buttons.ButtonData.MaxUsageLength;
    buttons.Status =
        HidP_GetUsages(HidP_Input, buttons.UsagePage, 0, buttons.ButtonData.Usages, &usageLength,
                       m_collection.m_pPreparsedData, report.data(), static_cast<std::uint32_t>(report.size()));
    if (buttons.Status != HIDP_STATUS_SUCCESS) return 0;

    std::uint32_t compared = buttons.ButtonData.MaxUsageLength;
    if (compared > kMaxUsages) {
      MVK_LOG_NUMERR(compared, "ButtonData.MaxUsageLength exceeds limit");
      // The state arrays hold 20 usages, so a device with room for 32 is compared over the first
      // 20.
      compared = kMaxUsages;
    }
    USAGE released[kMaxUsages] = {};
    std::fill(std::begin(state.pressedUsages), std::end(state.pressedUsages), USAGE{0});
    // If the last report held usages 1 and 2 and this one holds 2 and 3, then 1 lands in the
    // released list and 3 in the pressed one; 2 is in both reports and causes no event.
    HidP_UsageListDifference(state.previousUsages, buttons.ButtonData.Usages, released, state.pressedUsages, compared);
    state.previousButtonChanges = state.buttonChanges;
    std::copy_n(buttons.ButtonData.Usages, compared, state.previousUsages);
    // Counts the presses before the filter runs. The releases are added one by one below, so one
    // press and two releases end at 3.
    state.buttonChanges = static_cast<std::uint32_t>(
        std::count_if(state.pressedUsages, state.pressedUsages + compared, [](USAGE usage) { return usage != 0; }));
    FilterUsageLists(compared);

    std::uint32_t messageValue = 0;
    // Releases go first, so a change from one button to another ends the old one before the new
    // one begins. The count rises after the handler returns: at the first release it covers the
    // presses alone, at the second one release more.
    for (std::uint32_t i = 0; i < compared; ++i) {
      if (released[i] == 0) continue;
      MVK_LOG_VARIABLE("dwState(released) = ", "%d", released[i]);
      HandleButtonEvent(released[i], false, &messageValue);
      ++state.buttonChanges;
    }
    for (std::uint32_t i = 0; i < compared; ++i) {
      if (state.pressedUsages[i] == 0) continue;
      MVK_LOG_VARIABLE("dwState(pressed) = ", "%d", state.pressedUsages[i]);
      HandleButtonEvent(state.pressedUsages[i], true, &messageValue);
    }
    return 1;
  } catch (const std::exception&) {
    MVK_LOG_NUMERR(ERR_EXCEPTION, "Exception in HandleDeviceReport()");
    return 0;
  }
}

std::int32_t UsbHidDevice::Activate(HidDeviceCallback dwCallback) {
  MVK_LOG_FUNCTION("UsbHidDevice::Activate()");
  MVK_LOG_PARAM("dwCallback", "%p", reinterpret_cast<std::uintptr_t>(dwCallback));
  if (!m_input.Started()) {
    MVK_LOG_NUMERR(0, "Input Report Thread not started!");
    return 0;
  }
  CancelPendingIo(m_collection.m_hDevice, GetModuleHandle("kernel32.dll"));
  // A null callback keeps the present one. The change is made under the lock SendDeviceData holds
  // while it calls, so a running callback finishes first.
  if (dwCallback != nullptr && dwCallback != m_dwCallback) {
    std::lock_guard lock(*m_pCsSharedDataAccess);
    m_dwCallback = dwCallback;
  }
  // Has to return here, because the same toggle event would switch an active thread off.
  if (m_input.IsActive()) return 1;
  // The thread clears the button state and sets the slide-switch filter as it
  // becomes active, before it answers.
  m_input.RequestActivation();
  return m_input.IsActive() ? 1 : 0;
}

std::int32_t UsbHidDevice::Deactivate() {
  MVK_LOG_FUNCTION("UsbHidDevice::Deactivate()");
  if (!m_input.Started()) {
    MVK_LOG_NUMERR(0, "Input Report Thread not started!");
    return 0;
  }
  // The toggle would activate an inactive thread, so there is nothing to request.
  if (!m_input.IsActive()) return 1;
  return m_input.RequestDeactivation();
}

std::int32_t UsbHidDevice::ShutDownThread() {
  MVK_LOG_FUNCTION("UsbHidDevice::ShutDownThread()");
  // The thread reads from the asynchronous handle and cancels on it, so it has to end before that
  // handle is closed. If no thread was started, the result is 1.
  const std::int32_t result = m_input.ShutDown();
  if (m_collection.m_hAsyncDevice != INVALID_HANDLE_VALUE) CloseHandle(m_collection.m_hAsyncDevice);
  m_collection.m_hAsyncDevice = INVALID_HANDLE_VALUE;
  return result;
}

std::int32_t UsbHidDevice::WaitForThreadNotification(std::uint32_t timeoutMs) {
  return m_input.WaitForNotification(timeoutMs);
}

std::int32_t UsbHidDevice::ClearThreadNotification() { return m_input.ClearNotification(); }

void UsbHidDevice::SendDeviceData(std::uint32_t eventType, std::uintptr_t eventData, std::uint32_t) {
  if (m_pCsSharedDataAccess == nullptr) return;
  // Held for the whole callback, so events from different threads come one at a time and a slow
  // callback delays the others. The last parameter is ignored.
  std::lock_guard lock(*m_pCsSharedDataAccess);
  if (m_dwCallback == nullptr) return;
  try {
    // Lives just as long as the callback runs. Whatever the callback throws is caught below and
    // does not unwind into the input thread.
    CallbackScope scope;
    m_dwCallback(m_dwDeviceNumber, GetVendorProductId(), eventType, eventData, m_dwUserData);
  } catch (...) {
    MVK_LOG_NUMERR(ERR_EXCEPTION, "Exception in SendDeviceData");
  }
}

void UsbHidDevice::SendDeviceDataWithUserData(std::uint32_t eventType, std::uintptr_t eventData,
                                              std::uintptr_t userData) {
  if (m_pCsSharedDataAccess == nullptr) return;
  // Set and put back under the lock that every callback is made under.
  std::lock_guard lock(*m_pCsSharedDataAccess);
  const std::uintptr_t kept = m_dwUserData;
  m_dwUserData = userData;
  // Takes the same lock again on this thread, so the lock must allow nested entry. Exceptions from
  // the callback end inside this call, and the former user data is then put back.
  SendDeviceData(eventType, eventData);
  m_dwUserData = kept;
}

// Looks up CancelIo at run time and answers false without it. It affects just the requests the
// calling thread has issued on the handle, so calling it from another thread does not stop the
// input thread's read.
bool UsbHidDevice::CancelPendingIo(HANDLE handle, HMODULE kernel32) {
  if (kernel32 == nullptr) return false;
  using CancelCall = bool (*)(HANDLE);
  auto cancel = reinterpret_cast<CancelCall>(GetProcAddress(kernel32, "CancelIo"));
  if (cancel == nullptr) {
    MVK_LOG_NUMERR(GetLastError(), "GetLastError() after GetProcAddress(hLib, CancelIo)");
    return false;
  }
  return cancel(handle);
}

}  // namespace hestora::mvkusblb
