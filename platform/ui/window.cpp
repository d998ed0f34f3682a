/*
 * Keeps windows and controls as plain data behind MFC-style classes. A WindowState is owned by one
 * CWnd, and other objects can attach to it as aliases; messages and timers are directed to the
 * owner through state->object. Setters change the state first and then notify the observers, which
 * is how a view learns what to show. SendMessage and UpdateWindow call OnWndMsg at once, while
 * posts and timers are handed to MessageLoop. The DDX functions copy values between variables and
 * controls in the direction UpdateData was given.
 */
#include "platform/ui/window.h"

#include <algorithm>
#include <stdexcept>

#include "platform/ui/message_box.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/observers.h"
#include "platform/ui/view.h"
#include "platform/ui/window_state.h"

namespace hestora::ui {
namespace {

// Observers read the state itself, so callers finish their change, changedItem included, before
// calling this.
void Changed(WindowState* state, Change what) {
  NotifyObservers([&](UiObserver& o) { o.OnChanged(*state, what); });
}

void DetachAliases(WindowState* state) {
  // The list is moved out first because AttachTo erases the alias from state->aliases, which would
  // upset a loop over that same list.
  std::vector<CWnd*> aliases = std::move(state->aliases);
  state->aliases.clear();
  for (CWnd* alias : aliases) alias->AttachTo(*alias);  // attaching to itself detaches
}

// The class has to suit the kind: DDX_Check and DDX_CBIndex cast the control to CButton or
// CComboBox without checking.
std::unique_ptr<CWnd> NewControlObject(ControlKind kind) {
  switch (kind) {
    case ControlKind::StaticText:
    case ControlKind::Picture:
      return std::make_unique<CStatic>();
    case ControlKind::GroupBox:
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
    case ControlKind::CheckBox:
      return std::make_unique<CButton>();
    case ControlKind::Edit:
      return std::make_unique<CEdit>();
    case ControlKind::DropDownList:
      return std::make_unique<CComboBox>();
    case ControlKind::ProgressBar:
      return std::make_unique<CProgressCtrl>();
  }
  return std::make_unique<CWnd>();
}

// Accepts a null state, so one test covers both an unattached object and one attached to a control
// of another kind.
bool IsKind(const WindowState* s, ControlKind kind) { return s && s->isControl && s->kind == kind; }

// Folds A to Z only; other bytes, such as those of accented letters in UTF-8, compare exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  return true;
}

bool EqualsNoCase(const std::string& a, const std::string& b) { return a.size() == b.size() && StartsWithNoCase(a, b); }

// Orders by folded letters: "apple" comes before "Banana", where a plain byte comparison would put
// the capital first.
bool LessNoCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Lower(x) < Lower(y); });
}

// A missing dialog or control throws at once, as an error in the program and not in the user's
// input.
CWnd& RequireControl(CDataExchange* dx, int id) {
  CWnd* control = dx->m_pDlgWnd ? dx->m_pDlgWnd->GetDlgItem(id) : nullptr;
  if (!control) throw std::logic_error("data exchange: control " + std::to_string(id) + " is not on the dialog");
  return *control;
}

}  // namespace

CWnd::CWnd() = default;

CWnd::~CWnd() {
  // An alias only takes itself off the owner's list; the window lives on.
  if (m_state && !m_ownState) {
    std::erase(m_state->aliases, this);
    return;
  }
  if (m_ownState) {
    // An owner withdraws its children and itself from the message loop and detaches its aliases,
    // so that neither keeps a pointer to freed memory. Unlike DestroyWindow, this does not call
    // OnDestroy.
    for (auto& child : m_children) MessageLoop::Instance().ForgetWindow(child.get());
    MessageLoop::Instance().ForgetWindow(this);
    DetachAliases(m_ownState.get());
  }
}

// Returns whether the window was visible before. Any command but SW_HIDE counts as showing, and
// observers hear only of a real change.
BOOL CWnd::ShowWindow(int cmdShow) {
  if (!m_state) return FALSE;
  BOOL wasVisible = m_state->visible;
  bool visible = cmdShow != SW_HIDE;
  if (m_state->visible != visible) {
    m_state->visible = visible;
    Changed(m_state, Change::Visible);
  }
  return wasVisible;
}

BOOL CWnd::IsWindowVisible() const { return m_state && m_state->visible; }

// Returns whether the window was disabled before: enabling a disabled one gives TRUE, disabling an
// enabled one FALSE.
BOOL CWnd::EnableWindow(BOOL enable) {
  if (!m_state) return FALSE;
  BOOL wasDisabled = !m_state->enabled;
  if (m_state->enabled != static_cast<bool>(enable)) {
    m_state->enabled = enable;
    Changed(m_state, Change::Enabled);
  }
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return m_state && m_state->enabled; }

void CWnd::SetWindowText(const std::string& text) {
  // Text that is already there notifies nobody, so an observer that sets the same text again
  // starts no endless round.
  if (!m_state || m_state->text == text) return;
  m_state->text = text;
  Changed(m_state, Change::Text);
}

void CWnd::GetWindowText(std::string& text) const { text = GetWindowText(); }
std::string CWnd::GetWindowText() const { return m_state ? m_state->text : std::string(); }
int CWnd::GetWindowTextLength() const { return static_cast<int>(GetWindowText().size()); }

int CWnd::GetDlgCtrlID() const { return m_state ? m_state->id : 0; }

CWnd* CWnd::GetDlgItem(int id) const {
  if (!m_state) return nullptr;
  // The search goes through the owner because an alias has no children of its own. Only direct
  // children are looked at, and the first wins if an id occurs twice.
  for (const auto& child : m_state->object->m_children)
    if (child->GetDlgCtrlID() == id) return child.get();
  return nullptr;
}

void CWnd::SetDlgItemText(int id, const std::string& text) {
  if (CWnd* control = GetDlgItem(id)) control->SetWindowText(text);
}

std::string CWnd::GetDlgItemText(int id) const {
  CWnd* control = GetDlgItem(id);
  return control ? control->GetWindowText() : std::string();
}

CWnd* CWnd::GetParent() const { return m_state ? m_state->parent : nullptr; }

void CWnd::SetFont(CFont* font, BOOL /*redraw*/) {
  if (!m_state || !font || !font->GetLogFont()) return;
  // The font's description is copied, so the CFont need not outlive the call. Observers are told
  // even when the font is the same.
  m_state->font = *font->GetLogFont();
  Changed(m_state, Change::Font);
}

// The pointer leads into the window's state and is good only as long as that state exists.
const LOGFONT* CWnd::GetFontInfo() const { return m_state && m_state->font ? &*m_state->font : nullptr; }

// Only marks the window and tells the message loop; UpdateWindow does the painting.
void CWnd::Invalidate(BOOL) {
  if (!m_state) return;
  m_state->invalid = true;
  MessageLoop::Instance().InvalidateWindow(m_state->object);
}

void CWnd::UpdateWindow() {
  if (!m_state || !m_state->invalid) return;
  // Cleared before painting, so that an Invalidate made by the paint handler is kept for another
  // paint.
  m_state->invalid = false;
  LRESULT result = 0;
  m_state->object->OnWndMsg(WM_PAINT, 0, 0, &result);
}

void CWnd::RedrawWindow() {
  Invalidate();
  UpdateWindow();
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void*) {
  if (!m_state) return 0;
  // Timers are registered under the owning object, so one set through an alias can be stopped
  // through the owner, and the other way round.
  MessageLoop::Instance().SetTimer(m_state->object, id, elapse, CurrentView().NowMs());
  return id != 0 ? id : 1;
}

BOOL CWnd::KillTimer(UINT_PTR id) { return m_state && MessageLoop::Instance().KillTimer(m_state->object, id); }

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_state) return FALSE;
  MessageLoop::Instance().Post(m_state->object, message, wParam, lParam);
  return TRUE;
}

// Runs the owner's handler before returning, unlike PostMessage. The result stays 0 unless a
// handler sets it.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_state) return 0;
  LRESULT result = 0;
  m_state->object->OnWndMsg(message, wParam, lParam, &result);
  return result;
}

int CWnd::MessageBox(const char* text, const char* caption, UINT type) {
  return ShowMessageBox(this, caption ? caption : ApplicationName(), text ? text : "", type);
}

// TRUE copies from the controls to the variables, FALSE the other way. The result is FALSE without
// a window or when an exchange function has reported a failure.
BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  if (!m_hWnd) return FALSE;
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return !dx.Failed();
}

void CWnd::DoDataExchange(CDataExchange*) {}

// The return value says whether the message was handled; the message's own answer goes into
// *result, which most cases here leave as the caller set it.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_COMMAND:
      return OnCommand(wParam, lParam);
    case WM_NOTIFY:
      return OnNotify(wParam, lParam, result);
    case WM_TIMER:
      OnTimer(wParam);
      return TRUE;
    case WM_PAINT:
      OnPaint();
      return TRUE;
    case WM_CLOSE:
      OnClose();
      return TRUE;
    case WM_GETDLGCODE:
      *result = static_cast<LRESULT>(OnGetDlgCode());
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) {
  // The low word is the control's id and the high word the notification code. The id is read as
  // signed 16 bits, so that 0xFFFF finds a handler mapped for -1.
  auto it = m_commands.find({static_cast<int>(static_cast<std::int16_t>(LOWORD(wParam))), HIWORD(wParam)});
  if (it == m_commands.end()) return FALSE;
  std::function<void()> handler = it->second;  // the handler may remap itself
  handler();
  return TRUE;
}

BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*) { return FALSE; }
void CWnd::OnTimer(UINT_PTR) {}
int CWnd::OnCreate(LPCREATESTRUCT) { return 0; }
void CWnd::OnPaint() {}
void CWnd::OnDestroy() {}
void CWnd::OnClose() {}

UINT CWnd::OnGetDlgCode() {
  if (!m_state || !m_state->isControl) return 0;
  switch (m_state->kind) {
    case ControlKind::PushButton:
      return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case ControlKind::DefPushButton:
      return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case ControlKind::CheckBox:
      return DLGC_BUTTON;
    case ControlKind::StaticText:
    case ControlKind::Picture:
    case ControlKind::GroupBox:
      return DLGC_STATIC;
    default:
      return 0;
  }
}

// Mapping the same id and code again replaces the earlier handler.
void CWnd::MapCommand(int id, WORD code, std::function<void()> handler) { m_commands[{id, code}] = std::move(handler); }

void CWnd::CreateControls(const DialogTemplate& dialog) {
  for (const ControlTemplate& control : dialog.controls) AddControl(control);
}

// Fills in the state directly, without notifying observers. The new control cannot be found by
// GetDlgItem until it joins m_children at the end.
CWnd* CWnd::AddControl(const ControlTemplate& control) {
  std::unique_ptr<CWnd> child = NewControlObject(control.kind);
  child->CreateTopWindow(this, control.id);
  WindowState& s = *child->m_state;
  s.isControl = true;
  s.kind = control.kind;
  s.style = control.style;
  s.x = control.x;
  s.y = control.y;
  s.cx = control.cx;
  s.cy = control.cy;
  s.visible = control.visible;
  // Text in the template is not taken over for drop-down lists and progress bars, whose content is
  // kept in items and pos.
  if (control.kind != ControlKind::DropDownList && control.kind != ControlKind::ProgressBar) s.text = control.text;
  if (control.kind == ControlKind::Picture && control.bitmapId != 0) s.bitmap = FindBitmap(control.bitmapId);
  m_children.push_back(std::move(child));
  return m_children.back().get();
}

void CWnd::DestroyWindow() {
  // Only the owner can destroy the window; on an alias, or a second time, this does nothing.
  if (!m_ownState) return;
  // Called while the state and the children still exist, so that a handler can read the controls
  // for the last time.
  OnDestroy();
  for (auto& child : m_children) {
    // The message loop has to forget a child before clear() deletes it, or it could deliver to a
    // freed object.
    MessageLoop::Instance().ForgetWindow(child.get());
    DetachAliases(child->m_state);
  }
  m_children.clear();
  MessageLoop::Instance().ForgetWindow(this);
  DetachAliases(m_ownState.get());
  m_ownState.reset();
  m_state = nullptr;
  m_hWnd = nullptr;
}

// Makes this object the owner of a new state; AddControl uses it for child controls too. The
// object's own address serves as its handle, which is non-null as long as the window exists.
void CWnd::CreateTopWindow(CWnd* parent, int id) {
  m_ownState = std::make_unique<WindowState>();
  m_ownState->object = this;
  m_ownState->parent = parent;
  m_ownState->id = id;
  m_state = m_ownState.get();
  m_hWnd = this;
}

// Shares the other window's state, whether that object is the owner or itself an alias. Any
// earlier attachment is given up first, even if the new window turns out to have no state.
void CWnd::AttachTo(CWnd& window) {
  if (m_state && !m_ownState) std::erase(m_state->aliases, this);
  m_state = nullptr;
  m_hWnd = nullptr;
  if (&window == this || !window.m_state) return;
  m_state = window.m_state;
  m_hWnd = window.m_hWnd;
  m_state->aliases.push_back(this);
}

// Hands back the previous bitmap without releasing it. Setting the same bitmap again still
// notifies.
HBITMAP CStatic::SetBitmap(HBITMAP bitmap) {
  if (!m_state) return nullptr;
  HBITMAP previous = m_state->bitmap;
  m_state->bitmap = bitmap;
  Changed(m_state, Change::Bitmap);
  return previous;
}

HBITMAP CStatic::GetBitmap() const { return m_state ? m_state->bitmap : nullptr; }

int CButton::GetCheck() const { return m_state ? m_state->check : BST_UNCHECKED; }

void CButton::SetCheck(int check) {
  if (!m_state || m_state->check == check) return;
  m_state->check = check;
  Changed(m_state, Change::Check);
}

// Kinds that are not buttons, and objects without a window, also report BS_PUSHBUTTON.
UINT CButton::GetButtonStyle() const {
  if (!m_state || !m_state->isControl) return BS_PUSHBUTTON;
  switch (m_state->kind) {
    case ControlKind::DefPushButton:
      return BS_DEFPUSHBUTTON;
    case ControlKind::CheckBox:
      return BS_AUTOCHECKBOX;
    case ControlKind::GroupBox:
      return BS_GROUPBOX;
    default:
      return BS_PUSHBUTTON;
  }
}

void CComboBox::ResetContent() {
  if (!IsKind(m_state, ControlKind::DropDownList)) return;
  m_state->items.clear();
  m_state->curSel = CB_ERR;
  Changed(m_state, Change::Items);
}

int CComboBox::AddString(const std::string& text) {
  if (!IsKind(m_state, ControlKind::DropDownList)) return CB_ERR;
  auto& items = m_state->items;
  auto at = items.end();
  // In a sorted list the text goes after its equals: "banana" added to "apple", "Pear" gets index
  // 1. Without CBS_SORT it goes to the end.
  if (m_state->style & CBS_SORT) at = std::upper_bound(items.begin(), items.end(), text, LessNoCase);
  return InsertString(static_cast<int>(at - items.begin()), text);
}

int CComboBox::InsertString(int index, const std::string& text) {
  if (!IsKind(m_state, ControlKind::DropDownList)) return CB_ERR;
  auto& items = m_state->items;
  // A negative index appends, as does one equal to the count; anything larger is refused. The
  // list's sort order is not considered here.
  if (index < 0) index = static_cast<int>(items.size());
  if (index > static_cast<int>(items.size())) return CB_ERR;
  items.insert(items.begin() + index, text);
  // The selection stays with its item: with item 2 selected, an insertion at 1 makes it 3. CB_ERR
  // is below any index here, so no selection stays none.
  if (m_state->curSel >= index) ++m_state->curSel;
  m_state->changedItem = index;
  Changed(m_state, Change::ItemAdded);
  return index;
}

int CComboBox::DeleteString(int index) {
  if (!IsKind(m_state, ControlKind::DropDownList)) return CB_ERR;
  auto& items = m_state->items;
  if (index < 0 || index >= static_cast<int>(items.size())) return CB_ERR;
  items.erase(items.begin() + index);
  // Deleting the selected item leaves nothing selected; deleting an earlier one moves the
  // selection down, from 3 to 2 when item 1 goes.
  if (m_state->curSel == index)
    m_state->curSel = CB_ERR;
  else if (m_state->curSel > index)
    --m_state->curSel;
  m_state->changedItem = index;
  Changed(m_state, Change::ItemDeleted);
  return static_cast<int>(items.size());
}

int CComboBox::GetCount() const {
  return IsKind(m_state, ControlKind::DropDownList) ? static_cast<int>(m_state->items.size()) : CB_ERR;
}

int CComboBox::GetCurSel() const { return IsKind(m_state, ControlKind::DropDownList) ? m_state->curSel : CB_ERR; }

// An index out of range, such as -1, clears the selection and returns CB_ERR.
int CComboBox::SetCurSel(int index) {
  if (!IsKind(m_state, ControlKind::DropDownList)) return CB_ERR;
  bool valid = index >= 0 && index < static_cast<int>(m_state->items.size());
  int selection = valid ? index : CB_ERR;
  if (m_state->curSel != selection) {
    m_state->curSel = selection;
    Changed(m_state, Change::Selection);
  }
  return selection;
}

// On a bad index the caller's text is left untouched.
int CComboBox::GetLBText(int index, std::string& text) const {
  int length = GetLBTextLen(index);
  if (length != CB_ERR) text = m_state->items[static_cast<std::size_t>(index)];
  return length;
}

int CComboBox::GetLBTextLen(int index) const {
  if (!IsKind(m_state, ControlKind::DropDownList) || index < 0 || index >= static_cast<int>(m_state->items.size()))
    return CB_ERR;
  return static_cast<int>(m_state->items[static_cast<std::size_t>(index)].size());
}

namespace {
// The search order of the combo box's find calls: after startAfter, wrapping
// round to it; from the first item when startAfter is -1 or out of range.
template <class Match>
int SearchItems(const std::vector<std::string>& items, int startAfter, Match match) {
  int count = static_cast<int>(items.size());
  if (count == 0) return CB_ERR;
  // With 4 items and startAfter 2 the order is 3, 0, 1, 2, so the starting item is tried last.
  // With startAfter 3, first is 4, which the remainder below turns into 0.
  int first = (startAfter < 0 || startAfter >= count) ? 0 : startAfter + 1;
  for (int k = 0; k < count; ++k) {
    int index = (first + k) % count;
    if (match(items[static_cast<std::size_t>(index)])) return index;
  }
  return CB_ERR;
}
}  // namespace

int CComboBox::FindString(int startAfter, const std::string& prefix) const {
  if (!IsKind(m_state, ControlKind::DropDownList)) return CB_ERR;
  return SearchItems(m_state->items, startAfter,
                     [&](const std::string& item) { return StartsWithNoCase(item, prefix); });
}

int CComboBox::FindStringExact(int startAfter, const std::string& text) const {
  if (!IsKind(m_state, ControlKind::DropDownList)) return CB_ERR;
  return SearchItems(m_state->items, startAfter, [&](const std::string& item) { return EqualsNoCase(item, text); });
}

// When nothing matches, the current selection stays.
int CComboBox::SelectString(int startAfter, const std::string& prefix) {
  int index = FindString(startAfter, prefix);
  if (index != CB_ERR) SetCurSel(index);
  return index;
}

namespace {
void SetProgress(WindowState* s, int pos) {
  // The bounds are put in order first because a range may be given backwards, and std::clamp needs
  // the lower one first.
  pos = std::clamp(pos, std::min(s->rangeMin, s->rangeMax), std::max(s->rangeMin, s->rangeMax));
  if (s->pos == pos) return;
  s->pos = pos;
  Changed(s, Change::Progress);
}
}  // namespace

void CProgressCtrl::SetRange(short lower, short upper) { SetRange32(lower, upper); }

void CProgressCtrl::SetRange32(int lower, int upper) {
  if (!IsKind(m_state, ControlKind::ProgressBar)) return;
  m_state->rangeMin = lower;
  m_state->rangeMax = upper;
  // Tells observers of the new range even if the position stays. A position outside it brings a
  // second notice: 80 in a new range of 0 to 50 becomes 50.
  Changed(m_state, Change::Progress);
  SetProgress(m_state, m_state->pos);
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
  lower = upper = 0;
  if (!IsKind(m_state, ControlKind::ProgressBar)) return;
  lower = m_state->rangeMin;
  upper = m_state->rangeMax;
}

// Returns the position before the call, not the clamped new one.
int CProgressCtrl::SetPos(int pos) {
  if (!IsKind(m_state, ControlKind::ProgressBar)) return 0;
  int previous = m_state->pos;
  SetProgress(m_state, pos);
  return previous;
}

int CProgressCtrl::GetPos() const { return IsKind(m_state, ControlKind::ProgressBar) ? m_state->pos : 0; }

int CProgressCtrl::OffsetPos(int delta) { return SetPos(GetPos() + delta); }

int CProgressCtrl::SetStep(int step) {
  if (!IsKind(m_state, ControlKind::ProgressBar)) return 0;
  int previous = m_state->step;
  m_state->step = step;
  return previous;
}

int CProgressCtrl::StepIt() {
  if (!IsKind(m_state, ControlKind::ProgressBar)) return 0;
  int previous = m_state->pos;
  int pos = previous + m_state->step;
  // A step past an end goes round to the other instead of stopping: in 0 to 100, a step of 10 from
  // 95 gives 0, and a step of -10 from 5 gives 100.
  if (pos > m_state->rangeMax) pos = m_state->rangeMin;
  if (pos < m_state->rangeMin) pos = m_state->rangeMax;
  if (pos != previous) {
    m_state->pos = pos;
    Changed(m_state, Change::Progress);
  }
  return previous;
}

void DDX_Text(CDataExchange* dx, int id, std::string& value) {
  CWnd& control = RequireControl(dx, id);
  if (dx->m_bSaveAndValidate)
    value = control.GetWindowText();
  else
    control.SetWindowText(value);
}

// Reading back fails on empty text, on a number too large for int and on anything after the
// number; the user is then told and value keeps its old content.
void DDX_Text(CDataExchange* dx, int id, int& value) {
  CWnd& control = RequireControl(dx, id);
  if (!dx->m_bSaveAndValidate) {
    control.SetWindowText(std::to_string(value));
    return;
  }
  std::string text = control.GetWindowText();
  try {
    std::size_t used = 0;
    int parsed = std::stoi(text, &used);
    // std::stoi stops at the first character it cannot use: "12a" gives 12 with used 2 of 3, which
    // counts as a failure.
    if (used != text.size()) throw std::invalid_argument(text);
    value = parsed;
  } catch (const std::exception&) {
    ShowMessageBox(dx->m_pDlgWnd, ApplicationName(), "Please enter an integer.", MB_OK | MB_ICONEXCLAMATION);
    dx->Fail();
  }
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  auto& button = static_cast<CButton&>(RequireControl(dx, id));
  if (dx->m_bSaveAndValidate)
    value = button.GetCheck();
  else
    button.SetCheck(value);
}

void DDX_Check(CDataExchange* dx, int id, bool& value) {
  int check = value ? BST_CHECKED : BST_UNCHECKED;
  // Goes through an int so that the other overload does the exchange. When writing to the control,
  // value comes back unchanged; when reading, any state but BST_CHECKED becomes false.
  DDX_Check(dx, id, check);
  value = check == BST_CHECKED;
}

// An index of -1 stands for no selection in both directions.
void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
  auto& combo = static_cast<CComboBox&>(RequireControl(dx, id));
  if (dx->m_bSaveAndValidate)
    index = combo.GetCurSel();
  else
    combo.SetCurSel(index);
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  CWnd& window = RequireControl(dx, id);
  // Attaches in either direction of the exchange, but only once: later UpdateData calls leave a
  // variable that already has a window alone.
  if (!control.m_hWnd) control.AttachTo(window);
}

}  // namespace hestora::ui
