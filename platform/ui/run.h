// The program's entry into the framework: main() hands over the application
// object and the command line.
//
//   hestora::ui::CWinApp& app = theApp;
//   int main(int argc, char** argv) { return hestora::ui::RunApplication(theApp, argc, argv); }
//
// HESTORA_UI selects the view: "headless" for the headless one, anything else
// (or unset) for the Qt window. HESTORA_UI_SCRIPT and HESTORA_UI_TRANSCRIPT
// switch on automation (see the README, Automation).
#pragma once

#include "platform/ui/app.h"
#include "platform/ui/view.h"

namespace hestora::ui {

// Sets the command line, runs InitInstance in the chosen view and returns the
// exit code: ExitInstance's, or non-zero when the automation script failed
// (1) or could not be read or parsed, or the transcript could not be written (2).
// Defined in hestora-ui-qt, which knows both views.
int RunApplication(CWinApp& app, int argc, char** argv);

// The same on a given view (hestora-ui; RunApplication builds on it).
int RunApplicationInView(CWinApp& app, int argc, char** argv, View& view);

}  // namespace hestora::ui
