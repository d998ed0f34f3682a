// How soon the wizard's window handles a key or a click while the device
// status page polls a Talvio II whose replies come 60 ms late (each poll
// closes and opens the HID manager, which reads the microphone's parameters:
// some twenty commands). The Qt view runs on the offscreen platform; keys
// (Tab) and clicks (on the page's count text) are posted to it as the
// windowing system would, every 97 ms for a few seconds. For each input: the
// time from its arrival to its handling, and whether the page shown then is
// the one shown when it arrived. The floor is the same run with a
// microphone that answers at once. At the end Next is pressed, most likely
// while a count runs, and must reach the driver page. Goal: every input
// handled within 100 ms and on its page. A window that no longer answers at
// all ends the run with status 1 and says so.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/core/shared_clock.h"
#include "platform/devices/bus.h"
#include "platform/devices/sim/scenario.h"
#include "platform/ui/qt/qt_view.h"
#include "wizard/app/HestoraApp.h"
#include "wizard/app/Wizard.h"
#include "wizard/resources/Resources.h"
#include "wizard/resources/resource.h"

namespace {

using hestora::wizard::theApp;

constexpr int kInputEveryMs = 97;
constexpr int kInputForMs = 4000;
constexpr double kGoalMs = 100;
constexpr int kNextWithinMs = 3000;
constexpr int kDriverPage = 3;
// A window that stops handling input would keep the run from ending.
constexpr int kGiveUpAfterMs = kInputForMs + 10000;

struct Posted {
  const QEvent* event;
  qint64 at;
  int page;
};

struct Handled {
  std::vector<double> latencyMs;
  int onOtherPage = 0;
  int notHandled = 0;
  std::string countText;  // what the page said at the end
  int pageAfterNext = -1;
};

// Sees each posted input when the window handles it.
class InputWatch : public QObject {
 public:
  InputWatch(const QElapsedTimer& clock, hestora::ui::CPropertySheet& sheet, Handled& handled)
      : m_clock(clock), m_sheet(sheet), m_handled(handled) {
    qApp->installEventFilter(this);
  }
  ~InputWatch() override { qApp->removeEventFilter(this); }
  void Arrives(const QEvent* event) { m_posted.push_back({event, m_clock.elapsed(), m_sheet.GetActiveIndex()}); }
  std::size_t Waiting() const { return m_posted.size(); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (!m_posted.empty() && event == m_posted.front().event) {
      m_handled.latencyMs.push_back(static_cast<double>(m_clock.elapsed() - m_posted.front().at));
      if (m_sheet.GetActiveIndex() != m_posted.front().page) ++m_handled.onOtherPage;
      m_posted.pop_front();
    }
    return false;
  }

 private:
  const QElapsedTimer& m_clock;
  hestora::ui::CPropertySheet& m_sheet;
  Handled& m_handled;
  std::deque<Posted> m_posted;
};

QWidget* SheetWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->isVisible() && widget->inherits("QDialog")) return widget;
  return nullptr;
}

QLabel* CountText(QWidget* window) {
  for (QLabel* label : window->findChildren<QLabel*>())
    if (label->isVisible() && label->text().contains("found")) return label;
  return nullptr;
}

// One run of the wizard on the status page with a microphone whose replies
// take replyDelayMs.
Handled RunWithMicrophone(int replyDelayMs) {
  const std::string scenario = R"({"devices": [{"type": "talvio2", "name": "mic", "versionNumber": "0x0113",)"
                               R"( "faults": [{"kind": "replyDelay", "delay": )" +
                               std::to_string(replyDelayMs) + "}]}]}";
  auto bus = hestora::devices::sim::LoadScenarioText(scenario, "");
  bus->SetClock(hestora::platform::ProcessClock());
  auto previous = hestora::devices::SetBusForTesting(bus);

  Handled handled;
  {
    hestora::ui::QtView view;
    hestora::ui::View* outer = hestora::ui::SetCurrentView(&view);
    hestora::wizard::RegisterWizardResources();
    theApp.m_bAutoMode = false;
    // Gone before the view is given back: its pages wait for what they run
    // aside on this view.
    auto wizardOnView = std::make_unique<hestora::wizard::CWizard>(false);
    hestora::wizard::CWizard& wizard = *wizardOnView;
    hestora::ui::CPropertySheet& sheet = wizard.Sheet();
    theApp.m_pMainWnd = &sheet;

    QElapsedTimer clock;
    clock.start();
    InputWatch watch(clock, sheet, handled);
    bool click = false;
    QTimer input;
    QObject::connect(&input, &QTimer::timeout, [&] {
      QWidget* window = SheetWindow();
      if (!window) return;
      if (clock.elapsed() > kInputForMs) {
        input.stop();
        handled.notHandled = static_cast<int>(watch.Waiting());
        if (QLabel* text = CountText(window)) handled.countText = text->text().toStdString();
        // Next, most likely while a count runs: it waits for its own count
        // and switch, then moves on to the driver page.
        sheet.PressButton(hestora::ui::ID_WIZNEXT);
        QTimer::singleShot(kNextWithinMs, [&] {
          handled.pageAfterNext = sheet.GetActiveIndex();
          sheet.EndDialog(hestora::ui::IDCANCEL);
          view.Wake();
        });
        return;
      }
      QLabel* text = CountText(window);
      click = !click;
      if (click && text) {
        const QPointF inside(4, 4);
        auto* press = new QMouseEvent(QEvent::MouseButtonPress, inside, text->mapToGlobal(inside), Qt::LeftButton,
                                      Qt::LeftButton, Qt::NoModifier);
        watch.Arrives(press);
        QCoreApplication::postEvent(text, press);
        QCoreApplication::postEvent(text, new QMouseEvent(QEvent::MouseButtonRelease, inside, text->mapToGlobal(inside),
                                                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
      } else {
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        auto* key = new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        watch.Arrives(key);
        QCoreApplication::postEvent(target, key);
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier));
      }
    });
    // From the welcome page to the status page, then the input.
    QTimer::singleShot(100, [&] {
      sheet.PressButton(hestora::ui::ID_WIZNEXT);
      input.start(kInputEveryMs);
    });
    std::atomic<bool> ended{false};
    std::thread watchdog([&] {
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGiveUpAfterMs);
      while (!ended && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (ended) return;
      std::fprintf(stderr,
                   "goal missed: %d s of input did not end within %d s (replies %d ms late): the window no longer "
                   "answers\n",
                   kInputForMs / 1000, kGiveUpAfterMs / 1000, replyDelayMs);
      std::_Exit(1);
    });
    sheet.DoModal();
    ended = true;
    watchdog.join();
    theApp.m_pMainWnd = nullptr;
    wizardOnView.reset();
    hestora::ui::SetCurrentView(outer);
  }
  hestora::devices::SetBusForTesting(previous);
  return handled;
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

void BM_InputWhileTheStatusPagePolls(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / ("hestora-window-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  ::setenv("HESTORA_PROGRAM_PATH", (folder / "hestora").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);

  Handled slow, floor;
  for (auto _ : state) {
    floor = RunWithMicrophone(0);
    slow = RunWithMicrophone(60);
  }
  const double slowMax = Percentile(slow.latencyMs, 1.0);
  const double floorMax = Percentile(floor.latencyMs, 1.0);
  state.counters["inputs"] = static_cast<double>(slow.latencyMs.size());
  state.counters["max_ms"] = slowMax;
  state.counters["p50_ms"] = Percentile(slow.latencyMs, 0.5);
  state.counters["floor_max_ms"] = floorMax;
  state.counters["ratio_max_to_floor"] = floorMax > 0 ? slowMax / floorMax : 0;
  state.counters["over_100ms"] = static_cast<double>(
      std::count_if(slow.latencyMs.begin(), slow.latencyMs.end(), [](double ms) { return ms > kGoalMs; }));
  state.counters["on_other_page"] = slow.onOtherPage;
  state.counters["not_handled"] = slow.notHandled;
  for (const Handled* run : {&floor, &slow}) {
    if (run->countText != "One device found.") state.SkipWithError(("the page said: " + run->countText).c_str());
    if (run->pageAfterNext != kDriverPage)
      state.SkipWithError(("Next ended on page " + std::to_string(run->pageAfterNext)).c_str());
  }
  const bool met = !slow.latencyMs.empty() && slowMax <= kGoalMs && slow.onOtherPage == 0 && slow.notHandled == 0;
  state.SetLabel(met ? "goal met: every input within 100 ms, on its page" : "goal missed");
  std::filesystem::remove_all(folder);
}

BENCHMARK(BM_InputWhileTheStatusPagePolls)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
