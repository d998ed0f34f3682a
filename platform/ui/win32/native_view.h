// The native view: the sheet as comctl32's property sheet in the Wizard97
// style (native_sheet.h), the system's message boxes, folder browser, shell
// open, message font, DPI and wait cursor. Timers and posted messages are
// serviced from the thread's message loop, also while a box is open, and
// the automation script runs there in real time. Work run aside runs on a
// thread of the view's; its results come back through the thread's loop.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/aside_worker.h"
#include "platform/ui/live_script.h"
#include "platform/ui/view.h"
#include "platform/ui/win32/ui_thread_queue.h"

namespace hestora::ui {

class NativeSheet;

class NativeView : public View, public UiObserver, public LiveScriptView {
 public:
  NativeView();
  ~NativeView() override;

  // View.
  std::int64_t NowMs() override;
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

  // UiObserver: keeps the windows in step with the model.
  void OnDialogCreated(CWnd& dialog, UINT templateId) override;
  void OnPageActivated(CPropertySheet& sheet, int index) override;
  void OnChanged(const WindowState& window, Change what) override;
  void OnWizardButtons(CPropertySheet& sheet, DWORD mask) override;

 private:
  // LiveScriptView.
  CPropertySheet* ScriptSheet() override { return m_sheet; }
  void Service() override;
  void ScheduleScript(int ms) override;
  void StopScript() override;
  void RequestClose() override;
  const MessageBoxRecord* OpenBox() override;
  void AnswerBox(int answer) override;
  void DismissBox() override;
  bool Screenshot(const std::string& path, std::string& error) override;
  bool WithoutDisplay() override;
  bool WorkAsideOutstanding() override { return m_aside.Outstanding(); }

  // A sheet button the user pressed; Cancel out of reach is the close box.
  void SheetButton(int id);

  std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
  CPropertySheet* m_sheet = nullptr;
  std::unique_ptr<NativeSheet> m_window;
  void* m_box = nullptr;  // the system's box window while one is open
  MessageBoxRecord* m_boxRecord = nullptr;
  std::optional<int> m_boxAnswer;
  std::unique_ptr<LiveScript> m_script;
  // Last, in this order: the work's thread ends before the queue it hands to goes.
  UiThreadQueue m_uiThread;
  AsideWorker m_aside;
};

}  // namespace hestora::ui
