// Work run aside on the native view, under Wine: the work runs on a thread
// of the view's while the sheet keeps answering its messages; what the work
// hands over and its done run on the user-interface thread in order, also
// inside a message box's loop.
// The model's declarations come before the system's headers, whose macros
// would otherwise rewrite them.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ui/win32/native_system.h"
#include "platform/ui/win32/native_view.h"
#include "tests/platform/ui/wizard_fixture.h"

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

// The model's method of this name, not the system's macro.
#undef MessageBox

namespace hestora::ui::testing {
namespace {

constexpr auto kPatience = std::chrono::seconds(10);
constexpr UINT kPatienceMs = 10000;
constexpr char kBoxCaption[] = "Aside box";
constexpr wchar_t kBoxTitle[] = L"Aside box";

// The thread's visible dialog window (the sheet, before any box opens).
::HWND ShownDialog(::DWORD thread) {
  ::HWND found = nullptr;
  ::EnumThreadWindows(
      thread,
      [](::HWND window, ::LPARAM result) -> ::BOOL {
        wchar_t name[16] = {};
        ::GetClassNameW(window, name, 16);
        if (std::wstring(name) != L"#32770" || !::IsWindowVisible(window)) return TRUE;
        *reinterpret_cast<::HWND*>(result) = window;
        return FALSE;
      },
      reinterpret_cast<::LPARAM>(&found));
  return found;
}

class NativeAside : public ::testing::Test {
 protected:
  NativeAside() : m_outer(SetCurrentView(&view)) {}
  ~NativeAside() override { SetCurrentView(m_outer); }

  // On the user-interface thread: what came back, and whether all of it came there.
  void Note(std::string what) {
    allOnUiThread = allOnUiThread && std::this_thread::get_id() == uiThread;
    back.push_back(std::move(what));
  }
  // Answers the box once it shows, from whichever loop runs the thread's timers.
  static void AnswerBoxWhenShown() {
    ::SetTimer(nullptr, 0, 10, [](::HWND, ::UINT, ::UINT_PTR timer, ::DWORD) {
      if (::HWND box = ::FindWindowW(L"#32770", kBoxTitle)) {
        ::KillTimer(nullptr, timer);
        AnswerNativeMessageBox(box, IDOK);
      }
    });
  }

  NativeView view;
  TestWizard wizard{1};
  const std::thread::id uiThread = std::this_thread::get_id();
  std::vector<std::string> back;
  bool allOnUiThread = true;

 private:
  View* m_outer;
};

TEST_F(NativeAside, WorkRunsOffTheWindowsThreadAndItsResultsComeBackInOrderAlsoInsideABox) {
  const ::DWORD uiThreadId = ::GetCurrentThreadId();
  std::thread::id workThread;
  bool sheetAnswered = false;
  ::DWORD_PTR pageWindow = 0;
  std::mutex mutex;
  std::condition_variable stepBack;
  int stepsBack = 0;
  bool stepsBackWhileWorking = false;
  bool started = false;

  wizard.page(0).onActivate = [&](TestPage& page) {
    if (std::exchange(started, true)) return;
    view.RunAside(
        [&] {
          workThread = std::this_thread::get_id();
          // Sent, so answered only by a loop that is running.
          sheetAnswered = ::SendMessageTimeoutW(ShownDialog(uiThreadId), PSM_GETCURRENTPAGEHWND, 0, 0, SMTO_NORMAL,
                                                kPatienceMs, &pageWindow) != 0;
          for (const char* step : {"step a", "step b"})
            view.RunOnUiThread([&, step] {
              Note(step);
              std::lock_guard lock(mutex);
              ++stepsBack;
              stepBack.notify_all();
            });
          std::unique_lock lock(mutex);
          stepsBackWhileWorking = stepBack.wait_for(lock, kPatience, [&] { return stepsBack == 2; });
        },
        [&] {
          Note("done 1");
          view.RunAside([&] { view.RunOnUiThread([&] { Note("step c"); }); },
                        [&] {
                          Note("done 2");
                          AnswerBoxWhenShown();
                        });
          const int answer = page.MessageBox("Go on?", kBoxCaption, MB_OKCANCEL);
          Note("box answered " + std::to_string(answer));
          wizard.sheet.EndDialog(IDCANCEL);
        });
  };

  EXPECT_EQ(wizard.sheet.DoModal(), IDCANCEL);
  EXPECT_NE(workThread, uiThread);
  EXPECT_TRUE(sheetAnswered);
  EXPECT_NE(pageWindow, 0u);
  EXPECT_TRUE(stepsBackWhileWorking);
  EXPECT_EQ(back, (std::vector<std::string>{"step a", "step b", "done 1", "step c", "done 2",
                                            "box answered " + std::to_string(IDOK)}));
  EXPECT_TRUE(allOnUiThread);
}

}  // namespace
}  // namespace hestora::ui::testing
