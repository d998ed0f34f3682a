#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ui/headless.h"
#include "platform/ui/run.h"

namespace hestora::ui {

// The headless view is this build's only one so far: any other choice is
// refused with a line that says what there is.
int RunApplication(CWinApp& app, int argc, char** argv) {
  const char* choice = std::getenv("HESTORA_UI");
  if (!choice || std::string(choice) != "headless") {
    std::fprintf(stderr, "%s: this Windows build has no window yet; run it with HESTORA_UI=headless\n",
                 app.m_pszAppName.c_str());
    return 2;
  }
  HeadlessView view;
  if (const char* dpi = std::getenv("HESTORA_UI_DPI"); dpi && std::atoi(dpi) > 0) view.SetLogPixelsY(std::atoi(dpi));
  return RunApplicationInView(app, argc, argv, view);
}

}  // namespace hestora::ui
