/*
 * Checks that a byte-range lock belongs to one open handle, not to the thread or process, and
 * which error codes file and folder calls leave in GetLastError. Each call of the fixture's open()
 * gives an independent handle to the same fresh file, so several handles in one test compete as
 * separate programs would.
 */
#include "platform/core/file.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/core/last_error.h"
#include "tests/platform/core/file_lock_fixture.h"

namespace hp = hestora::platform;

namespace {

using hestora::tests::LockedFile;

TEST_F(LockedFile, LockExcludesOtherHandlesOfTheSameThreadAndOtherThreads) {
  hp::File holder = open();
  ASSERT_TRUE(holder.TryLock(0, 800));
  hp::File same = open();
  EXPECT_FALSE(same.TryLock(0, 800));
  EXPECT_EQ(hp::GetLastError(), hp::ERROR_LOCK_VIOLATION);
  // The held range covers bytes 0 to 799, so byte 800 is the first free one.
  EXPECT_TRUE(same.TryLock(800, 10));  // outside the held range

  // Starts as the opposite of the expected result, so the check fails too if the thread never
  // assigns it.
  bool otherThreadGotIt = true;
  std::thread([&] {
    hp::File other = open();
    otherThreadGotIt = other.TryLock(0, 1);
  }).join();
  EXPECT_FALSE(otherThreadGotIt);

  ASSERT_TRUE(holder.Unlock(0, 800));
  std::thread([&] {
    hp::File other = open();
    otherThreadGotIt = other.TryLock(0, 800);
  }).join();
  EXPECT_TRUE(otherThreadGotIt);
}

TEST_F(LockedFile, ClosingAnotherHandleKeepsTheLock) {
  hp::File holder = open();
  ASSERT_TRUE(holder.TryLock(0, 800));
  // With classic POSIX record locks, closing any descriptor of the file would drop the locks of
  // the whole process.
  open().Close();
  hp::File bystander = open();
  bystander.Close();
  EXPECT_FALSE(open().TryLock(0, 800));
  holder.Close();  // closing the holder itself drops it
  EXPECT_TRUE(open().TryLock(0, 800));
}

TEST_F(LockedFile, OpenModesReadWriteAndSize) {
  EXPECT_FALSE(hp::File::Open(path_.c_str(), hp::FileAccess::ReadWrite, hp::FileCreation::CreateNew).IsOpen());
  EXPECT_EQ(hp::GetLastError(), hp::ERROR_ALREADY_EXISTS);
  std::string missing = folder_ + "/missing";
  EXPECT_FALSE(hp::File::Open(missing.c_str(), hp::FileAccess::Read, hp::FileCreation::OpenExisting).IsOpen());
  EXPECT_EQ(hp::GetLastError(), hp::ERROR_FILE_NOT_FOUND);

  hp::File file = open();
  ASSERT_TRUE(file.Write(0, "hello world", 11));
  // Overwrites the five bytes of "world" in place, so the size stays 11.
  ASSERT_TRUE(file.Write(6, "there", 5));
  char text[32];
  std::size_t got = 0;
  ASSERT_TRUE(file.Read(0, text, sizeof text, &got));
  EXPECT_EQ(std::string(text, got), "hello there");
  std::uint64_t size = 0;
  ASSERT_TRUE(file.Size(&size));
  EXPECT_EQ(size, 11u);

  hp::File truncated = hp::File::Open(path_.c_str(), hp::FileAccess::ReadWrite, hp::FileCreation::TruncateExisting);
  ASSERT_TRUE(truncated.IsOpen());
  // Asked through the older handle, which must see the truncation made through the other.
  ASSERT_TRUE(file.Size(&size));
  EXPECT_EQ(size, 0u);
}

TEST_F(LockedFile, CreateFolderNeedsItsParent) {
  std::string parent = folder_ + "/a", child = folder_ + "/a/b";
  EXPECT_FALSE(hp::CreateFolder(child.c_str()));
  EXPECT_EQ(hp::GetLastError(), hp::ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(hp::CreateFolder(parent.c_str()));
  EXPECT_FALSE(hp::CreateFolder(parent.c_str()));
  EXPECT_EQ(hp::GetLastError(), hp::ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(hp::CreateFolder(child.c_str()));
  // The child goes first, because rmdir removes only empty folders.
  rmdir(child.c_str());
  rmdir(parent.c_str());
}

}  // namespace
