/*
 * Implements wizard pages and the sheet that moves between them. A button click reaches the
 * sheet's OnCommand, which asks the active page by a WM_NOTIFY sent directly to it; Step turns the
 * answer into a target index and Activate makes the change. Page handlers may select another page
 * or end the sheet while they run, so the sheet looks at m_active and m_ended again after
 * notifying. Open builds the window and starts the first page, and Close takes the windows down
 * while the page objects remain. The sheet stores pages as plain pointers and does not own them.
 */
#include "platform/ui/property_sheet.h"

#include <stdexcept>

#include "platform/ui/observers.h"
#include "platform/ui/window_state.h"

namespace hestora::ui {
namespace {

// The page is called directly and the header lives on this stack frame, so a handler must not keep
// the pointer. A page that writes no answer leaves 0, which counts as consent.
LRESULT NotifyPage(CPropertySheet* sheet, CPropertyPage* page, UINT code) {
  NMHDR header{sheet, 0, code};
  LRESULT result = 0;
  page->OnWndMsg(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header), &result);
  return result;
}

// PSM_PRESSBUTTON's button numbers.
constexpr WPARAM PSBTN_BACK = 0, PSBTN_NEXT = 1, PSBTN_FINISH = 2, PSBTN_CANCEL = 5, PSBTN_HELP = 6;

}  // namespace

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId, UINT headerTitleId, UINT headerSubTitleId, DWORD size) {
  m_psp.dwSize = size;
  m_psp.pszTemplate = templateId;
  m_psp.pszTitle = captionId;
  if (headerTitleId != 0) {
    m_strHeaderTitle = LoadResourceString(headerTitleId);
    m_psp.dwFlags |= PSP_USEHEADERTITLE;
  }
  if (headerSubTitleId != 0) {
    m_strHeaderSubTitle = LoadResourceString(headerSubTitleId);
    m_psp.dwFlags |= PSP_USEHEADERSUBTITLE;
  }
}

CPropertyPage::~CPropertyPage() {
  // The sheet's destructor clears m_sheet, so a page that outlives its sheet skips this call.
  if (m_sheet) m_sheet->ForgetPage(this);
}

BOOL CPropertyPage::OnSetActive() {
  // EnsureCreated has just filled the controls through OnInitDialog. It also sets the flag again,
  // so a page whose window is created anew skips this refresh once more.
  if (m_firstSetActive)
    m_firstSetActive = false;
  else
    UpdateData(FALSE);
  return TRUE;
}

BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }
LRESULT CPropertyPage::OnWizardNext() { return 0; }
LRESULT CPropertyPage::OnWizardBack() { return 0; }
BOOL CPropertyPage::OnWizardFinish() { return TRUE; }
BOOL CPropertyPage::OnQueryCancel() { return TRUE; }

BOOL CPropertyPage::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  // The virtuals answer TRUE for consent, but the sheet reads 0 as consent, so the BOOL answers
  // are inverted. The Next and Back answers pass through unchanged because they may carry a
  // template id.
  switch (header->code) {
    case PSN_SETACTIVE:
      *result = OnSetActive() ? 0 : -1;
      return TRUE;
    case PSN_KILLACTIVE:
      *result = OnKillActive() ? FALSE : TRUE;
      return TRUE;
    case PSN_WIZNEXT:
      *result = OnWizardNext();
      return TRUE;
    case PSN_WIZBACK:
      *result = OnWizardBack();
      return TRUE;
    case PSN_WIZFINISH:
      *result = OnWizardFinish() ? FALSE : TRUE;
      return TRUE;
    case PSN_QUERYCANCEL:
      *result = OnQueryCancel() ? FALSE : TRUE;
      return TRUE;
    default:
      return CWnd::OnNotify(wParam, lParam, result);
  }
}

void CPropertyPage::SetWizardButtons(DWORD mask) {
  if (m_sheet) m_sheet->SetWizardButtons(mask);
}

std::string CPropertyPage::Caption() const {
  if (m_psp.pszTitle != 0) return LoadResourceString(m_psp.pszTitle);
  const DialogTemplate* dialog = FindDialog(m_psp.pszTemplate);
  return dialog ? dialog->caption : std::string();
}

BOOL CPropertyPage::EnsureCreated() {
  // Later activations reuse the window together with whatever its controls hold.
  if (m_hWnd) return TRUE;
  const DialogTemplate* dialog = FindDialog(m_psp.pszTemplate);
  if (!dialog) throw std::logic_error("dialog template " + std::to_string(m_psp.pszTemplate) + " is not registered");
  CreateTopWindow(m_sheet, 0);
  m_state->text = Caption();
  m_state->visible = false;
  m_state->cx = dialog->cx;
  m_state->cy = dialog->cy;
  CREATESTRUCT create{dialog->cx, dialog->cy};
  if (OnCreate(&create) == -1) {
    DestroyWindow();
    return FALSE;
  }
  CreateControls(*dialog);
  // Observers hear of the page before OnInitDialog, so they see the template texts and not yet the
  // member values.
  NotifyObservers([&](UiObserver& o) { o.OnDialogCreated(*this, dialog->id); });
  m_firstSetActive = true;
  OnInitDialog();
  return TRUE;
}

CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, UINT selectPage) {
  if (captionId != 0) m_psh.pszCaption = LoadResourceString(captionId);
  m_psh.hwndParent = parent;
  m_psh.nStartPage = selectPage;
}

// The 0u selects the UINT constructor outright; a plain 0 would be ambiguous between a number and
// a null pointer.
CPropertySheet::CPropertySheet(const char* caption, CWnd* parent, UINT selectPage)
    : CPropertySheet(0u, parent, selectPage) {
  if (caption) m_psh.pszCaption = caption;
}

CPropertySheet::~CPropertySheet() {
  // The windows go first, while the pages still know their sheet. Then the links are cut, so that
  // a page destroyed later does not call into a dead sheet.
  if (m_hWnd) Close();
  for (CPropertyPage* page : m_pages) page->SetSheet(nullptr);
  CurrentView().OnSheetDestroyed(this);
}

// Keeps m_active on the same page when indices shift: with page 2 active, forgetting page 0 makes
// it 1, and forgetting page 2 itself makes it -1. An unknown page changes nothing.
void CPropertySheet::ForgetPage(CPropertyPage* page) {
  int index = GetPageIndex(page);
  if (index < 0) return;
  m_pages.erase(m_pages.begin() + index);
  if (m_active == index)
    m_active = -1;
  else if (m_active > index)
    --m_active;
}

void CPropertySheet::AddPage(CPropertyPage* page) {
  page->SetSheet(this);
  m_pages.push_back(page);
}

void CPropertySheet::RemovePage(int index) {
  if (index < 0 || index >= GetPageCount()) return;
  CPropertyPage* page = m_pages[static_cast<std::size_t>(index)];
  // The page gets no PSN_KILLACTIVE, and no other page is activated in its place.
  page->DestroyWindow();
  page->SetSheet(nullptr);
  ForgetPage(page);
}

int CPropertySheet::GetPageCount() const { return static_cast<int>(m_pages.size()); }

CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
  for (int i = 0; i < GetPageCount(); ++i)
    if (m_pages[static_cast<std::size_t>(i)] == page) return i;
  return -1;
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(m_active); }
int CPropertySheet::GetActiveIndex() const { return m_active; }

BOOL CPropertySheet::SetActivePage(int index) {
  if (!m_hWnd || index < 0 || index >= GetPageCount()) return FALSE;
  // Direction 0 means that just this page is tried, with no skipping to a neighbour.
  return Activate(index, 0);
}

// A page that is not on this sheet gives index -1, which the other overload refuses.
BOOL CPropertySheet::SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }

void CPropertySheet::SetWizardButtons(DWORD mask) { PostMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(mask)); }

// Leaves the active page, then tries pages from index onwards in the given direction until one
// accepts. With index 2 and direction +1, a refusal by page 2 leads to page 3. Returns false if
// the old page objects or no page accepts.
bool CPropertySheet::Activate(int index, int direction) {
  int previous = m_active;
  if (CPropertyPage* old = GetActivePage()) {
    if (NotifyPage(this, old, PSN_KILLACTIVE) != 0) return false;
    // The handler may have ended the sheet, and then no further page should be created or shown.
    if (m_ended) return false;
    old->ShowWindow(SW_HIDE);
  }
  for (int i = index; i >= 0 && i < GetPageCount(); i += direction) {
    CPropertyPage* page = GetPage(i);
    if (page->EnsureCreated()) {
      // Set before the notification, so that the handler sees its own page as active and can
      // select another one from there.
      m_active = i;
      if (NotifyPage(this, page, PSN_SETACTIVE) == 0) {
        if (m_active == i) {  // the page did not move on by itself meanwhile
          page->ShowWindow(SW_SHOW);
          page->Invalidate();
          NotifyObservers([&](UiObserver& o) { o.OnPageActivated(*this, i); });
        }
        return true;
      }
    }
    // With direction 0 the index does not advance, so without this break a refusing page would be
    // asked forever.
    if (direction == 0 || m_ended) break;
  }
  // Nothing took the selection: the page that was left comes back.
  m_active = previous;
  // At the first activation previous is -1, so there is no page to bring back. Otherwise the page
  // is notified again because it was told it was being left; its answer is ignored.
  if (CPropertyPage* old = GetActivePage()) {
    NotifyPage(this, old, PSN_SETACTIVE);
    old->ShowWindow(SW_SHOW);
  }
  return false;
}

void CPropertySheet::Step(UINT code, int direction) {
  CPropertyPage* page = GetActivePage();
  if (!page) return;
  LRESULT result = NotifyPage(this, page, code);
  // A handler may have called EndDialog, in which case its answer no longer matters.
  if (m_ended || result == -1) return;
  int target = -1;
  // From page 2, Next aims at 3 and Back at 1.
  if (result == 0) {
    // From the page active now: the handler may have selected another one.
    target = m_active + direction;
  } else {
    // Any other answer is looked up as a template id. If no page has it, target stays -1 and the
    // sheet does not move; if several share it, the last one wins.
    for (int i = 0; i < GetPageCount(); ++i)
      if (static_cast<LRESULT>(GetPage(i)->m_psp.pszTemplate) == result) target = i;
  }
  // Next on the last page and Back on the first stop here, before the active page is asked to let
  // go.
  if (target < 0 || target >= GetPageCount()) return;
  Activate(target, direction);
}

void CPropertySheet::ApplyWizardButtons(DWORD mask) {
  m_wizardButtons = mask;
  // PSWIZB_BACK with PSWIZB_FINISH, for example, enables Back, hides and disables Next, and shows
  // Finish enabled.
  bool finish = (mask & PSWIZB_FINISH) != 0;
  if (CWnd* back = GetDlgItem(ID_WIZBACK)) back->EnableWindow((mask & PSWIZB_BACK) != 0);
  if (CWnd* next = GetDlgItem(ID_WIZNEXT)) {
    next->ShowWindow(finish ? SW_HIDE : SW_SHOW);
    next->EnableWindow((mask & PSWIZB_NEXT) != 0);
  }
  if (CWnd* done = GetDlgItem(ID_WIZFINISH)) {
    done->ShowWindow(finish ? SW_SHOW : SW_HIDE);
    done->EnableWindow(finish);
  }
  NotifyObservers([&](UiObserver& o) { o.OnWizardButtons(*this, mask); });
}

INT_PTR CPropertySheet::DoModal() { return CurrentView().RunModal(*this); }

// Just records the end and the result; the windows stay until Close.
void CPropertySheet::EndDialog(int result) {
  m_ended = true;
  m_result = result;
}

BOOL CPropertySheet::OnInitDialog() {
  int start = static_cast<int>(m_psh.nStartPage);
  if (start >= GetPageCount()) start = 0;
  // With direction +1, a start page that refuses gives way to the pages after it.
  Activate(start, +1);
  return TRUE;
}

BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The base class goes first, and a command it handles does not reach the wizard buttons.
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  if (HIWORD(wParam) != BN_CLICKED) return FALSE;
  switch (LOWORD(wParam)) {
    case ID_WIZBACK:
      Step(PSN_WIZBACK, -1);
      return TRUE;
    case ID_WIZNEXT:
      Step(PSN_WIZNEXT, +1);
      return TRUE;
    case ID_WIZFINISH:
      // Finish sends no PSN_KILLACTIVE, so the UpdateData(TRUE) in OnKillActive does not run here;
      // a page that needs the control values must fetch them in its finish handler.
      if (CPropertyPage* page = GetActivePage(); !page || NotifyPage(this, page, PSN_WIZFINISH) == 0)
        EndDialog(ID_WIZFINISH);
      return TRUE;
    case IDCANCEL:
      if (CPropertyPage* page = GetActivePage(); page && NotifyPage(this, page, PSN_QUERYCANCEL) != 0) return TRUE;
      // Once the active page agrees, each page that has a window is told of the cancellation.
      // Pages never visited have nothing to reset.
      for (CPropertyPage* page : m_pages)
        if (page->m_hWnd) NotifyPage(this, page, PSN_RESET);
      EndDialog(IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL CPropertySheet::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case PSM_SETWIZBUTTONS:
      ApplyWizardButtons(static_cast<DWORD>(lParam));
      return TRUE;
    case PSM_PRESSBUTTON: {
      // An unknown number becomes 0 and answers FALSE. A known one can still answer FALSE, such as
      // Next while Finish has taken its place, since PressButton refuses hidden buttons.
      int id = wParam == PSBTN_BACK     ? ID_WIZBACK
               : wParam == PSBTN_NEXT   ? ID_WIZNEXT
               : wParam == PSBTN_FINISH ? ID_WIZFINISH
               : wParam == PSBTN_CANCEL ? IDCANCEL
               : wParam == PSBTN_HELP   ? IDHELP
                                        : 0;
      *result = id != 0 && PressButton(id);
      return TRUE;
    }
    // The click is sent directly, because PressButton would refuse a hidden or disabled Cancel
    // button. The active page can still veto the close.
    case WM_CLOSE:
      // The close box is the Cancel button, whether that button shows or not.
      SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDCANCEL), BN_CLICKED),
                  reinterpret_cast<LPARAM>(GetDlgItem(IDCANCEL)));
      return TRUE;
    default:
      return CWnd::OnWndMsg(message, wParam, lParam, result);
  }
}

void CPropertySheet::Open() {
  CreateTopWindow(nullptr, 0);
  m_state->text = m_psh.pszCaption;
  // Resetting the state here lets the same sheet object be opened again after Close.
  m_ended = false;
  m_result = 0;
  m_active = -1;
  struct Button {
    int id;
    ControlKind kind;
    const char* text;
    bool visible;
  };
  const Button buttons[] = {
      {ID_WIZBACK, ControlKind::PushButton, "< Back", true},
      {ID_WIZNEXT, ControlKind::DefPushButton, "Next >", true},
      {ID_WIZFINISH, ControlKind::PushButton, "Finish", false},
      {IDCANCEL, ControlKind::PushButton, "Cancel", true},
      {IDHELP, ControlKind::PushButton, "Help", (m_psh.dwFlags & PSH_HASHELP) != 0},
  };
  for (const Button& b : buttons) {
    ControlTemplate control;
    control.id = b.id;
    control.kind = b.kind;
    control.text = b.text;
    control.visible = b.visible;
    AddControl(control);
  }
  // The buttons exist by now, but no page is active yet.
  NotifyObservers([&](UiObserver& o) { o.OnSheetOpened(*this); });
  // Applied directly instead of posted, so a mask that the start page posts while it is activated
  // is handled later and wins.
  ApplyWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  OnInitDialog();
}

BOOL CPropertySheet::PressButton(int id) {
  CWnd* button = GetDlgItem(id);
  if (m_ended || !button || !button->IsWindowVisible() || !button->IsWindowEnabled()) return FALSE;
  // The click is handled before this returns. TRUE says that the button was pressed, not that the
  // page changed, as a handler may have refused.
  SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(button));
  return TRUE;
}

void CPropertySheet::Close() {
  if (!m_hWnd) return;
  // Page windows go before the sheet window. The pages stay in the list, so a later Open creates
  // their windows afresh.
  for (CPropertyPage* page : m_pages) page->DestroyWindow();
  m_active = -1;
  DestroyWindow();
  NotifyObservers([&](UiObserver& o) { o.OnSheetEnded(*this, m_result); });
}

bool IsPushButtonClick(WPARAM wParam, LPARAM lParam, int id) {
  // The low word is read as signed so that negative ids match: -1 arrives as 0xFFFF and compares
  // equal to -1. A zero lParam means that no control sent the command, as with a menu item.
  if (HIWORD(wParam) != BN_CLICKED || static_cast<std::int16_t>(LOWORD(wParam)) != id || lParam == 0) return false;
  auto* control = reinterpret_cast<CWnd*>(lParam);
  if (!(control->SendMessage(WM_GETDLGCODE) & (DLGC_BUTTON | DLGC_DEFPUSHBUTTON))) return false;
  auto* button = dynamic_cast<CButton*>(control);
  if (!button) return false;
  // The mask removes unrelated style bits, leaving the button type; check boxes and radio buttons
  // then fail the test.
  UINT style = button->GetButtonStyle() & BS_TYPEMASK;
  return style == BS_PUSHBUTTON || style == BS_DEFPUSHBUTTON || style == BS_USERBUTTON || style == BS_OWNERDRAW;
}

}  // namespace hestora::ui
