/*
 * Times the status page's periodic work on simulated buses that are all built beforehand, so no
 * scenario loading falls into a measurement. The constructor brings a headless wizard to that
 * page; each Tick then swaps the bus and advances the view's time. The current bus and theApp's
 * main window are shared by the whole process, so only one StatusPageTicks should be alive at a
 * time.
 */
#include "bench/wizard/status_tick.h"

#include "platform/core/shared_clock.h"
#include "platform/devices/bus.h"
#include "platform/devices/sim/scenario.h"
#include "platform/ui/headless.h"
#include "wizard/app/HestoraApp.h"
#include "wizard/app/Wizard.h"
#include "wizard/resources/Resources.h"
#include "wizard/resources/resource.h"

namespace hestora::bench {
namespace {

using wizard::theApp;

constexpr int kStatusPage = 1;
constexpr int kTickMs = 1000;

std::shared_ptr<devices::sim::SimBus> BusWith(int microphones) {
  std::string scenario = R"({"devices": [)";
  // The comma goes before every entry but the first: 0 gives an empty list, 2 gives mic0 and mic1.
  for (int i = 0; i < microphones; ++i)
    scenario += (i ? "," : "") + std::string(R"({"type": "talvio2", "name": "mic)") + std::to_string(i) + "\"}";
  auto bus = devices::sim::LoadScenarioText(scenario + "]}", "");
  bus->SetClock(platform::ProcessClock());
  return bus;
}

// What the page says for that many microphones (none: the text's start).
std::string CountText(int microphones) {
  if (microphones == 0) return "No devices found. Please connect a device to countinue.";
  if (microphones == 1) return "One device found.";
  return std::to_string(microphones) + " devices found. Please connect only one device to continue.";
}

}  // namespace

struct StatusPageTicks::Wizard {
  Wizard() {
    for (int count : kTickDeviceCounts) buses.push_back(BusWith(count));
    // The first bus has no devices and must be in place before the wizard is made; the one it
    // replaces is kept for the destructor.
    previousBus = devices::SetBusForTesting(buses.front());
    wizard::RegisterWizardResources();
    sheet = std::make_unique<wizard::CWizard>(false);
    theApp.m_pMainWnd = &sheet->Sheet();
    view.Open(sheet->Sheet());
    sheet->Sheet().SetActivePage(kStatusPage);
    view.Pump();
  }
  // The view closes while its sheet still exists, and the main window pointer is cleared before
  // the sheet it points to goes.
  ~Wizard() {
    view.Close();
    theApp.m_pMainWnd = nullptr;
    sheet.reset();
    devices::SetBusForTesting(previousBus);
  }
  // In the order of kTickDeviceCounts, so one index serves both.
  std::vector<std::shared_ptr<devices::sim::SimBus>> buses;
  std::shared_ptr<devices::Bus> previousBus;
  ui::HeadlessView view;
  std::unique_ptr<wizard::CWizard> sheet;
};

StatusPageTicks::StatusPageTicks() : m_wizard(std::make_unique<Wizard>()) {}
// Defined here because destroying the unique_ptr needs the complete Wizard.
StatusPageTicks::~StatusPageTicks() = default;

std::chrono::steady_clock::duration StatusPageTicks::Tick(std::size_t index, std::string& error) {
  // An index out of range throws here, before the unchecked array access below.
  devices::SetBusForTesting(m_wizard->buses.at(index));
  m_wizard->view.Advance(kTickMs);
  const auto start = std::chrono::steady_clock::now();
  m_wizard->view.Advance(kTickMs);
  const auto took = std::chrono::steady_clock::now() - start;
  const std::string shown = m_wizard->view.Control(IDC_DEVICE_COUNT)->GetWindowText();
  const std::string expected = CountText(kTickDeviceCounts[index]);
  // Only the start is compared, so the page may add text after the count.
  error = shown.starts_with(expected) ? "" : "the page showed \"" + shown + "\", not \"" + expected + "\"";
  return took;
}

}  // namespace hestora::bench
