// This layer's declarations come before the system's headers, whose macros
// would otherwise rewrite them.
#include "platform/ui/win32/native_sheet.h"

#include "platform/ui/user_input.h"
#include "platform/ui/win32/dialog_template.h"
#include "platform/ui/win32/native_bitmap.h"

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include "platform/core/win32/wide_text.h"

// The model's method of this name, not the system's macro.
#undef SetWindowText

namespace hestora::ui {
namespace {

using platform::detail::Narrow;
using platform::detail::Widen;

// Both are posted to the hidden service window, so the work runs from the message loop on the
// window's thread.
constexpr ::UINT kWakeMessage = WM_APP;
constexpr ::UINT kInputMessage = WM_APP + 1;
constexpr ::UINT_PTR kDueTimer = 1, kScriptTimer = 2;
constexpr wchar_t kServiceClass[] = L"HestoraNativeService";

// One sheet is shown at a time, on the user-interface thread.
NativeSheet* g_shown = nullptr;

::HWND Hwnd(void* handle) { return static_cast<::HWND>(handle); }

// The system's macros for these cast to HWND, which is the model's here.
const ::HWND kMessageOnly = reinterpret_cast<::HWND>(static_cast<::LONG_PTR>(-3));
::HWND CurrentPage(::HWND sheet) {
  return reinterpret_cast<::HWND>(::SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

// A static control breaks lines at CR LF; the model's texts may hold either alone.
std::wstring DisplayText(const std::string& text) {
  // The CR of a CR LF pair is dropped and its LF then writes the whole pair, so "a\r\nb\nc" comes
  // out with exactly two breaks. A CR at the very end has no partner and becomes a break itself.
  std::wstring wide = Widen(text), result;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const wchar_t c = wide[i];
    if (c == L'\r' && i + 1 < wide.size() && wide[i + 1] == L'\n') continue;
    if (c == L'\r' || c == L'\n')
      result += L"\r\n";
    else
      result += c;
  }
  return result;
}

::LRESULT CALLBACK ServiceProc(::HWND hwnd, ::UINT message, ::WPARAM wParam, ::LPARAM lParam) {
  if (!g_shown) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case kWakeMessage:
      // A wake and an expired due timer mean the same thing, so both take the due timer's path to
      // the service callback.
      g_shown->RunTimer(kDueTimer);
      return 0;
    case kInputMessage:
      g_shown->RunInputs();
      return 0;
    case WM_TIMER:
      ::KillTimer(hwnd, wParam);  // one-shot, as the model's due times are
      // The timer is stopped before this call, not after it: the callback may schedule the same
      // timer again, and a later stop would cancel that new one.
      g_shown->RunTimer(wParam);
      return 0;
    default:
      return ::DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// A dialog procedure's return value says just whether it handled the message. The answer to a
// notification travels in this slot, and the sheet reads it when the procedure returns TRUE.
void SetResult(::HWND page, ::LONG_PTR result) { ::SetWindowLongPtrW(page, DWLP_MSGRESULT, result); }

::INT_PTR CALLBACK PageProc(::HWND page, ::UINT message, ::WPARAM wParam, ::LPARAM lParam) {
  if (!g_shown) return FALSE;
  switch (message) {
    case WM_INITDIALOG: {
      // For a property page, lParam points to the page's own structure, whose lParam field holds
      // the page index that Create stored there.
      const auto* sheetPage = reinterpret_cast<const ::PROPSHEETPAGEW*>(lParam);
      g_shown->PageCreated(static_cast<int>(sheetPage->lParam), page);
      return FALSE;  // the sheet places the focus
    }
    case WM_COMMAND:
      g_shown->PageCommand(page, LOWORD(wParam), HIWORD(wParam), reinterpret_cast<void*>(lParam));
      return TRUE;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const ::NMHDR*>(lParam);
      // The model decides where the sheet goes: the buttons are its input,
      // run once the sheet's notification is over, and the sheet stays.
      switch (header->code) {
        case PSN_WIZNEXT:
        case PSN_WIZBACK: {
          const int id = header->code == PSN_WIZNEXT ? ID_WIZNEXT : ID_WIZBACK;
          g_shown->Input([id] { g_shown->PressButtonLater(id); });
          // -1 keeps the current page. The model later moves the sheet itself, through ShowPage.
          SetResult(page, -1);
          return TRUE;
        }
        case PSN_WIZFINISH:
        case PSN_QUERYCANCEL: {
          const int id = header->code == PSN_WIZFINISH ? ID_WIZFINISH : IDCANCEL;
          g_shown->Input([id] { g_shown->PressButtonLater(id); });
          // TRUE refuses to finish or to cancel, so the window stays until its owner destroys it.
          SetResult(page, TRUE);
          return TRUE;
        }
        case PSN_SETACTIVE:
        case PSN_KILLACTIVE:
          // Zero accepts the change of page, which ShowPage needs for its own switch to go
          // through.
          SetResult(page, 0);
          return TRUE;
        default:
          return FALSE;
      }
    }
    default:
      return FALSE;
  }
}

// Registers what the windows need. Create holds it as a static local, so this happens once in the
// process, before the first service window is made.
struct Classes {
  Classes() {
    ::INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
    ::WNDCLASSW service = {};
    service.lpfnWndProc = ServiceProc;
    service.hInstance = ::GetModuleHandleW(nullptr);
    service.lpszClassName = kServiceClass;
    ::RegisterClassW(&service);
  }
};

}  // namespace

NativeSheet::NativeSheet(CPropertySheet& sheet, Callbacks callbacks)
    : m_sheet(sheet), m_callbacks(std::move(callbacks)) {}

// The windows go first because their controls still use the bitmaps and fonts. g_shown is cleared
// last, so messages sent during the destruction still find this object, and only if no other sheet
// has taken the place.
NativeSheet::~NativeSheet() {
  if (m_hwnd) ::DestroyWindow(Hwnd(m_hwnd));
  if (m_service) ::DestroyWindow(Hwnd(m_service));
  for (auto& [resource, bitmap] : m_bitmaps) ::DeleteObject(static_cast<::HBITMAP>(bitmap));
  for (void* font : m_fonts) ::DeleteObject(static_cast<::HFONT>(font));
  if (g_shown == this) g_shown = nullptr;
}

void* NativeSheet::Bitmap(HBITMAP resource) {
  if (!resource) return nullptr;
  auto found = m_bitmaps.find(resource);
  if (found != m_bitmaps.end()) return found->second;
  void* bitmap = LoadNativeBitmap(*resource);
  // A failed decode is stored as null too, so a broken resource is tried once. The map owns the
  // handles; controls and the sheet header borrow them.
  m_bitmaps[resource] = bitmap;
  return bitmap;
}

// The order matters: PropertySheetW creates the start page before it returns, and PageProc then
// needs g_shown, while queued input needs the service window. After a failure the destructor frees
// whatever was made so far.
bool NativeSheet::Create(std::uint32_t& error) {
  static Classes classes;
  g_shown = this;
  m_service = ::CreateWindowExW(0, kServiceClass, L"", 0, 0, 0, 0, 0, kMessageOnly, nullptr,
                                ::GetModuleHandleW(nullptr), nullptr);
  if (!m_service) {
    error = ::GetLastError();
    return false;
  }

  std::vector<::PROPSHEETPAGEW> pages;
  for (int i = 0; i < m_sheet.GetPageCount(); ++i) {
    const CPropertyPage& model = *m_sheet.GetPage(i);
    const DialogTemplate* dialog = FindDialog(model.m_psp.pszTemplate);
    if (!dialog) {
      error = ERROR_RESOURCE_NAME_NOT_FOUND;
      return false;
    }
    // The sheet creates a page's dialog when the page is first needed, so the template must
    // outlive this function. When m_templates grows, the inner vectors are moved and their storage
    // keeps its address, so earlier pResource pointers stay valid.
    m_templates.push_back(PageDialogTemplate(*dialog));
    ::PROPSHEETPAGEW page = {};
    page.dwSize = sizeof(page);
    // Just these three header flags are taken over from the model; any other flag it sets is
    // dropped.
    page.dwFlags =
        PSP_DLGINDIRECT | (model.m_psp.dwFlags & (PSP_HIDEHEADER | PSP_USEHEADERTITLE | PSP_USEHEADERSUBTITLE));
    page.hInstance = ::GetModuleHandleW(nullptr);
    page.pResource = reinterpret_cast<::LPCDLGTEMPLATEW>(m_templates.back().data());
    page.pfnDlgProc = PageProc;
    page.lParam = i;
    // The pointer stays valid because a deque does not move its elements when it grows at the end.
    // In a vector, a short string stored inside its own object would move and leave the pointer
    // dangling.
    page.pszHeaderTitle = m_texts.emplace_back(Widen(model.m_strHeaderTitle)).c_str();
    page.pszHeaderSubTitle = m_texts.emplace_back(Widen(model.m_strHeaderSubTitle)).c_str();
    pages.push_back(page);
  }

  ::PROPSHEETHEADERW header = {};
  header.dwSize = sizeof(header);
  // PSH_MODELESS makes PropertySheetW return the window at once, leaving the message loop to
  // RunUntil. PSH_PROPSHEETPAGE says that ppsp is an array of structures, not of page handles.
  header.dwFlags = PSH_WIZARD97 | PSH_MODELESS | PSH_PROPSHEETPAGE;
  header.hInstance = ::GetModuleHandleW(nullptr);
  header.pszCaption = m_texts.emplace_back(Widen(m_sheet.m_psh.pszCaption)).c_str();
  header.nPages = static_cast<::UINT>(pages.size());
  header.nStartPage = m_sheet.m_psh.nStartPage;
  header.ppsp = pages.data();
  // The flags are set only with a bitmap in hand, so a missing or unreadable picture leaves the
  // sheet without it and does not stop it from opening.
  if (void* watermark = Bitmap(FindBitmap(m_sheet.m_psh.pszbmWatermark))) {
    header.dwFlags |= PSH_WATERMARK | PSH_USEHBMWATERMARK;
    header.hbmWatermark = static_cast<::HBITMAP>(watermark);
  }
  if (void* banner = Bitmap(FindBitmap(m_sheet.m_psh.pszbmHeader))) {
    header.dwFlags |= PSH_HEADER | PSH_USEHBMHEADER;
    header.hbmHeader = static_cast<::HBITMAP>(banner);
  }
  const ::INT_PTR created = ::PropertySheetW(&header);
  if (created == 0 || created == -1) {
    // Some failures set no error code; the fallback keeps a false return from coming with error 0.
    error = ::GetLastError() ? ::GetLastError() : ERROR_CANNOT_MAKE;
    return false;
  }
  // Until here m_hwnd is null, and Update, ShowPage and SetWizardButtons do nothing. Pages created
  // meanwhile get their state through PageCreated.
  m_hwnd = reinterpret_cast<void*>(created);
  ::ShowWindow(Hwnd(m_hwnd), SW_SHOW);
  return true;
}

namespace {

// A key or a mouse button the user pressed: the focus is theirs from now on.
bool IsUserPress(::UINT message) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
      return true;
    default:
      return false;
  }
}

}  // namespace

void NativeSheet::RunUntil(const std::function<bool()>& done) {
  ::MSG message;
  // done() is asked before each wait, so a condition that becomes true elsewhere is noticed after
  // the next message. WM_QUIT gives 0 and an error gives -1; both end the loop.
  while (!done() && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Cleared before the message is handled, so a focus decision made while handling it already
    // knows about the press.
    if (IsUserPress(message.message)) m_focusDefault = false;
    // The sheet handles Tab, Enter and the other dialog keys here. A message it has taken must not
    // be dispatched a second time.
    if (m_hwnd && PropSheet_IsDialogMessage(Hwnd(m_hwnd), &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

void NativeSheet::Wake() {
  // Several wakes become one message: the first sets the flag and posts, and the next ones find it
  // set. RunTimer clears it again.
  if (!m_wakePending.exchange(true)) ::PostMessageW(Hwnd(m_service), kWakeMessage, 0, 0);
}

void NativeSheet::ScheduleDue(std::int64_t ms) {
  // Setting a timer whose id is running replaces it, so there is one due time at most. Longer
  // waits are cut to the system's maximum: 3,000,000,000 ms becomes 2,147,483,647 ms, about 24.8
  // days.
  if (ms < 0)
    ::KillTimer(Hwnd(m_service), kDueTimer);
  else
    ::SetTimer(Hwnd(m_service), kDueTimer, static_cast<::UINT>(std::min<std::int64_t>(ms, 0x7FFFFFFF)), nullptr);
}

void NativeSheet::ScheduleScript(int ms) {
  ::SetTimer(Hwnd(m_service), kScriptTimer, static_cast<::UINT>(ms), nullptr);
}
void NativeSheet::StopScript() { ::KillTimer(Hwnd(m_service), kScriptTimer); }

void NativeSheet::RunTimer(std::uintptr_t id) {
  if (id == kScriptTimer) {
    if (m_callbacks.scriptTick) m_callbacks.scriptTick();
    return;
  }
  // Cleared before the service runs: a Wake that arrives during it then posts a new message and is
  // not lost.
  m_wakePending = false;
  if (m_callbacks.service) m_callbacks.service();
}

// Queues the action and posts a message for it. The first message to arrive runs all that is
// queued, and those left over find an empty list.
void NativeSheet::Input(std::function<void()> action) {
  m_inputs.push_back(std::move(action));
  ::PostMessageW(Hwnd(m_service), kInputMessage, 0, 0);
}

void NativeSheet::RunInputs() {
  std::vector<std::function<void()>> inputs;
  // The actions run from a list of their own, because one of them may call Input, or open a box
  // whose message loop comes back here. Either would otherwise change the vector being walked.
  inputs.swap(m_inputs);
  for (auto& input : inputs) input();
  // The service runs once after the whole batch, and not at all for a leftover message.
  if (!inputs.empty() && m_callbacks.service) m_callbacks.service();
}

// Calls back at once; the delay comes from PageProc, which queues this call through Input.
void NativeSheet::PressButtonLater(int id) {
  if (m_callbacks.sheetButton) m_callbacks.sheetButton(id);
}

void NativeSheet::PageCreated(int index, void* hwnd) {
  // The window is recorded before SyncPage, which needs both the model's page and its window.
  // Whichever of PageCreated and AddDialog comes second does the actual copying.
  m_pageWindows[index] = hwnd;
  SyncPage(index);
}

void NativeSheet::AddDialog(CWnd& dialog) {
  if (auto* page = dynamic_cast<CPropertyPage*>(&dialog)) SyncPage(m_sheet.GetPageIndex(page));
}

// The page's windows follow its template's order, as the model's controls do.
void NativeSheet::SyncPage(int index) {
  CPropertyPage* page = m_sheet.GetPage(index);
  auto window = m_pageWindows.find(index);
  if (!page || !page->m_hWnd || window == m_pageWindows.end()) return;
  ::HWND control = ::GetWindow(Hwnd(window->second), GW_CHILD);
  for (const auto& child : page->Children()) {
    // Controls are paired by position alone, so a change in the template's order must be made on
    // both sides. Model controls beyond the last window stay without one.
    if (!control) break;
    const WindowState& state = *child->State();
    // The state's address is the key under which Update finds the window, so a state must not move
    // while the sheet lives.
    m_controls[&state] = control;
    for (Change what : {Change::Text, Change::Items, Change::Progress, Change::Bitmap, Change::Check, Change::Enabled,
                        Change::Visible})
      Mirror(control, state, what);
    // Kept out of the list above because mirroring a font reads through the pointer, which may be
    // null.
    if (state.font) Mirror(control, state, Change::Font);
    control = ::GetWindow(control, GW_HWNDNEXT);
  }
}

void NativeSheet::ShowPage(int index) {
  if (!m_hwnd) return;
  PropSheet_SetCurSel(Hwnd(m_hwnd), nullptr, index);
  SyncButtons();
  // The press that led to this page has cleared the flag. Setting it again lets the new page give
  // its default button the focus.
  m_focusDefault = true;
  FocusDefault();
}

void NativeSheet::SetWizardButtons(std::uint32_t mask) {
  if (!m_hwnd) return;
  PropSheet_SetWizButtons(Hwnd(m_hwnd), mask);
  SyncButtons();
  FocusDefault();
}

// The model's buttons are the truth: its texts, what shows, what is enabled.
void NativeSheet::SyncButtons() {
  for (int id : {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDCANCEL, IDHELP}) {
    CWnd* model = m_sheet.GetDlgItem(id);
    ::HWND button = ::GetDlgItem(Hwnd(m_hwnd), id);
    // A button that the model or the sheet lacks is skipped.
    if (!model || !button) continue;
    for (Change what : {Change::Text, Change::Enabled, Change::Visible}) Mirror(button, *model->State(), what);
  }
}

// Enter presses Finish where it shows, else Next: a new page gives the
// focus there, also when its buttons change after it showed (the system
// moves the focus onto the page when it hides the focused Next), until the
// user presses a key or a mouse button, as in the other view.
void NativeSheet::FocusDefault() {
  ::HWND finish = ::GetDlgItem(Hwnd(m_hwnd), ID_WIZFINISH);
  ::HWND chosen = finish && ::IsWindowVisible(finish) ? finish : ::GetDlgItem(Hwnd(m_hwnd), ID_WIZNEXT);
  if (!chosen) return;
  ::SendMessageW(Hwnd(m_hwnd), DM_SETDEFID, ::GetDlgCtrlID(chosen), 0);
  ::HWND focused = ::GetFocus();
  // Focus counts as being on the page only if its control can still be used. After a key press, a
  // user typing in a field keeps the focus, but once that field is disabled or hidden this is
  // false and the focus goes to the default button.
  const bool onPage = focused && ::IsChild(CurrentPage(Hwnd(m_hwnd)), focused) && ::IsWindowVisible(focused) &&
                      ::IsWindowEnabled(focused);
  // A hidden or disabled button is not given the focus. WM_NEXTDLGCTL, unlike a plain SetFocus,
  // also keeps the dialog's default button marking right.
  if ((m_focusDefault || !onPage) && ::IsWindowVisible(chosen) && ::IsWindowEnabled(chosen))
    ::SendMessageW(Hwnd(m_hwnd), WM_NEXTDLGCTL, reinterpret_cast<::WPARAM>(chosen), TRUE);
}

void NativeSheet::Update(const WindowState& state, Change what) {
  if (!m_hwnd) return;
  // The sheet's own buttons are found by id, since m_controls holds page controls only.
  if (state.parent == &m_sheet) {
    if (::HWND button = ::GetDlgItem(Hwnd(m_hwnd), state.id)) {
      Mirror(button, state, what);
      if (what == Change::Visible || what == Change::Enabled) FocusDefault();
    }
    return;
  }
  // A change for a control without a window is dropped: SyncPage copies the current state when the
  // page is created.
  auto control = m_controls.find(&state);
  if (control != m_controls.end()) Mirror(control->second, state, what);
}

void NativeSheet::Mirror(void* handle, const WindowState& s, Change what) {
  ::HWND control = Hwnd(handle);
  // Setting a control can send its notification before the call returns, and PageCommand ignores
  // those while this is above zero. Each case must therefore leave by break: a return would skip
  // the decrement and shut out user input for good.
  ++m_applying;
  switch (what) {
    case Change::Text:
      if (s.kind != ControlKind::Picture && s.kind != ControlKind::DropDownList && s.kind != ControlKind::ProgressBar)
        ::SetWindowTextW(control, DisplayText(s.text).c_str());
      break;
    // SW_SHOWNA shows the control without activating it, so the focus stays a matter for
    // FocusDefault.
    case Change::Visible:
      ::ShowWindow(control, s.visible ? SW_SHOWNA : SW_HIDE);
      break;
    case Change::Enabled:
      ::EnableWindow(control, s.enabled);
      break;
    case Change::Check:
      if (s.kind == ControlKind::CheckBox) ::SendMessageW(control, BM_SETCHECK, s.check, 0);
      break;
    case Change::Items:
    case Change::ItemAdded:
    case Change::ItemDeleted:
    case Change::Selection:
      if (s.kind != ControlKind::DropDownList) break;
      // For an added item, changedItem is its place in the list that already contains it; for a
      // deleted one, the place it had. A plain selection change matches no branch and goes
      // straight to the selection, which is set again in every case because refilling or deleting
      // can lose it.
      if (what == Change::Items) {
        ::SendMessageW(control, CB_RESETCONTENT, 0, 0);
        for (const std::string& item : s.items)
          ::SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<::LPARAM>(Widen(item).c_str()));
      } else if (what == Change::ItemAdded) {
        ::SendMessageW(control, CB_INSERTSTRING, s.changedItem,
                       reinterpret_cast<::LPARAM>(Widen(s.items[static_cast<std::size_t>(s.changedItem)]).c_str()));
      } else if (what == Change::ItemDeleted) {
        ::SendMessageW(control, CB_DELETESTRING, s.changedItem, 0);
      }
      ::SendMessageW(control, CB_SETCURSEL, s.curSel, 0);
      break;
    case Change::Progress:
      // The range goes first because the bar limits a position to its current range: with 0 to 100
      // still set, a position of 300 out of 500 would stop at 100.
      if (s.kind != ControlKind::ProgressBar) break;
      ::SendMessageW(control, PBM_SETRANGE32, s.rangeMin, s.rangeMax);
      ::SendMessageW(control, PBM_SETPOS, s.pos, 0);
      break;
    case Change::Bitmap:
      if (s.kind == ControlKind::Picture)
        ::SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<::LPARAM>(Bitmap(s.bitmap)));
      break;
    case Change::Font: {
      ::LOGFONTW font = {};
      font.lfHeight = s.font->lfHeight;
      font.lfWidth = s.font->lfWidth;
      font.lfWeight = s.font->lfWeight;
      font.lfItalic = s.font->lfItalic;
      font.lfUnderline = s.font->lfUnderline;
      font.lfStrikeOut = s.font->lfStrikeOut;
      font.lfCharSet = s.font->lfCharSet;
      font.lfQuality = s.font->lfQuality;
      font.lfPitchAndFamily = s.font->lfPitchAndFamily;
      const std::wstring face = Widen(s.font->lfFaceName);
      // At most 31 characters are copied and no terminator is written; the zeroed structure
      // supplies it.
      face.copy(font.lfFaceName, LF_FACESIZE - 1);
      if (::HFONT made = ::CreateFontIndirectW(&font)) {
        // A control does not own the font it is given, so the font is kept until the sheet is
        // destroyed.
        m_fonts.push_back(made);
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<::WPARAM>(made), TRUE);
      }
      break;
    }
  }
  // A page busy on this thread comes back to the loop
  // only at its end: its progress and texts are painted now.
  if ((what == Change::Progress || what == Change::Text) && ::IsWindowVisible(control)) ::UpdateWindow(control);
  --m_applying;
}

void NativeSheet::PageCommand(void* /*page*/, int controlId, int code, void* control) {
  // Drops the echoes of Mirror, and commands that come from no control.
  if (m_applying || !control) return;
  const WindowState* state = nullptr;
  for (const auto& [model, window] : m_controls)
    if (window == control) state = model;
  if (!state) return;
  switch (state->kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
    case ControlKind::CheckBox:
      // Deferred, because a click may open a box or change the page, which must not happen inside
      // the control's own notification.
      if (code == BN_CLICKED) Input([this, controlId] { ClickControl(m_sheet, controlId); });
      break;
    case ControlKind::DropDownList:
      if (code == CBN_SELCHANGE) {
        const auto index = static_cast<std::size_t>(::SendMessageW(Hwnd(control), CB_GETCURSEL, 0, 0));
        // With nothing selected the message gives -1, which as an unsigned index is larger than
        // any list and fails this test. The item's text is copied into the action, so the list may
        // change before it runs.
        if (index < state->items.size())
          Input([this, controlId, item = state->items[index]] { SelectItem(m_sheet, controlId, item); });
      }
      break;
    case ControlKind::Edit:
      if (code == EN_CHANGE) {
        wchar_t text[1024] = {};
        ::GetWindowTextW(Hwnd(control), text, 1024);
        // Not deferred, so that a button click queued afterwards finds the new text in the model.
        // If the model mirrors it back, m_applying stops the circle.
        state->object->SetWindowText(Narrow(text));
      }
      break;
    default:
      break;
  }
}

bool NativeSheet::Screenshot(const std::string& path, std::string& error) {
  if (!m_hwnd) {
    error = "the wizard is not shown";
    return false;
  }
  // What the screen shows: boxes in front of the sheet are in the picture.
  ::RECT area;
  ::GetWindowRect(Hwnd(m_hwnd), &area);
  const int width = area.right - area.left, height = area.bottom - area.top;
  ::HDC screen = ::GetDC(nullptr);
  ::HDC memory = ::CreateCompatibleDC(screen);
  ::HBITMAP picture = ::CreateCompatibleBitmap(screen, width, height);
  ::HGDIOBJ old = ::SelectObject(memory, picture);
  const bool copied = ::BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
  ::SelectObject(memory, old);
  // The picture was taken out of the memory context first, as a bitmap should not be selected into
  // one while other code reads it.
  const bool written = copied && SaveNativePng(picture, path);
  ::DeleteObject(picture);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  if (!written) error = "cannot write " + path;
  return written;
}

}  // namespace hestora::ui
