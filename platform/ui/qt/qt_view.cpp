/*
 * Shows a property sheet with Qt Widgets and runs the program's message loop inside Qt's event
 * loop. User input and the wake and due timers lead to Service, which delivers posted messages and
 * due window timers, arms m_dueTimer for the next one and quits RunModal's loop once the sheet has
 * ended. Message boxes run a nested loop, in which those timers go on firing. Work set aside runs
 * on one worker thread, and its completion is queued back to this object's thread.
 */
#include "platform/ui/qt/qt_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <climits>

#include "platform/core/shared_clock.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/qt/sheet_window.h"
#include "platform/ui/qt/widget_helpers.h"
#include "platform/ui/script_runner.h"
#include "platform/ui/shell_open.h"

namespace hestora::ui {
namespace {

QMessageBox::StandardButton StandardOf(int answer) {
  switch (answer) {
    case IDOK:
      return QMessageBox::Ok;
    case IDCANCEL:
      return QMessageBox::Cancel;
    case IDABORT:
      return QMessageBox::Abort;
    case IDRETRY:
      return QMessageBox::Retry;
    case IDIGNORE:
      return QMessageBox::Ignore;
    case IDYES:
      return QMessageBox::Yes;
    case IDNO:
      return QMessageBox::No;
    default:
      return QMessageBox::NoButton;
  }
}

QMessageBox::Icon IconOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

bool QtView::WithoutDisplay() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void QtView::RequestClose() {
  if (m_window) m_window->reject();
}

// An answered box counts as no longer open, although exec has yet to return, so it is not offered
// for a second answer.
const MessageBoxRecord* QtView::OpenBox() { return m_box && !m_boxAnswer ? m_boxRecord : nullptr; }

void QtView::AnswerBox(int answer) {
  if (!m_box) return;
  // Stored before the click, because ShowMessageBox reads it ahead of clickedButton once exec
  // returns.
  m_boxAnswer = answer;
  if (QAbstractButton* button = m_box->button(StandardOf(answer))) button->click();
}

void QtView::DismissBox() {
  if (m_box) m_box->reject();
}

QtView::QtView() {
  m_clock.start();
  platform::ProcessClock()->RunFrom(std::chrono::milliseconds(0));
  m_wakeTimer.setSingleShot(true);
  m_dueTimer.setSingleShot(true);
  m_scriptTimer.setSingleShot(true);
  connect(&m_wakeTimer, &QTimer::timeout, this, [this] { Service(); });
  connect(&m_dueTimer, &QTimer::timeout, this, [this] { Service(); });
  connect(&m_scriptTimer, &QTimer::timeout, this, [this] { ScriptTick(); });
  AddObserver(this);
}

// The worker leaves only when the queue is empty, so join also waits for work still queued.
// Setting the flag under the mutex keeps the worker from missing it between testing its condition
// and going to sleep.
QtView::~QtView() {
  {
    std::lock_guard lock(m_asideMutex);
    m_asideEnds = true;
  }
  m_asideChanged.notify_all();
  if (m_asideThread.joinable()) m_asideThread.join();
  RemoveObserver(this);
}

void QtView::RunAside(std::function<void()> work, std::function<void()> done) {
  // Counts work until its done callback is back. No lock guards it, so RunAside belongs on the
  // user-interface thread.
  ++m_asideNotBack;
  {
    std::lock_guard lock(m_asideMutex);
    m_aside.emplace_back(std::move(work), std::move(done));
    if (!m_asideThread.joinable()) m_asideThread = std::thread([this] { RunWorkAside(); });
  }
  m_asideChanged.notify_all();
}

void QtView::RunWorkAside() {
  std::unique_lock lock(m_asideMutex);
  for (;;) {
    m_asideChanged.wait(lock, [this] { return m_asideEnds || !m_aside.empty(); });
    if (m_aside.empty()) return;
    auto [work, done] = std::move(m_aside.front());
    m_aside.pop_front();
    // Set under the same lock as the pop, so FinishAside cannot see an empty queue and an idle
    // worker while this work is about to run.
    m_asideRunning = true;
    lock.unlock();
    work();
    // Queued to the user-interface thread's event loop (also a box's).
    QMetaObject::invokeMethod(
        this,
        [this, done = std::move(done)] {
          // Lowered first, so done finds its own work no longer outstanding.
          --m_asideNotBack;
          done();
          // What it did (a posted message, a timer, the sheet's end) is
          // seen to as after any other input.
          Wake();
        },
        Qt::QueuedConnection);
    lock.lock();
    m_asideRunning = false;
    m_asideChanged.notify_all();
  }
}

// Queued like each work's done, so it comes before it.
void QtView::RunOnUiThread(std::function<void()> fn) {
  QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

// Waits for the work alone: done callbacks may still sit in the event queue afterwards. Called
// from inside a piece of work it would never return, as m_asideRunning stays true until that work
// ends.
void QtView::FinishAside() {
  std::unique_lock lock(m_asideMutex);
  m_asideChanged.wait(lock, [this] { return m_aside.empty() && !m_asideRunning; });
}

void QtView::Wake() {
  if (!m_wakeTimer.isActive()) m_wakeTimer.start(0);
}

void QtView::Service() {
  MessageLoop& loop = MessageLoop::Instance();
  loop.ProcessPosted();
  while (!(m_sheet && m_sheet->IsEnded()) && loop.FireOneDue(NowMs())) loop.ProcessPosted();
  EndIfDone();
  // An overdue timer gives a wait of 0 and a far one at most INT_MAX: due at 1500 with the clock
  // at 1200 waits 300 ms, due at 1100 waits 0.
  if (std::optional<std::int64_t> due = loop.NextDue())
    m_dueTimer.start(static_cast<int>(std::clamp<std::int64_t>(*due - NowMs(), 0, INT_MAX)));
  else
    m_dueTimer.stop();
}

void QtView::EndIfDone() {
  if (m_sheet && m_sheet->IsEnded() && m_loop) m_loop->quit();
}

int QtView::RunModal(CPropertySheet& sheet) {
  m_sheet = &sheet;
  // The window must exist before Open, since OnDialogCreated and OnPageActivated do nothing
  // without one.
  m_window = std::make_unique<SheetWindow>(sheet, [this] { Service(); });
  sheet.Open();
  m_window->show();
  m_window->SyncButtons();
  Service();
  if (m_script) ScheduleScript(0);
  // Service may already have ended the sheet. EndIfDone had no loop to quit then, so entering exec
  // now would wait for an end that has passed.
  if (!sheet.IsEnded()) {
    QEventLoop loop;
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
  }
  m_scriptTimer.stop();
  int result = sheet.Result();
  sheet.Close();
  if (m_script) m_script->RunAfterClose();
  // Released after Close and the script's closing steps, so changes reported during them still
  // find a window.
  m_window.reset();
  m_sheet = nullptr;
  return result;
}

void QtView::OnSheetDestroyed(CPropertySheet* sheet) {
  if (m_sheet == sheet) m_sheet = nullptr;
}

void QtView::OnDialogCreated(CWnd& dialog, UINT) {
  if (m_window) m_window->AddDialog(dialog);
}

void QtView::OnPageActivated(CPropertySheet& sheet, int index) {
  if (m_window && &sheet == m_sheet) m_window->ShowPage(index);
}

void QtView::OnChanged(const WindowState& window, Change what) {
  if (m_window) m_window->Update(window, what);
}

int QtView::ShowMessageBox(CWnd*, MessageBoxRecord& record) {
  QMessageBox box(IconOf(record.type), QString::fromStdString(record.caption), DisplayText(record.text),
                  QMessageBox::NoButton, m_window.get());
  std::vector<int> answers;
  for (int answer : {IDOK, IDYES, IDNO, IDABORT, IDRETRY, IDIGNORE, IDCANCEL})
    if (IsAnswerAllowed(record.type, answer)) {
      box.addButton(StandardOf(answer));
      answers.push_back(answer);
    }
  box.setDefaultButton(StandardOf(DefaultAnswer(record.type)));

  // exec handles timers and posted messages, which may open another box on top, so the outer box's
  // state is kept here and put back below.
  QPointer<QMessageBox> outerBox = m_box;
  MessageBoxRecord* outerRecord = m_boxRecord;
  std::optional<int> outerAnswer = m_boxAnswer;
  m_box = &box;
  m_boxRecord = &record;
  m_boxAnswer.reset();
  box.exec();
  // The default answer is the last resort. An answer given through AnswerBox comes first, then the
  // button clicked, then IDCANCEL if the box type allows it.
  int answer = DefaultAnswer(record.type);
  if (m_boxAnswer) {
    answer = *m_boxAnswer;
  } else if (QAbstractButton* clicked = box.clickedButton()) {
    for (int candidate : answers)
      if (box.button(StandardOf(candidate)) == clicked) answer = candidate;
  } else if (IsAnswerAllowed(record.type, IDCANCEL)) {
    answer = IDCANCEL;  // closed with Esc or the close box
  }
  m_box = outerBox;
  m_boxRecord = outerRecord;
  m_boxAnswer = outerAnswer;
  return answer;
}

std::optional<std::string> QtView::BrowseForFolder(CWnd*, const std::string& title) {
  if (m_script) return *m_script->TakeFolder();
  QString chosen = QFileDialog::getExistingDirectory(m_window.get(), QString::fromStdString(title));
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.toStdString();
}

INT_PTR QtView::ShellOpen(const std::string& path) {
  if (m_script)
    if (std::optional<INT_PTR> result = m_script->TakeOpenResult()) return *result;
  return LaunchOpenCommand(path);
}

int QtView::LogPixelsY() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? static_cast<int>(screen->logicalDotsPerInchY() + 0.5) : 96;
}

LOGFONT QtView::MessageFont() {
  QFont font = QApplication::font();
  LOGFONT result;
  SetFaceName(result, font.family().toLatin1().constData());
  // pixelSize is -1 for a font set in points, which is then converted: 10 points at 96 dots per
  // inch give 13.33, plus 0.5, cut to 13.
  int pixels = font.pixelSize() > 0 ? font.pixelSize() : static_cast<int>(font.pointSizeF() * LogPixelsY() / 72 + 0.5);
  result.lfHeight = -pixels;
  result.lfWeight = font.bold() ? FW_BOLD : FW_NORMAL;
  return result;
}

// Qt stacks override cursors, so each call with true needs its own call with false.
void QtView::SetWaitCursor(bool on) {
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

bool QtView::Screenshot(const std::string& path, std::string& error) {
  if (!m_window) {
    error = "the wizard is not shown";
    return false;
  }
  if (!m_window->grab().save(QString::fromStdString(path), "PNG")) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

ScriptRunner* QtView::StartScript(Script script) {
  m_script = std::make_unique<LiveScript>(std::move(script), *this);
  return &m_script->Runner();
}

// The end is checked after the step, as the step may have closed the sheet.
void QtView::ScriptTick() {
  if (!m_script) return;
  m_script->Tick();
  EndIfDone();
}

}  // namespace hestora::ui
