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

using hestora::devices::sim::SimBus;

// When the sheet ends, the simulated bus's time stops there: the report
// written at exit must tell who was on the bus then, not at the time of a
// view that no longer runs.
class StopTheClockAtTheEnd : public hestora::ui::UiObserver {
 public:
  explicit StopTheClockAtTheEnd(std::shared_ptr<SimBus> bus) : m_bus(std::move(bus)) {}
  void OnSheetEnded(hestora::ui::CPropertySheet&, int) override {
    const std::chrono::milliseconds end(hestora::ui::CurrentView().NowMs());
    m_bus->SetClock([end] { return end; });
  }

 private:
  std::shared_ptr<SimBus> m_bus;
};

}  // namespace

int main(int argc, char** argv) {
  // Simulated devices arrive and leave on the wizard's own clock, so that a
  // scripted run on the headless view meets them when its virtual time says so.
  const auto sim = std::dynamic_pointer_cast<SimBus>(hestora::devices::CurrentBus());
  std::unique_ptr<StopTheClockAtTheEnd> stopper;
  if (sim) {
    sim->SetClock([] { return std::chrono::milliseconds(hestora::ui::CurrentView().NowMs()); });
    stopper = std::make_unique<StopTheClockAtTheEnd>(sim);
    hestora::ui::AddObserver(stopper.get());
  }
  const int status = hestora::ui::RunApplication(hestora::wizard::theApp, argc, argv);
  if (stopper) hestora::ui::RemoveObserver(stopper.get());
  return status;
}
