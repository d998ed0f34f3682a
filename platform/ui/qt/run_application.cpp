#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/environment.h"
#include "platform/ui/headless.h"
#include "platform/ui/qt/qt_view.h"
#include "platform/ui/run.h"

namespace hestora::ui {
namespace {

constexpr int kNoDisplay = 2;

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Qt would abort without a display, with advice that does not help here.
// The platforms that need none (offscreen, minimal, ...) are the user's choice.
bool DisplayMissing() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string chosen = platform ? platform : "";
  if (chosen.starts_with("xcb")) return !IsSet("DISPLAY");
  if (chosen.starts_with("wayland")) return !IsSet("WAYLAND_DISPLAY");
  return chosen.empty() && !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY");
}

// Ways that work without a display, for the program named `program`.
std::string WithoutDisplayAdvice(const CWinApp& app, const std::string& program) {
  std::string advice = "walk it with a script (HESTORA_UI=headless HESTORA_UI_SCRIPT=FILE " + program + ")";
  if (const char* unattended = app.UnattendedSwitch())
    advice = "run it unattended on the offscreen platform (QT_QPA_PLATFORM=offscreen " + program + " " + unattended +
             ") or " + advice;
  return advice;
}

}  // namespace

int RunApplication(CWinApp& app, int argc, char** argv) {
  const std::string program = app.m_pszAppName;
  const char* choice = platform::EnvironmentSetting("HESTORA_UI");
  if (choice && std::string(choice) == "headless") {
    // Nobody could press a button: the sheet would end at once, as cancelled.
    if (!IsSet("HESTORA_UI_SCRIPT")) {
      std::fprintf(stderr, "%s: HESTORA_UI=headless needs a script to walk the wizard (HESTORA_UI_SCRIPT=FILE)\n",
                   program.c_str());
      return kNoDisplay;
    }
    HeadlessView view;
    if (const char* dpi = platform::EnvironmentSetting("HESTORA_UI_DPI"); dpi && std::atoi(dpi) > 0)
      view.SetLogPixelsY(std::atoi(dpi));
    return RunApplicationInView(app, argc, argv, view);
  }
  if (DisplayMissing()) {
    std::fprintf(stderr, "%s: no display found (DISPLAY and WAYLAND_DISPLAY are not set); without one, %s\n",
                 program.c_str(), WithoutDisplayAdvice(app, program).c_str());
    return kNoDisplay;
  }
  int qtArgc = argc;  // Qt takes its own options out of its copy
  QApplication qt(qtArgc, argv);
  QtView view;
  return RunApplicationInView(app, argc, argv, view);
}

}  // namespace hestora::ui
