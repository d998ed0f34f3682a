// The device notification handler: one thread with a hidden top-level window
// "MVKUSB HID Device Notification Event Manager" that turns the system's
// device and power notifications into calls of the manager. An arriving HID
// interface makes the manager enumerate again, a removed device handle closes
// that device, a suspend closes every device and a resume enumerates again.
// The list's WM_APPEVENT_REGISTERDEVICE (wParam the device handle) registers
// a new device's handle for removal; WM_HOTKEY becomes a simulated button
// event.
//
// Threads: StartUpThread and ShutDownThread run on the manager's caller's
// thread (the manager's destructor stops the thread); the window procedure
// runs on the notification thread and calls the manager, which takes its own
// lock. Neither call is made with a lock held that the window procedure takes.
//
// Sleep: while the thread runs and the system is awake, the handler holds a
// sleep delay, so that the machine sleeps only after the suspend broadcast
// has closed the devices; it lets go of it right after, and takes it again at
// the resume.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "mvkusblb/notify/DeviceNotificationSink.h"
#include "platform/core/handles.h"
#include "platform/devices/modules.h"
#include "platform/devices/notify/device_notification.h"
#include "platform/devices/notify/messages.h"
#include "platform/devices/notify/sleep_delay.h"

namespace hestora::mvkusblb {

inline constexpr const char* kNotificationWindowName = "MVKUSB HID Device Notification Event Manager";

class CDNHandler {
 public:
  // How long the start and stop handshakes wait for the thread.
  static constexpr std::uint32_t kThreadTimeoutMs = 3000;

  CDNHandler();
  virtual ~CDNHandler();
  CDNHandler(const CDNHandler&) = delete;
  CDNHandler& operator=(const CDNHandler&) = delete;

  // 1 when the thread was started now and its window exists, 0 otherwise
  // (also when it was running already). `pHidManager` is not owned.
  std::int32_t StartUpThread(platform::HINSTANCE hInstance, DeviceNotificationSink* pHidManager);
  // 1, or 0 when the thread did not end within the time-out (it is then
  // waited out all the same: the handler and the manager must outlive it).
  std::int32_t ShutDownThread();
  // The notification window, null while the thread does not run.
  platform::HWND GetNotificationWindowHandle() const { return m_hNotifyWnd.load(); }

  // The window procedure's handling, on the notification thread.
  void HandleEvent(platform::WPARAM uEvent, platform::LPARAM dwData);
  void HandlePowerManEvent(platform::WPARAM uEvent, platform::LPARAM dwData);
  std::int32_t RegisterDevice(platform::HANDLE hDevice);
  void SimulateButtonEvent(platform::WPARAM wParam, platform::LPARAM lParam);
  std::int32_t RegisterDeviceInterfaceNotification(platform::HWND hNotifyWnd);
  std::int32_t UnRegisterDeviceInterfaceNotification();

  bool IsStarted() const { return m_bStarted != 0; }
  bool IsSuspended() const { return m_bSuspended != 0; }
  // Tests shorten the handshakes' time-out.
  void SetThreadTimeout(std::uint32_t milliseconds) { m_dwThreadTimeoutMs = milliseconds; }

 private:
  static std::uint32_t DeviceNotificationThreadProc(void* parameter);
  static platform::LRESULT ApplicationHandlerWndProc(platform::HWND window, std::uint32_t message,
                                                     platform::WPARAM wParam, platform::LPARAM lParam);
  void RunThread();
  // The end of a start whose thread has signalled: 1 when its window exists.
  std::int32_t FinishStart();
  void HoldSleep();

  std::uint32_t m_bStarted = 0;
  std::atomic<std::uint32_t> m_bSuspended = 0;
  platform::HANDLE m_hStartSemaphore = nullptr;
  platform::HINSTANCE m_hInstance = nullptr;
  // Set by the thread; read by the manager also after a start that timed out.
  std::atomic<platform::HWND> m_hNotifyWnd = nullptr;
  platform::HANDLE m_hThread = nullptr;
  std::uint32_t m_dwThreadId = 0;
  DeviceNotificationSink* m_pHidManager = nullptr;
  platform::HDEVNOTIFY m_hDevNotify = nullptr;

  std::uint32_t m_dwThreadTimeoutMs = kThreadTimeoutMs;
  // Set by ShutDownThread for a thread whose start timed out and that may
  // not have a message queue yet to take WM_QUIT.
  std::atomic<bool> m_bStopRequested = false;
  // Touched only on the notification thread.
  std::unique_ptr<platform::SleepDelay> m_sleepDelay;
};

}  // namespace hestora::mvkusblb
