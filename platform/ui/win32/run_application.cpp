/*
 * Picks the view from the environment and keeps it on the stack until RunApplicationInView
 * returns.
 */
#include <cstdlib>
#include <string>

#include "platform/ui/headless.h"
#include "platform/ui/run.h"
#include "platform/ui/win32/native_view.h"

namespace hestora::ui {

// HESTORA_UI=headless chooses the headless view; the property sheet otherwise.
int RunApplication(CWinApp& app, int argc, char** argv) {
  const char* choice = std::getenv("HESTORA_UI");
  if (choice && std::string(choice) == "headless") {
    HeadlessView view;
    // "120" sets 120; "abc" reads as 0 and, like a negative number, leaves the view's own DPI.
    if (const char* dpi = std::getenv("HESTORA_UI_DPI"); dpi && std::atoi(dpi) > 0) view.SetLogPixelsY(std::atoi(dpi));
    return RunApplicationInView(app, argc, argv, view);
  }
  NativeView view;
  return RunApplicationInView(app, argc, argv, view);
}

}  // namespace hestora::ui
