/*
 * Plays the user for a property sheet without a window, on a clock that moves only when told to.
 * Each action is applied to the sheet, after which Pump delivers the posted messages and closes
 * the sheet if it has ended. Boxes, folder browsers and shell opens are answered from queues
 * first, then by a script or handler where there is one, then by a fallback. A script can drive
 * the whole modal run, and RunStep is then called both from DriveScript and, while a box is open,
 * from AnswerFromScript.
 */
#include "platform/ui/headless.h"

#include <chrono>

#include "platform/core/shared_clock.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/observers.h"
#include "platform/ui/script_runner.h"
#include "platform/ui/shell_open.h"
#include "platform/ui/user_input.h"
#include "platform/ui/window_state.h"

namespace hestora::ui {
// Lets a script act through the same methods a test calls, so both get the same message processing
// after each action.
class HeadlessView::ScriptAdapter : public ScriptHost {
 public:
  explicit ScriptAdapter(HeadlessView& view) : m_view(view) {}
  CPropertySheet* Sheet() override { return m_view.m_sheet; }
  bool Press(int buttonId) override { return m_view.Press(buttonId); }
  bool Click(int controlId) override { return m_view.Click(controlId); }
  bool SetCheck(int controlId, bool checked) override { return m_view.SetCheck(controlId, checked); }
  bool Select(int controlId, const std::string& item) override { return m_view.Select(controlId, item); }
  void RequestClose() override { m_view.RequestClose(); }
  void QueueFolder(std::optional<std::string> folder) override { m_view.QueueFolder(std::move(folder)); }
  void QueueOpenResult(INT_PTR result) override { m_view.m_openResults.push_back(result); }
  // Shows the script just the innermost box, and null once that box has an answer, even though its
  // entry is still on the stack.
  const MessageBoxRecord* OpenBox() override {
    auto& boxes = m_view.m_openBoxes;
    return boxes.empty() || boxes.back().answer ? nullptr : boxes.back().box;
  }
  void AnswerBox(int answer) override {
    if (!m_view.m_openBoxes.empty()) m_view.m_openBoxes.back().answer = answer;
  }
  // There is no picture to take here; the step passes so that one script serves both views.
  bool Screenshot(const std::string&, std::string&) override { return true; }
  CWnd* Control(int id) override { return m_view.Control(id); }

 private:
  HeadlessView& m_view;
};

HeadlessView::HeadlessView() {
  SetFaceName(m_messageFont, "Sans");
  m_messageFont.lfHeight = -12;
  m_previous = SetCurrentView(this);
  // The process clock starts at the view's own time, so the two agree before the first Advance.
  platform::ProcessClock()->Set(std::chrono::milliseconds(m_now));
}

HeadlessView::~HeadlessView() {
  // The sheet is closed while this view is still the current one; the previous view returns
  // afterwards.
  if (m_sheet && m_sheet->m_hWnd) m_sheet->Close();
  SetCurrentView(m_previous);
}

void HeadlessView::Pump() {
  MessageLoop::Instance().ProcessPosted();
  Settle();
}

// A sheet that ended is closed once no handler of it is still running,
// that is outside every message box.
void HeadlessView::Settle() {
  // m_depth is above 0 while a box is being answered, when a handler of the sheet may still be on
  // the call stack.
  if (m_depth == 0 && m_sheet && m_sheet->m_hWnd && m_sheet->IsEnded()) m_sheet->Close();
}

// From 0 with timers due at 300 and 900, Advance(1000) stops the clock at 300, 900 and then 1000.
// The next due time is asked for anew in each round, so a timer set by a handler also fires if it
// falls within the span.
void HeadlessView::Advance(std::int64_t ms) {
  const std::int64_t target = m_now + ms;
  MessageLoop& loop = MessageLoop::Instance();
  loop.ProcessPosted();
  for (;;) {
    // Once the sheet has ended no more timers fire, but the clock still moves on to the target.
    if (m_sheet && m_sheet->IsEnded()) break;
    std::optional<std::int64_t> due = loop.NextDue();
    if (!due || *due > target) break;
    // An overdue timer fires at the current time; the clock is not set back for it.
    if (*due > m_now) SetNow(*due);
    loop.FireOneDue(m_now);
    loop.ProcessPosted();
  }
  if (target > m_now) SetNow(target);
  Settle();
}

// Devices follow the view's time, so a timer and a device arrival at the
// same virtual moment meet.
void HeadlessView::SetNow(std::int64_t now) {
  m_now = now;
  platform::ProcessClock()->Set(std::chrono::milliseconds(now));
}

void HeadlessView::Open(CPropertySheet& sheet) {
  m_sheet = &sheet;
  sheet.Open();
  Pump();
}

void HeadlessView::Close() {
  if (!m_sheet || !m_sheet->m_hWnd) return;
  // A sheet that already ended keeps its result; otherwise it ends as cancelled.
  if (!m_sheet->IsEnded()) m_sheet->EndDialog(IDCANCEL);
  m_sheet->Close();
}

bool HeadlessView::IsOpen() const { return m_sheet && m_sheet->m_hWnd && !m_sheet->IsEnded(); }

bool HeadlessView::Press(int buttonId) {
  if (!m_sheet || !PressSheetButton(*m_sheet, buttonId)) return false;
  Pump();
  return true;
}

CWnd* HeadlessView::Control(int id) const { return FindControl(m_sheet, id); }

bool HeadlessView::Click(int controlId) {
  if (!m_sheet || !ClickControl(*m_sheet, controlId)) return false;
  Pump();
  return true;
}

bool HeadlessView::SetCheck(int controlId, bool checked) {
  if (!m_sheet || !CheckControl(*m_sheet, controlId, checked)) return false;
  Pump();
  return true;
}

bool HeadlessView::Select(int controlId, const std::string& text) {
  if (!m_sheet || !SelectItem(*m_sheet, controlId, text)) return false;
  Pump();
  return true;
}

void HeadlessView::RequestClose() {
  if (!IsOpen()) return;
  ReportUserAction("close");
  m_sheet->SendMessage(WM_CLOSE);
  Pump();
}

int HeadlessView::RunModal(CPropertySheet& sheet) {
  Open(sheet);
  // The sheet may already have ended while opening, and then the driver is not run.
  if (m_driver && IsOpen()) {
    // Runs a copy, so the driver may call SetModalDriver without destroying the function being
    // executed.
    auto driver = m_driver;
    driver(*this);
  }
  // Uses the parameter rather than m_sheet, which OnSheetDestroyed may have reset to null by now.
  if (!sheet.IsEnded()) sheet.EndDialog(IDCANCEL);
  if (sheet.m_hWnd) sheet.Close();
  return sheet.Result();
}

int HeadlessView::ShowMessageBox(CWnd*, MessageBoxRecord& box) {
  ++m_depth;
  int answer = 0;
  // Queued answers win even over a running script. A script that has failed is passed over, so the
  // box handler or the default button answers.
  if (!m_answers.empty()) {
    answer = m_answers.front();
    m_answers.pop_front();
  } else if (m_runner && !m_runner->Failed()) {
    answer = AnswerFromScript(box);
  } else if (m_boxHandler) {
    auto handler = m_boxHandler;
    answer = handler(box);
  } else {
    answer = DefaultAnswer(box.type);
  }
  --m_depth;
  box.answer = answer;
  // Recorded after the answer is known, so boxes nested inside this one come earlier in m_boxes.
  m_boxes.push_back(box);
  return answer;
}

std::optional<std::string> HeadlessView::BrowseForFolder(CWnd*, const std::string& title) {
  if (!m_folders.empty()) {
    std::optional<std::string> folder = m_folders.front();
    m_folders.pop_front();
    return folder;
  }
  if (m_folderHandler) return m_folderHandler(title);
  if (m_runner) m_runner->Fail("a folder browser was shown without a folder step before it");
  return std::nullopt;
}

INT_PTR HeadlessView::ShellOpen(const std::string& path) {
  m_opened.push_back(path);
  if (!m_openResults.empty()) {
    INT_PTR result = m_openResults.front();
    m_openResults.pop_front();
    return result;
  }
  return m_shellHandler ? m_shellHandler(path) : CheckOpenable(path);
}

void HeadlessView::SetWaitCursor(bool on) { m_waitCursor = on; }

void HeadlessView::OnSheetDestroyed(CPropertySheet* sheet) {
  // Drops the pointer so that later actions find no sheet; another sheet's destruction leaves it
  // alone.
  if (m_sheet == sheet) m_sheet = nullptr;
}

ScriptRunner* HeadlessView::StartScript(Script script) {
  m_scriptHost = std::make_unique<ScriptAdapter>(*this);
  // The runner is given the host by reference, so the adapter has to be created first.
  m_runner = std::make_unique<ScriptRunner>(std::move(script), *m_scriptHost);
  SetModalDriver([this](HeadlessView&) { DriveScript(); });
  return m_runner.get();
}

void HeadlessView::DriveScript() {
  for (;;) {
    ScriptRunner::Outcome outcome = m_runner->RunStep();
    switch (outcome.status) {
      case ScriptRunner::Status::Continue:
        continue;
      case ScriptRunner::Status::Wait:
        Advance(outcome.waitMs);
        continue;
      case ScriptRunner::Status::WaitForBox:
        // Boxes only appear while an action runs; none will come now.
        m_runner->Fail("no message box is open");
        return;
      case ScriptRunner::Status::Finished:
        if (IsOpen()) m_runner->Fail("the script ended while the wizard was still open on " + DescribePage(m_sheet));
        return;
      case ScriptRunner::Status::Failed:
        return;
    }
  }
}

int HeadlessView::AnswerFromScript(MessageBoxRecord& box) {
  // Nested boxes stack up here, and each call removes its own entry, so back() is this box again
  // whenever control returns to the loop.
  m_openBoxes.push_back({&box, std::nullopt});
  while (!m_openBoxes.back().answer) {
    ScriptRunner::Outcome outcome = m_runner->RunStep();
    // Time passes while the box is open, so timers can fire and open further boxes inside this
    // call.
    if (outcome.status == ScriptRunner::Status::Wait) Advance(outcome.waitMs);
    if (outcome.status == ScriptRunner::Status::Finished)
      m_runner->Fail("the script ended while a message box was open (" + QuoteText(box.caption) + " " +
                     QuoteText(box.text) + ")");
    if (outcome.status == ScriptRunner::Status::Failed || outcome.status == ScriptRunner::Status::Finished) break;
  }
  std::optional<int> answer = m_openBoxes.back().answer;
  m_openBoxes.pop_back();
  // If the script failed or finished without answering, the default button is used so that the
  // code waiting on the box can go on.
  return answer.value_or(DefaultAnswer(box.type));
}

}  // namespace hestora::ui
