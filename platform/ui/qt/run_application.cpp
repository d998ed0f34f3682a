#include <QApplication>
#include <cstdlib>
#include <string>

#include "platform/ui/headless.h"
#include "platform/ui/qt/qt_view.h"
#include "platform/ui/run.h"

namespace hestora::ui {

int RunApplication(CWinApp& app, int argc, char** argv) {
  const char* choice = std::getenv("HESTORA_UI");
  if (choice && std::string(choice) == "headless") {
    HeadlessView view;
    if (const char* dpi = std::getenv("HESTORA_UI_DPI"); dpi && std::atoi(dpi) > 0) view.SetLogPixelsY(std::atoi(dpi));
    return RunApplicationInView(app, argc, argv, view);
  }
  int qtArgc = argc;  // Qt takes its own options out of its copy
  QApplication qt(qtArgc, argv);
  QtView view;
  return RunApplicationInView(app, argc, argv, view);
}

}  // namespace hestora::ui
