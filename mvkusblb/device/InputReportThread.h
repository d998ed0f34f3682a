// The input report thread of one device: the thread, its events and
// semaphore, the pending read and the state each report is compared with.
// It reads with overlapped I/O while active and hands every report to the
// device's HandleDeviceReport, which the models override.
//
// Threads: Start, Activate, Deactivate and ShutDown run on the thread of the
// list operation that calls the device (under the manager's lock); the rest of
// this object's work runs on the input report thread. The active flag is the
// one field both read, under m_csDevice. InputReportState belongs to the
// input report thread once it runs: what the callers want changed in it at an
// activation is done there, before the handshake answers.
#pragma once

#include <cstdint>

#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/devices/device_io.h"
#include "platform/devices/hid/hidsdi.h"
#include "platform/devices/modules.h"

namespace hestora::mvkusblb {

class UsbHidDevice;

// Button usages a report is compared over.
inline constexpr std::uint32_t kMaxUsages = 20;

// What the handling of one report compares with the last one, and what the
// models keep between reports. Only the input report thread touches it.
struct InputReportState {
  platform::USAGE previousUsages[kMaxUsages] = {};
  platform::USAGE pressedUsages[kMaxUsages] = {};
  std::uint32_t buttonChanges = 0;
  std::uint32_t previousButtonChanges = 0;
  // Per-button state of the models; cleared at every activation.
  std::uint32_t buttonState[kMaxUsages] = {};
  // Set at every activation; the models read and clear it.
  std::uint32_t filterSlideSwitch = 0;
  // The models' state number.
  std::uint32_t lastState = 0;
  // The pending read, and the length of the report it brought.
  platform::OVERLAPPED overlapped = {};
  std::uint32_t bytesRead = 0;
};

class InputReportThread {
 public:
  static constexpr std::uint32_t kStartTimeoutMs = 10000;
  static constexpr std::uint32_t kEndTimeoutMs = 10000;
  static constexpr std::uint32_t kHandshakeTimeoutMs = 4000;

  explicit InputReportThread(UsbHidDevice& device) : m_device(device) {}
  InputReportThread(const InputReportThread&) = delete;
  InputReportThread& operator=(const InputReportThread&) = delete;
  ~InputReportThread();

  // The events and the semaphore, not signalled, and the flag inactive;
  // false (logged) when one cannot be made.
  bool CreateObjects();
  // Starts the thread and waits for it to come up: 1, or 0 (logged).
  std::int32_t Start();
  bool Started() const { return m_bThreadStarted; }
  bool IsActive();
  // The handshakes; their results as the device's Activate and Deactivate.
  void RequestActivation();
  std::int32_t RequestDeactivation();
  // Deactivates, ends the thread and closes its objects: 1, or 0 when a
  // handshake or the end timed out (the thread is waited out all the same).
  std::int32_t ShutDown();

  std::int32_t WaitForNotification(std::uint32_t timeoutMs);
  std::int32_t ClearNotification();

  // On the input report thread only.
  InputReportState& State() { return m_state; }

 private:
  static std::uint32_t ThreadProc(void* parameter);
  void Run();
  // One state switch asked for by the toggle event, on the thread.
  void EnterActive(platform::HMODULE kernel32);
  void LeaveActive(platform::HMODULE kernel32);
  void DropAfterReadFailure(std::uint32_t lastError);
  void CloseObjects();

  UsbHidDevice& m_device;
  platform::HANDLE m_hThread = nullptr;
  std::uint32_t m_dwThreadId = 0;
  bool m_bThreadStarted = false;
  platform::HANDLE m_hTerminateEvent = nullptr;
  platform::HANDLE m_hToggleEvent = nullptr;
  platform::HANDLE m_hReadEvent = nullptr;
  platform::HANDLE m_hNotificationSemaphore = nullptr;
  platform::CriticalSection m_csDevice;
  std::uint32_t m_bActive = 0;
  InputReportState m_state;
};

}  // namespace hestora::mvkusblb
