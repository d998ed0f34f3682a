/*
 * Runs a hidden window on its own thread and turns the system's device and power messages into
 * BusEvent calls. The constructor starts the thread and blocks until Run reports through a promise
 * whether the window and its registrations were made. Run then pumps messages: Procedure finds the
 * Thread object through the window's user data and passes each message to DeviceChange or Power,
 * which call the handler. The destructor posts WM_QUIT and joins, and the thread removes its own
 * registrations and window on the way out.
 */
#include "platform/devices/win32/device_watch.h"

// clang-format off
#include <windows.h>
#include <dbt.h>
// clang-format on

#include <cstdio>
#include <cstring>
#include <future>
#include <thread>

#include "platform/core/process.h"
#include "platform/core/win32/wide_text.h"

namespace hestora::devices::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"HestoraDeviceWatch";

::GUID Native(const platform::GUID& guid) {
  ::GUID native;
  // A plain byte copy, so both GUID types must keep the same size and field layout.
  std::memcpy(&native, &guid, sizeof native);
  return native;
}

platform::GUID Ours(const ::GUID& guid) {
  platform::GUID ours;
  std::memcpy(&ours, &guid, sizeof ours);
  return ours;
}

}  // namespace

// The handler and classes are filled in before the thread starts, and threadId and running are
// written before the promise is set, so the constructing thread reads them without a lock.
struct DeviceWatch::Thread {
  std::vector<platform::GUID> classes;
  std::function<void(const BusEvent&)> event;
  std::thread thread;
  DWORD threadId = 0;
  bool running = false;

  // User data is still zero for messages sent while CreateWindowExW runs, hence the null checks.
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Thread*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && message == WM_DEVICECHANGE) self->DeviceChange(wParam, lParam);
    if (self != nullptr && message == WM_POWERBROADCAST) self->Power(wParam);
    return DefWindowProcW(window, message, wParam, lParam);
  }

  void DeviceChange(WPARAM change, LPARAM lParam) {
    if (change != DBT_DEVICEARRIVAL && change != DBT_DEVICEREMOVECOMPLETE) return;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
    // The header must be checked before the cast below: other device types carry a different
    // structure behind it.
    if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return;
    const auto* entry = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
    BusEvent busEvent{change == DBT_DEVICEARRIVAL ? BusEvent::Kind::InterfaceArrival : BusEvent::Kind::InterfaceRemoval,
                      {Ours(entry->dbcc_classguid), platform::detail::Narrow(entry->dbcc_name), {}}};
    event(busEvent);
  }

  // Windows sends PBT_APMRESUMEAUTOMATIC on every resume and may add PBT_APMRESUMESUSPEND; taking
  // only the first gives one Resume per wake.
  void Power(WPARAM change) {
    if (change == PBT_APMSUSPEND) event({BusEvent::Kind::Suspend, {}});
    if (change == PBT_APMRESUMEAUTOMATIC) event({BusEvent::Kind::Resume, {}});
  }

  // The thread's life: the window, its registrations and its messages.
  void Run(std::promise<DWORD>& started) {
    threadId = GetCurrentThreadId();
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);  // fails harmlessly when a watch before made it
    HWND window =
        CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
    std::vector<HDEVNOTIFY> registrations;
    DWORD failure = window != nullptr ? ERROR_SUCCESS : GetLastError();
    bool made = window != nullptr;
    if (made) {
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      for (const platform::GUID& interfaceClass : classes) {
        DEV_BROADCAST_DEVICEINTERFACE_W filter{};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = Native(interfaceClass);
        HDEVNOTIFY registration = RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        // One refused class makes the whole watch fail, but the loop goes on, so the list may hold
        // null entries that the cleanup skips.
        if (registration == nullptr) {
          failure = GetLastError();
          made = false;
        }
        registrations.push_back(registration);
      }
    }
    // Message-only windows get no broadcasts: the power events come by registration.
    HPOWERNOTIFY power = made ? RegisterSuspendResumeNotification(window, DEVICE_NOTIFY_WINDOW_HANDLE) : nullptr;
    // Not fatal: without power events the watch still follows devices.
    if (made && power == nullptr)
      std::fprintf(stderr, "%s: suspend and resume events are unavailable (error %lu)\n", platform::ProgramName(),
                   GetLastError());
    running = made;
    // The promise is a local of the waiting constructor, so nothing after this may touch it.
    started.set_value(made ? ERROR_SUCCESS : failure);
    // GetMessageW gives 0 for WM_QUIT and -1 for an error, and both end the loop. The null window
    // filter also lets in messages posted to the thread itself, as the destructor's WM_QUIT is.
    MSG message;
    while (made && GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    if (power != nullptr) UnregisterSuspendResumeNotification(power);
    for (HDEVNOTIFY registration : registrations)
      if (registration != nullptr) UnregisterDeviceNotification(registration);
    // Only the thread that created a window may destroy it, so this cleanup cannot move to the
    // destructor.
    if (window != nullptr) DestroyWindow(window);
  }
};

// The handler may already run before this constructor returns, since the thread goes on to its
// messages once it has reported.
DeviceWatch::DeviceWatch(std::vector<platform::GUID> classes, std::function<void(const BusEvent&)> event)
    : m_thread(std::make_unique<Thread>()) {
  m_thread->classes = std::move(classes);
  m_thread->event = std::move(event);
  std::promise<DWORD> started;
  auto ready = started.get_future();
  m_thread->thread = std::thread([this, &started] { m_thread->Run(started); });
  if (const DWORD error = ready.get(); error != ERROR_SUCCESS)
    std::fprintf(stderr, "%s: device arrivals and removals cannot be followed (error %lu)\n", platform::ProgramName(),
                 error);
}

// A watch that never ran has no message loop to stop, and its thread ends by itself. The join
// waits for a handler in progress, so the watch must not be destroyed from inside its own handler.
DeviceWatch::~DeviceWatch() {
  if (m_thread->running) PostThreadMessageW(m_thread->threadId, WM_QUIT, 0, 0);
  m_thread->thread.join();
}

bool DeviceWatch::Running() const { return m_thread->running; }

}  // namespace hestora::devices::win32
