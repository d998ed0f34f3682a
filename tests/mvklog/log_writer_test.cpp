// Sharing one file: the header lock, its time-out, and many writer threads
// (the writer processes: linux/log_writer_process_test.cpp).
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "mvklog/mvklog.h"
#include "platform/core/file.h"
#include "tests/mvklog/log_fixture.h"
#include "tests/mvklog/log_writer_checks.h"

namespace mvklog_test {
namespace {

namespace hp = hestora::platform;

using LogWriter = LogTest;

hp::File HoldHeaderLock(const std::string& path) {
  hp::File holder = hp::File::Open(path.c_str(), hp::FileAccess::ReadWrite, hp::FileCreation::OpenExisting);
  EXPECT_TRUE(holder.TryLock(0, kHeader));
  return holder;
}

TEST_F(LogWriter, AHeldLockTimesOutWithNothingWritten) {
  struct Case {
    const char* timeout;
    long atLeastMs;
  } cases[] = {{"120", 120}, {"nolimit", 0}};
  int n = 0;
  for (const auto& c : cases) {
    std::string module = Module() + std::to_string(n++);
    WriteSettings("Enable=yes\nFile=" + LogPath() + "\nTimeout=" + c.timeout + "\n");
    ASSERT_EQ(fnLOGInit(module.c_str(), "w.cpp", 1, "TEST.INI"), 0);
    std::string before = Log();
    hp::File holder = HoldHeaderLock(LogPath());
    WriteFile(folder_ + "/debug.txt", "");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fnLOGComment(module.c_str(), "w.cpp", 2, "blocked"), 11);
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(waited.count(), c.atLeastMs);
    EXPECT_EQ(Debug(), "****LOG ERROR 00011 Timeout encountered while waiting to lock log file " + LogPath() + ".\n");
    EXPECT_EQ(Log(), before);
    holder.Close();
    EXPECT_EQ(fnLOGComment(module.c_str(), "w.cpp", 3, "free"), 0);
  }
}

TEST_F(LogWriter, ConcurrentThreadsEachKeepEveryAcceptedLine) {
  ASSERT_EQ(Init("Timeout=10000\nUseOutputDebug=no\n"), 0);
  constexpr int kThreads = 4, kLines = 20;
  std::string module = Module();
  std::vector<std::vector<int>> results(kThreads, std::vector<int>(kLines));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        results[t][i] = fnLOGComment(module.c_str(), "w.cpp", i, Numbered(t, i).c_str());
      }
    });
  }
  // New modules join the list while the others look theirs up.
  threads.emplace_back([&] {
    for (int m = 0; m < 5; ++m)
      EXPECT_EQ(fnLOGInit((module + "+" + std::to_string(m)).c_str(), "w.cpp", 1, "TEST.INI"), 0);
  });
  for (auto& thread : threads) thread.join();
  std::map<std::string, int> accepted;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kLines; ++i) {
      EXPECT_EQ(results[t][i], 0);
      accepted["        " + Numbered(t, i)] = 0;
    }
  }
  ExpectEachAcceptedLineOnce(Records(), accepted, 12);
}

}  // namespace
}  // namespace mvklog_test
