/*
 * Checks that a range locked through one File is refused to a forked process, and is free to it
 * again after Unlock.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/file.h"
#include "tests/platform/core/file_lock_fixture.h"

namespace {

namespace hp = hestora::platform;
using hestora::tests::LockedFile;

TEST_F(LockedFile, LockExcludesOtherProcesses) {
  hp::File holder = open();
  ASSERT_TRUE(holder.TryLock(0, 800));
  auto childGetsLock = [&] {
    pid_t child = fork();
    // The child answers through its exit status; _exit keeps it from running the parent's exit
    // handlers.
    if (child == 0) _exit(open().TryLock(0, 800) ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  EXPECT_FALSE(childGetsLock());
  ASSERT_TRUE(holder.Unlock(0, 800));
  EXPECT_TRUE(childGetsLock());
}

}  // namespace
