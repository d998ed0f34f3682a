// Enter and Escape on the native property sheet, pressed on the focused
// window from the thread's message loop as a user presses them, and what
// the transcript then records.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ui/run.h"
#include "platform/ui/win32/native_view.h"
#include "tests/platform/ui/wizard_fixture.h"
#include "tests/platform/ui/win32/native_keys.h"

namespace hestora::ui::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kKeysLeftTheSheetOpen = 77;

struct KeyStep {
  int focus;  // a control to move the focus to first; 0: where it is
  Key key;
};

struct KeyCase {
  const char* name;
  bool cancelHidden;  // as automatic mode hides it
  std::vector<KeyStep> steps;
  std::vector<std::string> focused;  // the focused window's text before each key
  std::vector<std::string> actions;  // the transcript's
  int result;
  int pageClicks;  // presses of the first page's push button
};

// Two pages, Next on the first, Back and Finish on the second; the keys are
// pressed one a tick once the sheet shows. A sheet the keys leave open is
// ended, for the test to tell.
class KeyedApp : public CWinApp {
 public:
  explicit KeyedApp(const KeyCase& keys) : CWinApp("hestora"), m_case(keys) {}
  BOOL InitInstance() override {
    TestWizard wizard(2);
    wizard.page(0).onActivate = [this](TestPage& page) {
      page.SetWizardButtons(PSWIZB_NEXT);
      if (m_case.cancelHidden) page.GetSheet()->GetDlgItem(IDCANCEL)->ShowWindow(SW_HIDE);
    };
    wizard.page(1).onActivate = [](TestPage& page) { page.SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH); };
    std::size_t next = 0;
    int idle = 0;
    StartTicks(100, [&] {
      if (!SheetShown() || wizard.sheet.IsEnded()) return;
      if (next == m_case.steps.size()) {
        if (++idle == 20) wizard.sheet.EndDialog(kKeysLeftTheSheetOpen);
        return;
      }
      const KeyStep& step = m_case.steps[next++];
      if (step.focus && !FocusControl(step.focus)) focused.push_back("no control " + std::to_string(step.focus));
      focused.push_back(FocusedText());
      PressKey(step.key);
    });
    m_pMainWnd = &wizard.sheet;
    result = static_cast<int>(wizard.sheet.DoModal());
    m_pMainWnd = nullptr;
    StopTicks();
    pageClicks = wizard.page(0).clicks;
    return FALSE;
  }
  std::vector<std::string> focused;
  int result = 0;
  int pageClicks = 0;

 private:
  const KeyCase& m_case;
};

std::vector<std::string> TranscriptActions(const fs::path& file) {
  std::vector<std::string> actions;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const nlohmann::json event = nlohmann::json::parse(line);
    if (event["event"] == "action") actions.push_back(event["action"]);
  }
  return actions;
}

TEST(NativeViewKeyboard, EnterPressesTheFocusedOrDefaultButtonAndEscapeCancels) {
  const std::vector<KeyCase> cases = {
      {"Enter presses Next, then Finish",
       false,
       {{0, Key::Enter}, {0, Key::Enter}},
       {"Next >", "Finish"},
       {"next", "finish"},
       ID_WIZFINISH,
       0},
      {"Enter presses the focused push button: the page's, then Cancel",
       false,
       {{kButton, Key::Enter}, {IDCANCEL, Key::Enter}},
       {"Refresh", "Cancel"},
       {"click 1005", "cancel"},
       IDCANCEL,
       1},
      {"Enter on a check box presses the default button; Escape is Cancel",
       false,
       {{kCheck, Key::Enter}, {0, Key::Escape}},
       {"Again", "Finish"},
       {"next", "cancel"},
       IDCANCEL,
       0},
      {"Escape where Cancel is hidden is the close box", true, {{0, Key::Escape}}, {"Next >"}, {"close"}, IDCANCEL, 0},
  };
  const fs::path folder = fs::temp_directory_path() / ("hestora-native-keys-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path transcript = folder / "transcript.jsonl";
  ::setenv("HESTORA_UI_TRANSCRIPT", transcript.string().c_str(), 1);
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyedApp app(c);
    NativeView view;
    char name[] = "hestora";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(RunApplicationInView(app, 1, argv, view), 0);
    EXPECT_EQ(app.result, c.result);
    EXPECT_EQ(app.focused, c.focused);
    EXPECT_EQ(TranscriptActions(transcript), c.actions);
    EXPECT_EQ(app.pageClicks, c.pageClicks);
  }
  ::unsetenv("HESTORA_UI_TRANSCRIPT");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace hestora::ui::testing
