/*
 * Tests events, semaphores and the waits on them, along with the handles that name them. Most
 * checks use a time-out of 0, which turns a wait into a test of the present state; where a wait
 * succeeds on an automatic event or a semaphore it also consumes the signal, so the order of the
 * checks matters. Other tests start a second thread to signal or wait, and bound their waits so
 * that a fault shows as a failed check. Failing calls are followed by a look at GetLastError.
 */
#include "platform/core/waits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "platform/core/events.h"
#include "platform/core/last_error.h"
#include "platform/core/sync.h"
#include "platform/core/threads.h"

namespace hestora::platform {
namespace {

// Waits that must not time out use this; a test that fails here hangs no longer.
constexpr std::uint32_t kLongEnough = 500;

TEST(Handles, LieAbove32BitsAndAreNeverReused) {
  HANDLE first = CreateEvent(nullptr, true, false, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_GT(reinterpret_cast<std::uintptr_t>(first), std::uintptr_t{0xFFFFFFFF});
  // Keeps just the lower 32 bits, as code that stores a handle in a 32-bit integer would. Because
  // real handles lie above that range, the cut value must be refused rather than hit another
  // object.
  const auto cut = reinterpret_cast<HANDLE>(reinterpret_cast<std::uintptr_t>(first) & 0xFFFFFFFFu);
  EXPECT_FALSE(SetEvent(cut));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  ASSERT_TRUE(CloseHandle(first));
  HANDLE second = CreateEvent(nullptr, true, false, nullptr);
  // A new object must not get the number of a closed one; otherwise the stale handle closed next
  // would take the new event with it.
  EXPECT_NE(second, first);
  EXPECT_FALSE(CloseHandle(first));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(CloseHandle(second));
}

TEST(Events, ManualResetStaysSignalledAutomaticResetReleasesOneWaiter) {
  HANDLE manual = CreateEvent(nullptr, true, true, nullptr);
  HANDLE automatic = CreateEvent(nullptr, false, true, nullptr);
  // The second wait shows the difference: the manual event is still signalled, while the automatic
  // one was reset by the first wait.
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);

  ASSERT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(SetEvent(automatic));
  ASSERT_TRUE(SetEvent(automatic));  // setting twice still releases one waiter
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
  CloseHandle(manual);
  CloseHandle(automatic);
}

TEST(Events, WrongKindsAndNamesAreRefused) {
  HANDLE semaphore = CreateSemaphore(nullptr, 0, 1, nullptr);
  EXPECT_FALSE(SetEvent(semaphore));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(CreateEvent(nullptr, true, false, "named"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(semaphore);
}

TEST(Semaphores, CountDownPerWaitAndRefuseReleasePastMaximum) {
  struct Case {
    std::int32_t initial, maximum;
    bool created;
  };
  // The start count must lie between 0 and the maximum, and the maximum must be at least 1.
  for (const Case c : {Case{0, 1, true}, Case{2, 2, true}, Case{3, 2, false}, Case{-1, 2, false}, Case{0, 0, false}}) {
    HANDLE semaphore = CreateSemaphore(nullptr, c.initial, c.maximum, nullptr);
    EXPECT_EQ(semaphore != nullptr, c.created) << c.initial << " of " << c.maximum;
    if (semaphore != nullptr) CloseHandle(semaphore);
  }

  HANDLE semaphore = CreateSemaphore(nullptr, 1, 2, nullptr);
  std::int32_t previous = -1;
  // The count is 1 of 2, so releasing 2 would make 3 and is refused as a whole. Releasing 1 then
  // reports the previous count 1, which shows that the refused call added nothing, and exactly two
  // waits succeed.
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 2, &previous));
  EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
  ASSERT_TRUE(ReleaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(previous, 1);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(semaphore);
}

TEST(Waits, AnyReportsTheLowestSignalledAndTakesOnlyThat) {
  HANDLE events[3] = {CreateEvent(nullptr, false, false, nullptr), CreateEvent(nullptr, false, true, nullptr),
                      CreateEvent(nullptr, false, true, nullptr)};
  // Events 1 and 2 start out signalled. The first wait takes only event 1, which leaves event 2
  // for the second wait and nothing for the third.
  EXPECT_EQ(WaitForMultipleObjects(3, events, false, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, events, false, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, events, false, 0), WAIT_TIMEOUT);
  for (HANDLE event : events) CloseHandle(event);
}

TEST(Waits, AllTakesNothingUntilEveryObjectIsSignalled) {
  HANDLE semaphore = CreateSemaphore(nullptr, 1, 1, nullptr);
  HANDLE event = CreateEvent(nullptr, false, false, nullptr);
  HANDLE both[2] = {semaphore, event};
  EXPECT_EQ(WaitForMultipleObjects(2, both, true, 10), WAIT_TIMEOUT);
  // This check takes the semaphore's count itself, so the release below has to put it back before
  // the next wait for all.
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0) << "a failed wait for all took the semaphore";
  ReleaseSemaphore(semaphore, 1, nullptr);

  std::thread setter([&] { SetEvent(event); });
  EXPECT_EQ(WaitForMultipleObjects(2, both, true, kLongEnough), WAIT_OBJECT_0);
  setter.join();
  // Waiting for any finds nothing, which proves that the successful wait for all consumed both the
  // semaphore and the event.
  EXPECT_EQ(WaitForMultipleObjects(2, both, false, 0), WAIT_TIMEOUT);
  CloseHandle(semaphore);
  CloseHandle(event);
}

// Whichever waiter the system wakes first, a wait for all that cannot be had
// yet leaves the semaphore to the waiter that can take it at once.
TEST(Waits, AWaiterThatCannotTakeLeavesTheObjectToAnother) {
  // Which thread is woken first varies from run to run, so the scene is repeated to give both
  // orders a chance.
  for (int round = 0; round < 20; ++round) {
    HANDLE semaphore = CreateSemaphore(nullptr, 0, 1, nullptr);
    HANDLE never = CreateEvent(nullptr, true, false, nullptr);
    HANDLE stop = CreateEvent(nullptr, true, false, nullptr);  // ends a waiter left asleep
    HANDLE done = CreateEvent(nullptr, true, false, nullptr);
    HANDLE both[2] = {semaphore, never};
    // never is not set, so this wait can't succeed and has to time out even while the semaphore is
    // available for a moment.
    std::thread forAll([&] { EXPECT_EQ(WaitForMultipleObjects(2, both, true, 50), WAIT_TIMEOUT); });
    std::uint32_t single = WAIT_FAILED;
    std::thread forOne([&] {
      // stop comes first, so a result of WAIT_OBJECT_0 + 1 means the semaphore was taken and
      // WAIT_OBJECT_0 means the waiter had to be rescued.
      HANDLE stopOrSemaphore[2] = {stop, semaphore};
      single = WaitForMultipleObjects(2, stopOrSemaphore, false, INFINITE);
      SetEvent(done);
    });
    Sleep(10);  // both waiting
    ReleaseSemaphore(semaphore, 1, nullptr);
    // Without this rescue the unlimited wait in forOne could leave join() blocked forever.
    if (WaitForSingleObject(done, kLongEnough) != WAIT_OBJECT_0) SetEvent(stop);
    forOne.join();
    forAll.join();
    EXPECT_EQ(single, WAIT_OBJECT_0 + 1) << "round " << round;
    for (HANDLE handle : {semaphore, never, stop, done}) CloseHandle(handle);
  }
}

TEST(Waits, WakeWhenAnotherThreadSignals) {
  HANDLE events[2] = {CreateEvent(nullptr, true, false, nullptr), CreateEvent(nullptr, false, false, nullptr)};
  // The signal may come before or after the wait begins; the event keeps it until a waiter takes
  // it, so either order works.
  std::thread setter([&] { SetEvent(events[1]); });
  EXPECT_EQ(WaitForMultipleObjects(2, events, false, kLongEnough), WAIT_OBJECT_0 + 1);
  setter.join();
  for (HANDLE event : events) CloseHandle(event);
}

TEST(Waits, TimeOutAfterTheirLimit) {
  HANDLE event = CreateEvent(nullptr, true, false, nullptr);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(event, 20), WAIT_TIMEOUT);
  // Only the lower limit is checked, since a busy machine may wake the thread much later.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  CloseHandle(event);
}

TEST(Waits, BadArgumentsFail) {
  HANDLE event = CreateEvent(nullptr, true, true, nullptr);
  HANDLE twice[2] = {event, event};
  struct Case {
    std::uint32_t count;
    const HANDLE* handles;
    bool waitAll;
    std::uint32_t error;
  };
  HANDLE unknown = reinterpret_cast<HANDLE>(std::uintptr_t{0x1234});
  // A count of 65 must be refused on the number alone, as the array holds just two handles. Naming
  // a handle twice is an error only when waiting for all, which the check after the loop confirms.
  for (const Case c : {Case{0, twice, false, ERROR_INVALID_PARAMETER}, Case{65, twice, false, ERROR_INVALID_PARAMETER},
                       Case{2, twice, true, ERROR_INVALID_PARAMETER}, Case{1, &unknown, false, ERROR_INVALID_HANDLE}}) {
    EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.waitAll, 0), WAIT_FAILED) << c.count;
    EXPECT_EQ(GetLastError(), c.error) << c.count;
  }
  EXPECT_EQ(WaitForMultipleObjects(2, twice, false, 0), WAIT_OBJECT_0) << "waiting for any may name a handle twice";
  CloseHandle(event);
}

TEST(Waits, ClosingAHandleDoesNotPullTheObjectFromUnderAWaiter) {
  HANDLE event = CreateEvent(nullptr, true, false, nullptr);
  HANDLE go = CreateEvent(nullptr, true, false, nullptr);
  std::uint32_t result = 0;
  std::uint32_t error = 0;
  std::thread waiter([&] {
    SetEvent(go);
    result = WaitForSingleObject(event, 50);
    // Read inside the waiter because the last error belongs to the thread that made the call.
    error = GetLastError();
  });
  // go tells only that the waiter is about to wait, so the close may still come before the wait
  // has looked up its handle.
  WaitForSingleObject(go, kLongEnough);
  CloseHandle(event);
  waiter.join();
  // Which comes first is open; either way the waiter sees a clean answer.
  if (result != WAIT_TIMEOUT) {
    EXPECT_EQ(result, WAIT_FAILED);
    EXPECT_EQ(error, ERROR_INVALID_HANDLE);
  }
  CloseHandle(go);
}

}  // namespace
}  // namespace hestora::platform
