/*
 * Runs a window on a thread of its own and turns the messages it receives into calls on the
 * manager: device arrival and removal, suspend and resume, hot keys and posted registrations.
 * StartUpThread creates the thread and waits on a semaphore until RunThread has made the window or
 * failed to; ShutDownThread asks the thread to quit and waits for its end. The static window
 * procedure finds its object through a process-wide pointer set in WM_CREATE. While the window is
 * up and the system is not suspended, the thread tries to hold a sleep delay, which gives the
 * manager time to close its devices.
 */
#include "mvkusblb/notify/CDNHandler.h"

#include "mvkusblb/MvkUsbLbTypes.h"
#include "platform/core/events.h"
#include "platform/core/last_error.h"
#include "platform/core/threads.h"
#include "platform/core/waits.h"
#include "platform/devices/hid/hid_calls.h"

namespace {
constexpr const char* kLogUnit = "mvkusblb\\DevNotifyThread";
}
#include "mvkusblb/Log.h"
#include "mvkusblb/notify/DeviceNotificationCalls.h"

namespace hestora::mvkusblb {

using namespace hestora::platform;

namespace {

constexpr LRESULT kTrue = 1;  // the broadcasts' answer
constexpr const char* kSleepDelayReason = "HID devices are closed before the system sleeps";

// The window procedure reaches its handler only through this: one handler,
// and with it one open manager, per process.
std::atomic<CDNHandler*> g_pDNHandler = nullptr;

std::uintptr_t Address(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

}  // namespace

CDNHandler::CDNHandler() { MVK_LOG_FUNCTION("CDNHandler::CDeviceNotificationThread()"); }

// The thread must be gone before any member is, since it works on this object. The exchange clears
// the global pointer only if it still names this handler, so a handler whose window was created
// later keeps its entry.
CDNHandler::~CDNHandler() {
  MVK_LOG_FUNCTION("CDNHandler::~CDeviceNotificationThread()");
  ShutDownThread();
  CDNHandler* self = this;
  g_pDNHandler.compare_exchange_strong(self, nullptr);
}

std::int32_t CDNHandler::StartUpThread(HINSTANCE hInstance, DeviceNotificationSink* pHidManager) {
  MVK_LOG_FUNCTION("CDNHandler::StartUpThread()");
  MVK_LOG_PARAM("hInstance ", "%p", Address(hInstance));
  MVK_LOG_PARAM("pHidManager ", "%p", Address(pHidManager));
  // A second start while the thread runs is refused with 0, the same answer as a failure, and
  // leaves the running thread as it is.
  if (m_bStarted) return 0;
  if (pHidManager == nullptr) {
    MVK_LOG_COMMENT("StartUpThread: invalid parameter");
    return 0;
  }
  if (m_hThread != nullptr) {
    // An earlier start timed out: its thread is taken on once it has come up.
    if (WaitForSingleObject(m_hStartSemaphore, 0) != WAIT_OBJECT_0) {
      MVK_LOG_COMMENT("DeviceNotificationThread of an earlier start has not started yet");
      return 0;
    }
    // The wait above has consumed the semaphore's one count, so the start is completed here. The
    // thread keeps the instance and manager given to the earlier call; the arguments of this one
    // are not taken over.
    return FinishStart();
  }
  // Both members are set before the thread is created, because it reads them without a lock as
  // soon as it runs.
  m_hInstance = hInstance;
  m_pHidManager = pHidManager;
  // Starts at count 0, so the wait below blocks until RunThread releases it once, with or without
  // a window.
  m_hStartSemaphore = CreateSemaphore(nullptr, 0, 1, nullptr);
  if (m_hStartSemaphore == nullptr) {
    MVK_LOG_NUMERR(GetLastError(), "CreateSemaphore()");
    return 0;
  }
  MVK_LOG_COMMENT("DeviceNotificationThread");
  m_hThread = CreateThread(nullptr, 0, &CDNHandler::DeviceNotificationThreadProc, this, 0, &m_dwThreadId);
  if (m_hThread == nullptr) {
    MVK_LOG_NUMERR(GetLastError(), "DeviceNotificationThread: _beginthreadex() failed");
    m_bStarted = 0;
    m_dwThreadId = 0;
    CloseHandle(m_hStartSemaphore);
    m_hStartSemaphore = nullptr;
    return 0;
  }
  MVK_LOG_COMMENT("Waiting for DeviceNotificationThread to start");
  if (WaitForSingleObject(m_hStartSemaphore, m_dwThreadTimeoutMs) != WAIT_OBJECT_0) {
    // The thread is kept, not forgotten: it still refers to this handler and
    // the manager, so ShutDownThread must end it before they go.
    MVK_LOG_COMMENT("Timeout occurred while waiting for DeviceNotificationThread");
    return 0;
  }
  return FinishStart();
}

// Must be called only after a successful wait on the start semaphore: from then on the thread no
// longer touches it, and m_hNotifyWnd holds the outcome. A null window means that the start
// failed; the handles are then cleared so that StartUpThread can be tried again.
std::int32_t CDNHandler::FinishStart() {
  CloseHandle(m_hStartSemaphore);
  m_hStartSemaphore = nullptr;
  if (m_hNotifyWnd.load() == nullptr) {
    // Without a window the thread ends at once.
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_dwThreadId = 0;
    m_bStarted = 0;
    return 0;
  }
  m_bStarted = 1;
  return 1;
}

std::uint32_t CDNHandler::DeviceNotificationThreadProc(void* parameter) {
  auto* handler = static_cast<CDNHandler*>(parameter);
  if (handler == nullptr) {
    MVK_LOG_COMMENT("DeviceNotificationThreadProc: invalid parameter!");
    return 0;
  }
  handler->RunThread();
  return 0;
}

void CDNHandler::RunThread() {
  WNDCLASS windowClass = {};
  windowClass.lpfnWndProc = &CDNHandler::ApplicationHandlerWndProc;
  windowClass.hInstance = m_hInstance;
  windowClass.lpszClassName = kNotificationWindowName;
  // Fails once the class exists from an earlier start, which serves as well.
  RegisterClass(&windowClass);
  // The window has to be created on this thread, since GetMessage delivers only messages of the
  // calling thread's windows. WM_CREATE is handled inside this call and finds the handler in the
  // last argument, so the device notification is requested before the start is signalled.
  const HWND window = CreateWindowEx(0, kNotificationWindowName, kNotificationWindowName, 0, 0, 0, 0, 0, nullptr,
                                     nullptr, m_hInstance, this);
  if (window == nullptr) MVK_LOG_NUMERR(GetLastError(), "GetLastError() after CreateWindowEx()");
  // Stored before the semaphore is released, because FinishStart reads it to tell success from
  // failure.
  m_hNotifyWnd = window;
  // Held before the start returns: no suspend finds the devices open without it.
  if (window != nullptr) HoldSleep();
  // Last use of the semaphore on this thread; the starting thread may close it right afterwards.
  ReleaseSemaphore(m_hStartSemaphore, 1, nullptr);
  if (window == nullptr) return;
  // A failure is only logged: the loop works at normal priority too.
  if (!SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST))
    MVK_LOG_NUMERR(GetLastError(), "GetLastError() after SetThreadPriority()");
  // A stop asked for before this thread had its queue found none to post to.
  if (!m_bStopRequested) {
    MSG message;
    // The null window filter lets messages posted to the thread itself through as well. GetMessage
    // returns 0 for WM_QUIT and -1 on an error, and the test for more than 0 ends the loop on
    // both.
    while (GetMessage(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessage(&message);
    }
  }
  // Lets the system sleep without delay once no message can be handled any more.
  m_sleepDelay.reset();
}

// Can be called repeatedly: a delay already held is kept, as when a resume arrives without a
// suspend before it. If none can be taken, the thread carries on without one.
void CDNHandler::HoldSleep() {
  if (m_sleepDelay) return;
  m_sleepDelay = TakeSleepDelay(kNotificationWindowName, kSleepDelayReason);
  if (!m_sleepDelay) MVK_LOG_NUMERR(GetLastError(), "GetLastError() after TakeSleepDelay()");
}

// Returns 1 when the thread ended in time or there was none, and 0 when it took longer than the
// timeout; in both cases the thread is gone on return. It must not be called on the notification
// thread, which would then wait for itself.
std::int32_t CDNHandler::ShutDownThread() {
  MVK_LOG_FUNCTION("CDNHandler::ShutDownThread()");
  MVK_LOG_COMMENT("CDNHandler::ShutDownThread()");
  // A thread whose start timed out is ended as well.
  if (m_hThread == nullptr) return 1;
  // Set before the post. If the thread has no message queue yet the post fails, and the flag then
  // keeps RunThread out of its loop; in the reverse order the thread could miss both and wait for
  // messages forever.
  m_bStopRequested = true;
  PostThreadMessage(m_dwThreadId, WM_QUIT, 0, 0);
  std::int32_t result = 1;
  if (WaitForSingleObject(m_hThread, m_dwThreadTimeoutMs) != WAIT_OBJECT_0) {
    MVK_LOG_COMMENT("Timeout occurred while waiting for notification thread shutdown");
    result = 0;
    // It is waited out all the same: it works on this handler and the manager.
    WaitForSingleObject(m_hThread, INFINITE);
  }
  // After the thread, so that no registration is made or used meanwhile.
  UnRegisterDeviceInterfaceNotification();
  CloseHandle(m_hThread);
  m_hThread = nullptr;
  m_dwThreadId = 0;
  // Still open only if a start timed out and was never completed, since FinishStart closes it
  // otherwise.
  if (m_hStartSemaphore != nullptr) {
    CloseHandle(m_hStartSemaphore);
    m_hStartSemaphore = nullptr;
  }
  m_hNotifyWnd = nullptr;  // gone with its thread
  // Cleared so that the thread of a later start enters its message loop.
  m_bStopRequested = false;
  m_bStarted = 0;
  return result;
}

// Runs on the notification thread. Exceptions are stopped here, because they must not travel
// through the system code that called the procedure; the message is then answered with 0.
LRESULT CDNHandler::ApplicationHandlerWndProc(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
  try {
    switch (message) {
      case WM_CREATE: {
        MVK_LOG_COMMENT("CDNHandler (WM_CREATE)");
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        CDNHandler* handler = create != nullptr ? static_cast<CDNHandler*>(create->lpCreateParams) : nullptr;
        // Set before the registration below, so that the broadcasts it brings find their handler.
        // Messages sent earlier, such as WM_NCCREATE, go to DefWindowProc and need none.
        g_pDNHandler = handler;
        if (handler == nullptr) {
          MVK_LOG_COMMENT("CDeviceNotificationHandler WM_CREATE: invalid parameter");
          return 0;
        }
        handler->RegisterDeviceInterfaceNotification(window);
        return 0;
      }
      case WM_POWERBROADCAST:
        MVK_LOG_COMMENT("CDeviceNotificationHandler (WM_POWERBROADCAST)");
        if (CDNHandler* handler = g_pDNHandler) handler->HandlePowerManEvent(wParam, lParam);
        return kTrue;
      case WM_DEVICECHANGE:
        MVK_LOG_COMMENT("CDeviceNotificationHandler (WM_DEVICECHANGE)");
        if (CDNHandler* handler = g_pDNHandler) handler->HandleEvent(wParam, lParam);
        return kTrue;
      case WM_HOTKEY:
        if (CDNHandler* handler = g_pDNHandler) handler->SimulateButtonEvent(wParam, lParam);
        return 1;
      // The posted message carries the device handle in wParam.
      case WM_APPEVENT_REGISTERDEVICE:
        MVK_LOG_COMMENT("CDeviceNotificationHandler (WM_APPEVENT_REGISTERDEVICE)");
        if (CDNHandler* handler = g_pDNHandler) handler->RegisterDevice(reinterpret_cast<HANDLE>(wParam));
        return 0;
      default:
        return DefWindowProc(window, message, wParam, lParam);
    }
  } catch (...) {
    MVK_LOG_NUMERR(message, "=uMessage - Exception in ApplicationHandlerWndProc");
    return 0;
  }
}

void CDNHandler::HandleEvent(WPARAM uEvent, LPARAM dwData) {
  MVK_LOG_FUNCTION("CDNHandler::HandleEvent()");
  MVK_LOG_PARAM("uEvent ", "%x", uEvent);
  MVK_LOG_PARAM("dwData ", "%p", dwData);
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(dwData);
  // Some device events, such as DBT_DEVNODES_CHANGED, come without data, so the header must be
  // checked before its type is read.
  if (header == nullptr) return;
  if (uEvent == DBT_DEVICEARRIVAL) {
    MVK_LOG_VARIABLE("dbch_devicetype=", "%d", header->dbch_devicetype);
    if (header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return;
    MVK_LOG_COMMENT("DBT_DEVICEARRIVAL type= DBT_DEVTYP_DEVICEINTERFACE");
    // The arrival is passed on without a handle, since none is open for the new device yet. While
    // suspended it is dropped; the AddDevice call on resume follows instead.
    if (m_pHidManager != nullptr && !m_bSuspended) m_pHidManager->AddDevice(nullptr, WM_DEVICECHANGE);
  } else if (uEvent == DBT_DEVICEREMOVECOMPLETE && header->dbch_devicetype == DBT_DEVTYP_HANDLE) {
    // The cast is valid only because the header's type was tested above. Unlike an arrival, a
    // removal names the one device concerned and is passed on during a suspend too.
    const HANDLE device = reinterpret_cast<const DEV_BROADCAST_HANDLE*>(dwData)->dbch_handle;
    if (m_pHidManager == nullptr) return;
    MVK_LOG_COMMENT("CDNHandler: DBT_DEVICEREMOVECOMPLETE");
    m_pHidManager->RemoveDevice(device, WM_DEVICECHANGE);
  }
}

void CDNHandler::HandlePowerManEvent(WPARAM uEvent, LPARAM dwData) {
  MVK_LOG_FUNCTION("CDNHandler::HandlePowerManEvent()");
  MVK_LOG_PARAM("uEvent ", "%x", uEvent);
  MVK_LOG_PARAM("dwData ", "%p", dwData);
  if (uEvent == PBT_APMSUSPEND) {
    // Let go once the devices are closed, also when closing them threw.
    const std::unique_ptr<SleepDelay> release = std::move(m_sleepDelay);
    if (m_pHidManager != nullptr) {
      MVK_LOG_COMMENT("CDNHandler: PBT_APMSUSPEND");
      // A null handle names no single device; together with WM_POWERBROADCAST it tells the manager
      // that the whole system is going to sleep.
      m_pHidManager->RemoveDevice(nullptr, WM_POWERBROADCAST);
    }
    // From here on arrivals are ignored until a resume or a call of RegisterDevice clears the
    // flag.
    m_bSuspended = 1;
  } else if (uEvent == PBT_APMRESUMESUSPEND) {
    m_bSuspended = 0;
    // Taken again before AddDevice, for the same reason as at the start: a suspend that follows at
    // once must wait for the devices to be closed.
    HoldSleep();
    if (m_pHidManager != nullptr) {
      MVK_LOG_COMMENT("CDNHandler: PBT_APMRESUMESUSPEND");
      m_pHidManager->AddDevice(nullptr, WM_POWERBROADCAST);
    }
  }
}

// Also ends the suspended state, so arrivals are passed on again even if no resume event came. The
// result is 0 only when the manager throws; without a manager it is 1.
std::int32_t CDNHandler::RegisterDevice(HANDLE hDevice) {
  MVK_LOG_FUNCTION("CDNHandler::RegisterDevice()");
  MVK_LOG_PARAM("hDevice", "%p", Address(hDevice));
  m_bSuspended = 0;
  if (m_pHidManager == nullptr) return 1;
  try {
    m_pHidManager->RegisterDevice(hDevice);
  } catch (...) {
    MVK_LOG_NUMERR(ERR_EXCEPTION, "Exception in CDeviceNotificationHandler::RegisterDevice");
    return 0;
  }
  return 1;
}

// Passes on the two values of WM_HOTKEY, cut to 32 bits. Exceptions are caught here, so the window
// procedure still answers the hot key with 1 and not with the 0 of its own handler.
void CDNHandler::SimulateButtonEvent(WPARAM wParam, LPARAM lParam) {
  MVK_LOG_FUNCTION("CDNHandler::SimulateButtonEvent()");
  if (m_pHidManager == nullptr) return;
  try {
    m_pHidManager->SimulateButtonEvent(static_cast<std::uint32_t>(wParam), static_cast<std::uint32_t>(lParam));
  } catch (...) {
    MVK_LOG_NUMERR(ERR_EXCEPTION, "Exception in CDeviceNotificationHandler::SimulateButtonEvent");
  }
}

std::int32_t CDNHandler::RegisterDeviceInterfaceNotification(HWND hNotifyWnd) {
  MVK_LOG_FUNCTION("CDNHandler::RegisterDeviceInterfaceNotification()");
  MVK_LOG_PARAM("hNotifyWnd", "%p", Address(hNotifyWnd));
  try {
    // The system call is looked up at run time; without it no notification can be requested.
    const RegisterDeviceNotificationCall registerNotification = FindRegisterDeviceNotification(kLogUnit);
    if (registerNotification == nullptr) return 0;
    DEV_BROADCAST_DEVICEINTERFACE_A filter = {};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    // Limits the notification to interfaces of the HID class, so other devices plugged in do not
    // reach HandleEvent as interface arrivals through it.
    HidD_GetHidGuid(&filter.dbcc_classguid);
    m_hDevNotify = registerNotification(reinterpret_cast<HANDLE>(hNotifyWnd), &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (m_hDevNotify == nullptr)
      MVK_LOG_NUMERR(GetLastError(), "= LastError() - RegisterDeviceInterfaceNotification failed");
    return 1;
  } catch (...) {
    MVK_LOG_NUMERR(ERR_EXCEPTION, "Exception in RegisterDeviceInterfaceNotification()");
    return 0;
  }
}

// Can be called without a registration, which counts as success. The handle is cleared only after
// the system has accepted the call, so after a failure a later call tries again.
std::int32_t CDNHandler::UnRegisterDeviceInterfaceNotification() {
  MVK_LOG_FUNCTION("CDNHandler::UnRegisterDeviceInterfaceNotification()");
  if (m_hDevNotify == nullptr) return 1;
  try {
    const UnregisterDeviceNotificationCall unregisterNotification = FindUnregisterDeviceNotification(kLogUnit);
    if (unregisterNotification == nullptr) return 0;
    if (!unregisterNotification(m_hDevNotify)) {
      MVK_LOG_NUMERR(GetLastError(), "GetLastError() after UnRegisterDeviceInterfaceNotification()");
      return 0;
    }
    m_hDevNotify = nullptr;
    return 1;
  } catch (...) {
    MVK_LOG_NUMERR(ERR_EXCEPTION, "Exception in UnRegisterDeviceInterfaceNotification()");
    return 0;
  }
}

}  // namespace hestora::mvkusblb
