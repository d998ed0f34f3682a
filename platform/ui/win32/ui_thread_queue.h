// Functions handed to the user-interface thread from any thread: a hidden
// message-only window of that thread runs them in the order handed over,
// from whichever loop the thread runs then (the sheet's, a message box's).
// The system's declarations stay in the .cpp.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace hestora::ui {

class UiThreadQueue {
 public:
  // On the user-interface thread; throws when its window cannot be made.
  UiThreadQueue();
  // Drops what has not run yet.
  ~UiThreadQueue();
  UiThreadQueue(const UiThreadQueue&) = delete;
  UiThreadQueue& operator=(const UiThreadQueue&) = delete;

  // Any thread.
  void Post(std::function<void()> fn);

  // The window procedure's way in: runs what is queued, one at a time, so
  // that a loop nested in one (a box) goes on with the next in order.
  void RunQueued();

 private:
  void* m_window = nullptr;
  std::mutex m_mutex;
  std::deque<std::function<void()>> m_queue;
  bool m_posted = false;  // a message is on its way to the window
};

}  // namespace hestora::ui
