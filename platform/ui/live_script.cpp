/*
 * Runs an automation script one step per timer tick against a live view. Tick turns the outcome of
 * a step into the next timer request, or ends the script and, on failure, the sheet. Steps act on
 * the sheet through the small input methods, while folder and open answers queued by earlier steps
 * are handed out first in, first out when the program asks for them.
 */
#include "platform/ui/live_script.h"

#include "platform/ui/user_input.h"

namespace hestora::ui {
namespace {

constexpr std::int64_t kBoxWaitMs = 10000;
constexpr int kBoxPollMs = 20;

}  // namespace

// The action has already run when its result arrives here as done; servicing the view then
// delivers what the action posted before the step reports back.
bool LiveScript::After(bool done) {
  m_view.Service();
  return done;
}

bool LiveScript::Press(int id) { return After(Sheet() && PressSheetButton(*Sheet(), id)); }
bool LiveScript::Click(int id) { return After(Sheet() && ClickControl(*Sheet(), id)); }
bool LiveScript::SetCheck(int id, bool on) { return After(Sheet() && CheckControl(*Sheet(), id, on)); }
bool LiveScript::Select(int id, const std::string& item) { return After(Sheet() && SelectItem(*Sheet(), id, item)); }
CWnd* LiveScript::Control(int id) { return FindControl(Sheet(), id); }

std::optional<std::optional<std::string>> LiveScript::TakeFolder() {
  if (!m_folders.empty()) {
    std::optional<std::string> folder = m_folders.front();
    m_folders.pop_front();
    return folder;
  }
  // A script cannot reach into the platform's dialog: it must say beforehand.
  m_runner.Fail("a folder browser was shown without a folder step before it");
  return std::optional<std::string>();
}

// An empty result means that the script gave no answer, which leaves the choice to the caller.
std::optional<INT_PTR> LiveScript::TakeOpenResult() {
  if (m_openResults.empty()) return std::nullopt;
  INT_PTR result = m_openResults.front();
  m_openResults.pop_front();
  return result;
}

// No timer drives these steps: they run back to back, and a Wait outcome causes no pause.
void LiveScript::RunAfterClose() {
  while (!m_runner.Failed() && !m_runner.AtEnd())
    if (m_runner.RunStep().status == ScriptRunner::Status::WaitForBox) m_runner.Fail("no message box is open");
}

void LiveScript::Tick() {
  CPropertySheet* sheet = Sheet();
  if (!sheet) return;
  m_view.Service();
  if (m_view.WorkAsideOutstanding()) {
    m_view.ScheduleScript(kBoxPollMs);
    return;
  }
  // Should the step open a message box, the script goes on from inside it.
  m_view.ScheduleScript(kBoxPollMs);
  ScriptRunner::Outcome outcome = m_runner.RunStep();
  // Any other outcome ends the current wait, so the next box gets its full time again.
  if (outcome.status != ScriptRunner::Status::WaitForBox) m_boxWaitSince.reset();
  switch (outcome.status) {
    case ScriptRunner::Status::Continue:
      m_view.ScheduleScript(0);
      return;
    case ScriptRunner::Status::Wait:
      m_view.ScheduleScript(static_cast<int>(outcome.waitMs));
      return;
    case ScriptRunner::Status::WaitForBox:
      // The clock starts at the first unanswered poll: a wait begun at 5000 ms still polls at
      // 14980 and fails at 15000.
      if (!m_boxWaitSince) m_boxWaitSince = m_view.NowMs();
      if (m_view.NowMs() - *m_boxWaitSince < kBoxWaitMs) {
        m_view.ScheduleScript(kBoxPollMs);
        return;
      }
      m_runner.Fail("no message box appeared within 10 s");
      break;
    case ScriptRunner::Status::Finished:
      m_view.StopScript();
      // With a display the user takes over; without one nobody could.
      if (sheet->m_hWnd && !sheet->IsEnded() && m_view.WithoutDisplay())
        m_runner.Fail("the script ended while the wizard was still open on " + DescribePage(sheet));
      // A script that finished without failing leaves the sheet open.
      if (!m_runner.Failed()) return;
      break;
    case ScriptRunner::Status::Failed:
      break;
  }
  m_view.StopScript();
  m_view.DismissBox();
  // A sheet that has already ended keeps its result.
  if (sheet->m_hWnd && !sheet->IsEnded()) sheet->EndDialog(IDCANCEL);
}

}  // namespace hestora::ui
