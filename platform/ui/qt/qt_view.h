// The Qt 6 Widgets view: the sheet as a real window in the Wizard97 look
// (watermark on exterior pages, header with title, subtitle and bitmap on
// interior pages, controls placed from the templates' dialog units), modal
// message boxes that run a nested loop (timers keep firing meanwhile), and
// the automation script driven from the event loop in real time.
// A QApplication must exist before the view is made.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/live_script.h"
#include "platform/ui/view.h"

class QEventLoop;
class QMessageBox;

namespace hestora::ui {

class SheetWindow;

class QtView : public QObject, public View, public UiObserver, public LiveScriptView {
 public:
  QtView();
  ~QtView() override;

  // View.
  std::int64_t NowMs() override { return m_clock.elapsed(); }
  int RunModal(CPropertySheet& sheet) override;
  int ShowMessageBox(CWnd* owner, MessageBoxRecord& box) override;
  std::optional<std::string> BrowseForFolder(CWnd* owner, const std::string& title) override;
  INT_PTR ShellOpen(const std::string& path) override;
  int LogPixelsY() override;
  LOGFONT MessageFont() override;
  void SetWaitCursor(bool on) override;
  void Wake() override;
  ScriptRunner* StartScript(Script script) override;
  void OnSheetDestroyed(CPropertySheet* sheet) override;
  void RunAside(std::function<void()> work, std::function<void()> done) override;
  void FinishAside() override;
  void RunOnUiThread(std::function<void()> fn) override;

  // UiObserver: keeps the widgets in step with the model.
  void OnDialogCreated(CWnd& dialog, UINT templateId) override;
  void OnPageActivated(CPropertySheet& sheet, int index) override;
  void OnChanged(const WindowState& window, Change what) override;

  // Saves a picture of the sheet window; false with a reason otherwise.
  bool Screenshot(const std::string& path, std::string& error) override;

 private:
  // LiveScriptView.
  CPropertySheet* ScriptSheet() override { return m_sheet; }
  void ScheduleScript(int ms) override { m_scriptTimer.start(ms); }
  void StopScript() override { m_scriptTimer.stop(); }
  void RequestClose() override;
  const MessageBoxRecord* OpenBox() override;
  void AnswerBox(int answer) override;
  void DismissBox() override;
  bool WithoutDisplay() override;
  bool WorkAsideOutstanding() override { return m_asideNotBack > 0; }

  // Delivers posted messages and due timers, then waits for the next due one.
  void Service() override;
  void EndIfDone();
  void ScriptTick();

  QElapsedTimer m_clock;
  QTimer m_wakeTimer;  // posted messages
  QTimer m_dueTimer;   // the next window timer
  QTimer m_scriptTimer;
  CPropertySheet* m_sheet = nullptr;
  std::unique_ptr<SheetWindow> m_window;
  QEventLoop* m_loop = nullptr;

  QPointer<QMessageBox> m_box;
  MessageBoxRecord* m_boxRecord = nullptr;
  std::optional<int> m_boxAnswer;

  std::unique_ptr<LiveScript> m_script;

  // Work run aside, on one thread of the view's, in order.
  void RunWorkAside();
  std::mutex m_asideMutex;
  std::condition_variable m_asideChanged;
  std::deque<std::pair<std::function<void()>, std::function<void()>>> m_aside;
  bool m_asideRunning = false;
  bool m_asideEnds = false;
  int m_asideNotBack = 0;  // user-interface thread only
  std::thread m_asideThread;
};

}  // namespace hestora::ui
