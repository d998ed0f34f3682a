/*
 * Runs a parsed script against a ScriptHost, one step per RunStep call, and tells the caller
 * through the Outcome when to call again. Execute settles the steps that need no open wizard,
 * performs the actions and passes the remaining expectations to Expect; both return a failure text
 * or nothing. The first failure is kept and makes later calls return Failed. The step running and
 * the step due next are tracked separately, because a host may call RunStep again from inside an
 * action.
 */
#include "platform/ui/script_runner.h"

#include "platform/ui/window_state.h"

namespace hestora::ui {
namespace {

std::string ResultName(int result) {
  switch (result) {
    case ID_WIZFINISH:
      return "finish";
    case IDCANCEL:
      return "cancel";
    case IDOK:
      return "ok";
    default:
      return std::to_string(result);
  }
}

std::string YesNoName(bool value) { return value ? "yes" : "no"; }

// These steps are refused while a message box is open. Answer, Folder, Open and Screenshot are
// left out, so they can run during a box.
bool IsAction(StepKind kind) {
  switch (kind) {
    case StepKind::Next:
    case StepKind::Back:
    case StepKind::Finish:
    case StepKind::Cancel:
    case StepKind::Help:
    case StepKind::Click:
    case StepKind::Check:
    case StepKind::Select:
    case StepKind::Close:
      return true;
    default:
      return false;
  }
}

// Called only for the five button steps, so the default case stands for Help.
int ButtonOf(StepKind kind) {
  switch (kind) {
    case StepKind::Next:
      return ID_WIZNEXT;
    case StepKind::Back:
      return ID_WIZBACK;
    case StepKind::Finish:
      return ID_WIZFINISH;
    case StepKind::Cancel:
      return IDCANCEL;
    default:
      return IDHELP;
  }
}

std::string DescribeBox(const MessageBoxRecord& box) {
  return "a message box is open (" + QuoteText(box.caption) + " " + QuoteText(box.text) + ")";
}

}  // namespace

// Accepts a null or unopened sheet, so failure messages can use it in whatever state the host is.
std::string DescribePage(CPropertySheet* sheet) {
  if (!sheet || !sheet->m_hWnd) return "no page (the wizard is not open)";
  CPropertyPage* page = sheet->GetActivePage();
  if (!page) return "no page";
  return "page " + std::to_string(sheet->GetActiveIndex()) + " (" + QuoteText(page->Caption()) + ")";
}

// Gives the number as expect buttons takes it, plus the names; bits other than these three show
// only in the number.
std::string DescribeButtons(DWORD mask) {
  std::string names;
  if (mask & PSWIZB_BACK) names += "Back";
  if (mask & PSWIZB_NEXT) names += names.empty() ? "Next" : ", Next";
  if (mask & PSWIZB_FINISH) names += names.empty() ? "Finish" : ", Finish";
  return std::to_string(mask) + " (" + (names.empty() ? "none" : names) + ")";
}

void ScriptRunner::Fail(const std::string& message) {
  // The first failure wins. When a nested step has failed, an outer step that fails as a result
  // must not overwrite the cause.
  if (Failed()) return;
  // While a step runs, m_next has already moved past it, so m_executing names the step to blame.
  // Between steps it is SIZE_MAX, fails the bounds check, and the step due next is blamed instead.
  const ScriptStep* step = m_executing < m_script.steps.size() ? &m_script.steps[m_executing] : Current();
  if (step) {
    m_failureLine = step->line;
    m_failure = m_script.name + " line " + std::to_string(step->line) + ": " + step->source + ": " + message;
  } else {
    m_failureLine = 0;
    m_failure = m_script.name + ": " + message;
  }
}

ScriptRunner::Outcome ScriptRunner::RunStep() {
  // Tested before AtEnd, so that a failure in the last step is not reported as Finished.
  if (Failed()) return {Status::Failed};
  if (AtEnd()) return {Status::Finished};
  // The step is consumed before it runs: an action may open a message box,
  // which runs the steps after it.
  const std::size_t index = m_next++;
  // Saved for nested calls. If step 4 opens a box, m_next is 5 and a RunStep from inside the box
  // sets m_executing to 5; putting 4 back afterwards lets a later failure of the outer step name
  // the right line.
  const std::size_t outer = m_executing;
  m_executing = index;
  bool waitForBox = false;
  std::int64_t waitMs = 0;
  std::optional<std::string> failure = Execute(m_script.steps[index], waitForBox, waitMs);
  if (failure) Fail(*failure);
  m_executing = outer;
  // Failed() matters even when this step succeeded, since a step run from inside it may have
  // failed.
  if (failure || Failed()) return {Status::Failed};
  // Only Answer and ExpectBox ask for this, and they do so before changing anything, so the step
  // can be repeated from its start.
  if (waitForBox) {
    m_next = index;  // tried again once a box is shown
    return {Status::WaitForBox};
  }
  return waitMs > 0 ? Outcome{Status::Wait, waitMs} : Outcome{Status::Continue};
}

std::optional<std::string> ScriptRunner::Execute(const ScriptStep& step, bool& waitForBox, std::int64_t& waitMs) {
  CPropertySheet* sheet = m_host.Sheet();
  // A sheet that has ended counts as closed even if its window handle is still set.
  const bool open = sheet && sheet->m_hWnd && !sheet->IsEnded();
  const MessageBoxRecord* box = m_host.OpenBox();

  // Handled before the check for an open wizard, so a script can wait before the wizard appears or
  // after it has closed.
  if (step.kind == StepKind::Wait) {
    waitMs = step.id;
    return std::nullopt;
  }
  // Has to come before the next check, which treats a closed wizard as a failure.
  if (step.kind == StepKind::ExpectClosed) {
    if (open || !sheet) return "the wizard is still open on " + DescribePage(sheet);
    if (sheet->Result() != step.id) return "the wizard closed with " + ResultName(sheet->Result());
    return std::nullopt;
  }
  // An open box is enough to go on, even without an open sheet. The steps below may therefore meet
  // a null sheet, but only while a box is shown.
  if (!open && !box) {
    std::string how = sheet && sheet->IsEnded() ? "the wizard has closed (" + ResultName(sheet->Result()) + ")"
                                                : std::string("the wizard is not open");
    return how;
  }
  // Past this line an action has no box in its way and so an open sheet, which is why the action
  // cases use sheet without a null check.
  if (IsAction(step.kind) && box) return DescribeBox(*box);

  switch (step.kind) {
    case StepKind::Next:
    case StepKind::Back:
    case StepKind::Finish:
    case StepKind::Cancel:
    case StepKind::Help:
      if (!m_host.Press(ButtonOf(step.kind)))
        return "the button is not available (wizard buttons " + DescribeButtons(sheet->WizardButtons()) + ", on " +
               DescribePage(sheet) + ")";
      return std::nullopt;
    case StepKind::Click:
      if (!m_host.Click(step.id))
        return "control " + std::to_string(step.id) + " is missing, hidden or disabled on " + DescribePage(sheet);
      return std::nullopt;
    case StepKind::Check:
      if (!m_host.SetCheck(step.id, step.flag))
        return "control " + std::to_string(step.id) + " is not a usable check box on " + DescribePage(sheet);
      return std::nullopt;
    case StepKind::Select: {
      if (m_host.Select(step.id, step.text)) return std::nullopt;
      // The host reports only that the selection failed, so the cause is worked out here: either
      // the control is no list, or the message shows the items there are to choose from.
      CWnd* control = m_host.Control(step.id);
      if (!control || control->State()->kind != ControlKind::DropDownList)
        return "control " + std::to_string(step.id) + " is not a list on " + DescribePage(sheet);
      std::string items;
      for (const std::string& item : control->State()->items) items += (items.empty() ? "" : ", ") + QuoteText(item);
      return "no such item, or the list is hidden or disabled (items: " + (items.empty() ? "none" : items) + ")";
    }
    case StepKind::Close:
      m_host.RequestClose();
      return std::nullopt;
    case StepKind::Answer:
      if (!box) {
        waitForBox = true;
        return std::nullopt;
      }
      // An answer the box has no button for fails the step, and the box is not answered.
      if (!IsAnswerAllowed(box->type, step.id))
        return "the open box (" + QuoteText(box->text) + ") has the buttons " + ButtonsName(box->type);
      m_host.AnswerBox(step.id);
      return std::nullopt;
    case StepKind::Folder:
      // Only queues the answer for the next folder browser, so the step has to precede the action
      // that opens it.
      m_host.QueueFolder(step.path);
      return std::nullopt;
    case StepKind::Open:
      m_host.QueueOpenResult(step.flag ? 42 : 31);
      return std::nullopt;
    case StepKind::Screenshot: {
      std::string error;
      if (!m_host.Screenshot(step.text, error)) return "no screenshot: " + error;
      return std::nullopt;
    }
    default:
      return Expect(step, waitForBox);
  }
}

std::optional<std::string> ScriptRunner::Expect(const ScriptStep& step, bool& waitForBox) {
  CPropertySheet* sheet = m_host.Sheet();
  auto control = [&]() -> CWnd* { return m_host.Control(step.id); };
  auto missing = [&] {
    return "control " + std::to_string(step.id) + " is neither on " + DescribePage(sheet) + " nor on the sheet";
  };
  // Execute lets steps through without a sheet while a box is open, so the sheet is checked again
  // before the cases below use it. ExpectBox looks only at the box and is exempt.
  if (step.kind != StepKind::ExpectBox && (!sheet || !sheet->m_hWnd)) return std::string("the wizard is not open");
  switch (step.kind) {
    case StepKind::ExpectPage:
      if (sheet->GetActiveIndex() != step.id) return "saw " + DescribePage(sheet);
      return std::nullopt;
    case StepKind::ExpectCaption: {
      CPropertyPage* page = sheet->GetActivePage();
      std::string caption = page ? page->Caption() : "";
      if (caption != step.text) return "saw " + QuoteText(caption) + " on " + DescribePage(sheet);
      return std::nullopt;
    }
    case StepKind::ExpectText: {
      CWnd* c = control();
      if (!c) return missing();
      if (c->GetWindowText() != step.text) return "saw " + QuoteText(c->GetWindowText()) + " on " + DescribePage(sheet);
      return std::nullopt;
    }
    case StepKind::ExpectSelected: {
      CWnd* c = control();
      // The casts to CComboBox below rely on this kind check.
      if (!c || c->State()->kind != ControlKind::DropDownList) return missing() + " as a list";
      std::string item;
      int count = static_cast<CComboBox*>(c)->GetLBText(static_cast<CComboBox*>(c)->GetCurSel(), item);
      // Kept apart from the text comparison, so that no selection is not mistaken for an item with
      // empty text.
      if (count == CB_ERR) return "nothing is selected";
      if (item != step.text) return "saw " + QuoteText(item) + " selected";
      return std::nullopt;
    }
    case StepKind::ExpectVisible:
    case StepKind::ExpectEnabled:
    case StepKind::ExpectChecked: {
      CWnd* c = control();
      if (!c) return missing();
      // Only BST_CHECKED counts as checked; any other state reads as no.
      bool seen = step.kind == StepKind::ExpectVisible   ? c->IsWindowVisible() != FALSE
                  : step.kind == StepKind::ExpectEnabled ? c->IsWindowEnabled() != FALSE
                                                         : c->State()->check == BST_CHECKED;
      if (seen != step.flag) return "saw " + YesNoName(seen) + " on " + DescribePage(sheet);
      return std::nullopt;
    }
    case StepKind::ExpectButtons:
      // The whole mask must match: a button shown beyond the expected ones fails the step too.
      if (sheet->WizardButtons() != static_cast<DWORD>(step.id))
        return "saw " + DescribeButtons(sheet->WizardButtons());
      return std::nullopt;
    case StepKind::ExpectBox: {
      const MessageBoxRecord* box = m_host.OpenBox();
      if (!box) {
        waitForBox = true;
        return std::nullopt;
      }
      // Caption and text must both match exactly. The box stays open; an answer step is needed to
      // close it.
      if (box->caption != step.text || box->text != step.text2)
        return "saw the box " + QuoteText(box->caption) + " " + QuoteText(box->text);
      return std::nullopt;
    }
    default:
      return "step not supported here";
  }
}

}  // namespace hestora::ui
