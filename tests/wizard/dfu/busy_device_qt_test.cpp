// The download page on the Qt view, offscreen, against a device that stays
// busy after every block: the driver waits it out in each status request
// (BusyWaitingDriver), for most of a second. The window keeps handling input
// and painting the progress meanwhile, the Cancel question comes at once,
// and a confirmed Cancel stops the load after the request under way, leaving
// the device idle in firmware-upgrade mode.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/devices/dfu_driver.h"
#include "platform/ui/qt/qt_view.h"
#include "tests/wizard/dfu/BusyWaitingDriver.h"
#include "tests/wizard/dfu/DfuFixture.h"
#include "wizard/app/HestoraApp.h"
#include "wizard/app/Wizard.h"
#include "wizard/resources/Resources.h"

namespace hestora::tests {
namespace {

namespace dfu = platform::dfu;
using Clock = BusyWaitingDriver::Clock;
using wizard::theApp;

constexpr std::chrono::milliseconds kBusyAfterEachBlock{600};
constexpr int kDownloadPage = 4;
constexpr int kCompletionPage = 5;
constexpr const char* kCancelQuestion =
    "If your device is already in FirmwareUprgade-Mode, it will not work again untill you actually upgrade its "
    "firmware.";

QMessageBox* OpenBox() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

// What the window did while the load ran aside.
struct WhileLoading {
  int keysHandled = 0;  // of those posted while it ran
  std::vector<int> progressPainted;
  std::vector<std::string> statusPainted;
};

QWidget* SheetWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->isVisible() && widget->inherits("QDialog") && !widget->inherits("QMessageBox")) return widget;
  return nullptr;
}

class LoadWatch : public QObject {
 public:
  LoadWatch(const wizard::CPageFirmwareLoad& page, WhileLoading& seen) : m_page(page), m_seen(seen) {
    qApp->installEventFilter(this);
  }
  ~LoadWatch() override { qApp->removeEventFilter(this); }
  // Keys as the windowing system brings them.
  void PostKey() {
    QWidget* window = SheetWindow();
    if (!window) return;
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    auto* key = new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    if (m_page.Loading()) m_postedWhileLoading.push_back(key);
    QCoreApplication::postEvent(target, key);
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier));
  }
  bool eventFilter(QObject* object, QEvent* event) override {
    if (!m_page.Loading()) return false;
    if (auto posted = std::find(m_postedWhileLoading.begin(), m_postedWhileLoading.end(), event);
        posted != m_postedWhileLoading.end()) {
      ++m_seen.keysHandled;
      m_postedWhileLoading.erase(posted);
    }
    if (event->type() == QEvent::Paint) {
      if (auto* bar = qobject_cast<QProgressBar*>(object)) m_seen.progressPainted.push_back(bar->value());
      if (auto* label = qobject_cast<QLabel*>(object); label && label->text().contains("progress"))
        m_seen.statusPainted.push_back(label->text().toStdString());
    }
    return false;
  }

 private:
  const wizard::CPageFirmwareLoad& m_page;
  WhileLoading& m_seen;
  std::vector<const QEvent*> m_postedWhileLoading;
};

// Every message box shown, once answered.
class BoxRecorder : public ui::UiObserver {
 public:
  BoxRecorder() { ui::AddObserver(this); }
  ~BoxRecorder() override { ui::RemoveObserver(this); }
  void OnMessageBox(const ui::MessageBoxRecord& box) override { texts.push_back(box.text); }
  std::vector<std::string> texts;
};

class BusyDeviceOnQt : public DfuTest {
 protected:
  BusyDeviceOnQt() {
    WriteFile(temp.File("FirmwareKX2/TalvioII_2_03.bin"), kImage);
    wizard::RegisterWizardResources();
    theApp.SetRegistryKey(wizard::kProfileKeyName);
    theApp.m_firmwareCatalogue = {};
    theApp.m_suggestedFirmware = {};
    theApp.m_bAutoMode = false;
    device = Attach(kOldFirmware);
    device->SetBusy(kBusyAfterEachBlock, 1);
    devices::SetBusForTesting(driver);
  }

  // Runs the wizard on the Qt view from the download page; `step` runs every
  // few milliseconds (also inside message boxes) until it ends the sheet.
  int Run(const std::function<void(ui::CPropertySheet&, wizard::CPageFirmwareLoad&)>& step) {
    int result = 0;
    {
      ui::QtView qt;
      ui::View* outer = ui::SetCurrentView(&qt);
      // Gone before the view: its page waits for the load aside on it.
      auto wizardOnView = std::make_unique<wizard::CWizard>(false);
      ui::CPropertySheet& sheet = wizardOnView->Sheet();
      theApp.m_pMainWnd = &sheet;
      wizard::CPageFirmwareLoad& page = *wizard::g_pFirmwareLoadPage;
      LoadWatch watch(page, seen);
      QTimer::singleShot(0, [&] { sheet.SetActivePage(kDownloadPage); });
      QTimer ticks;
      QObject::connect(&ticks, &QTimer::timeout, [&] {
        if (sheet.IsEnded() || sheet.GetActiveIndex() < kDownloadPage) return;
        lastPage = sheet.GetActiveIndex();
        step(sheet, page);
        if (sheet.IsEnded()) qt.Wake();
      });
      ticks.start(5);
      QTimer keys;
      QObject::connect(&keys, &QTimer::timeout, [&] { watch.PostKey(); });
      keys.start(50);
      result = static_cast<int>(sheet.DoModal());
      theApp.m_pMainWnd = nullptr;
      wizardOnView.reset();
      ui::SetCurrentView(outer);
    }
    return result;
  }

  // Presses a sheet button from a callback of its own: the press may run a
  // message box's loop.
  static void Press(ui::CPropertySheet& sheet, int button) {
    QTimer::singleShot(0, [&sheet, button] { sheet.PressButton(button); });
  }

  const std::vector<std::uint8_t> kOldFirmware = Pattern(200, 9);
  const std::vector<std::uint8_t> kImage = Pattern(5 * 64 + 10, 4);  // six data blocks
  std::shared_ptr<RecordingDfuDevice> device;
  std::shared_ptr<BusyWaitingDriver> driver = std::make_shared<BusyWaitingDriver>(counting);
  WhileLoading seen;
  BoxRecorder boxes;
  int lastPage = -1;  // before the sheet ended
};

TEST_F(BusyDeviceOnQt, TheWindowAnswersAndPaintsWhileWaitingAndADeclinedCancelLetsTheLoadFinish) {
  enum class Stage { Start, Loading, Asked, Declined } stage = Stage::Start;
  std::string question;
  bool askedWhileLoading = false;
  Run([&](ui::CPropertySheet& sheet, wizard::CPageFirmwareLoad& page) {
    switch (stage) {
      case Stage::Start:
        Press(sheet, ui::ID_WIZNEXT);
        stage = Stage::Loading;
        break;
      case Stage::Loading:
        if (device->RequestCount(Request::download) >= 2) {
          Press(sheet, ui::IDCANCEL);
          stage = Stage::Asked;
        }
        break;
      case Stage::Asked:
        if (QMessageBox* box = OpenBox()) {
          question = box->text().toStdString();
          askedWhileLoading = page.Loading();
          box->button(QMessageBox::Cancel)->click();
          stage = Stage::Declined;
        }
        break;
      case Stage::Declined:
        if (sheet.GetActiveIndex() == kCompletionPage) sheet.EndDialog(ui::IDCANCEL);
        break;
    }
  });
  EXPECT_EQ(question, kCancelQuestion);
  EXPECT_TRUE(askedWhileLoading);
  EXPECT_EQ(lastPage, kCompletionPage);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{kCancelQuestion});
  EXPECT_EQ(device->Firmware(), kImage);
  EXPECT_EQ(device->RequestCount(Request::reset), 1u);
  // Input and painting went on while the device was waited for.
  EXPECT_GE(seen.keysHandled, 5);
  EXPECT_NE(std::find(seen.progressPainted.begin(), seen.progressPainted.end(), 40), seen.progressPainted.end());
  EXPECT_NE(std::find(seen.progressPainted.begin(), seen.progressPainted.end(), 80), seen.progressPainted.end());
  EXPECT_NE(std::find(seen.statusPainted.begin(), seen.statusPainted.end(), "Download check in progress"),
            seen.statusPainted.end());
}

TEST_F(BusyDeviceOnQt, AConfirmedCancelStopsAfterTheStatusRequestUnderWayAndLeavesTheDeviceIdle) {
  enum class Stage { Start, Loading, Asked, Confirmed } stage = Stage::Start;
  std::size_t requestsBeforeCancel = 0;
  const int result = Run([&](ui::CPropertySheet& sheet, wizard::CPageFirmwareLoad& page) {
    Clock::time_point since;
    switch (stage) {
      case Stage::Start:
        Press(sheet, ui::ID_WIZNEXT);
        stage = Stage::Loading;
        break;
      case Stage::Loading:
        if (device->RequestCount(Request::download) >= 3) {
          Press(sheet, ui::IDCANCEL);
          stage = Stage::Asked;
        }
        break;
      case Stage::Asked:
        // OK while a status request is waiting out the device, well before
        // its wait ends.
        if (QMessageBox* box = OpenBox();
            box && driver->WaitingSince(since) && Clock::now() - since < kBusyAfterEachBlock / 3) {
          ASSERT_TRUE(page.Loading());
          requestsBeforeCancel = device->Requests().size();
          box->button(QMessageBox::Ok)->click();
          stage = Stage::Confirmed;
        }
        break;
      case Stage::Confirmed:
        break;  // the page closes the wizard once the load has stopped
    }
  });
  ASSERT_EQ(stage, Stage::Confirmed);
  // The wait under way ends with the status request it belongs to; the
  // clear status takes the device back to idle; nothing else is sent.
  const auto requests = device->Requests();
  ASSERT_GE(requests.size(), requestsBeforeCancel);
  std::vector<Request> after;
  for (std::size_t i = requestsBeforeCancel; i < requests.size(); ++i) after.push_back(requests[i].request);
  EXPECT_EQ(after, (std::vector<Request>{Request::getStatus, Request::clrStatus}));
  EXPECT_EQ(device->State(), dfu::State::dfuIdle);
  EXPECT_EQ(device->RequestCount(Request::reset), 0u);
  EXPECT_EQ(device->Firmware(), kOldFirmware);
  EXPECT_EQ(result, ui::IDCANCEL);
  EXPECT_EQ(lastPage, kDownloadPage);
  // No message beyond the question.
  EXPECT_EQ(boxes.texts, std::vector<std::string>{kCancelQuestion});
}

}  // namespace
}  // namespace hestora::tests

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);  // also when the tests are only listed
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
