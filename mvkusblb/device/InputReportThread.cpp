/*
 * Runs a worker loop that switches between an inactive state, where it waits for terminate or
 * toggle, and an active state, where it keeps one overlapped read pending and passes finished
 * reports to the device. Callers steer it by a handshake: empty the semaphore, set the toggle
 * event, wait for the thread to release the semaphore. One event serves both directions, so a
 * caller checks the active flag before it toggles. CreateObjects has to precede Start, because the
 * thread uses the events and the semaphore at once.
 */
#include "mvkusblb/device/InputReportThread.h"

#include <algorithm>
#include <mutex>

#include "mvkusblb/device/UsbHidDevice.h"
#include "platform/core/events.h"
#include "platform/core/last_error.h"
#include "platform/core/threads.h"
#include "platform/core/waits.h"
#include "platform/devices/hid/hid_calls.h"

namespace {
constexpr const char* kLogUnit = "mvkusblb\\UsbHidDevice";
}
#include "mvkusblb/Log.h"

namespace hestora::mvkusblb {

using namespace hestora::platform;

namespace {
// These are indexes into the event array in Run, so both orders must match. When several events
// are signalled the wait reports the lowest index, which lets terminate win over toggle and toggle
// over a finished read.
enum ThreadEvent : std::uint32_t { kTerminate = 0, kToggle = 1, kRead = 2 };
}

InputReportThread::~InputReportThread() { CloseObjects(); }

bool InputReportThread::IsActive() {
  std::lock_guard lock(m_csDevice);
  return m_bActive != 0;
}

bool InputReportThread::CreateObjects() {
  // Terminate is a manual-reset event: once set it stays set, so whichever of the two waits in Run
  // comes next sees it. Toggle and read reset themselves, so one signal causes one switch or one
  // report.
  m_hTerminateEvent = CreateEvent(nullptr, true, false, nullptr);
  m_hToggleEvent = CreateEvent(nullptr, false, false, nullptr);
  m_hReadEvent = CreateEvent(nullptr, false, false, nullptr);
  if (m_hTerminateEvent == nullptr || m_hToggleEvent == nullptr || m_hReadEvent == nullptr) {
    MVK_LOG_NUMERR(GetLastError(), "= GetLastError() CreateEvent");
    CloseObjects();
    return false;
  }
  // The count starts at 0 and cannot pass 1, so answers do not pile up between handshakes.
  m_hNotificationSemaphore = CreateSemaphore(nullptr, 0, 1, nullptr);
  if (m_hNotificationSemaphore == nullptr) {
    MVK_LOG_NUMERR(GetLastError(), "= GetLastError() CreateSemaphore");
    CloseObjects();
    return false;
  }
  std::lock_guard lock(m_csDevice);
  m_bActive = 0;
  return true;
}

std::int32_t InputReportThread::Start() {
  MVK_LOG_COMMENT("Creating hid report input thread");
  m_hThread = CreateThread(nullptr, 0, &InputReportThread::ThreadProc, this, 0, &m_dwThreadId);
  if (m_hThread == nullptr) {
    MVK_LOG_NUMERR(GetLastError(), "_beginthreadex() failed");
    CloseObjects();
    return 0;
  }
  MVK_LOG_COMMENT("Waiting asynch read thread to start");
  // Waits for the first release in Run. The started flag is set after this, and Activate and
  // Deactivate refuse to work without it.
  if (WaitForSingleObject(m_hNotificationSemaphore, kStartTimeoutMs) != WAIT_OBJECT_0) {
    MVK_LOG_COMMENT("Timeout occurred while waiting for asynch read thread");
    ReleaseSemaphore(m_hNotificationSemaphore, 1, nullptr);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    return 0;
  }
  MVK_LOG_COMMENT("Thread started");
  m_bThreadStarted = true;
  return 1;
}

std::uint32_t InputReportThread::ThreadProc(void* parameter) {
  auto* thread = static_cast<InputReportThread*>(parameter);
  if (thread == nullptr) {
    fnLOGComment(kLogModule, kLogUnit, __LINE__, "pHidDevice invalid");
    return 0;
  }
  thread->Run();
  return 0;
}

void InputReportThread::Run() {
  const HANDLE events[] = {m_hTerminateEvent, m_hToggleEvent, m_hReadEvent};
  ReleaseSemaphore(m_hNotificationSemaphore, 1, nullptr);
  MVK_LOG_COMMENT("HidReportInputThread: thread started");
  if (!SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST))
    MVK_LOG_NUMERR(GetLastError(), "SetThreadPriority(THREAD_PRIORITY_HIGHEST)");
  HMODULE kernel32 = GetModuleHandle("kernel32.dll");
  if (kernel32 == nullptr) MVK_LOG_NUMERR(GetLastError(), "GetLastError() after GetModuleHandle(kernel32.dll)");

  for (;;) {
    MVK_LOG_COMMENT("inactive state");
    // Waits for the first two events alone, since no read is wanted while inactive.
    switch (WaitForMultipleObjects(2, events, false, INFINITE)) {
      case WAIT_OBJECT_0 + kTerminate:
        MVK_LOG_COMMENT("Terminating input thread");
        return;
      case WAIT_OBJECT_0 + kToggle:
        MVK_LOG_COMMENT("HIDDEV_EVENT_ACTIVATE");
        // The switch is complete before the semaphore is released, so a caller that wakes up reads
        // the new flag.
        EnterActive(kernel32);
        ReleaseSemaphore(m_hNotificationSemaphore, 1, nullptr);
        break;
      default:
        MVK_LOG_NUMERR(GetLastError(), "unknown event");
        continue;
    }

    while (IsActive()) {
      MVK_LOG_COMMENT("active state");
      std::uint32_t lastError = 0;
      // A read that finished at once and one still pending both return 1 and both signal the read
      // event, so the single wait below serves the two cases.
      const std::int32_t readStatus = m_device.ReadOverlapped(m_hReadEvent, &lastError);
      MVK_LOG_VARIABLE("bReadStatus= ", "%d", readStatus);
      if (!readStatus) {
        DropAfterReadFailure(lastError);
        break;
      }
      const std::uint32_t signalled = WaitForMultipleObjects(3, events, false, INFINITE);
      if (signalled == WAIT_OBJECT_0 + kTerminate) {
        // CancelIo reaches just the requests issued by the calling thread, so the read is
        // cancelled here and not by whoever asked for the end.
        m_device.CancelPendingIo(m_device.GetAsyncHandle(), kernel32);
        MVK_LOG_COMMENT("Terminating input thread");
        return;
      }
      if (signalled == WAIT_OBJECT_0 + kToggle) {
        MVK_LOG_COMMENT("HIDDEV_EVENT_DEACTIVATE");
        LeaveActive(kernel32);
        ReleaseSemaphore(m_hNotificationSemaphore, 1, nullptr);
        // LeaveActive has cleared the flag, so the loop condition ends the active state.
        continue;
      }
      MVK_LOG_COMMENT("HIDDEV_EVENT_READASYNC");
      // A read that completes with an error failed as surely as one refused
      // at once; handing its stale buffer on would repeat the last report.
      if (!GetOverlappedResult(m_device.GetAsyncHandle(), &m_state.overlapped, &m_state.bytesRead, false)) {
        const std::uint32_t error = GetLastError();
        // A cancelled read is no device failure: the flag is checked again and, if still set, a
        // new read is started.
        if (error == ERROR_OPERATION_ABORTED) continue;
        DropAfterReadFailure(error);
        break;
      }
      // The next read reuses the same report buffer, so the report is handled to the end before
      // the loop starts another.
      m_device.HandleDeviceReport();
    }
  }
}

void InputReportThread::EnterActive(HMODULE kernel32) {
  std::lock_guard lock(m_csDevice);
  if (m_bActive) return;
  m_device.CancelPendingIo(m_device.GetAsyncHandle(), kernel32);
  m_state.buttonChanges = 0;
  // With no previous usages, a button already held down at activation counts as newly pressed in
  // the first report.
  std::fill(std::begin(m_state.previousUsages), std::end(m_state.previousUsages), USAGE{0});
  // What an activation resets for the models, done here, where the reports
  // are handled, before the caller's handshake returns.
  std::fill(std::begin(m_state.buttonState), std::end(m_state.buttonState), 0u);
  m_state.filterSlideSwitch = 1;
  // Drops the reports queued up while inactive, so old button presses are not delivered late.
  HidD_FlushQueue(m_device.GetAsyncHandle());
  m_bActive = 1;
}

void InputReportThread::LeaveActive(HMODULE kernel32) {
  std::lock_guard lock(m_csDevice);
  if (!m_bActive) return;
  m_device.CancelPendingIo(m_device.GetAsyncHandle(), kernel32);
  m_bActive = 0;
}

// Clearing the flag sends the thread back to the inactive wait, from which a new activation can
// start it again. A disconnected device is just logged; other errors also reach the callback. That
// callback runs with m_csDevice held, so the lock order is m_csDevice first, then the shared data
// lock.
void InputReportThread::DropAfterReadFailure(std::uint32_t lastError) {
  MVK_LOG_NUMERR(lastError, "ReadOverlapped() failed");
  std::lock_guard lock(m_csDevice);
  if (!m_bActive) return;
  m_bActive = 0;
  if (lastError == ERROR_DEVICE_NOT_CONNECTED) {
    MVK_LOG_COMMENT("ERROR_DEVICE_NOT_CONNECTED");
  } else {
    MVK_LOG_NUMERR(lastError, "(=dwLastError) returned by ReadOverlapped()");
    m_device.SendDeviceData(HID_EVENT_ERROR, ERR_READ_REPORT);
  }
}

// Must be called while inactive, because a toggle in the active state deactivates. A leftover
// semaphore count is removed first, or the wait would end before the thread had answered. No
// result is returned; Activate reads the flag afterwards.
void InputReportThread::RequestActivation() {
  ClearNotification();
  SetEvent(m_hToggleEvent);
  if (!WaitForNotification(kHandshakeTimeoutMs)) MVK_LOG_NUMERR(0, "Activating failed!");
}

std::int32_t InputReportThread::RequestDeactivation() {
  ClearNotification();
  SetEvent(m_hToggleEvent);
  if (!WaitForNotification(kHandshakeTimeoutMs)) {
    MVK_LOG_NUMERR(0, "Deactivating failed!");
    return 0;
  }
  return IsActive() ? 0 : 1;
}

std::int32_t InputReportThread::ShutDown() {
  std::int32_t result = 1;
  if (IsActive() && m_hToggleEvent != nullptr) {
    ClearNotification();
    SetEvent(m_hToggleEvent);
    result = WaitForNotification(kHandshakeTimeoutMs);
    if (!result) MVK_LOG_NUMERR(0, "Deactivating failed!");
    std::lock_guard lock(m_csDevice);
    // Cleared even when the handshake timed out, so the active loop ends at its next check.
    m_bActive = 0;
  }
  if (m_hThread != nullptr && m_hTerminateEvent != nullptr) {
    SetEvent(m_hTerminateEvent);
    if (WaitForSingleObject(m_hThread, kEndTimeoutMs) != WAIT_OBJECT_0) {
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
  m_bThreadStarted = false;
  CloseObjects();
  return result;
}

void InputReportThread::CloseObjects() {
  for (HANDLE* handle : {&m_hTerminateEvent, &m_hToggleEvent, &m_hReadEvent, &m_hNotificationSemaphore}) {
    if (*handle != nullptr) CloseHandle(*handle);
    *handle = nullptr;
  }
}

std::int32_t InputReportThread::WaitForNotification(std::uint32_t timeoutMs) {
  if (m_hNotificationSemaphore == nullptr) {
    MVK_LOG_NUMERR(0, "Invalid notification semaphore");
    return 0;
  }
  if (WaitForSingleObject(m_hNotificationSemaphore, timeoutMs) == WAIT_OBJECT_0) return 1;
  MVK_LOG_COMMENT("Timeout occurred while waiting for async read thread notification");
  // Leaves the count at 1 after a timeout; the ClearNotification that opens the next handshake
  // takes it away again.
  ReleaseSemaphore(m_hNotificationSemaphore, 1, nullptr);
  return 0;
}

std::int32_t InputReportThread::ClearNotification() {
  if (m_hNotificationSemaphore == nullptr) {
    MVK_LOG_NUMERR(0, "Invalid notification semaphore");
    return 0;
  }
  while (WaitForSingleObject(m_hNotificationSemaphore, 0) == WAIT_OBJECT_0) {
  }
  return 1;
}

}  // namespace hestora::mvkusblb
