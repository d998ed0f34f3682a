// The wizard program: the devices the environment names are found first, on
// this thread and before any window opens; then the framework runs the
// application object's start-up in the view chosen by the environment.
#include "platform/core/exit_status.h"
#include "platform/devices/bus.h"
#include "platform/ui/run.h"
#include "wizard/app/HestoraApp.h"

int main(int argc, char** argv) {
  if (!hestora::devices::StartBusFromEnvironment()) return hestora::platform::kExitUsage;
  return hestora::ui::RunApplication(hestora::wizard::theApp, argc, argv);
}
