// How the wizard's window answers while the download page loads into a
// device that stays busy for 2 s after every block (the driver waits it out
// in each status request, tests/wizard/dfu/BusyWaitingDriver.h). The Qt view
// runs on the offscreen platform; keys (Tab) are posted to it as the
// windowing system would, every 97 ms, for as long as the load runs. For
// each key: the time from its arrival to its handling. The floor is the same
// input on the same page with no load running, for as long. Then Cancel is
// pressed while a status request waits: the time until its question shows,
// and, once confirmed, until the clear status reaches the device, against
// the time the wait under way still had to go. Goals: every key within
// 100 ms, the question within 100 ms, the clear status within 100 ms of the
// end of the wait under way, and nothing but that status request and the
// clear status sent after the confirmation. A window that no longer answers
// ends the run with status 1 and says so.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/core/shared_clock.h"
#include "platform/devices/bus.h"
#include "platform/devices/sim/sim_bus.h"
#include "platform/devices/sim/sim_dfu_device.h"
#include "platform/ui/qt/qt_view.h"
#include "tests/wizard/dfu/BusyWaitingDriver.h"
#include "wizard/app/HestoraApp.h"
#include "wizard/app/Wizard.h"
#include "wizard/resources/Resources.h"

namespace {

namespace dfu = hestora::platform::dfu;
using hestora::tests::BusyWaitingDriver;
using hestora::wizard::theApp;
using Clock = BusyWaitingDriver::Clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr int kInputEveryMs = 97;
constexpr double kGoalMs = 100;
constexpr std::chrono::milliseconds kBusyAfterEachBlock{2000};
constexpr std::size_t kImageBytes = 3 * 64 + 20;  // four data blocks
constexpr int kDownloadPage = 4;
constexpr int kCompletionPage = 5;
constexpr int kGiveUpAfterMs = 60000;

// Keys posted to the window and the time each took to be handled.
class KeyWatch : public QObject {
 public:
  KeyWatch() { qApp->installEventFilter(this); }
  ~KeyWatch() override { qApp->removeEventFilter(this); }
  void Post() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return;
    auto* key = new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    m_posted.push_back({key, Clock::now()});
    QCoreApplication::postEvent(focus, key);
    QCoreApplication::postEvent(focus, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier));
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (!m_posted.empty() && event == m_posted.front().first) {
      latencyMs.push_back(Ms(Clock::now() - m_posted.front().second).count());
      m_posted.pop_front();
    }
    return false;
  }
  std::size_t Waiting() const { return m_posted.size(); }
  std::vector<double> latencyMs;

 private:
  std::deque<std::pair<const QEvent*, Clock::time_point>> m_posted;
};

enum class Run { Floor, Load, Cancel };

struct Outcome {
  std::vector<double> keyMs;
  int notHandled = 0;
  double loadMs = 0;
  int lastPage = -1;
  std::vector<std::uint8_t> firmware;
  // Cancel.
  double questionMs = -1;
  double toClearStatusMs = -1;
  double waitLeftMs = -1;
  std::vector<std::uint32_t> sentAfterCancel;
  dfu::State state = dfu::State::dfuIdle;
};

QMessageBox* OpenBox() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

Outcome RunWizard(Run run, double floorForMs) {
  Outcome outcome;
  auto device = std::make_shared<hestora::devices::sim::SimDfuDevice>("dfu0", std::vector<std::uint8_t>(100, 1));
  device->SetBusy(kBusyAfterEachBlock, 1);
  std::shared_ptr<hestora::devices::Bus> previous;
  {
    // The view starts the bus's clock from 0: the device arrives after.
    hestora::ui::QtView view;
    hestora::ui::View* outer = hestora::ui::SetCurrentView(&view);
    auto bus = std::make_shared<hestora::devices::sim::SimBus>();
    bus->SetClock(hestora::platform::ProcessClock());
    bus->Attach(device);
    auto driver = std::make_shared<BusyWaitingDriver>(bus);
    previous = hestora::devices::SetBusForTesting(driver);
    hestora::wizard::RegisterWizardResources();
    theApp.m_bAutoMode = false;
    theApp.m_suggestedFirmware = {};
    // Gone before the view is given back: its page waits for the load aside.
    auto wizardOnView = std::make_unique<hestora::wizard::CWizard>(false);
    hestora::ui::CPropertySheet& sheet = wizardOnView->Sheet();
    theApp.m_pMainWnd = &sheet;
    const hestora::wizard::CPageFirmwareLoad& page = *hestora::wizard::g_pFirmwareLoadPage;

    KeyWatch keys;
    Clock::time_point started{}, cancelPressed{}, confirmed{};
    std::size_t sentBeforeCancel = 0;
    enum class Stage { Shown, Loading, Asked, Confirmed, Done } stage = Stage::Shown;
    auto end = [&] {
      outcome.notHandled = static_cast<int>(keys.Waiting());
      sheet.EndDialog(hestora::ui::IDCANCEL);
      view.Wake();
      stage = Stage::Done;
    };
    QTimer input;
    QObject::connect(&input, &QTimer::timeout, [&] {
      if (stage == Stage::Loading || (run == Run::Floor && stage == Stage::Shown)) keys.Post();
    });
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      if (sheet.IsEnded() || stage == Stage::Done || sheet.GetActiveIndex() < kDownloadPage) return;
      outcome.lastPage = sheet.GetActiveIndex();
      Clock::time_point since;
      switch (stage) {
        case Stage::Shown:
          if (started == Clock::time_point{}) {
            started = Clock::now();
            input.start(kInputEveryMs);
            if (run != Run::Floor)
              QTimer::singleShot(0, [&] {
                stage = Stage::Loading;
                sheet.PressButton(hestora::ui::ID_WIZNEXT);
              });
          } else if (run == Run::Floor && Ms(Clock::now() - started).count() >= floorForMs) {
            end();
          }
          break;
        case Stage::Loading:
          if (run == Run::Load && !page.Loading()) {
            outcome.loadMs = Ms(Clock::now() - started).count();
            if (sheet.GetActiveIndex() == kCompletionPage) end();
          }
          if (run == Run::Cancel && device->RequestCount(dfu::Request::download) >= 2 && driver->WaitingSince(since) &&
              Clock::now() - since < kBusyAfterEachBlock / 4) {
            stage = Stage::Asked;
            cancelPressed = Clock::now();
            QTimer::singleShot(0, [&] { sheet.PressButton(hestora::ui::IDCANCEL); });
          }
          break;
        case Stage::Asked:
          if (QMessageBox* box = OpenBox()) {
            outcome.questionMs = Ms(Clock::now() - cancelPressed).count();
            driver->WaitingSince(since);
            outcome.waitLeftMs = Ms(since + kBusyAfterEachBlock - Clock::now()).count();
            sentBeforeCancel = driver->SentSoFar().size();
            confirmed = Clock::now();
            stage = Stage::Confirmed;
            box->button(QMessageBox::Ok)->click();
          }
          break;
        case Stage::Confirmed:
        case Stage::Done:
          break;
      }
    });
    ticks.start(1);
    std::atomic<bool> ended{false};
    std::thread watchdog([&] {
      const auto giveUp = Clock::now() + std::chrono::milliseconds(kGiveUpAfterMs);
      while (!ended && Clock::now() < giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (ended) return;
      std::fprintf(stderr, "goal missed: the wizard did not end within %d s: the window no longer answers\n",
                   kGiveUpAfterMs / 1000);
      std::_Exit(1);
    });
    QTimer::singleShot(0, [&] { sheet.SetActivePage(kDownloadPage); });
    sheet.DoModal();
    ended = true;
    watchdog.join();
    theApp.m_pMainWnd = nullptr;
    wizardOnView.reset();
    hestora::ui::SetCurrentView(outer);
    outcome.keyMs = keys.latencyMs;

    const auto sent = driver->SentSoFar();
    for (std::size_t i = sentBeforeCancel; run == Run::Cancel && i < sent.size(); ++i) {
      outcome.sentAfterCancel.push_back(sent[i].code);
      if (sent[i].code == dfu::IOCTL_DFU_CLRSTATUS) outcome.toClearStatusMs = Ms(sent[i].at - confirmed).count();
    }
  }
  outcome.firmware = device->Firmware();
  outcome.state = device->State();
  hestora::devices::SetBusForTesting(previous);
  return outcome;
}

double Max(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_InputWhileABusyDeviceLoads(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / ("hestora-busy-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "FirmwareKX2");
  ::setenv("HESTORA_PROGRAM_PATH", (folder / "hestora").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  std::vector<std::uint8_t> image(kImageBytes);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
  std::ofstream(folder / "FirmwareKX2" / "Image.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));

  Outcome load, floor, cancel;
  for (auto _ : state) {
    load = RunWizard(Run::Load, 0);
    floor = RunWizard(Run::Floor, load.loadMs);
    cancel = RunWizard(Run::Cancel, 0);
  }
  const double loadMax = Max(load.keyMs);
  const double floorMax = Max(floor.keyMs);
  state.counters["load_s"] = load.loadMs / 1000;
  state.counters["keys"] = static_cast<double>(load.keyMs.size());
  state.counters["max_ms"] = loadMax;
  state.counters["p50_ms"] = Median(load.keyMs);
  state.counters["floor_max_ms"] = floorMax;
  state.counters["ratio_max_to_floor"] = floorMax > 0 ? loadMax / floorMax : 0;
  state.counters["not_handled"] = load.notHandled;
  state.counters["question_ms"] = cancel.questionMs;
  state.counters["wait_left_ms"] = cancel.waitLeftMs;
  state.counters["clear_status_ms"] = cancel.toClearStatusMs;
  state.counters["sent_after_ok"] = static_cast<double>(cancel.sentAfterCancel.size());

  if (load.lastPage != kCompletionPage || load.firmware != image)
    state.SkipWithError(("the load did not complete: ended on page " + std::to_string(load.lastPage)).c_str());
  const std::vector<std::uint32_t> expectedAfterOk{dfu::IOCTL_DFU_GETSTATUS, dfu::IOCTL_DFU_CLRSTATUS};
  const bool cancelMet = cancel.questionMs >= 0 && cancel.questionMs <= kGoalMs &&
                         cancel.sentAfterCancel == expectedAfterOk && cancel.state == dfu::State::dfuIdle &&
                         cancel.toClearStatusMs <= cancel.waitLeftMs + kGoalMs;
  const bool met = !load.keyMs.empty() && loadMax <= kGoalMs && load.notHandled == 0 && cancelMet;
  state.SetLabel(met ? "goal met: keys and the question within 100 ms; Cancel reaches the device after the request "
                       "under way"
                     : "goal missed");
  std::filesystem::remove_all(folder);
}

BENCHMARK(BM_InputWhileABusyDeviceLoads)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
