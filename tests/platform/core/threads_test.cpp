/*
 * Tests thread creation, exit codes, handle lifetime and priorities through the handle-based
 * thread calls. The tests share one routine, which is steered by events in a Start object: it
 * reports that it runs, blocks until released, may report its end, and returns 7. This lets a test
 * look at a thread while it is surely still running and again after it has ended. The routine
 * waits without limit, so each test that starts it has to set release.
 */
#include "platform/core/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "platform/core/events.h"
#include "platform/core/last_error.h"
#include "platform/core/waits.h"

namespace hestora::platform {
namespace {

constexpr std::uint32_t kLongEnough = 500;

// Lives on the test's stack while the thread uses it through a pointer, so a test must wait for
// the thread's end before it returns.
struct Start {
  HANDLE release = nullptr;
  HANDLE started = nullptr;  // set first, if there is one
  HANDLE ended = nullptr;    // set last, if there is one
  std::atomic<std::uint32_t> seenId{0};
};

std::uint32_t WaitThenReturn(void* parameter) {
  auto* start = static_cast<Start*>(parameter);
  // Stored before started is set. The value is atomic because the test's thread reads it.
  start->seenId = GetCurrentThreadId();
  if (start->started != nullptr) SetEvent(start->started);
  WaitForSingleObject(start->release, INFINITE);
  if (start->ended != nullptr) SetEvent(start->ended);
  return 7;
}

TEST(Threads, HandleIsSignalledWhenTheRoutineReturnsWithItsCode) {
  Start start;
  start.release = CreateEvent(nullptr, true, false, nullptr);
  start.started = CreateEvent(nullptr, true, false, nullptr);
  std::uint32_t id = 0;
  HANDLE thread = CreateThread(nullptr, 0, &WaitThenReturn, &start, 0, &id);
  ASSERT_NE(thread, nullptr);
  // Once started is signalled the routine is running and can't return before release is set, so
  // STILL_ACTIVE and the time-out below don't depend on timing.
  ASSERT_EQ(WaitForSingleObject(start.started, kLongEnough), WAIT_OBJECT_0);
  std::uint32_t code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);

  SetEvent(start.release);
  ASSERT_EQ(WaitForSingleObject(thread, kLongEnough), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "an ended thread stays signalled";
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(start.seenId.load(), id);
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_TRUE(CloseHandle(thread));
  CloseHandle(start.release);
  CloseHandle(start.started);
}

TEST(Threads, ClosingTheHandleLeavesTheThreadRunning) {
  Start start;
  start.release = CreateEvent(nullptr, true, false, nullptr);
  start.ended = CreateEvent(nullptr, true, false, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, &WaitThenReturn, &start, 0, nullptr);
  ASSERT_TRUE(CloseHandle(thread));
  SetEvent(start.release);
  // With the thread handle closed, this event is the only sign left that the routine is done with
  // the Start object.
  EXPECT_EQ(WaitForSingleObject(start.ended, kLongEnough), WAIT_OBJECT_0);
  CloseHandle(start.release);
  CloseHandle(start.ended);
}

TEST(Threads, UnsupportedArgumentsFail) {
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  Start start;
  EXPECT_EQ(CreateThread(nullptr, 0, &WaitThenReturn, &start, 4 /* suspended */, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(ThreadPriority, LoweringWorksRaisingIsGrantedOrRefusedCleanly) {
  Start start;
  start.release = CreateEvent(nullptr, true, false, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, &WaitThenReturn, &start, 0, nullptr);
  EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_LOWEST));
  // Whether a thread may be raised depends on the rights of the account running the test, so both
  // outcomes pass, but a refusal must carry ERROR_ACCESS_DENIED.
  if (!SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST)) {
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  EXPECT_FALSE(SetThreadPriority(thread, 3));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetEvent(start.release);
  ASSERT_EQ(WaitForSingleObject(thread, kLongEnough), WAIT_OBJECT_0);
  EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_LOWEST)) << "an ended thread is left alone";
  // An event handle is valid but of the wrong kind, which counts as an invalid handle here.
  EXPECT_FALSE(SetThreadPriority(start.release, THREAD_PRIORITY_LOWEST));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(thread);
  CloseHandle(start.release);
}

}  // namespace
}  // namespace hestora::platform
