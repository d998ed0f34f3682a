// The Qt view on the offscreen platform: a two-page sheet built from
// templates, walked by a script in real time, with screenshots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <vector>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ui/afx.h"
#include "platform/ui/qt/qt_view.h"
#include "platform/ui/run.h"

namespace hestora::ui {
namespace {

namespace fs = std::filesystem;

// Runs small wizards on the real Qt view, without a screen, and checks what the user would see and
// what the keyboard does. RegisterResources supplies the bitmaps, strings and dialog templates by
// number and has to run before a sheet is built from them. A CWinApp subclass builds the sheet in
// InitInstance and copies out its results, since the pages are gone afterwards. The sheet blocks
// inside RunApplicationInView, so input comes either from a script or from a QTimer started
// beforehand that fires in the sheet's event loop.
constexpr UINT kWatermark = 130, kHeader = 131;
constexpr int kTitle = 1001, kStatus = 1002, kAsk = 1003, kAgain = 1004;

// The bitmaps are made here in one plain colour each, so that a single pixel of a screenshot tells
// which of them was drawn. The files go into the given folder, which must exist and must stay
// until the run has ended.
void RegisterResources(const fs::path& folder) {
  QImage watermark(164, 314, QImage::Format_RGB32);
  watermark.fill(QColor(40, 90, 160));
  watermark.save(QString::fromStdString((folder / "watermark.png").string()));
  QImage header(49, 49, QImage::Format_RGB32);
  header.fill(QColor(200, 60, 40));
  header.save(QString::fromStdString((folder / "header.png").string()));
  RegisterBitmap({kWatermark, 164, 314, (folder / "watermark.png").string(), {}});
  RegisterBitmap({kHeader, 49, 49, (folder / "header.png").string(), {}});
  RegisterString(900, "Status page");
  RegisterString(901, "What the device is doing");

  // Positions and sizes in a template are in dialog units, which depend on the font named here,
  // while the bitmaps above are measured in pixels.
  DialogTemplate welcome{700, "Welcome page", 316, 193, "MS Shell Dlg", 8, {}};
  welcome.controls = {
      {kTitle, ControlKind::StaticText, 126, 21, 172, 36, "Welcome to the Test Wizard", 0, true, 0},
      {kAgain, ControlKind::CheckBox, 130, 113, 161, 10, "Start again", 0, true, 0},
  };
  RegisterDialog(welcome);
  DialogTemplate status{701, "Status", 315, 143, "MS Shell Dlg", 8, {}};
  status.controls = {
      {kStatus, ControlKind::StaticText, 7, 7, 301, 20, "Static", 0, true, 0},
      {kAsk, ControlKind::DefPushButton, 240, 48, 60, 14, "Ask", 0, true, 0},
      {1006, ControlKind::ProgressBar, 86, 88, 220, 11, "", 0, true, 0},
      {1007, ControlKind::DropDownList, 7, 48, 200, 67, "", CBS_SORT | WS_VSCROLL, true, 0},
  };
  RegisterDialog(status);
}

class WelcomePage : public CPropertyPage {
 public:
  // Hiding the header makes this an exterior page: it shows the watermark at the left instead of
  // the header strip.
  WelcomePage() : CPropertyPage(700) { m_psp.dwFlags |= PSP_HIDEHEADER; }
  BOOL OnSetActive() override {
    SetWizardButtons(PSWIZB_NEXT);
    return CPropertyPage::OnSetActive();
  }
};

class StatusPage : public CPropertyPage {
 public:
  StatusPage() : CPropertyPage(701, 0, 900, 901) {
    // MessageBox returns only when the box is answered, so `answer` is set then. It stays 0 if the
    // button was never pressed, which the keyboard tests rely on.
    OnClicked(kAsk, [this] { answer = MessageBox("Load it now?", "Warning", MB_OKCANCEL | MB_ICONEXCLAMATION); });
  }
  BOOL OnSetActive() override {
    // The Finish button takes the place of Next on the last page, and the keyboard tests recognise
    // the page by it.
    SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    SetTimer(0, 50);
    auto* list = static_cast<CComboBox*>(GetDlgItem(1007));
    // This runs on every visit to the page, also after Back and Next, so the list is emptied first
    // or the items would double.
    list->ResetContent();
    // The steps leave 1_12, 1_13, 1_14: the two added items sort to 1_12, 1_14; 1_13 is inserted
    // at index 1, between them; 0_99 sorts to the front and is deleted again at index 0.
    list->AddString("TalvioII_1_14");
    list->AddString("TalvioII_1_12");
    list->InsertString(1, "TalvioII_1_13");
    list->AddString("TalvioII_0_99");
    list->DeleteString(0);  // the sorted list put it first
    list->SetCurSel(0);
    static_cast<CProgressCtrl*>(GetDlgItem(1006))->SetPos(40);
    return CPropertyPage::OnSetActive();
  }
  BOOL OnKillActive() override {
    // The timer is started on each activation, so it is stopped here to keep it from ticking while
    // another page is shown.
    KillTimer(0);
    return CPropertyPage::OnKillActive();
  }
  void OnTimer(UINT_PTR) override {
    SetDlgItemText(kStatus, "Ticks: " + std::to_string(++ticks));
    // The Qt widgets are read, not the CComboBox, so this tells whether the changes reached the
    // screen. The list is cleared first to hold the last tick alone; with more than one combo box
    // in the program their items would be mixed.
    shownItems.clear();
    for (QWidget* widget : QApplication::allWidgets()) {
      if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        for (int i = 0; i < combo->count(); ++i) shownItems.push_back(combo->itemText(i).toStdString());
      }
    }
  }
  int ticks = 0;
  std::vector<std::string> shownItems;  // what the Qt list held at the last tick
  int answer = 0;
};

class TwoPageApp : public CWinApp {
 public:
  TwoPageApp() : CWinApp("hestora") {}
  BOOL InitInstance() override {
    // The pages are declared before the sheet, so they are destroyed after it and the sheet never
    // refers to a dead page.
    WelcomePage welcome;
    StatusPage status;
    CPropertySheet sheet;
    sheet.m_psh.dwFlags |= PSH_WIZARD97 | PSH_WATERMARK | PSH_HEADER | PSH_NOCONTEXTHELP;
    sheet.m_psh.pszbmWatermark = kWatermark;
    sheet.m_psh.pszbmHeader = kHeader;
    sheet.AddPage(&welcome);
    sheet.AddPage(&status);
    // The main window is a local object, so the pointer has to be cleared again before
    // InitInstance returns.
    m_pMainWnd = &sheet;
    result = static_cast<int>(sheet.DoModal());
    m_pMainWnd = nullptr;
    // The results are copied into the application while the pages still exist; the test reads them
    // after the run.
    ticksAtEnd = status.ticks;
    shownItems = status.shownItems;
    answer = status.answer;
    // FALSE ends the program: all its work was done inside DoModal, and no message loop is to
    // follow.
    return FALSE;
  }
  int result = 0;
  int ticksAtEnd = 0;
  int answer = 0;
  std::vector<std::string> shownItems;
};

TEST(QtView, WalksATwoPageSheetFromTemplatesAndSavesScreenshots) {
  fs::path folder = fs::temp_directory_path() / ("hestora-qt-view-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  RegisterResources(folder);
  // The screenshots go to the output folder and not to the temporary one, so they remain for a
  // look after the test.
  const fs::path shots = fs::path(HESTORA_TEST_OUTPUT_DIR);
  // The wait lies between the box opening and its answer, to give the page's timer time to tick
  // behind the box. The buttons value 2 means that Next alone is available.
  std::ofstream(folder / "walk.script") << "expect page 0\n"
                                           "expect buttons 2\n"
                                           "screenshot "
                                        << (shots / "qt-view-exterior.png").string()
                                        << "\n"
                                           "next\n"
                                           "expect caption \"Status\"\n"
                                           "expect visible 12325 yes\n"
                                           "click 1003\n"
                                           "expect box \"Warning\" \"Load it now?\"\n"
                                           "wait 300\n"
                                           "answer OK\n"
                                           "select 1007 \"TalvioII_1_14\"\n"
                                           "screenshot "
                                        << (shots / "qt-view-interior.png").string()
                                        << "\n"
                                           "finish\n"
                                           "expect closed finish\n";
  ::setenv("HESTORA_UI_SCRIPT", (folder / "walk.script").c_str(), 1);
  TwoPageApp app;
  QtView view;
  char name[] = "hestora";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(RunApplicationInView(app, 1, argv, view), 0);
  ::unsetenv("HESTORA_UI_SCRIPT");

  EXPECT_EQ(app.result, ID_WIZFINISH);
  EXPECT_EQ(app.answer, IDOK);
  // A wait of 300 ms has room for six ticks of 50 ms. Asking for four leaves slack for a slow
  // machine.
  EXPECT_GE(app.ticksAtEnd, 4);  // the 50 ms timer kept running while the box was open
  EXPECT_EQ(app.shownItems, (std::vector<std::string>{"TalvioII_1_12", "TalvioII_1_13", "TalvioII_1_14"}));
  QImage exterior(QString::fromStdString((shots / "qt-view-exterior.png").string()));
  QImage interior(QString::fromStdString((shots / "qt-view-interior.png").string()));
  // An image that could not be loaded is null and has no pixels, so the test stops before it reads
  // any.
  ASSERT_FALSE(exterior.isNull());
  ASSERT_FALSE(interior.isNull());
  EXPECT_EQ(exterior.size(), interior.size());
  EXPECT_EQ(exterior.pixelColor(10, 10), QColor(40, 90, 160));                     // watermark at the left
  // The probe is 20 pixels in from the right edge and 20 down, well within a header bitmap of 49
  // by 49 pixels near that corner.
  EXPECT_EQ(interior.pixelColor(interior.width() - 20, 20), QColor(200, 60, 40));  // header bitmap at the right
  fs::remove_all(folder);
}

// The sheet's window, once it is shown.
QWidget* SheetDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (qobject_cast<QDialog*>(widget) && widget->isVisible()) return widget;
  return nullptr;
}

std::string FocusedText() {
  QWidget* sheet = SheetDialog();
  // A check box is no QPushButton, so focus on it gives an empty text, as does a missing sheet or
  // no focus at all. The expected lists below use "" for the check box.
  auto* button = sheet ? qobject_cast<QPushButton*>(sheet->focusWidget()) : nullptr;
  return button ? button->text().toStdString() : "";
}

// Presses a key on the sheet's focused widget, as a user at the keyboard does.
void Press(Qt::Key key) {
  QWidget* sheet = SheetDialog();
  ASSERT_NE(sheet, nullptr);
  // With nothing focused the key goes to the sheet itself, which still handles Enter and Escape.
  QTest::keyClick(sheet->focusWidget() ? sheet->focusWidget() : sheet, key);
}

// Runs the two-page sheet with the keys pressed from the event loop, and
// returns the focused button's text before each key.
int RunWithKeys(TwoPageApp& app, const std::vector<Qt::Key>& keys, std::vector<std::string>& focused) {
  fs::path folder = fs::temp_directory_path() / ("hestora-qt-keys-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  RegisterResources(folder);
  std::size_t next = 0;
  QTimer presser;
  int idle = 0;
  QObject::connect(&presser, &QTimer::timeout, [&] {
    // The timer already runs before the sheet is shown and after it has closed. Those ticks must
    // not use up a key.
    if (!SheetDialog()) return;
    // A sheet the keys did not end is closed, for the test to tell.
    if (next == keys.size()) {
      // 25 ticks of 20 ms give the sheet half a second to end by itself. Comparing with == closes
      // it once, not on every later tick.
      if (++idle == 25) SheetDialog()->close();
      return;
    }
    // The focus is noted before the key is sent, since the key may turn the page or end the sheet.
    // The index moves on before Press runs, so a tick that comes while the key is still being
    // handled takes the next key and not the same one again.
    focused.push_back(FocusedText());
    Press(keys[next++]);
  });
  // The timer is started before the run because RunApplicationInView returns only when the sheet
  // is closed.
  presser.start(20);
  QtView view;
  char name[] = "hestora";
  char* argv[] = {name, nullptr};
  const int status = RunApplicationInView(app, 1, argv, view);
  fs::remove_all(folder);
  return status;
}

TEST(QtViewKeyboard, EnterPressesNextThenFinishNotThePagesDefaultButton) {
  TwoPageApp app;
  std::vector<std::string> focused;
  // Return and Enter are different keys in Qt, the second being the one on the number pad; both
  // have to work.
  EXPECT_EQ(RunWithKeys(app, {Qt::Key_Return, Qt::Key_Enter}, focused), 0);
  EXPECT_EQ(app.result, ID_WIZFINISH);
  EXPECT_EQ(app.answer, 0);  // the page's "Ask" default push button was not pressed
  EXPECT_EQ(focused, (std::vector<std::string>{"Next >", "Finish"}));
}

// Enter presses the push button that has the focus, and the default one
// only while the focus is on something else (the check box).
TEST(QtViewKeyboard, EnterPressesTheFocusedSheetButton) {
  TwoPageApp cancelled;
  std::vector<std::string> focused;
  // Tab moves from Next to the check box and from there to Cancel. Return then presses Cancel,
  // although Next is the default button.
  EXPECT_EQ(RunWithKeys(cancelled, {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return}, focused), 0);
  EXPECT_EQ(cancelled.result, IDCANCEL);
  EXPECT_EQ(focused, (std::vector<std::string>{"Next >", "", "Cancel"}));

  TwoPageApp finished;
  // RunWithKeys appends to the list, so the first run's entries have to go.
  focused.clear();
  // Next, then on the status page Back; on the welcome page again the check
  // box (the focus stays on the page's control), then Next and Finish.
  const std::vector<Qt::Key> keys = {Qt::Key_Return, Qt::Key_Tab,    Qt::Key_Return,
                                     Qt::Key_Tab,    Qt::Key_Return, Qt::Key_Return};
  EXPECT_EQ(RunWithKeys(finished, keys, focused), 0);
  EXPECT_EQ(finished.result, ID_WIZFINISH);
  // Two ways of using Return meet here: on "< Back" it presses the focused button, and on the
  // check box, noted as "", it presses the default Next. The last Return finds Finish focused.
  EXPECT_EQ(focused, (std::vector<std::string>{"Next >", "Finish", "< Back", "Next >", "", "Finish"}));
}

TEST(QtViewKeyboard, SpacePressesTheFocusedNextAndEscapeCancels) {
  TwoPageApp app;
  std::vector<std::string> focused;
  EXPECT_EQ(RunWithKeys(app, {Qt::Key_Space, Qt::Key_Escape}, focused), 0);
  EXPECT_EQ(app.result, IDCANCEL);
  EXPECT_EQ(focused.size(), 2u);
  // The text has changed from "Next >", so Space pressed the button. Escape then cancels from the
  // second page as well.
  EXPECT_EQ(focused.back(), "Finish");  // Space had moved the wizard on
}

// A page that works on the user-interface thread without returning to the
// event loop, as the firmware load does.
class BusyPage : public CPropertyPage {
 public:
  BusyPage() : CPropertyPage(701, 0, 900, 901) {
    OnClicked(kAsk, [this] {
      // The cursor lives until the handler returns, so it covers every step of the loop and is
      // taken down without a call.
      CWaitCursor wait;
      auto* bar = static_cast<CProgressCtrl*>(GetDlgItem(1006));
      for (int step = 1; step <= 5; ++step) {
        // The loop gives no control back to Qt, so nothing would be painted if the view waited for
        // the event loop. The setters themselves must bring the change to the screen.
        bar->SetPos(step * 20);
        SetDlgItemText(kStatus, "Step " + std::to_string(step));
        // The flag starts true and can only go to false, so one step without the wait cursor is
        // enough to fail the test.
        waitCursorShown = waitCursorShown && QApplication::overrideCursor() &&
                          QApplication::overrideCursor()->shape() == Qt::WaitCursor;
      }
      done = true;
    });
  }
  BOOL OnSetActive() override {
    SetWizardButtons(PSWIZB_FINISH);
    return CPropertyPage::OnSetActive();
  }
  bool done = false;
  bool waitCursorShown = true;
};

class BusyApp : public CWinApp {
 public:
  BusyApp() : CWinApp("hestora") {}
  BOOL InitInstance() override {
    CPropertySheet sheet;
    sheet.m_psh.dwFlags |= PSH_WIZARD97 | PSH_HEADER;
    sheet.AddPage(&page);
    m_pMainWnd = &sheet;
    sheet.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
  }
  // The page is a member and not a local of InitInstance, because the timer callback and the test
  // read it from outside and after the run.
  BusyPage page;
};

// Records what was painted while the page was busy.
class PaintRecorder : public QObject {
 public:
  // A filter on the application object sees the events of the widgets without being installed on
  // each, even of those made later. It needs a QApplication that already exists.
  PaintRecorder() { qApp->installEventFilter(this); }
  ~PaintRecorder() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* object, QEvent* event) override {
    // False lets the event go on to its widget. Returning true would swallow the painting that is
    // being recorded.
    if (event->type() != QEvent::Paint || !m_busy) return false;
    // The value is read at the moment of painting, so it tells what was shown and not merely what
    // was set.
    if (auto* bar = qobject_cast<QProgressBar*>(object)) progress.push_back(bar->value());
    if (auto* label = qobject_cast<QLabel*>(object); label && label->text().startsWith("Step"))
      texts.push_back(label->text().toStdString());
    return false;
  }
  void Busy(bool on) { m_busy = on; }
  std::vector<int> progress;
  std::vector<std::string> texts;

 private:
  bool m_busy = false;
};

TEST(QtViewPainting, ProgressAndStatusArePaintedWhileThePageIsBusy) {
  fs::path folder = fs::temp_directory_path() / ("hestora-qt-busy-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  RegisterResources(folder);
  BusyApp app;
  PaintRecorder recorder;
  QTimer clicker;
  QObject::connect(&clicker, &QTimer::timeout, [&] {
    // A user clicks what is on the screen: the window must be exposed.
    QWidget* sheet = SheetDialog();
    // The sheet may exist before it is exposed, and painting then leaves no trace. Once the work
    // is done, later ticks do nothing, so the button is clicked once.
    if (!sheet || !sheet->windowHandle() || !sheet->windowHandle()->isExposed() || app.page.done) return;
    for (auto* button : sheet->findChildren<QPushButton*>())
      if (button->text() == "Ask" && button->isVisible()) {
        // click() runs the handler before it returns, so the flag covers exactly the busy time and
        // leaves out the ordinary painting before and after.
        recorder.Busy(true);
        button->click();
        recorder.Busy(false);
        // Return is sent from a later turn of the event loop, after this callback has finished,
        // because it ends the sheet whose buttons are being walked here.
        QTimer::singleShot(0, [] { Press(Qt::Key_Return); });
        return;
      }
  });
  clicker.start(20);
  QtView view;
  char name[] = "hestora";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(RunApplicationInView(app, 1, argv, view), 0);
  fs::remove_all(folder);

  ASSERT_TRUE(app.page.done);
  // Each step was painted (a widget may be painted more than once per step).
  auto steps = [](auto painted) {
    // unique drops only neighbours that are equal: 20, 20, 40 becomes 20, 40, but 20, 40, 20
    // stays, so a bar that jumps back would still fail.
    painted.erase(std::unique(painted.begin(), painted.end()), painted.end());
    return painted;
  };
  EXPECT_EQ(steps(recorder.progress), (std::vector<int>{20, 40, 60, 80, 100}));
  EXPECT_EQ(steps(recorder.texts), (std::vector<std::string>{"Step 1", "Step 2", "Step 3", "Step 4", "Step 5"}));
  EXPECT_TRUE(app.page.waitCursorShown);
  // The override cursor has to be gone after the run, or the whole program would keep showing it.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace hestora::ui

// The program has its own main because widgets need a QApplication, and one has to last through
// all the tests. The platform is set before it is constructed, since that is when Qt chooses it;
// the last argument 0 keeps a value that the environment already has, so the tests can also be run
// on a real screen.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);  // also when the tests are only listed
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
