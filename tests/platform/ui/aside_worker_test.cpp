// The worker behind the views' RunAside: works on one thread of its own, in
// order; what they hand over, and their dones, on the thread that drains
// the hook, in order. The hook here is a queue this test drains.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/aside_worker.h"

namespace hestora::ui {
namespace {

// The user-interface thread's side: what the worker handed over, run when
// the test drains it.
class HandedOver {
 public:
  AsideWorker::UiThreadHook Hook() {
    return [this](std::function<void()> fn) {
      std::lock_guard lock(m_mutex);
      m_queue.push_back(std::move(fn));
      m_changed.notify_all();
    };
  }
  // Runs what was handed over until `count` functions have run in all.
  void RunUntil(std::size_t count) {
    while (m_ran < count) {
      std::function<void()> fn;
      {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_queue.empty(); });
        fn = std::move(m_queue.front());
        m_queue.pop_front();
      }
      fn();
      ++m_ran;
    }
  }
  std::size_t Waiting() {
    std::lock_guard lock(m_mutex);
    return m_queue.size();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::function<void()>> m_queue;
  std::size_t m_ran = 0;
};

TEST(AsideWorker, RunsWorksInOrderOffTheCallerAndHandsTheirResultsBackInOrder) {
  HandedOver ui;
  const std::thread::id uiThread = std::this_thread::get_id();
  std::mutex mutex;
  std::vector<std::string> works;  // on the worker's thread
  std::vector<std::thread::id> workThreads;
  std::vector<std::string> back;  // on this thread
  bool allBackHere = true;
  auto note = [&](std::string what) {
    allBackHere = allBackHere && std::this_thread::get_id() == uiThread;
    back.push_back(std::move(what));
  };
  {
    AsideWorker worker(ui.Hook());
    for (int n = 1; n <= 3; ++n) {
      const std::string name = std::to_string(n);
      worker.Run(
          [&, name] {
            {
              std::lock_guard lock(mutex);
              works.push_back(name);
              workThreads.push_back(std::this_thread::get_id());
            }
            worker.RunOnUiThread([&, name] { note("step " + name + "a"); });
            worker.RunOnUiThread([&, name] { note("step " + name + "b"); });
          },
          [&, name] { note("done " + name); });
    }
    EXPECT_TRUE(worker.Outstanding());
    worker.Finish();
    // Every work has run; none of what it handed over has.
    EXPECT_EQ(works, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(ui.Waiting(), 9u);
    ui.RunUntil(8);
    EXPECT_TRUE(worker.Outstanding());
    ui.RunUntil(9);
    EXPECT_FALSE(worker.Outstanding());
  }
  EXPECT_EQ(back, (std::vector<std::string>{"step 1a", "step 1b", "done 1", "step 2a", "step 2b", "done 2", "step 3a",
                                            "step 3b", "done 3"}));
  EXPECT_TRUE(allBackHere);
  ASSERT_EQ(workThreads.size(), 3u);
  EXPECT_NE(workThreads[0], uiThread);
  EXPECT_EQ(workThreads[1], workThreads[0]);
  EXPECT_EQ(workThreads[2], workThreads[0]);
}

TEST(AsideWorker, ALaterWorkWaitsForTheOneUnderWayAndTheEndRunsWhatIsLeft) {
  HandedOver ui;
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  std::vector<int> ran;
  {
    AsideWorker worker(ui.Hook());
    worker.Run(
        [&] {
          std::unique_lock lock(mutex);
          changed.wait(lock, [&] { return release; });
          ran.push_back(1);
        },
        [] {});
    worker.Run(
        [&] {
          std::lock_guard lock(mutex);
          ran.push_back(2);
        },
        [] {});
    {
      std::lock_guard lock(mutex);
      EXPECT_TRUE(ran.empty());
      release = true;
    }
    changed.notify_all();
  }
  // Both ran before the worker was gone; their dones were left to the hook.
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(ui.Waiting(), 2u);
}

}  // namespace
}  // namespace hestora::ui
