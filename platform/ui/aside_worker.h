// Work run off the user-interface thread for a view whose loop runs by
// itself: one thread, started by the first work, runs each work in the
// order asked for. What has to happen on the user-interface thread (each
// work's done, and what a work hands over meanwhile) goes through the view's
// hook, which runs what it is given there in the order given, also inside
// a nested loop such as a message box's.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace hestora::ui {

class AsideWorker {
 public:
  // Called on any thread; runs fn on the user-interface thread later.
  using UiThreadHook = std::function<void(std::function<void()> fn)>;

  explicit AsideWorker(UiThreadHook toUiThread);
  // Runs the work asked for and not yet run, then ends the thread; the dones
  // still to come are the hook's to drop.
  ~AsideWorker();
  AsideWorker(const AsideWorker&) = delete;
  AsideWorker& operator=(const AsideWorker&) = delete;

  // User-interface thread.
  void Run(std::function<void()> work, std::function<void()> done);
  // Returns once every work asked for has run (not its done).
  void Finish();
  // A work whose done has not run yet.
  bool Outstanding() const { return m_notBack > 0; }

  // From a work: fn runs on the user-interface thread before that work's done.
  void RunOnUiThread(std::function<void()> fn) { m_toUiThread(std::move(fn)); }

 private:
  void RunThread();

  UiThreadHook m_toUiThread;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::pair<std::function<void()>, std::function<void()>>> m_queue;
  bool m_running = false;
  bool m_ends = false;
  int m_notBack = 0;  // user-interface thread only
  std::thread m_thread;
};

}  // namespace hestora::ui
