/*
 * Runs queued work on a single lazily started thread and passes each completion to the hook, with
 * m_mutex guarding the queue and flags and m_changed waking both the worker and Finish.
 */
#include "platform/ui/aside_worker.h"

namespace hestora::ui {

AsideWorker::AsideWorker(UiThreadHook toUiThread) : m_toUiThread(std::move(toUiThread)) {}

AsideWorker::~AsideWorker() {
  {
    std::lock_guard lock(m_mutex);
    m_ends = true;
  }
  m_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void AsideWorker::Run(std::function<void()> work, std::function<void()> done) {
  ++m_notBack;
  {
    std::lock_guard lock(m_mutex);
    m_queue.emplace_back(std::move(work), std::move(done));
    if (!m_thread.joinable()) m_thread = std::thread([this] { RunThread(); });
  }
  m_changed.notify_all();
}

void AsideWorker::RunThread() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [this] { return m_ends || !m_queue.empty(); });
    // Tests the queue rather than m_ends, so work still queued at destruction runs before the
    // thread returns.
    if (m_queue.empty()) return;
    auto [work, done] = std::move(m_queue.front());
    m_queue.pop_front();
    m_running = true;
    // Unlocked while working, so Run can queue more meanwhile; m_running keeps Finish waiting.
    lock.unlock();
    work();
    // Handed over after everything the work handed over while it ran.
    m_toUiThread([this, done = std::move(done)] {
      --m_notBack;
      done();
    });
    lock.lock();
    m_running = false;
    m_changed.notify_all();
  }
}

void AsideWorker::Finish() {
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [this] { return m_queue.empty() && !m_running; });
}

}  // namespace hestora::ui
