// The wizard program: the framework runs the application object's start-up
// in the view chosen by the environment.
#include <chrono>
#include <memory>

#include "platform/devices/bus.h"
#include "platform/devices/sim/sim_bus.h"
#include "platform/ui/run.h"
#include "platform/ui/view.h"
#include "wizard/app/HestoraApp.h"

namespace {

// Simulated devices arrive and leave on the wizard's own clock, so that a
// scripted run on the headless view meets them when its virtual time says so.
void FollowTheWizardsClock() {
  using hestora::devices::sim::SimBus;
  if (const auto sim = std::dynamic_pointer_cast<SimBus>(hestora::devices::CurrentBus())) {
    sim->SetClock([] { return std::chrono::milliseconds(hestora::ui::CurrentView().NowMs()); });
  }
}

}  // namespace

int main(int argc, char** argv) {
  FollowTheWizardsClock();
  return hestora::ui::RunApplication(hestora::wizard::theApp, argc, argv);
}
