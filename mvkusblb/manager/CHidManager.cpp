/*
 * Runs a set of HID devices for a caller: finds them, starts their threads, forwards commands and
 * takes in arrivals and removals while open. Open fills the device list through
 * FindKnownHidDevices; AddDevice repeats that search later and hands new devices to InitNewDevice;
 * Close shuts the list. One lock guards the list. Calls that start or stop threads are refused
 * inside a device callback, while the forwarding calls only try the lock there and answer busy.
 * Callback, user data and activation are remembered so that an arriving device can be given them.
 */
#include "mvkusblb/MvkUsbLb.h"

#include <exception>
#include <new>
#include <string>
#include <vector>

#include "mvkusblb/device/CallbackScope.h"
#include "mvkusblb/list/UsbHidDeviceList.h"
#include "mvkusblb/notify/CDNHandler.h"
#include "platform/core/environment.h"
#include "platform/core/last_error.h"
#include "platform/devices/hid/hid_calls.h"
#include "platform/devices/notify/messages.h"
#include "platform/devices/setupapi.h"

namespace {
constexpr const char* kLogUnit = "mvkusblb\\MvkUsbLb";
}
#include "mvkusblb/Log.h"

namespace hestora::mvkusblb {

using namespace hestora::platform;

namespace {
constexpr const char* kLogSettingsFile = "MVKUSBLB.INI";
// A snapshot set ends with ERROR_NO_MORE_ITEMS; this only stops a set that
// fails every index in another way.
constexpr std::uint32_t kInterfaceIndexLimit = 4096;

// The log call takes its value as an integer, so the string pointer is cast to one and matched by
// the %s format.
void LogText(int line, const char* name, const char* text) {
  fnLOGVariable(kLogModule, kLogUnit, line, name, "%s", reinterpret_cast<intptr_t>(text));
}

// Inside a device callback the manager's lock is only tried: its holder may be
// waiting for the callback's thread (an input report thread being shut down)
// or for the shared lock the callback runs under.
class ManagerLock {
 public:
  // Inside a callback the try may fail, so users of this class must check Owns before they touch
  // the list. Outside a callback the constructor waits and Owns is true.
  explicit ManagerLock(CriticalSection& cs) : m_cs(cs) {
    if (CallbackScope::Inside()) {
      m_owns = cs.try_lock();
    } else {
      cs.lock();
      m_owns = true;
    }
  }
  ~ManagerLock() {
    // Only a lock that was obtained is released; after a failed try it belongs to another holder.
    if (m_owns) m_cs.unlock();
  }
  ManagerLock(const ManagerLock&) = delete;
  ManagerLock& operator=(const ManagerLock&) = delete;
  bool Owns() const { return m_owns; }

 private:
  CriticalSection& m_cs;
  bool m_owns = false;
};

// Logs under the caller's line number. The code is the same as for a manager that is not open, so
// only the log tells the two apart.
std::int32_t Busy(int line) {
  fnLOGNumErr(kLogModule, kLogUnit, line, ERR_NOT_INITIALIZED, "manager busy: called from a device callback");
  return ERR_NOT_INITIALIZED;
}

// Open, Close, Activate and Deactivate start, stop or hand-shake with input
// report threads, among them possibly the caller's own: never from a callback.
bool RefusedInCallback(int line) {
  if (!CallbackScope::Inside()) return false;
  fnLOGNumErr(kLogModule, kLogUnit, line, ERR_NOT_INITIALIZED, "not allowed from a device callback");
  return true;
}

// The interface set, released on every way out.
class InterfaceSet {
 public:
  explicit InterfaceSet(HDEVINFO set) : m_set(set) {}
  ~InterfaceSet() {
    // SetupDiGetClassDevs reports failure as INVALID_HANDLE_VALUE and not as null, so that is the
    // one value with nothing to release.
    if (m_set != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(m_set);
  }
  InterfaceSet(const InterfaceSet&) = delete;
  InterfaceSet& operator=(const InterfaceSet&) = delete;
  HDEVINFO Get() const { return m_set; }

 private:
  HDEVINFO m_set;
};
}  // namespace

// A part that cannot be created is logged and left null instead of failing the constructor. The
// methods therefore test m_pDeviceList before they use it, and Open goes on without notifications
// when there is no handler.
CHidManager::CHidManager() {
  const std::string settings = GetSystemDirectory() + "/" + kLogSettingsFile;
  fnLOGInit(kLogModule, kLogUnit, __LINE__, settings.c_str());
  MVK_LOG_FUNCTION("CHidManager::CHidManager()");
  try {
    m_pDeviceList = std::make_unique<UsbHidDeviceList>();
  } catch (const std::exception&) {
    MVK_LOG_NUMERR(0, "failed to create UsbHidDeviceList");
  }
  m_pNotificationHandler.reset(new (std::nothrow) CDNHandler());
  if (!m_pNotificationHandler) MVK_LOG_NUMERR(0, "failed to create Device Notification Handler");
}

CHidManager::~CHidManager() {
  MVK_LOG_FUNCTION("CHidManager::~CHidManager()");
  // Stopped first and without the lock: its thread may be waiting for it.
  m_pNotificationHandler.reset();
  std::lock_guard lock(m_csManager);
  // After an explicit Close the flag is 0 and the devices are not closed a second time.
  if (m_bOpened) CloseAllDevices();
  m_pDeviceList.reset();
}

std::int32_t CHidManager::Open(std::uint32_t hidDevId, HidDeviceCallback dwCallback, HINSTANCE hInstance) {
  MVK_LOG_FUNCTION("CHidManager::Open()");
  MVK_LOG_PARAM("hidDevId", "%d", hidDevId);
  MVK_LOG_PARAM("dwCallback", "%p", reinterpret_cast<std::uintptr_t>(dwCallback));
  MVK_LOG_PARAM("hInstance", "%p", reinterpret_cast<std::uintptr_t>(hInstance));
  // Has to come before the lock_guard, which would wait and could block the callback's thread for
  // good.
  if (RefusedInCallback(__LINE__)) return ERR_NOT_INITIALIZED;
  std::lock_guard lock(m_csManager);
  if (!m_pDeviceList) {
    MVK_LOG_NUMERR(ERR_NOT_INITIALIZED, "USB hid device list");
    return ERR_NOT_INITIALIZED;
  }
  // Done only while the manager is not open and only with a module handle. The thread is started
  // before its window is asked for, and the list learns the window before the search below opens
  // any device.
  if (!m_bOpened && hInstance != nullptr && m_pNotificationHandler) {
    m_pNotificationHandler->StartUpThread(hInstance, this);
    HWND window = m_pNotificationHandler->GetNotificationWindowHandle();
    if (window == nullptr) MVK_LOG_NUMERR(0, "GetNotificationWindowHandle()");
    MVK_LOG_VARIABLE("hwndNotify=", "%p", reinterpret_cast<std::uintptr_t>(window));
    m_pDeviceList->Init(window);
  }
  // Opening works on the whole set, so 0 is the one id accepted.
  if (hidDevId != 0) {
    MVK_LOG_NUMERR(ERR_INVALID_DEVICE_ID, "invalid device id");
    return ERR_INVALID_DEVICE_ID;
  }
  // Kept for devices that arrive later. A second Open does not replace it, though its own callback
  // still goes to StartAllDeviceThreads.
  if (!m_bOpened) m_dwCallback = dwCallback;
  std::int32_t result = FindKnownHidDevices();
  if (result == HID_SUCCESS) {
    result = m_pDeviceList->StartAllDeviceThreads(dwCallback);
    if (result != HID_SUCCESS) MVK_LOG_NUMERR(result, "StartAllDeviceThreads()");
  }
  // Set whatever the result was, so Close still closes the list after a failed search, and
  // AddDevice can search again if a callback was given.
  m_bOpened = 1;
  return result;
}

// Runs under the lock held by Open or AddDevice. A present interface goes through CreateNewDevice,
// OpenHidDevice and Add in that order, and one that drops out on the way is skipped while the
// search goes on. Success says that the walk was finished, not that a device was found.
std::int32_t CHidManager::FindKnownHidDevices() {
  MVK_LOG_FUNCTION("CHidManager::FindKnownHidDevices()");
  if (!m_pDeviceList) {
    MVK_LOG_NUMERR(ERR_NOT_INITIALIZED, "initialization");
    return ERR_NOT_INITIALIZED;
  }
  try {
    GUID hidGuid = {};
    HidD_GetHidGuid(&hidGuid);
    // CreateNewDevice gathers the child entries anew during the search, so those of the previous
    // one are cleared first.
    m_pDeviceList->ResetChildInterfaces();
    // DIGCF_PRESENT leaves out devices that the system knows but that are not plugged in.
    InterfaceSet set(SetupDiGetClassDevs(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    if (set.Get() == INVALID_HANDLE_VALUE) {
      MVK_LOG_NUMERR(GetLastError(), "SetupDiGetClassDevs()");
      return ERR_DEVICE_NOT_OPEN;
    }
    MVK_LOG_VARIABLE("maxHidDevices=", "%d", UsbHidDeviceList::kMaxDevices);
    // Every present interface: the list's own limit applies to the maker's
    // devices only, so other makers' collections never hide them.
    for (std::uint32_t index = 0; index < kInterfaceIndexLimit; ++index) {
      SP_DEVICE_INTERFACE_DATA interfaceData = {};
      interfaceData.cbSize = sizeof interfaceData;
      if (!SetupDiEnumDeviceInterfaces(set.Get(), nullptr, &hidGuid, index, &interfaceData)) {
        if (GetLastError() == ERROR_NO_MORE_ITEMS) break;
        continue;
      }
      SP_DEVINFO_DATA deviceInfo = {};
      deviceInfo.cbSize = sizeof deviceInfo;
      std::uint32_t required = 0;
      // Called without a buffer, this is expected to fail; it is made for the size it leaves in
      // required.
      SetupDiGetDeviceInterfaceDetail(set.Get(), &interfaceData, nullptr, 0, &required, &deviceInfo);
      // Whole 64-bit words keep the structure aligned, and the extra one covers the remainder:
      // required = 100 gives 100 / 8 + 1 = 13 words, or 104 bytes. If required stayed 0, there is
      // still one word to hold cbSize.
      std::vector<std::uint64_t> storage(required / sizeof(std::uint64_t) + 1);
      auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
      // This is the size of the fixed structure, as the Setup API demands; the size of the buffer
      // goes in as its own argument.
      detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
      if (!SetupDiGetDeviceInterfaceDetail(set.Get(), &interfaceData, detail,
                                           static_cast<std::uint32_t>(storage.size() * sizeof(std::uint64_t)), nullptr,
                                           &deviceInfo)) {
        MVK_LOG_NUMERR(GetLastError(), "SetupDiGetDeviceInterfaceDetail()");
        return ERR_DEVICE_NOT_OPEN;
      }
      MVK_LOG_VARIABLE("HID device", "%d", index);
      LogText(__LINE__, "DevicePath=", detail->DevicePath);
      // Null also stands for a recorder's command interface or a scanner, which the list has taken
      // note of during this call.
      UsbHidDevicePtr device = m_pDeviceList->CreateNewDevice(detail->DevicePath);
      if (!device) continue;
      // A full list refuses it whatever it is: opening it first, a
      // microphone's command channel with it, would be work thrown away.
      if (m_pDeviceList->NumDevices() >= UsbHidDeviceList::kMaxDevices) {
        MVK_LOG_NUMERR(m_pDeviceList->NumDevices(), "hid devices limit reached!");
        // The walk goes on with a full list, because later collections may be command interfaces
        // or scanners, which CreateNewDevice handles without a place in the list.
        continue;
      }
      // Add is tried only after a successful open, and a failure of either ends in CloseHidDevice.
      if (!device->OpenHidDevice(detail->DevicePath, deviceInfo.DevInst, false) ||
          m_pDeviceList->Add(device) != HID_SUCCESS) {
        // Refused or not opened: still ours to close.
        if (device) device->CloseHidDevice();
      }
    }
    // Waits for the end of the walk because a command interface can be enumerated before its
    // recorder.
    m_pDeviceList->AddChildInterfaceToDevices();
    return HID_SUCCESS;
  } catch (const std::exception&) {
    MVK_LOG_NUMERR(ERR_EXCEPTION, "Exception in FindKnownHidDevices()");
    return ERR_EXCEPTION;
  }
}

std::int32_t CHidManager::Close(std::uint32_t hidDevId) {
  MVK_LOG_FUNCTION("CHidManager::Close()");
  MVK_LOG_PARAM("hidDevId", "%d", hidDevId);
  if (RefusedInCallback(__LINE__)) return ERR_NOT_INITIALIZED;
  std::lock_guard lock(m_csManager);
  if (!m_bOpened || !m_pDeviceList) {
    MVK_LOG_NUMERR(ERR_NOT_INITIALIZED, "initialization");
    return ERR_NOT_INITIALIZED;
  }
  if (hidDevId != 0) return ERR_INVALID_DEVICE_ID;
  const std::int32_t result = CloseAllDevices();
  m_bOpened = 0;
  // Cleared only after the devices are closed. The next Open sets the callback again.
  m_dwCallback = nullptr;
  m_dwUserData = 0;
  return result;
}

std::int32_t CHidManager::CloseAllDevices() {
  MVK_LOG_FUNCTION("CHidManager::CloseAllDevices()");
  if (m_pDeviceList) m_pDeviceList->Close(0);
  // Cleared here too, because the destructor calls this method without going through Close.
  m_bOpened = 0;
  return HID_SUCCESS;
}

std::int32_t CHidManager::Activate(std::uint32_t hidDevId, HidDeviceCallback dwCallback) {
  MVK_LOG_FUNCTION("CHidManager::Activate()");
  MVK_LOG_PARAM("hidDevId", "%d", hidDevId);
  MVK_LOG_PARAM("dwCallback", "%p", reinterpret_cast<std::uintptr_t>(dwCallback));
  if (RefusedInCallback(__LINE__)) return ERR_NOT_INITIALIZED;
  std::int32_t result = ERR_NOT_INITIALIZED;
  {
    std::lock_guard lock(m_csManager);
    // A callback given for all devices also replaces the one kept by Open, so later arrivals use
    // it; one given with any other id does not.
    if (hidDevId == 0 && dwCallback != nullptr) m_dwCallback = dwCallback;
    if (m_bOpened && m_pDeviceList) result = m_pDeviceList->Activate(hidDevId, dwCallback);
  }
  // Only "all" and "the recorders" are remembered for devices that arrive.
  if (hidDevId == 0 || hidDevId == HID_CATEGORY_TRX) m_activeDevId = hidDevId;
  // A partial success counts as activated too, so AddDevice activates devices that arrive
  // afterwards.
  if (result == HID_SUCCESS || result == ERR_FAILED_SOME) m_bActivated = 1;
  return result;
}

std::int32_t CHidManager::Deactivate(std::uint32_t hidDevId) {
  MVK_LOG_FUNCTION("CHidManager::Deactivate()");
  MVK_LOG_PARAM("hidDevId", "%d", hidDevId);
  if (RefusedInCallback(__LINE__)) return ERR_NOT_INITIALIZED;
  std::int32_t result = ERR_NOT_INITIALIZED;
  {
    std::lock_guard lock(m_csManager);
    if (m_bOpened && m_pDeviceList) result = m_pDeviceList->Deactivate(hidDevId);
  }
  // With this at 0 AddDevice leaves arriving devices inactive and SimulateButtonEvent is refused.
  m_bActivated = 0;
  m_activeDevId = 0;
  return result;
}

std::int32_t CHidManager::SetCommandMode(std::uint32_t hidDevId, std::uint32_t dwMode) {
  MVK_LOG_FUNCTION("CHidManager::SetCommandMode()");
  MVK_LOG_PARAM("hidDevId", "%d", hidDevId);
  MVK_LOG_PARAM("dwMode", "%d", dwMode);
  ManagerLock lock(m_csManager);
  if (!lock.Owns()) return Busy(__LINE__);
  if (!m_bOpened || !m_pDeviceList) return ERR_NOT_INITIALIZED;
  return m_pDeviceList->SetCommandMode(hidDevId, 0, dwMode);
}

std::int32_t CHidManager::SetLedMode(std::uint32_t hidDevId, std::uint32_t dwLedMode) {
  MVK_LOG_FUNCTION("CHidManager::SetLedMode()");
  MVK_LOG_PARAM("hidDevId", "%d", hidDevId);
  MVK_LOG_PARAM("dwLedMode", "%d", dwLedMode);
  ManagerLock lock(m_csManager);
  if (!lock.Owns()) return Busy(__LINE__);
  if (!m_bOpened || !m_pDeviceList) return ERR_NOT_INITIALIZED;
  return m_pDeviceList->SetLedMode(hidDevId, dwLedMode);
}

std::int32_t CHidManager::GetNumHidDevices(std::uint32_t hidDevId) {
  MVK_LOG_FUNCTION("CHidManager::GetNumHidDevices()");
  MVK_LOG_PARAM("hidDevId", "%d", hidDevId);
  ManagerLock lock(m_csManager);
  if (!lock.Owns()) {
    // The return value is a count and not an error code, so a busy manager is logged and answered
    // as 0 devices.
    Busy(__LINE__);
    return 0;
  }
  if (!m_pDeviceList) {
    MVK_LOG_NUMERR(0, "no HID device list");
    return 0;
  }
  return static_cast<std::int32_t>(m_pDeviceList->CountMatching(hidDevId));
}

std::int32_t CHidManager::GetDeviceInfo(std::uint32_t index, HidDeviceInfo* info) {
  MVK_LOG_FUNCTION("CHidManager::GetDeviceInfo()");
  MVK_LOG_PARAM("index", "%d", index);
  ManagerLock lock(m_csManager);
  if (!lock.Owns()) return Busy(__LINE__);
  if (!m_bOpened || !m_pDeviceList) return ERR_NOT_INITIALIZED;
  if (info == nullptr) return ERR_INVALID_PARAMETER;
  return m_pDeviceList->GetDeviceInfo(index, info);
}

// The handle is only logged: what arrived is found by a new search of the whole system.
std::int32_t CHidManager::AddDevice(HANDLE hDevice, std::uint32_t dwSource) {
  MVK_LOG_FUNCTION("CHidManager::AddDevice()");
  MVK_LOG_PARAM("hDevice", "%p", reinterpret_cast<std::uintptr_t>(hDevice));
  MVK_LOG_PARAM("dwSource", "%d", dwSource);
  ManagerLock lock(m_csManager);
  if (!lock.Owns()) return Busy(__LINE__);
  if (!m_bOpened || m_dwCallback == nullptr) {
    MVK_LOG_NUMERR(ERR_NOT_INITIALIZED, "AddDevice: not initialized");
    return ERR_NOT_INITIALIZED;
  }
  if (!m_pDeviceList) {
    MVK_LOG_NUMERR(ERR_NOT_INITIALIZED, "USB hid device list");
    return ERR_NOT_INITIALIZED;
  }
  const std::uint32_t before = m_pDeviceList->NumDevices();
  std::int32_t result = FindKnownHidDevices();
  // An arrival is judged by the count. Going from 2 to 3 devices continues below; 2 and still 2,
  // as when another maker's device was plugged in, returns success without starting anything.
  if (result != HID_SUCCESS || m_pDeviceList->NumDevices() <= before) return result;
  // Any source other than WM_DEVICECHANGE is reported as a resume.
  const std::uint32_t code = dwSource == WM_DEVICECHANGE ? HID_CONNECTION_ARRIVED : HID_CONNECTION_RESUMED;
  result = m_pDeviceList->InitNewDevice(m_dwCallback, code);
  if (result != HID_SUCCESS) MVK_LOG_NUMERR(result, "StartAllDeviceThreads()");
  m_pDeviceList->SetUserDataForCallback(m_activeDevId, m_dwUserData);
  // Comes last, so that callback and user data have been handed over before the devices are
  // activated.
  if (m_bActivated) m_pDeviceList->Activate(m_activeDevId, nullptr);
  return result;
}

std::int32_t CHidManager::RemoveDevice(HANDLE hDevice, std::uint32_t dwSource) {
  MVK_LOG_FUNCTION("CHidManager::RemoveDevice()");
  MVK_LOG_PARAM("hDevice", "%p", reinterpret_cast<std::uintptr_t>(hDevice));
  MVK_LOG_PARAM("dwSource", "%d", dwSource);
  std::uint32_t code = 0;
  // The source is checked before the lock is tried. Unlike in AddDevice, a source that is neither
  // of the two messages is refused.
  if (dwSource == WM_POWERBROADCAST)
    code = HID_CONNECTION_SUSPENDED;
  else if (dwSource == WM_DEVICECHANGE)
    code = HID_CONNECTION_REMOVED;
  else
    return ERR_NOT_INITIALIZED;
  ManagerLock lock(m_csManager);
  if (!lock.Owns()) return Busy(__LINE__);
  if (!m_bOpened || !m_pDeviceList) return ERR_NOT_INITIALIZED;
  return m_pDeviceList->RemoveDevice(hDevice, code);
}

std::int32_t CHidManager::RegisterDevice(HANDLE hDevice) {
  MVK_LOG_FUNCTION("CHidManager::RegisterDevice()");
  MVK_LOG_PARAM("hDevice", "%p", reinterpret_cast<std::uintptr_t>(hDevice));
  ManagerLock lock(m_csManager);
  if (!lock.Owns()) return Busy(__LINE__);
  if (!m_bOpened || !m_pDeviceList) return ERR_NOT_INITIALIZED;
  return m_pDeviceList->RegisterHidDevice(hDevice);
}

std::int32_t CHidManager::SimulateButtonEvent(std::uint32_t code, std::uint32_t ignored) {
  MVK_LOG_FUNCTION("CHidManager::SimulateButtonEvent()");
  MVK_LOG_PARAM("dwMessage", "%d", code);
  ManagerLock lock(m_csManager);
  if (!lock.Owns()) return Busy(__LINE__);
  // Simulated events need an activated manager as well as an open one, and they go to the
  // remembered callback.
  if (!m_bOpened || !m_bActivated || !m_pDeviceList) return ERR_NOT_INITIALIZED;
  return m_pDeviceList->SimulateButtonEvent(m_dwCallback, code, ignored);
}

}  // namespace hestora::mvkusblb
