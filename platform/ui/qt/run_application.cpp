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

}  // namespace

int RunApplication(CWinApp& app, int argc, char** argv) {
  const char* choice = platform::EnvironmentSetting("HESTORA_UI");
  if (choice && std::string(choice) == "headless") {
    HeadlessView view;
    if (const char* dpi = platform::EnvironmentSetting("HESTORA_UI_DPI"); dpi && std::atoi(dpi) > 0)
      view.SetLogPixelsY(std::atoi(dpi));
    return RunApplicationInView(app, argc, argv, view);
  }
  if (DisplayMissing()) {
    std::fprintf(stderr,
                 "%s: no display found (DISPLAY and WAYLAND_DISPLAY are not set); without one, run it with "
                 "HESTORA_UI=headless or QT_QPA_PLATFORM=offscreen\n",
                 app.m_pszAppName.c_str());
    return kNoDisplay;
  }
  int qtArgc = argc;  // Qt takes its own options out of its copy
  QApplication qt(qtArgc, argv);
  QtView view;
  return RunApplicationInView(app, argc, argv, view);
}

}  // namespace hestora::ui
