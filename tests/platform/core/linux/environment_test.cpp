/*
 * Checks how environment variables steer the system folders and the debug output, when elevated
 * rights switch them off, and how module lookup, process id and random numbers behave, also across
 * a fork. The tests share the environment of one process, so each sets or clears the variables it
 * relies on. Debug output is checked by writing through OutputDebugString and reading the target
 * file back.
 */
#include "platform/core/environment.h"
#include "platform/core/linux/elevated_rights.h"
#include "platform/core/process.h"
#include "platform/core/random.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hp = hestora::platform;

namespace {

// A file that cannot be opened reads as an empty string, just like an empty one, so a comparison
// with "" does not prove that the file exists.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(Environment, FoldersComeFromTheEnvironmentWithEtcAsDefault) {
  unsetenv("MVK_WINDOWS_DIR");
  // An empty variable counts like an unset one: both folders fall back to /etc. The later calls
  // return the new values, so the folders are not fixed at the first call.
  setenv("MVK_SYSTEM_DIR", "", 1);
  EXPECT_EQ(hp::GetWindowsDirectory(), "/etc");
  EXPECT_EQ(hp::GetSystemDirectory(), "/etc");
  setenv("MVK_WINDOWS_DIR", "/tmp/win", 1);
  setenv("MVK_SYSTEM_DIR", "/tmp/win/system32", 1);
  EXPECT_EQ(hp::GetWindowsDirectory(), "/tmp/win");
  EXPECT_EQ(hp::GetSystemDirectory(), "/tmp/win/system32");
}

TEST(Environment, DebugOutputAppendsToTheNamedFileOrIsDiscarded) {
  char path[] = "/tmp/hestora-debug-XXXXXX";
  // mkstemp creates the file and returns an open descriptor; only the name is needed, so the
  // descriptor is closed at once.
  close(mkstemp(path));
  unsetenv("MVK_DEBUG_OUTPUT");
  hp::OutputDebugString("lost\n");
  setenv("MVK_DEBUG_OUTPUT", path, 1);
  hp::OutputDebugString("one\n");
  hp::OutputDebugString("two\r\n");
  // The second call appends to the first, line ends are kept as given, and the text sent while the
  // variable was unset is not delivered later.
  EXPECT_EQ(readFile(path), "one\ntwo\r\n");
  unsetenv("MVK_DEBUG_OUTPUT");
  std::remove(path);
}

TEST(Environment, DebugOutputNeverWritesThroughALinkAtItsName) {
  char victim[] = "/tmp/hestora-victim-XXXXXX";
  close(mkstemp(victim));
  const std::string link = std::string(victim) + "-link";
  ASSERT_EQ(symlink(victim, link.c_str()), 0);
  setenv("MVK_DEBUG_OUTPUT", link.c_str(), 1);
  hp::OutputDebugString("planted\n");
  unsetenv("MVK_DEBUG_OUTPUT");
  // The file behind the link was created empty, so any text here would have come through the link.
  EXPECT_EQ(readFile(victim), "");
  std::remove(link.c_str());
  std::remove(victim);
}

TEST(Environment, ElevatedRightsAreRootForAnotherUserOrSecureExecution) {
  struct Case {
    uid_t effective, real;
    bool secure, elevated;
  };
  // The secure flag alone is enough, whatever the ids. Without it, only effective root with
  // another real user counts: {0, 1000} is elevated, while plain root {0, 0} and {1000, 0} are
  // not.
  for (const Case& c : {Case{0, 0, false, false}, Case{1000, 1000, false, false}, Case{0, 1000, false, true},
                        Case{1000, 0, false, false}, Case{1000, 1000, true, true}, Case{0, 0, true, true}}) {
    EXPECT_EQ(hp::ElevatedRights(c.effective, c.real, c.secure), c.elevated)
        << c.effective << " " << c.real << " " << c.secure;
  }
}

// `sudo -E` keeps the user's environment: its settings must not choose what
// root writes or runs. Run in a fresh process, which looks at its rights once.
TEST(Environment, AnElevatedRunIgnoresTheSettingsAndSaysSoOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "taking another real user needs root";
  // The "threadsafe" style runs the test program anew for the child. A plain fork would inherit a
  // look at the rights taken by an earlier test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The settings are made before setresuid, which leaves real user 65534 with effective user 0.
  // Exit code 3 means that the switch failed, 1 that a setting was still honoured. The pattern is
  // anchored at both ends, so a second notice or the debug text on stderr would fail the test.
  EXPECT_EXIT(
      {
        setenv("MVK_SYSTEM_DIR", "/tmp/elsewhere", 1);
        setenv("HESTORA_OPEN_COMMAND", "/tmp/run-me", 1);
        setenv("MVK_DEBUG_OUTPUT", "stderr", 1);
        if (setresuid(65534, 0, 0) != 0) _exit(3);
        const bool ignored = hp::GetSystemDirectory() == "/etc" &&
                             hp::EnvironmentSetting("HESTORA_OPEN_COMMAND") == nullptr && hp::DebugOutputDiscarded();
        hp::OutputDebugString("never shown\n");
        _exit(ignored ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "^hestora: running with elevated rights; settings from the environment ignored: [A-Z_, ]*HESTORA_OPEN_COMMAND"
      "[A-Z_, ]*\n$");
  // Back in the parent, whose ids did not change, settings are read as usual.
  EXPECT_STREQ(hp::EnvironmentSetting("HESTORA_NOT_SET_ANYWHERE"), nullptr);
  setenv("HESTORA_PLAIN_RUN", "kept", 1);
  EXPECT_STREQ(hp::EnvironmentSetting("HESTORA_PLAIN_RUN"), "kept");
  unsetenv("HESTORA_PLAIN_RUN");
}

// The check remembers where the variable stood in the environment, so each
// way of changing the environment must show at the next call.
TEST(Environment, DebugOutputFollowsEveryChangeOfTheEnvironment) {
  std::vector<std::string> saved;
  // Copied as strings, because a later step clears the whole environment and the pointers in it
  // cannot be relied on after that.
  for (char** entry = environ; *entry != nullptr; ++entry) saved.emplace_back(*entry);
  char first[] = "/tmp/hestora-debug-a-XXXXXX";
  char second[] = "/tmp/hestora-debug-b-XXXXXX";
  close(mkstemp(first));
  close(mkstemp(second));
  std::string putText = std::string("MVK_DEBUG_OUTPUT=") + second;
  // putenv places the given pointer itself in the environment, so the text must be writable and
  // stay alive while it is there. That is what lets a later step change the variable by editing
  // this buffer.
  std::vector<char> putBuffer(putText.begin(), putText.end());
  putBuffer.push_back('\0');

  struct Step {
    const char* change;
    std::function<void()> apply;
    const char* target;  // null: discarded
  };
  // The order matters: each step changes the environment that the one before left behind.
  const std::vector<Step> steps{
      {"unset", [] { unsetenv("MVK_DEBUG_OUTPUT"); }, nullptr},
      {"set a variable before it", [] { setenv("HESTORA_BEFORE", "1", 1); }, nullptr},
      {"appended", [&] { setenv("MVK_DEBUG_OUTPUT", first, 1); }, first},
      {"another appended after it", [] { setenv("HESTORA_AFTER", "1", 1); }, first},
      {"overwritten", [&] { setenv("MVK_DEBUG_OUTPUT", second, 1); }, second},
      {"emptied", [] { setenv("MVK_DEBUG_OUTPUT", "", 1); }, nullptr},
      {"set again", [&] { setenv("MVK_DEBUG_OUTPUT", first, 1); }, first},
      {"the variable before it unset", [] { unsetenv("HESTORA_BEFORE"); }, first},
      {"unset while others follow", [] { unsetenv("MVK_DEBUG_OUTPUT"); }, nullptr},
      {"the last variable unset, then it appended",
       [&] {
         // The new variable takes the place at the end that HESTORA_AFTER held, so the same
         // position now belongs to another name.
         unsetenv("HESTORA_AFTER");
         setenv("MVK_DEBUG_OUTPUT", second, 1);
       },
       second},
      {"put", [&] { putenv(putBuffer.data()); }, second},
      {"put text changed in place", [&] { putBuffer[std::string("MVK_DEBUG_OUTPUT=").size()] = '\0'; }, nullptr},
      {"environment cleared", [] { clearenv(); }, nullptr},
      {"set in a cleared environment", [&] { setenv("MVK_DEBUG_OUTPUT", first, 1); }, first},
  };
  std::string expectFirst, expectSecond;
  for (const Step& step : steps) {
    step.apply();
    EXPECT_EQ(hp::DebugOutputDiscarded(), step.target == nullptr) << step.change;
    std::string text = std::string(step.change) + "\n";
    hp::OutputDebugString(text.c_str());
    // Compares pointers, not texts: a target is one of the two arrays or null.
    if (step.target == first) expectFirst += text;
    if (step.target == second) expectSecond += text;
  }
  // Each file must hold exactly the lines of the steps that named it, five for the first and three
  // for the second. A line sent to an outdated target would show up in one and be absent from the
  // other.
  EXPECT_EQ(readFile(first), expectFirst);
  EXPECT_EQ(readFile(second), expectSecond);

  // Clearing first removes what the steps added. Entries are split at the first '=', so "A=b=c"
  // comes back as A with the value "b=c".
  clearenv();
  for (const std::string& entry : saved) {
    std::size_t equals = entry.find('=');
    setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
  }
  std::remove(first);
  std::remove(second);
}

// Each thread keeps its own view; a change made by one shows in the others.
TEST(Environment, DebugOutputChangedByOneThreadShowsInAnother) {
  unsetenv("MVK_DEBUG_OUTPUT");
  // Both flags start as the opposite of what is expected, so a missing assignment fails.
  bool discardedBefore = false, discardedAfter = true;
  std::thread other([&] {
    discardedBefore = hp::DebugOutputDiscarded();
    // Joined at once, so the change is complete before the waiting thread looks again.
    std::thread([&] { setenv("MVK_DEBUG_OUTPUT", "stderr", 1); }).join();
    discardedAfter = hp::DebugOutputDiscarded();
  });
  other.join();
  EXPECT_TRUE(discardedBefore);
  EXPECT_FALSE(discardedAfter);
  EXPECT_FALSE(hp::DebugOutputDiscarded());
  unsetenv("MVK_DEBUG_OUTPUT");
  EXPECT_TRUE(hp::DebugOutputDiscarded());
}

TEST(Process, ProgramAndLoadedModulesAreFoundByShortName) {
  std::string program = hp::GetProgramPath();
  ASSERT_FALSE(program.empty());
  // Ties the test to the name under which the program is built.
  EXPECT_EQ(program.substr(program.find_last_of('/') + 1), "platform-core-tests");
  // The lookup ignores case, and for the program itself gives the same path as GetProgramPath.
  EXPECT_EQ(hp::FindLoadedModule("PLATFORM-CORE-TESTS"), program);
  std::string libc = hp::FindLoadedModule("c");  // libc.so.6
  EXPECT_NE(libc.find("libc.so"), std::string::npos) << libc;
  EXPECT_EQ(hp::FindLoadedModule("no-such-module"), "");
  EXPECT_EQ(hp::GetCurrentProcessId(), static_cast<std::uint32_t>(getpid()));
  // The id was already asked for above, so a value remembered by the parent would be inherited by
  // the child and differ from its getpid.
  pid_t child = fork();
  if (child == 0) _exit(hp::GetCurrentProcessId() == static_cast<std::uint32_t>(getpid()) ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child must not report its parent's id";
}

TEST(Random, StaysBelowTheBoundAndDiffersAfterFork) {
  std::set<std::uint32_t> seen;
  for (int i = 0; i < 200; ++i) {
    std::uint32_t n = hp::RandomBelow(50);
    ASSERT_LT(n, 50u);
    seen.insert(n);
  }
  // 200 draws from 50 values give nearly all of them, so 20 is a wide margin that only a stuck or
  // badly skewed generator misses.
  EXPECT_GT(seen.size(), 20u);
  EXPECT_EQ(hp::RandomBelow(0), 0u);

  // Competing writer processes must not retry in lockstep.
  int pipes[2];
  ASSERT_EQ(pipe(pipes), 0);
  // The generator has been used by now, so the child inherits its state. Without a new start after
  // the fork, both processes would draw the same eight numbers.
  pid_t child = fork();
  if (child == 0) {
    std::uint32_t draws[8];
    for (auto& d : draws) d = hp::RandomBelow(1u << 30);
    _exit(write(pipes[1], draws, sizeof draws) == sizeof draws ? 0 : 1);
  }
  std::uint32_t mine[8], theirs[8];
  // With a bound of 2^30, eight equal draws in a row by chance are practically impossible.
  for (auto& d : mine) d = hp::RandomBelow(1u << 30);
  ASSERT_EQ(read(pipes[0], theirs, sizeof theirs), static_cast<ssize_t>(sizeof theirs));
  waitpid(child, nullptr, 0);
  EXPECT_NE(std::vector<std::uint32_t>(mine, mine + 8), std::vector<std::uint32_t>(theirs, theirs + 8));
  close(pipes[0]);
  close(pipes[1]);
}

}  // namespace
