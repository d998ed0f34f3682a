// The input report thread of UsbHidDevice and the calls that start, switch
// and end it.
#include <algorithm>
#include <exception>
#include <mutex>

#include "mvkusblb/device/UsbHidDevice.h"
#include "mvkusblb/manager/CallbackScope.h"
#include "platform/core/events.h"
#include "platform/core/last_error.h"
#include "platform/core/threads.h"
#include "platform/core/waits.h"

namespace {
// Runs one background thread per device that keeps a single overlapped read pending, turns each
// finished input report into button events and hands events to the application's callback. StartUp
// opens the asynchronous handle, creates the events and the semaphore and starts the thread in an
// inactive state. Activate and Deactivate then switch it with one shared toggle event and wait for
// the thread's answer on the semaphore. ShutDownThread ends the thread before it closes what the
// thread works on. The active flag is guarded by the device lock, the callback by the list's
// shared lock.
constexpr const char* kLogUnit = "mvkusblb\\UsbHidDevice";
}
#include "mvkusblb/Log.h"

namespace hestora::mvkusblb {

using namespace hestora::platform;

namespace {
// The values are the positions in the events array of RunInputThread, so both must change
// together. When several events are signalled, WaitForMultipleObjects reports the lowest index, so
// termination wins over a toggle and a toggle over a finished read.
enum ThreadEvent : std::uint32_t { kTerminate = 0, kToggle = 1, kRead = 2 };
}

bool UsbHidDevice::IsActive() {
  std::lock_guard lock(m_csDevice);
  return m_bActive != 0;
}

// Returns 1 once the thread has answered, and 0 on failure. A call while the thread is already
// started also returns 1, but ignores both arguments, so a different callback has to go through
// Activate.
std::int32_t UsbHidDevice::StartUp(HidDeviceCallback dwCallback, CriticalSection* pCsSharedDataAccess) {
  MVK_LOG_FUNCTION("UsbHidDevice::StartUp()");
  MVK_LOG_PARAM("dwCallback", "%p", reinterpret_cast<std::uintptr_t>(dwCallback));
  MVK_LOG_PARAM("pCsSharedDataAccess", "%p", reinterpret_cast<std::uintptr_t>(pCsSharedDataAccess));
  if (m_bThreadStarted) return 1;
  if (m_hAsyncDevice != INVALID_HANDLE_VALUE)
    MVK_LOG_NUMERR(0, "UsbHidDevice::StartUpThread: m_hAsyncDevice != INVALID_HANDLE_VALUE");
  if (dwCallback == nullptr || pCsSharedDataAccess == nullptr) {
    MVK_LOG_NUMERR(0, "UsbHidDevice::StartUpThread: invalid parameter");
    return 0;
  }
  m_pCsSharedDataAccess = pCsSharedDataAccess;
  if (!OpenHidDevice(m_szDevicePath, m_devInst, true)) {
    MVK_LOG_NUMERR(GetLastError(), "OpenHidDevice async");
    return 0;
  }
  // The terminate event is manual-reset and stays signalled, so whichever wait the thread reaches
  // next sees it. The toggle and read events reset themselves as they release a wait, so each
  // signal is acted on once.
  m_hTerminateEvent = CreateEvent(nullptr, true, false, nullptr);
  m_hToggleEvent = CreateEvent(nullptr, false, false, nullptr);
  m_hReadEvent = CreateEvent(nullptr, false, false, nullptr);
  if (m_hTerminateEvent == nullptr || m_hToggleEvent == nullptr || m_hReadEvent == nullptr) {
    MVK_LOG_NUMERR(GetLastError(), "= GetLastError() CreateEvent");
    CloseThreadObjects();
    return 0;
  }
  // It starts at 0 with a maximum of 1, so releases that nobody waited for don't add up: at most
  // one stale notification can be left, and ClearThreadNotification removes it.
  m_hNotificationSemaphore = CreateSemaphore(nullptr, 0, 1, nullptr);
  if (m_hNotificationSemaphore == nullptr) {
    MVK_LOG_NUMERR(GetLastError(), "= GetLastError() CreateSemaphore");
    CloseThreadObjects();
    return 0;
  }
  {
    std::lock_guard lock(m_csDevice);
    m_bActive = 0;
  }
  // Stored without the shared lock, which works only because the input thread doesn't exist yet.
  // Once it runs, the callback is replaced under that lock, as in Activate.
  m_dwCallback = dwCallback;
  MVK_LOG_COMMENT("Creating hid report input thread");
  m_hThread = CreateThread(nullptr, 0, &UsbHidDevice::HidReportInputThread, this, 0, &m_dwThreadId);
  if (m_hThread == nullptr) {
    MVK_LOG_NUMERR(GetLastError(), "_beginthreadex() failed");
    CloseThreadObjects();
    return 0;
  }
  MVK_LOG_COMMENT("Waiting asynch read thread to start");
  if (WaitForSingleObject(m_hNotificationSemaphore, kThreadStartTimeoutMs) != WAIT_OBJECT_0) {
    MVK_LOG_COMMENT("Timeout occurred while waiting for asynch read thread");
    ReleaseSemaphore(m_hNotificationSemaphore, 1, nullptr);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    return 0;
  }
  MVK_LOG_COMMENT("Thread started");
  // Activate and Deactivate refuse to work until this is set, so they never signal a thread that
  // hasn't reported itself running.
  m_bThreadStarted = 1;
  // If no configuration can be loaded, the values the object holds now are written out instead.
  if (!LoadConfiguration()) SaveConfiguration();
  return 1;
}

std::uint32_t UsbHidDevice::HidReportInputThread(void* parameter) {
  auto* device = static_cast<UsbHidDevice*>(parameter);
  if (device == nullptr) {
    fnLOGComment(kLogModule, kLogUnit, __LINE__, "pHidDevice invalid");
    return 0;
  }
  device->RunInputThread();
  return 0;
}

// Two nested loops give the toggle event its meaning: in the outer, inactive wait it switches
// reading on, in the inner, active wait it switches reading off. Each switch is answered by one
// semaphore release, for which Activate, Deactivate or ShutDownThread is waiting. A failed read
// leads back to the outer wait, so the device can be activated again later.
void UsbHidDevice::RunInputThread() {
  const HANDLE events[] = {m_hTerminateEvent, m_hToggleEvent, m_hReadEvent};
  ReleaseSemaphore(m_hNotificationSemaphore, 1, nullptr);
  MVK_LOG_COMMENT("HidReportInputThread: thread started");
  if (!SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST))
    MVK_LOG_NUMERR(GetLastError(), "SetThreadPriority(THREAD_PRIORITY_HIGHEST)");
  HMODULE kernel32 = GetModuleHandle("kernel32.dll");
  if (kernel32 == nullptr) MVK_LOG_NUMERR(GetLastError(), "GetLastError() after GetModuleHandle(kernel32.dll)");

  for (;;) {
    MVK_LOG_COMMENT("inactive state");
    // Only the first two events are waited for, since no read is started while inactive.
    switch (WaitForMultipleObjects(2, events, false, INFINITE)) {
      case WAIT_OBJECT_0 + kTerminate:
        MVK_LOG_COMMENT("Terminating input thread");
        return;
      case WAIT_OBJECT_0 + kToggle: {
        MVK_LOG_COMMENT("HIDDEV_EVENT_ACTIVATE");
        {
          std::lock_guard lock(m_csDevice);
          if (!m_bActive) {
            CancelPendingIo(m_hAsyncDevice, kernel32);
            m_dwButtonChanges = 0;
            // With an empty previous list, a button already held at activation counts as newly
            // pressed in the first report. The flush drops reports queued while inactive, so old
            // input isn't delivered late.
            std::fill(std::begin(m_previousUsages), std::end(m_previousUsages), USAGE{0});
            HidD_FlushQueue(m_hAsyncDevice);
            m_bActive = 1;
          }
        }
        ReleaseSemaphore(m_hNotificationSemaphore, 1, nullptr);
        break;
      }
      default:
        MVK_LOG_NUMERR(GetLastError(), "unknown event");
        continue;
    }

    // IsActive takes the device lock only for the check. It isn't held during the wait for a
    // report, which may last indefinitely, so other threads can still query the state.
    while (IsActive()) {
      MVK_LOG_COMMENT("active state");
      std::uint32_t lastError = 0;
      const std::int32_t readStatus = ReadOverlapped(m_hReadEvent, &lastError);
      MVK_LOG_VARIABLE("bReadStatus= ", "%d", readStatus);
      if (!readStatus) {
        DropAfterReadFailure(lastError);
        break;
      }
      const std::uint32_t signalled = WaitForMultipleObjects(3, events, false, INFINITE);
      if (signalled == WAIT_OBJECT_0 + kTerminate) {
        // The pending read writes into this device's report buffer and overlapped structure, so it
        // is cancelled before the thread leaves.
        CancelPendingIo(m_hAsyncDevice, kernel32);
        MVK_LOG_COMMENT("Terminating input thread");
        return;
      }
      if (signalled == WAIT_OBJECT_0 + kToggle) {
        MVK_LOG_COMMENT("HIDDEV_EVENT_DEACTIVATE");
        {
          std::lock_guard lock(m_csDevice);
          if (m_bActive) {
            CancelPendingIo(m_hAsyncDevice, kernel32);
            m_bActive = 0;
          }
        }
        ReleaseSemaphore(m_hNotificationSemaphore, 1, nullptr);
        continue;
      }
      MVK_LOG_COMMENT("HIDDEV_EVENT_READASYNC");
      // A read that completes with an error failed as surely as one refused
      // at once; handing its stale buffer on would repeat the last report.
      if (!GetOverlappedResult(m_hAsyncDevice, &m_overlapped, &m_dwBytesRead, false)) {
        const std::uint32_t error = GetLastError();
        // A cancelled read isn't a device failure: the loop checks the active flag again and
        // starts a new read if it is still set.
        if (error == ERROR_OPERATION_ABORTED) continue;
        DropAfterReadFailure(error);
        break;
      }
      // Runs without the device lock, and the next read starts only after it returns, so the
      // report buffer can't be overwritten while it is evaluated. A slow callback therefore delays
      // further reading.
      HandleDeviceReport();
    }
  }
}

// Switches the device to inactive after a failed read. If it was already inactive, nothing is
// sent. A disconnected device is only logged, while other errors also reach the callback. That
// event is sent with the device lock held, which fits the lock order of device before shared.
void UsbHidDevice::DropAfterReadFailure(std::uint32_t lastError) {
  MVK_LOG_NUMERR(lastError, "ReadOverlapped() failed");
  std::lock_guard lock(m_csDevice);
  if (!m_bActive) return;
  m_bActive = 0;
  if (lastError == ERROR_DEVICE_NOT_CONNECTED) {
    MVK_LOG_COMMENT("ERROR_DEVICE_NOT_CONNECTED");
  } else {
    MVK_LOG_NUMERR(lastError, "(=dwLastError) returned by ReadOverlapped()");
    SendDeviceData(HID_EVENT_ERROR, ERR_READ_REPORT);
  }
}

// Returns 1 both when the read is pending and when it completed at once, and 0 with the error code
// in lastError otherwise. The read event is set on immediate completion too, so the caller handles
// both cases through the same wait.
std::int32_t UsbHidDevice::ReadOverlapped(HANDLE readEvent, std::uint32_t* lastError) {
  m_overlapped = OVERLAPPED{};
  m_overlapped.hEvent = readEvent;
  m_dwBytesRead = 0;
  std::vector<char>& buffer = m_Input.pcReportBuffer;
  if (ReadFile(m_hAsyncDevice, buffer.data(), static_cast<std::uint32_t>(buffer.size()), &m_dwBytesRead,
               &m_overlapped)) {
    SetEvent(readEvent);
    return 1;
  }
  *lastError = GetLastError();
  return *lastError == ERROR_IO_PENDING ? 1 : 0;
}

// Compares the pressed usages with those of the previous report and raises one event per
// difference. For example, with 3 and 5 held before and 5 and 7 now, 3 is released and 7 is
// pressed. Only the first data entry is examined, and it must hold buttons. The early returns
// leave the previous list untouched, so the next good report is still compared with the last good
// one.
std::int32_t UsbHidDevice::HandleDeviceReport() {
  if (m_Input.pData.empty() || !m_Input.pData.front().IsButtonData) return 0;
  try {
    HidData& buttons = m_Input.pData.front();
    std::vector<char>& report = m_Input.pcReportBuffer;
    // The usages are read from the whole report; a short one has none to give.
    if (m_dwBytesRead < report.size()) {
      MVK_LOG_NUMERR(m_dwBytesRead, "short input report ignored");
      return 0;
    }
    std::uint32_t usageLength = buttons.ButtonData.MaxUsageLength;
    buttons.Status = HidP_GetUsages(HidP_Input, buttons.UsagePage, 0, buttons.ButtonData.Usages, &usageLength,
                                    m_pPreparsedData, report.data(), static_cast<std::uint32_t>(report.size()));
    if (buttons.Status != HIDP_STATUS_SUCCESS) return 0;

    std::uint32_t compared = buttons.ButtonData.MaxUsageLength;
    // The local and member usage arrays hold kMaxUsages entries, so a larger count from the device
    // must be cut before the lists are compared and copied.
    if (compared > kMaxUsages) {
      MVK_LOG_NUMERR(compared, "ButtonData.MaxUsageLength exceeds limit");
      compared = kMaxUsages;
    }
    USAGE released[kMaxUsages] = {};
    std::fill(std::begin(m_pressedUsages), std::end(m_pressedUsages), USAGE{0});
    HidP_UsageListDifference(m_previousUsages, buttons.ButtonData.Usages, released, m_pressedUsages, compared);
    m_dwPreviousButtonChanges = m_dwButtonChanges;
    std::copy_n(buttons.ButtonData.Usages, compared, m_previousUsages);
    // Counts the presses before FilterUsageLists runs; the release loop adds one for each release.
    // In the example of 3 released and 7 pressed, the count goes from 1 to 2, provided the filter
    // leaves both as they are.
    m_dwButtonChanges = static_cast<std::uint32_t>(
        std::count_if(m_pressedUsages, m_pressedUsages + compared, [](USAGE usage) { return usage != 0; }));
    FilterUsageLists(compared);

    std::uint32_t state = 0;
    // Releases are reported before presses, so when one button replaces another within a single
    // report, the old one is up before the new one goes down.
    for (std::uint32_t i = 0; i < compared; ++i) {
      if (released[i] == 0) continue;
      MVK_LOG_VARIABLE("dwState(released) = ", "%d", released[i]);
      HandleButtonEvent(released[i], false, &state);
      ++m_dwButtonChanges;
    }
    for (std::uint32_t i = 0; i < compared; ++i) {
      if (m_pressedUsages[i] == 0) continue;
      MVK_LOG_VARIABLE("dwState(pressed) = ", "%d", m_pressedUsages[i]);
      HandleButtonEvent(m_pressedUsages[i], true, &state);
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
  if (!m_bThreadStarted) {
    MVK_LOG_NUMERR(0, "Input Report Thread not started!");
    return 0;
  }
  CancelPendingIo(m_hDevice, GetModuleHandle("kernel32.dll"));
  // A null callback keeps the current one. The swap takes the shared lock because SendDeviceData
  // reads and calls the pointer under it.
  if (dwCallback != nullptr && dwCallback != m_dwCallback) {
    std::lock_guard lock(*m_pCsSharedDataAccess);
    m_dwCallback = dwCallback;
  }
  // This check must come before the toggle, which would switch an active device off. A replaced
  // callback stays in effect on this early return.
  if (IsActive()) return 1;
  // Old notifications are drained before the event is set. Otherwise a leftover count would end
  // the wait before the thread had switched.
  ClearThreadNotification();
  SetEvent(m_hToggleEvent);
  if (!WaitForThreadNotification(kHandshakeTimeoutMs)) MVK_LOG_NUMERR(0, "Activating failed!");
  std::fill(std::begin(m_buttonState), std::end(m_buttonState), 0u);
  m_bFilterSlideSwitch = 1;
  // The result comes from the flag, not from the wait, so a timeout alone doesn't make the call
  // fail.
  return IsActive() ? 1 : 0;
}

std::int32_t UsbHidDevice::Deactivate() {
  MVK_LOG_FUNCTION("UsbHidDevice::Deactivate()");
  if (!m_bThreadStarted) {
    MVK_LOG_NUMERR(0, "Input Report Thread not started!");
    return 0;
  }
  // An inactive device already counts as success; setting the toggle event here would activate it
  // instead.
  if (!IsActive()) return 1;
  ClearThreadNotification();
  SetEvent(m_hToggleEvent);
  if (!WaitForThreadNotification(kHandshakeTimeoutMs)) {
    MVK_LOG_NUMERR(0, "Deactivating failed!");
    return 0;
  }
  return IsActive() ? 0 : 1;
}

// Works in any state, including when no thread was ever started, and then returns 1. It must not
// run on the input thread, for instance from within the callback, because it would wait for its
// own end. A 0 means that a time limit was exceeded, though the thread has still ended by the time
// the call returns.
std::int32_t UsbHidDevice::ShutDownThread() {
  MVK_LOG_FUNCTION("UsbHidDevice::ShutDownThread()");
  std::int32_t result = 1;
  if (IsActive() && m_hToggleEvent != nullptr) {
    ClearThreadNotification();
    SetEvent(m_hToggleEvent);
    result = WaitForThreadNotification(kHandshakeTimeoutMs);
    if (!result) MVK_LOG_NUMERR(0, "Deactivating failed!");
    // The lock is released at the end of this block. Held during the wait below, it would block
    // the thread in IsActive and keep it from ending.
    std::lock_guard lock(m_csDevice);
    m_bActive = 0;
  }
  if (m_hThread != nullptr && m_hTerminateEvent != nullptr) {
    SetEvent(m_hTerminateEvent);
    if (WaitForSingleObject(m_hThread, kThreadEndTimeoutMs) != WAIT_OBJECT_0) {
      MVK_LOG_NUMERR(0, "Timeout occurred while waiting for hid report input thread termination");
      result = 0;
      // Its handle, events and buffers are what it works on: none of them
      // may go before it has ended.
      MVK_LOG_COMMENT("waiting for the input thread to end before its buffers are freed");
      WaitForSingleObject(m_hThread, INFINITE);
    }
  }
  if (m_hThread != nullptr) CloseHandle(m_hThread);
  m_hThread = nullptr;
  m_bThreadStarted = 0;
  CloseThreadObjects();
  if (m_hAsyncDevice != INVALID_HANDLE_VALUE) CloseHandle(m_hAsyncDevice);
  m_hAsyncDevice = INVALID_HANDLE_VALUE;
  return result;
}

// Each handle is set to null after closing, so this can be called when only some objects were
// created, and again later without closing one twice.
void UsbHidDevice::CloseThreadObjects() {
  for (HANDLE* handle : {&m_hTerminateEvent, &m_hToggleEvent, &m_hReadEvent, &m_hNotificationSemaphore}) {
    if (*handle != nullptr) CloseHandle(*handle);
    *handle = nullptr;
  }
}

std::int32_t UsbHidDevice::WaitForThreadNotification(std::uint32_t timeoutMs) {
  if (m_hNotificationSemaphore == nullptr) {
    MVK_LOG_NUMERR(0, "Invalid notification semaphore");
    return 0;
  }
  if (WaitForSingleObject(m_hNotificationSemaphore, timeoutMs) == WAIT_OBJECT_0) return 1;
  MVK_LOG_COMMENT("Timeout occurred while waiting for async read thread notification");
  // After a timeout the count is left at 1, so the next wait would succeed at once unless
  // ClearThreadNotification is called first.
  ReleaseSemaphore(m_hNotificationSemaphore, 1, nullptr);
  return 0;
}

std::int32_t UsbHidDevice::ClearThreadNotification() {
  if (m_hNotificationSemaphore == nullptr) {
    MVK_LOG_NUMERR(0, "Invalid notification semaphore");
    return 0;
  }
  while (WaitForSingleObject(m_hNotificationSemaphore, 0) == WAIT_OBJECT_0) {
  }
  return 1;
}

// Does nothing until both the lock and a callback are set. The callback runs with the shared lock
// held, so it can't be swapped during the call, and its exceptions are caught here so that they
// don't unwind into the input thread.
void UsbHidDevice::SendDeviceData(std::uint32_t eventType, std::uintptr_t eventData, std::uint32_t) {
  if (m_pCsSharedDataAccess == nullptr) return;
  std::lock_guard lock(*m_pCsSharedDataAccess);
  if (m_dwCallback == nullptr) return;
  try {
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
  // SendDeviceData takes the same lock again on this thread, so the lock has to be re-entrant.
  // Since it catches what the callback throws, the kept value is put back afterwards.
  SendDeviceData(eventType, eventData);
  m_dwUserData = kept;
}

// CancelIo affects only requests issued by the calling thread, so the pending report read has to
// be cancelled from the input thread itself. Returns false if the module handle is null or the
// function isn't found.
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
