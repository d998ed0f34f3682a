// The headless view and its test API: a virtual clock, timers fired as the
// test advances it, message boxes, the folder browser and the shell answered
// by the test, and a record of every box shown.
//
// A test either opens a sheet non-modally (Open) and drives it step by step,
// or lets code that calls DoModal run a driver function set beforehand:
//
//   HeadlessView view;                      // becomes the current view
//   view.QueueAnswer(IDCANCEL);              // for the next message box
//   view.Open(sheet);                       // first page active
//   EXPECT_TRUE(view.Next());
//   view.Advance(1000);                     // timers due within 1 s fire
//   EXPECT_EQ(view.Boxes().back().text, "...");
//
// Every action processes the posted messages (and pending paints) before it
// returns, so the wizard buttons it caused are in effect afterwards.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/property_sheet.h"
#include "platform/ui/view.h"

namespace hestora::ui {

class HeadlessView : public View {
 public:
  // Installs itself as the current view; the destructor restores the previous.
  HeadlessView();
  ~HeadlessView() override;
  HeadlessView(const HeadlessView&) = delete;
  HeadlessView& operator=(const HeadlessView&) = delete;

  // Clock. Advance fires every timer due up to now + ms in due order (equal
  // times in the order the timers were set), processing posted messages
  // after each, then leaves the clock at now + ms.
  std::int64_t NowMs() override { return m_now; }
  void Advance(std::int64_t ms);
  // Processes posted messages and paints; no time passes.
  void Pump();

  // Non-modal sheet for tests. Open creates the sheet and activates its
  // first page; Close ends a sheet that is still open (as an abandoned run).
  void Open(CPropertySheet& sheet);
  void Close();
  CPropertySheet* Sheet() const { return m_sheet; }
  bool IsOpen() const;

  // User actions; false when the button or control cannot be used (missing,
  // hidden or disabled) or no sheet is open.
  bool Press(int buttonId);  // ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDCANCEL, IDHELP
  bool Next() { return Press(ID_WIZNEXT); }
  bool Back() { return Press(ID_WIZBACK); }
  bool Finish() { return Press(ID_WIZFINISH); }
  bool Cancel() { return Press(IDCANCEL); }
  // Clicks a control of the active page (a check box toggles first).
  bool Click(int controlId);
  // Sets a check box by clicking it when its state differs.
  bool SetCheck(int controlId, bool checked);
  // Selects the combo item with exactly this text, as the user would
  // (CBN_SELCHANGE follows).
  bool Select(int controlId, const std::string& text);
  // The close request of the window's close box: WM_CLOSE to the sheet.
  void RequestClose();
  // A control of the active page, else of the sheet; null when neither has it.
  CWnd* Control(int id) const;

  // DoModal in this view opens the sheet, runs the driver and, when the
  // driver returns with the sheet still open, closes it with IDCANCEL.
  void SetModalDriver(std::function<void(HeadlessView&)> driver) { m_driver = std::move(driver); }

  // Message boxes: the queued answers first, then the handler, else the
  // box's default (first) button. Every box is recorded.
  void QueueAnswer(int answer) { m_answers.push_back(answer); }
  void SetBoxHandler(std::function<int(const MessageBoxRecord&)> handler) { m_boxHandler = std::move(handler); }
  const std::vector<MessageBoxRecord>& Boxes() const { return m_boxes; }
  void ClearBoxes() { m_boxes.clear(); }

  // Folder browser: the queued answers first (nullopt: cancelled), then the
  // handler, else cancelled.
  void QueueFolder(std::optional<std::string> folder) { m_folders.push_back(std::move(folder)); }
  void SetFolderHandler(std::function<std::optional<std::string>(const std::string& title)> handler) {
    m_folderHandler = std::move(handler);
  }
  // Shell open: the handler's result, else 42 (success) when the file exists
  // and 2 when it does not; nothing is launched.
  void SetShellHandler(std::function<INT_PTR(const std::string& path)> handler) { m_shellHandler = std::move(handler); }
  const std::vector<std::string>& OpenedFiles() const { return m_opened; }

  // Screen settings.
  void SetLogPixelsY(int dpi) { m_dpi = dpi; }
  void SetMessageFont(const LOGFONT& font) { m_messageFont = font; }
  bool WaitCursorShown() const { return m_waitCursor; }

  // View.
  int RunModal(CPropertySheet& sheet) override;
  int ShowMessageBox(CWnd* owner, MessageBoxRecord& box) override;
  std::optional<std::string> BrowseForFolder(CWnd* owner, const std::string& title) override;
  INT_PTR ShellOpen(const std::string& path) override;
  int LogPixelsY() override { return m_dpi; }
  LOGFONT MessageFont() override { return m_messageFont; }
  void SetWaitCursor(bool on) override;
  // The script drives the modal sheet; a message box runs the steps that
  // follow until one answers it.
  ScriptRunner* StartScript(Script script) override;
  void OnSheetDestroyed(CPropertySheet* sheet) override;

 private:
  class ScriptAdapter;
  friend class ScriptAdapter;
  struct OpenBox {
    MessageBoxRecord* box;
    std::optional<int> answer;
  };
  void DriveScript();
  int AnswerFromScript(MessageBoxRecord& box);

  void SetNow(std::int64_t now);

  View* m_previous = nullptr;
  std::int64_t m_now = 0;
  CPropertySheet* m_sheet = nullptr;
  std::function<void(HeadlessView&)> m_driver;
  std::deque<int> m_answers;
  std::function<int(const MessageBoxRecord&)> m_boxHandler;
  std::vector<MessageBoxRecord> m_boxes;
  std::deque<std::optional<std::string>> m_folders;
  std::function<std::optional<std::string>(const std::string&)> m_folderHandler;
  std::function<INT_PTR(const std::string&)> m_shellHandler;
  std::vector<std::string> m_opened;
  int m_dpi = 96;
  LOGFONT m_messageFont;
  bool m_waitCursor = false;
  int m_depth = 0;  // nested message boxes
  std::vector<OpenBox> m_openBoxes;
  std::deque<INT_PTR> m_openResults;
  std::unique_ptr<ScriptAdapter> m_scriptHost;
  std::unique_ptr<ScriptRunner> m_runner;

  void Settle();
};

}  // namespace hestora::ui
