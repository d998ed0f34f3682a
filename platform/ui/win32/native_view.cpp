/*
 * Runs one wizard sheet in real windows. RunModal creates the native window, opens the model's
 * sheet and runs the window's loop until the sheet ends; observer calls carry model changes to the
 * window, and button presses come back through SheetButton. Service is the step that delivers
 * posted messages and due timers, then tells the window when to call it next. Calls meant for the
 * window do nothing while m_window is null. An open message box is tracked by m_box, m_boxRecord
 * and m_boxAnswer, through which the script finds and answers it.
 */
#include "platform/ui/win32/native_view.h"

#include <stdexcept>

#include "platform/core/shared_clock.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/shell_open.h"
#include "platform/ui/user_input.h"
#include "platform/ui/win32/native_sheet.h"
#include "platform/ui/win32/native_system.h"

namespace hestora::ui {

NativeView::NativeView()
    : m_aside([this](std::function<void()> fn) {
        // m_uiThread is declared before m_aside, so the queue exists by the time this callback can
        // be called.
        m_uiThread.Post([this, fn = std::move(fn)] {
          fn();
          // What it did (a posted message, a timer, the sheet's end) is seen
          // to as after any other input.
          Wake();
        });
      }) {
  platform::ProcessClock()->RunFrom(std::chrono::milliseconds(0));
  AddObserver(this);
}

NativeView::~NativeView() { RemoveObserver(this); }

// Milliseconds since the view was constructed. The steady clock keeps due times from jumping when
// the system's time is changed.
std::int64_t NativeView::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start).count();
}

void NativeView::RunAside(std::function<void()> work, std::function<void()> done) {
  m_aside.Run(std::move(work), std::move(done));
}

void NativeView::RunOnUiThread(std::function<void()> fn) { m_aside.RunOnUiThread(std::move(fn)); }

void NativeView::FinishAside() { m_aside.Finish(); }

void NativeView::Wake() {
  if (m_window) m_window->Wake();
}

void NativeView::Service() {
  MessageLoop& loop = MessageLoop::Instance();
  // Posted messages go first, and again after each timer, because a timer's handler may post. An
  // ended sheet stops further timers.
  loop.ProcessPosted();
  while (!(m_sheet && m_sheet->IsEnded()) && loop.FireOneDue(NowMs())) loop.ProcessPosted();
  if (!m_window) return;
  std::optional<std::int64_t> due = loop.NextDue();
  // A timer due at 1500 when it is 1200 gives 300, an overdue one gives 0, and -1 says that none
  // is waiting.
  m_window->ScheduleDue(due ? std::max<std::int64_t>(*due - NowMs(), 0) : -1);
}

int NativeView::RunModal(CPropertySheet& sheet) {
  m_sheet = &sheet;
  NativeSheet::Callbacks callbacks;
  callbacks.service = [this] { Service(); };
  callbacks.scriptTick = [this] {
    if (m_script) m_script->Tick();
  };
  callbacks.sheetButton = [this](int id) { SheetButton(id); };
  m_window = std::make_unique<NativeSheet>(sheet, std::move(callbacks));
  std::uint32_t error = 0;
  // A failed creation puts both pointers back before throwing, so that the view is not left
  // pointing at a sheet that never ran.
  if (!m_window->Create(error)) {
    m_window.reset();
    m_sheet = nullptr;
    throw std::runtime_error("cannot create the wizard's property sheet (system error " + std::to_string(error) + ")");
  }
  // The sheet opens only once m_window and m_sheet are set; the observer calls made during opening
  // would otherwise be dropped.
  sheet.Open();
  Service();
  if (m_script) ScheduleScript(0);
  m_window->RunUntil([&sheet] { return sheet.IsEnded(); });
  StopScript();
  const int result = sheet.Result();
  sheet.Close();
  if (m_script) m_script->RunAfterClose();
  m_window.reset();
  m_sheet = nullptr;
  return result;
}

void NativeView::SheetButton(int id) {
  // A press can still arrive after the sheet has ended, and is ignored then.
  if (!m_sheet || !m_sheet->m_hWnd || m_sheet->IsEnded()) return;
  CWnd* cancel = m_sheet->GetDlgItem(IDCANCEL);
  // Escape and the close box arrive as Cancel; where Cancel cannot be
  // pressed they are the close request, which the sheet decides.
  if (id == IDCANCEL && !(cancel && cancel->IsWindowVisible() && cancel->IsWindowEnabled())) {
    RequestClose();
    return;
  }
  PressSheetButton(*m_sheet, id);
}

void NativeView::RequestClose() {
  if (m_sheet && m_sheet->m_hWnd && !m_sheet->IsEnded()) {
    ReportUserAction("close");
    m_sheet->SendMessage(WM_CLOSE);
  }
}

void NativeView::OnSheetDestroyed(CPropertySheet* sheet) {
  if (m_sheet == sheet) m_sheet = nullptr;
}

void NativeView::OnDialogCreated(CWnd& dialog, UINT) {
  if (m_window) m_window->AddDialog(dialog);
}

void NativeView::OnPageActivated(CPropertySheet& sheet, int index) {
  if (m_window && &sheet == m_sheet) m_window->ShowPage(index);
}

void NativeView::OnChanged(const WindowState& window, Change what) {
  if (m_window) m_window->Update(window, what);
}

void NativeView::OnWizardButtons(CPropertySheet& sheet, DWORD mask) {
  if (m_window && &sheet == m_sheet) m_window->SetWizardButtons(mask);
}

int NativeView::ShowMessageBox(CWnd*, MessageBoxRecord& record) {
  // Boxes can nest, so the outer box's state is kept here and put back once this one closes.
  void* outerBox = m_box;
  MessageBoxRecord* outerRecord = m_boxRecord;
  std::optional<int> outerAnswer = m_boxAnswer;
  m_boxRecord = &record;
  m_boxAnswer.reset();
  int answer = RunNativeMessageBox(m_window ? m_window->Handle() : nullptr, record, &m_box);
  // An answer given through AnswerBox wins over what the system's box returned; one the box's type
  // does not allow becomes its default.
  if (m_boxAnswer) answer = *m_boxAnswer;
  if (!IsAnswerAllowed(record.type, answer)) answer = DefaultAnswer(record.type);
  m_box = outerBox;
  m_boxRecord = outerRecord;
  m_boxAnswer = outerAnswer;
  return answer;
}

// A box already answered no longer counts as open, even if its window has yet to close.
const MessageBoxRecord* NativeView::OpenBox() { return m_box && !m_boxAnswer ? m_boxRecord : nullptr; }

void NativeView::AnswerBox(int answer) {
  if (!m_box) return;
  m_boxAnswer = answer;
  AnswerNativeMessageBox(m_box, answer);
}

void NativeView::DismissBox() {
  if (m_box && m_boxRecord)
    AnswerBox(IsAnswerAllowed(m_boxRecord->type, IDCANCEL) ? IDCANCEL : DefaultAnswer(m_boxRecord->type));
}

std::optional<std::string> NativeView::BrowseForFolder(CWnd*, const std::string& title) {
  if (m_script) return *m_script->TakeFolder();
  return BrowseNativeFolder(m_window ? m_window->Handle() : nullptr, title);
}

INT_PTR NativeView::ShellOpen(const std::string& path) {
  if (m_script)
    if (std::optional<INT_PTR> result = m_script->TakeOpenResult()) return *result;
  return LaunchOpenCommand(path);
}

int NativeView::LogPixelsY() { return NativeLogPixelsY(); }
LOGFONT NativeView::MessageFont() { return NativeMessageFont(); }
void NativeView::SetWaitCursor(bool on) { ShowNativeWaitCursor(on); }

void NativeView::ScheduleScript(int ms) {
  if (m_window) m_window->ScheduleScript(ms);
}

void NativeView::StopScript() {
  if (m_window) m_window->StopScript();
}

bool NativeView::Screenshot(const std::string& path, std::string& error) {
  if (!m_window) {
    error = "the wizard is not shown";
    return false;
  }
  return m_window->Screenshot(path, error);
}

// A user at the machine takes over a sheet the script leaves open.
bool NativeView::WithoutDisplay() { return false; }

// RunModal schedules the first tick, so the script is set before the sheet runs. The returned
// runner belongs to m_script and goes when another script replaces it.
ScriptRunner* NativeView::StartScript(Script script) {
  m_script = std::make_unique<LiveScript>(std::move(script), *this);
  return &m_script->Runner();
}

}  // namespace hestora::ui
