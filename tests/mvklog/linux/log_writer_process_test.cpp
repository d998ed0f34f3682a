// Many writer processes sharing one file.
#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "mvklog/mvklog.h"
#include "tests/mvklog/log_fixture.h"
#include "tests/mvklog/log_writer_checks.h"

namespace mvklog_test {
namespace {

using LogWriter = LogTest;

// A link planted at the log's name would have every write truncate or fill
// whatever file it points at.
TEST_F(LogWriter, ALinkAtTheLogsNameIsNeverWrittenThrough) {
  // The link stands at the configured log path before the module is initialised, so opening the
  // log is the first thing that could follow it.
  const std::string victim = folder_ + "/victim";
  const std::string link = folder_ + "/planted.log";
  WriteFile(victim, "precious");
  ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
  WriteSettings("Enable=yes\nFile=" + link + "\n");
  // Neither result is checked, since what counts is the file behind the link: it must keep its
  // content, while report 00007 shows that the log was not opened.
  fnLOGInit(Module().c_str(), "w.cpp", 1, "TEST.INI");
  fnLOGComment(Module().c_str(), "w.cpp", 2, "through the link");
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_NE(Debug().find("****LOG ERROR 00007"), std::string::npos) << Debug();
}

// Init runs once before the forks, so each child inherits the initialised module and logs under
// the same name. A child sends its 25 result codes through its own pipe, and the parent turns the
// zeros into the set of lines the file must hold.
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
    if (child == 0) {
      close(fds[0]);
      char results[kLines];
      for (int i = 0; i < kLines; ++i) {
        results[i] = static_cast<char>(fnLOGComment(Module().c_str(), "w.cpp", i, Numbered(p, i).c_str()));
      }
      // _exit ends the child here without running the exit handlers or flushing the stdio buffers
      // it inherited from the test program. A short write becomes status 1.
      _exit(write(fds[1], results, sizeof results) == sizeof results ? 0 : 1);
    }
    // Dropping the parent's write end before the next fork leaves this child as its sole holder.
    // If the child dies early, the read below ends with a short count instead of waiting forever.
    close(fds[1]);
    children.push_back(child);
    pipes.push_back(fds[0]);
  }
  std::map<std::string, int> accepted;
  for (int p = 0; p < kProcesses; ++p) {
    char results[kLines];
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
  // The settings block takes 12 records and each accepted comment one, so 6 * 25 = 150 lines make
  // 162 records.
  EXPECT_EQ(records.size(), 12u + accepted.size());
  ExpectEachAcceptedLineOnce(records, accepted, 12);
}

// A comment of four records, each chunk tagged with its writer and entry.
std::string FourChunks(int writer, int entry) {
  // A comment has 83 text columns less 8 blanks of indent, so 75 characters fill one record and
  // the 300 characters break exactly between chunks.
  std::string text;
  for (int k = 0; k < 4; ++k) {
    std::string chunk = Numbered(writer, entry) + " part " + std::to_string(k);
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
  ASSERT_EQ(records.size(), 12u + 4u * kProcesses * kEntries);
  const std::string continuation(74, ' ');
  for (std::size_t at = 12; at < records.size(); at += 4) {
    // The part number differs from record to record, so the comparison below stops in front of "
    // part" and covers writer and entry.
    const std::string tag = TextOf(records[at]).substr(8, 75);
    ASSERT_NE(records[at].substr(0, 74), continuation) << "record " << at << " does not open an entry";
    for (std::size_t k = 1; k < 4; ++k) {
      const std::string& next = records[at + k];
      EXPECT_EQ(next.substr(0, 74), continuation) << "record " << at + k;
      EXPECT_EQ(TextOf(next).substr(8, tag.find(" part")), tag.substr(0, tag.find(" part")))
          << "record " << at + k << " belongs to another entry";
    }
  }
}

}  // namespace
}  // namespace mvklog_test
