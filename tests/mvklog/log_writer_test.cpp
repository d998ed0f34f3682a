// Sharing one file: the header lock, its time-out, and many writer processes.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "mvklog/mvklog.h"
#include "platform/core/file.h"
#include "tests/mvklog/log_fixture.h"

namespace mvklog_test {
namespace {

namespace hp = hestora::platform;

using LogWriter = LogTest;

// The caller must keep the returned File open for as long as the lock is needed; closing it lets
// writers in again.
hp::File HoldHeaderLock(const std::string& path) {
  hp::File holder = hp::File::Open(path.c_str(), hp::FileAccess::ReadWrite, hp::FileCreation::OpenExisting);
  EXPECT_TRUE(holder.TryLock(0, kHeader));
  return holder;
}

// A comment that cannot get the header lock returns 11, reports the time-out and leaves the file
// as it was. With "nolimit" the call comes back with 11 too, and a lower bound of 0 asks nothing
// of the time it waited.
TEST_F(LogWriter, AHeldLockTimesOutWithNothingWritten) {
  struct Case {
    const char* timeout;
    long atLeastMs;
  } cases[] = {{"120", 120}, {"nolimit", 0}};
  int n = 0;
  for (const auto& c : cases) {
    // Each case sets up a module of its own name, so the second time-out is not tried on a module
    // initialised with the first.
    std::string module = Module() + std::to_string(n++);
    WriteSettings("Enable=yes\nFile=" + LogPath() + "\nTimeout=" + c.timeout + "\n");
    ASSERT_EQ(fnLOGInit(module.c_str(), "w.cpp", 1, "TEST.INI"), 0);
    // The copy is taken after fnLOGInit, which may write to the log itself, and before the lock is
    // held.
    std::string before = Log();
    hp::File holder = HoldHeaderLock(LogPath());
    // Emptying the debug output here lets the exact comparison below cover just what the blocked
    // comment reports.
    WriteFile(folder_ + "/debug.txt", "");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fnLOGComment(module.c_str(), "w.cpp", 2, "blocked"), 11);
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(waited.count(), c.atLeastMs);
    EXPECT_EQ(Debug(), "****LOG ERROR 00011 Timeout encountered while waiting to lock log file " + LogPath() + ".\n");
    EXPECT_EQ(Log(), before);
    holder.Close();
    // The time-out does not stick to the module: once the lock is gone, the next comment is
    // accepted.
    EXPECT_EQ(fnLOGComment(module.c_str(), "w.cpp", 3, "free"), 0);
  }
}

// A link planted at the log's name would have every write truncate or fill
// whatever file it points at.
TEST_F(LogWriter, ALinkAtTheLogsNameIsNeverWrittenThrough) {
  const std::string victim = folder_ + "/victim";
  const std::string link = folder_ + "/planted.log";
  WriteFile(victim, "precious");
  ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
  WriteSettings("Enable=yes\nFile=" + link + "\n");
  // The results of both calls are left open. What counts is that the target keeps its content and
  // that error 00007 is reported.
  fnLOGInit(Module().c_str(), "w.cpp", 1, "TEST.INI");
  fnLOGComment(Module().c_str(), "w.cpp", 2, "through the link");
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_NE(Debug().find("****LOG ERROR 00007"), std::string::npos) << Debug();
}

// Every accepted comment ("P<writer> L<index>") is in the file exactly once.
void ExpectEachAcceptedLineOnce(const std::vector<std::string>& records, std::map<std::string, int> accepted,
                                std::size_t firstRecord) {
  for (std::size_t i = firstRecord; i < records.size(); ++i) {
    // The keys must match TextOf exactly, including the eight blanks before the text. The counts
    // start at 0, so a lost line ends at 0 and a doubled one at 2, and both fail the check below.
    auto found = accepted.find(TextOf(records[i]));
    if (found == accepted.end()) continue;  // a settings block of another module
    MaskTime(records[i]);
    ++found->second;
  }
  for (const auto& [text, count] : accepted) EXPECT_EQ(count, 1) << text;
}

std::string Numbered(int writer, int index) { return "P" + std::to_string(writer) + " L" + std::to_string(index); }

TEST_F(LogWriter, ConcurrentThreadsEachKeepEveryAcceptedLine) {
  ASSERT_EQ(Init("Timeout=10000\nUseOutputDebug=no\n"), 0);
  constexpr int kThreads = 4, kLines = 20;
  std::string module = Module();
  // Each thread writes to its own row and the rows are read after the joins, so the results need
  // no lock.
  std::vector<std::vector<int>> results(kThreads, std::vector<int>(kLines));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs. The rest
    // is captured by reference and outlives the threads, which are joined below.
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
  // The first 12 records are the settings block from Init. Blocks of the modules added meanwhile
  // lie anywhere among the comments and are passed over by the lookup.
  ExpectEachAcceptedLineOnce(Records(), accepted, 12);
}

TEST_F(LogWriter, ConcurrentProcessesEachKeepEveryAcceptedLine) {
  ASSERT_EQ(Init("Timeout=10000\nUseOutputDebug=no\n"), 0);
  constexpr int kProcesses = 6, kLines = 25;
  std::vector<pid_t> children;
  std::vector<int> pipes;
  for (int p = 0; p < kProcesses; ++p) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child carries on with the module its parent initialised, as fork copies the memory. It
    // sends its return codes through the pipe, since its own variables and test failures would not
    // reach the parent.
    if (child == 0) {
      close(fds[0]);
      char results[kLines];
      for (int i = 0; i < kLines; ++i) {
        results[i] = static_cast<char>(fnLOGComment(Module().c_str(), "w.cpp", i, Numbered(p, i).c_str()));
      }
      // _exit leaves without running the exit handlers or flushing the stdio buffers that the
      // child inherited from the test program.
      _exit(write(fds[1], results, sizeof results) == sizeof results ? 0 : 1);
    }
    // The parent must give up its write end, or the read below would wait forever for a child that
    // died without writing.
    close(fds[1]);
    children.push_back(child);
    pipes.push_back(fds[0]);
  }
  std::map<std::string, int> accepted;
  for (int p = 0; p < kProcesses; ++p) {
    char results[kLines];
    // The read blocks until child p has finished its lines. The 25 bytes fit into the pipe's
    // buffer, so children further on do not have to wait for their turn to be read.
    ASSERT_EQ(read(pipes[p], results, sizeof results), static_cast<ssize_t>(sizeof results));
    close(pipes[p]);
    int status = 0;
    waitpid(children[p], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int i = 0; i < kLines; ++i) {
      if (results[i] == 0) accepted["        " + Numbered(p, i)] = 0;
    }
  }
  EXPECT_EQ(accepted.size(), static_cast<std::size_t>(kProcesses * kLines));  // the time-out is generous
  std::vector<std::string> records = Records();
  // The exact count also rules out additional records, which the lookup by text would skip.
  EXPECT_EQ(records.size(), 12u + accepted.size());
  ExpectEachAcceptedLineOnce(records, accepted, 12);
}

// A comment of four records, each chunk tagged with its writer and entry.
std::string FourChunks(int writer, int entry) {
  std::string text;
  for (int k = 0; k < 4; ++k) {
    std::string chunk = Numbered(writer, entry) + " part " + std::to_string(k);
    // Padding to 75 characters makes each chunk fill its record, so the tags stay at the start of
    // the records' texts.
    chunk.resize(75, '.');
    text += chunk;
  }
  return text;
}

TEST_F(LogWriter, AnEntrysLinesStayTogetherWithManyWriterProcesses) {
  ASSERT_EQ(Init("Timeout=20000\nUseOutputDebug=no\n"), 0);
  constexpr int kProcesses = 8, kEntries = 20;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int failed = 0;
      for (int e = 0; e < kEntries; ++e) {
        // Any result other than 0 leaves a bit set, so one refused entry is enough to make the
        // child exit with 1.
        failed |= fnLOGComment(Module().c_str(), "w.cpp", e, FourChunks(p, e).c_str());
      }
      _exit(failed == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<std::string> records = Records();
  // 8 writers with 20 entries of four records give 640 records after the settings block. The loop
  // below relies on this when it steps by four.
  ASSERT_EQ(records.size(), 12u + 4u * kProcesses * kEntries);
  const std::string continuation(74, ' ');
  for (std::size_t at = 12; at < records.size(); at += 4) {
    const std::string tag = TextOf(records[at]).substr(8, 75);
    // The first record of an entry has something in its first 74 columns, while the following ones
    // are blank there. The test stops at a mismatch, because from then on the groups of four would
    // be out of step.
    ASSERT_NE(records[at].substr(0, 74), continuation) << "record " << at << " does not open an entry";
    for (std::size_t k = 1; k < 4; ++k) {
      const std::string& next = records[at + k];
      EXPECT_EQ(next.substr(0, 74), continuation) << "record " << at + k;
      // The part before " part" names writer and entry, "P3 L7" for example, and must be the same
      // in all four records.
      EXPECT_EQ(TextOf(next).substr(8, tag.find(" part")), tag.substr(0, tag.find(" part")))
          << "record " << at + k << " belongs to another entry";
    }
  }
}

}  // namespace
}  // namespace mvklog_test
