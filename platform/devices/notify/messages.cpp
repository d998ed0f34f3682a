/*
 * Provides window classes, windows and per-thread message queues inside the process. A post finds
 * the window in the Registry and appends to its owner's Queue; GetMessage on that thread takes the
 * message out, and DispatchMessage calls the window procedure. ThreadState holds what belongs to
 * one thread: its queue, its windows and the data of the message last taken. Each window also
 * carries a BroadcastSubscription, which feeds bus events into the same queue and is ended on the
 * owning thread.
 */
#include "platform/devices/notify/messages.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/handle_table.h"
#include "platform/core/last_error.h"
#include "platform/core/threads.h"
#include "platform/devices/notify/posting.h"

namespace hestora::platform {

namespace {

// `keep` owns the data that lParam points into; it is null for messages that carry plain values.
struct Posted {
  MSG message;
  std::shared_ptr<const void> keep;
};

class Queue {
 public:
  void Post(Posted posted) {
    {
      std::lock_guard lock(m_mutex);
      m_messages.push_back(std::move(posted));
    }
    m_ready.notify_one();
  }

  Posted Take() {
    std::unique_lock lock(m_mutex);
    // The condition covers both a message posted before the wait began and a wakeup without a
    // message.
    m_ready.wait(lock, [&] { return !m_messages.empty(); });
    Posted posted = std::move(m_messages.front());
    m_messages.pop_front();
    return posted;
  }

  void Purge(HWND window) {
    std::lock_guard lock(m_mutex);
    // Thread messages have a null hwnd, so a queued WM_QUIT survives the removal of a window.
    std::erase_if(m_messages, [&](const Posted& posted) { return posted.message.hwnd == window; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<Posted> m_messages;
};

struct WindowClass {
  WNDPROC procedure;
};

// Apart from `broadcasts`, the fields are set before the window enters the table and do not change
// afterwards, so other threads read them without a lock.
struct Window {
  WNDPROC procedure;
  std::uint32_t ownerThread;
  std::shared_ptr<Queue> queue;
  std::string foldedClass;
  std::string foldedTitle;
  // Touched only on the owning thread.
  std::unique_ptr<detail::BroadcastSubscription> broadcasts;
};

std::string Folded(const char* name) {
  std::string folded(name);
  // The unsigned char parameter keeps bytes above 127 from reaching tolower as negative values,
  // which it does not accept.
  std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) { return std::tolower(c); });
  return folded;
}

// The mutex guards classes, queues and nextAtom; the window table is used without it. Queues are
// held weakly, so an entry here does not keep a thread's queue alive.
struct Registry {
  std::mutex mutex;
  std::map<std::string, WindowClass> classes;            // by folded name
  std::map<std::uint32_t, std::weak_ptr<Queue>> queues;  // by thread id
  ATOM nextAtom = 0xC000;
  detail::HandleTable<Window> windows;
};

// Never destroyed: threads' states leave it from their thread_local
// destructors, and the main thread's run at exit in no fixed order with
// static destructors under every thread library.
Registry& Shared() {
  static Registry& registry = *new Registry;
  return registry;
}

HWND AsWindow(void* value) { return static_cast<HWND>(value); }

// The calling thread's queue and windows; its windows go when it ends.
class ThreadState {
 public:
  ~ThreadState() {
    for (HWND window : m_windows) Forget(window);
    if (m_queue) {
      std::lock_guard lock(Shared().mutex);
      Shared().queues.erase(GetCurrentThreadId());
    }
  }

  // Makes the queue on first use and enters it under the thread's id. It locks the registry mutex,
  // which is not recursive, so callers must not hold it.
  const std::shared_ptr<Queue>& OwnQueue() {
    if (!m_queue) {
      m_queue = std::make_shared<Queue>();
      std::lock_guard lock(Shared().mutex);
      Shared().queues[GetCurrentThreadId()] = m_queue;
    }
    return m_queue;
  }

  void Adopt(HWND window) { m_windows.push_back(window); }

  // The window leaves the table before its messages are purged; the other way round, a message
  // posted in between would stay queued. m_queue is set by then, because CreateWindowEx calls
  // OwnQueue before Adopt.
  void Remove(HWND window) {
    std::erase(m_windows, window);
    Forget(window);
    m_queue->Purge(window);
  }

  // Taken by GetMessage, released once dispatched.
  std::shared_ptr<const void> current;

 private:
  static void Forget(HWND window) {
    // Ending the subscription here, on the owning thread, keeps it from ever
    // ending on the bus's thread through a last reference held there.
    if (const auto found = Shared().windows.Find(window)) found->broadcasts.reset();
    Shared().windows.Remove(window);
  }

  std::shared_ptr<Queue> m_queue;
  std::vector<HWND> m_windows;
};

thread_local ThreadState t_thread;

bool Fail(std::uint32_t code) {
  SetLastError(code);
  return false;
}

}  // namespace

namespace detail {

// Callable from any thread: the queue is reached through the window, not through the caller's
// ThreadState. If the window is gone, `keep` is released on return.
bool PostMessageKeeping(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam,
                        std::shared_ptr<const void> keep) {
  const auto found = Shared().windows.Find(window);
  if (!found) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  found->queue->Post(Posted{MSG{window, message, wParam, lParam}, std::move(keep)});
  return true;
}

}  // namespace detail

ATOM RegisterClass(const WNDCLASS* windowClass) {
  if (windowClass == nullptr || windowClass->lpszClassName == nullptr || windowClass->lpfnWndProc == nullptr ||
      windowClass->hIcon != nullptr || windowClass->hCursor != nullptr || windowClass->hbrBackground != nullptr ||
      windowClass->lpszMenuName != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& shared = Shared();
  std::lock_guard lock(shared.mutex);
  // emplace leaves an existing entry alone, so a refused second registration does not replace the
  // first procedure and uses up no atom.
  if (!shared.classes.emplace(Folded(windowClass->lpszClassName), WindowClass{windowClass->lpfnWndProc}).second) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  return shared.nextAtom++;
}

HWND CreateWindowEx(std::uint32_t exStyle, const char* className, const char* windowName, std::uint32_t style, int x,
                    int y, int width, int height, HWND parent, void* menu, HINSTANCE instance, void* param) {
  if (className == nullptr || parent != nullptr || menu != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Copied out so that the lock ends with the block: OwnQueue below takes the same mutex, and the
  // procedure may call back into this layer.
  WNDPROC procedure = nullptr;
  {
    auto& shared = Shared();
    std::lock_guard lock(shared.mutex);
    const auto found = shared.classes.find(Folded(className));
    if (found == shared.classes.end()) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    procedure = found->second.procedure;
  }
  auto window = std::make_shared<Window>(Window{procedure, GetCurrentThreadId(), t_thread.OwnQueue(), Folded(className),
                                                Folded(windowName != nullptr ? windowName : ""), nullptr});
  // Stays valid after the move, since the table now holds the window and only this thread removes
  // it.
  Window& made = *window;
  const HWND handle = AsWindow(Shared().windows.Insert(std::move(window)));
  t_thread.Adopt(handle);
  // Comes after the insert because an event may arrive at once, and posting it looks the handle
  // up. Such an event waits in the queue until this thread dispatches it.
  made.broadcasts = std::make_unique<detail::BroadcastSubscription>(handle);

  // CREATESTRUCT declares height before width and y before x, hence the order here.
  CREATESTRUCT create{param,      instance,  menu,   parent, height, width, y, x, static_cast<std::int32_t>(style),
                      windowName, className, exStyle};
  // A refused window goes through DestroyWindow, so its procedure still receives WM_DESTROY after
  // answering -1.
  if (procedure(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return handle;
}

HWND CreateWindow(const char* className, const char* windowName, std::uint32_t style, int x, int y, int width,
                  int height, HWND parent, void* menu, HINSTANCE instance, void* param) {
  return CreateWindowEx(0, className, windowName, style, x, y, width, height, parent, menu, instance, param);
}

bool DestroyWindow(HWND window) {
  const auto found = Shared().windows.Find(window);
  if (!found) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  if (found->ownerThread != GetCurrentThreadId()) return Fail(ERROR_ACCESS_DENIED);
  // Sent before the removal, so the procedure can still use the handle, for example to post to it
  // or end its registrations.
  found->procedure(window, WM_DESTROY, 0, 0);
  t_thread.Remove(window);
  return true;
}

bool IsWindow(HWND window) { return Shared().windows.Find(window) != nullptr; }

HWND FindWindow(const char* className, const char* windowName) {
  const std::string foldedClass = className != nullptr ? Folded(className) : "";
  const std::string foldedTitle = windowName != nullptr ? Folded(windowName) : "";
  return AsWindow(Shared().windows.FindFirst([&](const Window& window) {
    return (className == nullptr || window.foldedClass == foldedClass) &&
           (windowName == nullptr || window.foldedTitle == foldedTitle);
  }));
}

LRESULT DefWindowProc(HWND, std::uint32_t, WPARAM, LPARAM) { return 0; }

bool PostMessage(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
  return detail::PostMessageKeeping(window, message, wParam, lParam, nullptr);
}

// The target needs a queue already, which it gets from its first CreateWindowEx, GetMessage or
// PostQuitMessage. Locking the weak pointer keeps that queue alive while the message is added
// outside the registry lock.
bool PostThreadMessage(std::uint32_t threadId, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Queue> queue;
  {
    auto& shared = Shared();
    std::lock_guard lock(shared.mutex);
    const auto found = shared.queues.find(threadId);
    if (found != shared.queues.end()) queue = found->second.lock();
  }
  if (!queue) return Fail(ERROR_INVALID_THREAD_ID);
  queue->Post(Posted{MSG{nullptr, message, wParam, lParam}, nullptr});
  return true;
}

// WM_QUIT takes its place in the queue, so messages posted earlier come out first. An exit code of
// -1 becomes the largest WPARAM and is -1 again when cast back to int.
void PostQuitMessage(int exitCode) {
  t_thread.OwnQueue()->Post(Posted{MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0}, nullptr});
}

int GetMessage(MSG* message, HWND window, std::uint32_t messageFilterMin, std::uint32_t messageFilterMax) {
  if (message == nullptr || window != nullptr || messageFilterMin != 0 || messageFilterMax != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // Frees the data of a message that was never dispatched before a wait that may last
  // indefinitely.
  t_thread.current.reset();
  Posted posted = t_thread.OwnQueue()->Take();
  t_thread.current = std::move(posted.keep);
  *message = posted.message;
  return message->message == WM_QUIT ? 0 : 1;
}

bool TranslateMessage(const MSG*) { return false; }

LRESULT DispatchMessage(const MSG* message) {
  // Held here, so that a message loop inside the procedure cannot free it.
  const std::shared_ptr<const void> keep = std::move(t_thread.current);
  if (message == nullptr || message->hwnd == nullptr) return 0;
  const auto found = Shared().windows.Find(message->hwnd);
  // A message can outlive its window, for example in a MSG the caller kept, so the handle is
  // looked up again; the owner test keeps the procedure on its own thread.
  if (!found || found->ownerThread != GetCurrentThreadId()) return 0;
  return found->procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

}  // namespace hestora::platform
