/*
 * Checks window classes, windows and message queues, with the thread as the owner of both windows
 * and queue. Posted messages wait in the queue of the window's thread until GetMessage takes them
 * and DispatchMessage calls RecordingProcedure, which notes them in t_seen. Creation and
 * destruction call the procedure directly, without the queue. Since GetMessage blocks on an empty
 * queue, a test must post at least as many messages as it fetches. Helper threads show what other
 * threads may do and what disappears when a thread ends.
 */
#include "platform/devices/notify/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/core/events.h"
#include "platform/core/threads.h"
#include "platform/core/waits.h"
#include "test_bus.h"

namespace hestora::platform {
namespace {

// What the procedure of the test class saw, in order.
struct Seen {
  HWND window;
  std::uint32_t message;
  WPARAM wParam;
};
// One list for each thread, because the procedure runs on the thread that owns the window.
// Messages handled on a helper thread do not show up in the test's list.
thread_local std::vector<Seen> t_seen;
// Its address doubles as the creation parameter that makes the procedure refuse the window.
thread_local void* t_createParam = nullptr;

// Answers wParam + 1 so a test can see the answer come back through DispatchMessage: 10 gives 11.
LRESULT RecordingProcedure(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    t_createParam = reinterpret_cast<const CREATESTRUCT*>(lParam)->lpCreateParams;
    // Returns before the message is recorded, so a refused creation leaves nothing in t_seen.
    if (t_createParam == &t_createParam) return -1;  // the refusing parameter
  }
  t_seen.push_back({window, message, wParam});
  return static_cast<LRESULT>(wParam) + 1;
}

// One registered class for every test; windows are made on the test's thread.
class Messages : public devices::testing::TestBusFixture {
 protected:
  static void SetUpTestSuite() {
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = &RecordingProcedure;
    windowClass.lpszClassName = "Hestora Test Window";
    RegisterClass(&windowClass);
  }
  void SetUp() override {
    TestBusFixture::SetUp();
    // A window made later adds its WM_CREATE again, so tests that count posted messages clear the
    // list once more after MakeWindow.
    t_seen.clear();
  }
  // The window belongs to the calling thread, which is also the only one that can destroy it.
  static HWND MakeWindow(void* param = nullptr) {
    return CreateWindowEx(0, "Hestora Test Window", "title", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, param);
  }
  // The next message of this thread's queue, dispatched.
  static MSG Next() {
    MSG message{};
    // 0 is allowed because it means WM_QUIT; only -1 is an error.
    EXPECT_GE(GetMessage(&message, nullptr, 0, 0), 0);
    TranslateMessage(&message);
    DispatchMessage(&message);
    return message;
  }
};

TEST_F(Messages, ClassNamesAreUniqueIgnoringCase) {
  WNDCLASS windowClass{};
  windowClass.lpfnWndProc = &RecordingProcedure;
  windowClass.lpszClassName = "HESTORA test WINDOW";
  // The class from SetUpTestSuite is already there, and the names differ in case alone.
  EXPECT_EQ(RegisterClass(&windowClass), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  EXPECT_EQ(CreateWindowEx(0, "No Such Class", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(Messages, CreationSendsWmCreateWithTheParameterAndMayBeRefused) {
  int param = 0;
  HWND window = MakeWindow(&param);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(t_createParam, &param);
  ASSERT_EQ(t_seen.size(), 1u);
  EXPECT_EQ(t_seen[0].message, WM_CREATE);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(DestroyWindow(window));
  // WM_DESTROY arrives during the call to DestroyWindow, without any message loop.
  EXPECT_EQ(t_seen.back().message, WM_DESTROY);
  EXPECT_FALSE(IsWindow(window));

  // The procedure answers -1 to WM_CREATE for this parameter, which turns the creation into a null
  // window.
  EXPECT_EQ(MakeWindow(&t_createParam), nullptr);
}

// Both windows have the same class and title, so the result shows which is preferred: the one made
// first. A window left behind by an earlier test could be found instead, so tests must destroy
// what they make.
TEST_F(Messages, FindWindowMatchesClassAndTitleIgnoringCaseUntilTheWindowGoes) {
  const HWND first = MakeWindow();
  const HWND second = MakeWindow();
  EXPECT_EQ(FindWindow("hestora TEST window", "TITLE"), first);
  // A null class or title matches anything; the other argument still has to match.
  EXPECT_EQ(FindWindow(nullptr, "title"), first);
  EXPECT_EQ(FindWindow("Hestora Test Window", "other"), nullptr);
  EXPECT_TRUE(DestroyWindow(first));
  EXPECT_EQ(FindWindow("Hestora Test Window", nullptr), second);
  EXPECT_TRUE(DestroyWindow(second));
  EXPECT_EQ(FindWindow("Hestora Test Window", nullptr), nullptr);
}

TEST_F(Messages, PostedMessagesAreDispatchedInOrderAndQuitEndsTheLoop) {
  HWND window = MakeWindow();
  // Drops the WM_CREATE, so the final count holds posted messages only.
  t_seen.clear();
  ASSERT_TRUE(PostMessage(window, WM_USER + 1, 10, 0));
  // Posted to the thread instead of the window, yet it keeps its place between the two window
  // messages.
  ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_USER + 2, 20, 0));
  ASSERT_TRUE(PostMessage(window, WM_USER + 3, 30, 0));
  PostQuitMessage(4);

  MSG message{};
  ASSERT_EQ(GetMessage(&message, nullptr, 0, 0), 1);
  EXPECT_EQ(DispatchMessage(&message), 11) << "the procedure's answer";
  ASSERT_EQ(GetMessage(&message, nullptr, 0, 0), 1);
  EXPECT_EQ(message.hwnd, nullptr);
  EXPECT_EQ(message.wParam, 20u);
  EXPECT_EQ(DispatchMessage(&message), 0) << "a thread message has no procedure";
  Next();
  // 0 ends a usual message loop, and the exit code given to PostQuitMessage arrives in wParam.
  EXPECT_EQ(GetMessage(&message, nullptr, 0, 0), 0);
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.wParam, 4u);

  // Two and not three, as the thread message reached no procedure.
  ASSERT_EQ(t_seen.size(), 2u);
  EXPECT_EQ(t_seen[0].message, WM_USER + 1u);
  EXPECT_EQ(t_seen[1].message, WM_USER + 3u);
  DestroyWindow(window);
}

// The message number tells which thread posted and wParam gives the position in that thread's
// sequence. The order between threads is left open; only the order within each is checked.
TEST_F(Messages, PostingIsSafeFromManyThreadsAndKeepsEachThreadsOrder) {
  HWND window = MakeWindow();
  t_seen.clear();
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    // Captures by value, since t changes while the threads already run.
    posters.emplace_back([=] {
      for (int i = 0; i < kEach; ++i) PostMessage(window, WM_USER + static_cast<std::uint32_t>(t), i, 0);
    });
  }
  for (auto& poster : posters) poster.join();
  // Fetches exactly 4 * 200 = 800 messages; one more call would block for good.
  for (int i = 0; i < kThreads * kEach; ++i) Next();
  std::vector<WPARAM> last(kThreads, 0);
  std::vector<int> count(kThreads, 0);
  for (const Seen& seen : t_seen) {
    const auto t = seen.message - WM_USER;
    // The first message of a thread has wParam 0, which is not greater than the initial 0, so the
    // comparison starts with the second. A strict increase rules out repeats as well as
    // reordering.
    if (count[t]++ > 0) {
      EXPECT_GT(seen.wParam, last[t]);
    }
    last[t] = seen.wParam;
  }
  EXPECT_EQ(count, std::vector<int>(kThreads, kEach));
  DestroyWindow(window);
}

TEST_F(Messages, OnlyTheOwnerDestroysAWindowAndItsQueuedMessagesGoWithIt) {
  HWND window = MakeWindow();
  std::thread([&] {
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }).join();
  // Left in the queue on purpose, so that destroying the window has something to drop.
  PostMessage(window, WM_USER, 1, 0);
  ASSERT_TRUE(DestroyWindow(window));
  EXPECT_FALSE(PostMessage(window, WM_USER, 2, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  // Posted last, so it can come out first only if the earlier message is gone.
  PostThreadMessage(GetCurrentThreadId(), WM_USER + 9, 0, 0);
  EXPECT_EQ(Next().message, WM_USER + 9u) << "the message for the destroyed window was dropped";
}

TEST_F(Messages, WindowsAndQueuesEndWithTheirThread) {
  HWND window = nullptr;
  std::uint32_t threadId = 0;
  // The helper thread ends without destroying its window; the checks after join show that the end
  // of the thread did it.
  std::thread([&] {
    window = MakeWindow();
    threadId = GetCurrentThreadId();
  }).join();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(PostMessage(window, WM_USER, 0, 0));
  EXPECT_FALSE(PostThreadMessage(threadId, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

// The notification thread's life: a window and a loop on a thread of its own,
// ended by a posted WM_QUIT; once its handle is signalled the window is gone.
struct LoopThread {
  // A manual-reset event that starts unsignalled; Run sets it once window is filled in.
  HANDLE ready = CreateEvent(nullptr, true, false, nullptr);
  HWND window = nullptr;
  // Written by the loop thread without a lock, so it may be read only after the thread's handle is
  // signalled.
  std::vector<std::uint32_t> handled;

  static std::uint32_t Run(void* parameter) {
    auto& self = *static_cast<LoopThread*>(parameter);
    self.window = CreateWindowEx(0, "Hestora Test Window", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    SetEvent(self.ready);
    MSG message{};
    // GetMessage gives 0 for WM_QUIT, so that message ends the loop without entering handled.
    while (GetMessage(&message, nullptr, 0, 0) > 0) {
      DispatchMessage(&message);
      self.handled.push_back(message.message);
    }
    return static_cast<std::uint32_t>(message.wParam);
  }
};

TEST_F(Messages, AMessageLoopOnItsOwnThreadRunsUntilWmQuitAndTakesItsWindowAlong) {
  LoopThread loop;
  std::uint32_t threadId = 0;
  HANDLE thread = CreateThread(nullptr, 0, &LoopThread::Run, &loop, 0, &threadId);
  // Without this wait the test could read the window before it is stored, or post to a thread that
  // has no queue yet.
  ASSERT_EQ(WaitForSingleObject(loop.ready, 500), WAIT_OBJECT_0);
  EXPECT_TRUE(PostMessage(loop.window, WM_USER, 0, 0));
  // Posted after the window message, so that one is still handled; the 3 becomes the exit code of
  // the thread.
  EXPECT_TRUE(PostThreadMessage(threadId, WM_QUIT, 3, 0));
  ASSERT_EQ(WaitForSingleObject(thread, 500), WAIT_OBJECT_0);
  EXPECT_EQ(loop.handled, std::vector<std::uint32_t>{WM_USER});
  EXPECT_FALSE(IsWindow(loop.window));
  EXPECT_FALSE(PostThreadMessage(threadId, WM_USER, 0, 0)) << "the queue is gone too";
  std::uint32_t code = 0;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 3u);
  CloseHandle(thread);
  CloseHandle(loop.ready);
}

}  // namespace
}  // namespace hestora::platform
