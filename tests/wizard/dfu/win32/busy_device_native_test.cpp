// The download page on the native view under Wine, against a device that
// stays busy after every block (BusyDeviceWizard.h): while the device is
// waited for, the sheet's loop keeps running its timers, Escape reaches
// Cancel and its question comes at once; declined, the load goes on to the
// end.
// The model's declarations come before the system's headers, whose macros
// would otherwise rewrite them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/win32/native_system.h"
#include "platform/ui/win32/native_view.h"
#include "tests/platform/ui/win32/native_keys.h"
#include "tests/wizard/dfu/BusyDeviceWizard.h"
#include "wizard/app/Wizard.h"

#include <windows.h>

namespace hestora::tests {
namespace {

// The message box this thread shows: a dialog window with an owner (the sheet).
::HWND ShownBox() {
  ::HWND found = nullptr;
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](::HWND window, ::LPARAM result) -> ::BOOL {
        wchar_t name[16] = {};
        ::GetClassNameW(window, name, 16);
        if (std::wstring(name) != L"#32770" || !::IsWindowVisible(window) || !::GetWindow(window, GW_OWNER))
          return TRUE;
        *reinterpret_cast<::HWND*>(result) = window;
        return FALSE;
      },
      reinterpret_cast<::LPARAM>(&found));
  return found;
}

class BusyDeviceOnNative : public BusyDeviceTest {
 protected:
  // Runs the wizard on the native view from the download page; `step` runs
  // every few milliseconds from the thread's loop (also inside message
  // boxes) until it ends the sheet.
  void Run(const std::function<void(ui::CPropertySheet&, wizard::CPageFirmwareLoad&)>& step) {
    ui::NativeView native;
    ui::View* outer = ui::SetCurrentView(&native);
    {
      // Gone before the view: its page waits for the load aside on it.
      wizard::CWizard wizardOnView(false);
      ui::CPropertySheet& sheet = wizardOnView.Sheet();
      wizard::theApp.m_pMainWnd = &sheet;
      wizard::CPageFirmwareLoad& page = *wizard::g_pFirmwareLoadPage;
      bool moved = false;
      ui::testing::StartTicks(10, [&] {
        if (sheet.IsEnded()) return;
        if (!std::exchange(moved, true)) sheet.SetActivePage(kDownloadPage);
        if (sheet.GetActiveIndex() < kDownloadPage) return;
        lastPage = sheet.GetActiveIndex();
        if (page.Loading()) ++ticksWhileLoading;
        step(sheet, page);
        if (sheet.IsEnded()) native.Wake();
      });
      sheet.DoModal();
      ui::testing::StopTicks();
      wizard::theApp.m_pMainWnd = nullptr;
    }
    ui::SetCurrentView(outer);
  }

  int ticksWhileLoading = 0;
};

TEST_F(BusyDeviceOnNative, TheSheetRunsItsLoopWhileWaitingAndADeclinedCancelLetsTheLoadFinish) {
  enum class Stage { Start, Loading, Asked, Declined } stage = Stage::Start;
  bool askedWhileLoading = false;
  Run([&](ui::CPropertySheet& sheet, wizard::CPageFirmwareLoad& page) {
    switch (stage) {
      case Stage::Start:
        stage = Stage::Loading;
        sheet.PressButton(ui::ID_WIZNEXT);
        break;
      case Stage::Loading:
        // Escape as a user presses it; its question runs a loop of its own,
        // in which the ticks go on.
        if (device->RequestCount(Request::download) >= 2 && ui::testing::PressKey(ui::testing::Key::Escape))
          stage = Stage::Asked;
        break;
      case Stage::Asked:
        if (::HWND box = ShownBox()) {
          askedWhileLoading = page.Loading();
          stage = Stage::Declined;
          ui::AnswerNativeMessageBox(box, IDCANCEL);
        }
        break;
      case Stage::Declined:
        if (sheet.GetActiveIndex() == kCompletionPage) sheet.EndDialog(IDCANCEL);
        break;
    }
  });
  EXPECT_EQ(stage, Stage::Declined);
  EXPECT_TRUE(askedWhileLoading);
  EXPECT_EQ(lastPage, kCompletionPage);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{kCancelQuestion});
  EXPECT_EQ(device->Firmware(), kImage);
  EXPECT_EQ(device->RequestCount(Request::reset), 1u);
  // Six blocks waited out for most of a second each: a loop kept off them
  // for all that time would have ticked a handful of times at most.
  EXPECT_GE(ticksWhileLoading, 50);
}

}  // namespace
}  // namespace hestora::tests
