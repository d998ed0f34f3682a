// The seam between the wizard model and what shows it: a view runs the
// message loop's clock, shows modal boxes, and hears of every change. There
// are three views: headless (headless.h), Qt (qt/qt_view.h) and, on Windows,
// the native property sheet (win32/native_view.h). Observers (the
// transcript, the Qt widgets) hear of changes as they happen.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/gdi.h"
#include "platform/ui/types.h"
#include "platform/ui/window_state.h"

namespace hestora::ui {

class CPropertySheet;
struct Script;
class ScriptRunner;

struct MessageBoxRecord {
  std::string caption;
  std::string text;
  UINT type = MB_OK;  // buttons and icon
  int answer = 0;     // IDOK, IDCANCEL... once answered
  std::int64_t timeMs = 0;
};

// The buttons of a box type in their order, and the default (first) one.
std::string ButtonsName(UINT type);  // "OK", "OKCANCEL", "YESNO", ...
std::string IconName(UINT type);     // "error", "exclamation", "question", "information", "none"
std::string AnswerName(int answer);  // "OK", "CANCEL", "YES"...; the number otherwise
bool IsAnswerAllowed(UINT type, int answer);
int DefaultAnswer(UINT type);

class UiObserver {
 public:
  virtual ~UiObserver() = default;
  virtual void OnSheetOpened(CPropertySheet& /*sheet*/) {}
  virtual void OnSheetEnded(CPropertySheet& /*sheet*/, int /*result*/) {}
  // A page window was created from its template (all controls exist).
  virtual void OnDialogCreated(CWnd& /*dialog*/, UINT /*templateId*/) {}
  virtual void OnPageActivated(CPropertySheet& /*sheet*/, int /*index*/) {}
  virtual void OnChanged(const WindowState& /*window*/, Change /*what*/) {}
  virtual void OnWizardButtons(CPropertySheet& /*sheet*/, DWORD /*mask*/) {}
  virtual void OnMessageBox(const MessageBoxRecord& /*box*/) {}  // after it was answered
  virtual void OnWaitCursor(bool /*on*/) {}
  virtual void OnShellOpen(const std::string& /*path*/, INT_PTR /*result*/) {}
  virtual void OnFolderBrowser(const std::string& /*title*/, const std::optional<std::string>& /*chosen*/) {}
  // Something the user did (or the script did for the user).
  virtual void OnUserAction(const std::string& /*action*/) {}
};

void AddObserver(UiObserver* observer);
void RemoveObserver(UiObserver* observer);

class View {
 public:
  virtual ~View() = default;
  // Milliseconds on the loop's clock (virtual in the headless view).
  virtual std::int64_t NowMs() = 0;
  // Opens the sheet and runs the loop until it ends; returns its result.
  virtual int RunModal(CPropertySheet& sheet) = 0;
  // Shows a modal box (the loop keeps running meanwhile) and returns the answer.
  virtual int ShowMessageBox(CWnd* owner, MessageBoxRecord& box) = 0;
  virtual std::optional<std::string> BrowseForFolder(CWnd* owner, const std::string& title) = 0;
  virtual INT_PTR ShellOpen(const std::string& path) = 0;
  virtual int LogPixelsY() = 0;
  virtual LOGFONT MessageFont() = 0;
  virtual void SetWaitCursor(bool on) = 0;
  // A message was posted or a timer changed: the loop should look soon.
  virtual void Wake() {}
  // Runs an automation script while the sheet is shown; the view owns the
  // runner, which tells afterwards whether the script failed.
  virtual ScriptRunner* StartScript(Script script) = 0;
  // The sheet object is going away: drop every reference to it.
  virtual void OnSheetDestroyed(CPropertySheet* /*sheet*/) {}
  // Runs work off the user-interface thread and then done on it, in the
  // order asked for, one work at a time. A view whose loop does not run by
  // itself (the headless one: its clock moves only when told) runs both at
  // once.
  virtual void RunAside(std::function<void()> work, std::function<void()> done) {
    work();
    done();
  }
  // Returns once every work asked for has run (not its done).
  virtual void FinishAside() {}
  // From work run aside: runs fn on the user-interface thread, in the order
  // asked for and before that work's done. Where work runs at once, so does fn.
  virtual void RunOnUiThread(std::function<void()> fn) { fn(); }
};

// The view the framework uses; the headless one unless another was set.
View& CurrentView();
// Installs a view (null: back to the built-in headless one). Returns the previous.
View* SetCurrentView(View* view);

}  // namespace hestora::ui
