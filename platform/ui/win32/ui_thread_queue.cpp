/*
 * Carries functions from any thread to the one that constructed the queue. Post stores the
 * function under the mutex and sends the hidden window a message unless one is already pending;
 * QueueProc then calls RunQueued, which empties the queue in order.
 */
#include "platform/ui/win32/ui_thread_queue.h"

#include <stdexcept>
#include <string>
#include <utility>

#include <windows.h>

namespace hestora::ui {
namespace {

constexpr ::UINT kRunMessage = WM_APP;
constexpr wchar_t kClass[] = L"HestoraUiThreadQueue";

::HWND Hwnd(void* handle) { return static_cast<::HWND>(handle); }

::LRESULT CALLBACK QueueProc(::HWND hwnd, ::UINT message, ::WPARAM wParam, ::LPARAM lParam) {
  if (message == kRunMessage) {
    if (auto* queue = reinterpret_cast<UiThreadQueue*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA))) queue->RunQueued();
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

struct WindowClass {
  WindowClass() {
    ::WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = QueueProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClass;
    ::RegisterClassW(&windowClass);  // a failure shows as the window's
  }
};

}  // namespace

UiThreadQueue::UiThreadQueue() {
  // Being static, the class is registered once, however many queues are made.
  static WindowClass windowClass;
  m_window =
      ::CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (!m_window)
    throw std::runtime_error(
        "cannot create the window that runs work's results on the user-interface thread "
        "(system error " +
        std::to_string(::GetLastError()) + ")");
  ::SetWindowLongPtrW(Hwnd(m_window), GWLP_USERDATA, reinterpret_cast<::LONG_PTR>(this));
}

UiThreadQueue::~UiThreadQueue() { ::DestroyWindow(Hwnd(m_window)); }

void UiThreadQueue::Post(std::function<void()> fn) {
  std::lock_guard lock(m_mutex);
  m_queue.push_back(std::move(fn));
  // Should the post fail (the thread's queue full), the next one tries again.
  if (!m_posted) m_posted = ::PostMessageW(Hwnd(m_window), kRunMessage, 0, 0) != 0;
}

void UiThreadQueue::RunQueued() {
  {
    std::lock_guard lock(m_mutex);
    // Cleared before the queue is emptied, so that a function posted while another runs sends its
    // own message, which a nested loop can receive. A message that finds the queue empty does
    // nothing.
    m_posted = false;
  }
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(m_mutex);
      if (m_queue.empty()) return;
      fn = std::move(m_queue.front());
      m_queue.pop_front();
    }
    // Called without the lock, since the function may itself post or open a loop that comes back
    // here.
    fn();
  }
}

}  // namespace hestora::ui
