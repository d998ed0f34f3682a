// A two-page wizard program run on the headless view the way the real
// program runs it: the script and the transcript come from the environment.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ui/run.h"
#include "tests/platform/ui/wizard_fixture.h"

namespace hestora::ui::testing {

namespace fs = std::filesystem;

// A two-page wizard program whose second page asks before it lets Next through.
class ScriptedApp : public CWinApp {
 public:
  ScriptedApp() : CWinApp("hestora") {}
  BOOL InitInstance() override {
    TestWizard wizard(3);
    wizard.page(0).onActivate = [](TestPage& page) {
      page.m_strLabel = "Ready";
      page.UpdateData(FALSE);  // the first activation comes after the dialog showed its members
      page.SetWizardButtons(PSWIZB_NEXT);
      // Ticks every 200 milliseconds; the page gathers them in timerTicks, counted below.
      page.SetTimer(0, 200);
    };
    // A result of -1 keeps the wizard on this page; 0 lets it go on. Anything but OK counts as a
    // refusal.
    wizard.page(0).onNext = [](TestPage& page) {
      if (page.MessageBox("Go on?", "Warning", MB_OKCANCEL) != IDOK) return LRESULT{-1};
      return LRESULT{0};
    };
    wizard.page(0).OnClicked(kButton, [] {
      // Only the dialog's appearance matters here: the chosen folder is dropped.
      BROWSEINFO info;
      info.lpszTitle = "Select Folder:";
      SHBrowseForFolder(&info);
    });
    wizard.page(1).onActivate = [](TestPage& page) { page.SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH); };
    m_pMainWnd = &wizard.sheet;
    // Blocks until the wizard closes. The result and the tick count are copied to members because
    // the wizard ends with this function, and m_pMainWnd is cleared so that it does not point to a
    // dead sheet.
    result = static_cast<int>(wizard.sheet.DoModal());
    ticks = wizard.page(0).timerTicks.size();
    m_pMainWnd = nullptr;
    return FALSE;
  }
  int result = 0;
  std::size_t ticks = 0;
};

class AutomationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Named by process alone, so the tests of one process share the path and rely on TearDown to
    // empty it.
    folder = fs::temp_directory_path() / ("hestora-ui-automation-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    ::setenv("HESTORA_UI_TRANSCRIPT", (folder / "transcript.jsonl").string().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("HESTORA_UI_SCRIPT");
    ::unsetenv("HESTORA_UI_TRANSCRIPT");
    fs::remove_all(folder);
  }
  // Writes the script and sets its variable before the program starts, then returns the program's
  // exit code. What went to stderr is kept in errors.
  int Run(const std::string& script) {
    std::ofstream(folder / "walk.script") << script;
    ::setenv("HESTORA_UI_SCRIPT", (folder / "walk.script").string().c_str(), 1);
    HeadlessView view;
    char name[] = "hestora";
    char* argv[] = {name, nullptr};
    ::testing::internal::CaptureStderr();
    int code = RunApplicationInView(app, 1, argv, view);
    errors = ::testing::internal::GetCapturedStderr();
    return code;
  }
  // Expects one JSON value on each line. A malformed line throws; a missing file gives no events.
  std::vector<nlohmann::json> Transcript() {
    std::vector<nlohmann::json> events;
    std::ifstream in(folder / "transcript.jsonl");
    std::string line;
    while (std::getline(in, line)) events.push_back(nlohmann::json::parse(line));
    return events;
  }
  fs::path folder;
  // New for each test, as the fixture is, so result and ticks start at zero.
  ScriptedApp app;
  std::string errors;
};

}  // namespace hestora::ui::testing
