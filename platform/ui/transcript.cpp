/*
 * Each observer call becomes one JSON line: the handler gets an object from Event, adds its own
 * fields, and passes it through Dump to Write. The object hears of changes from its constructor to
 * its destructor, which add it to and remove it from the observer list. ScriptFailed is no
 * observer callback and has to be called directly. The json type keeps its keys sorted, so the
 * fields of a line come out in alphabetical order, not in the order they are assigned.
 */
#include "platform/ui/transcript.h"

#include <nlohmann/json.hpp>

#include "platform/ui/property_sheet.h"
#include "platform/ui/window_state.h"

namespace hestora::ui {
namespace {

using nlohmann::json;

// The time is read from the current view's clock when the event is built, so with the headless
// view it is virtual time. Handlers add fields to the returned object and must leave "t" and
// "event" alone.
json Event(const char* name) {
  json event;
  event["t"] = CurrentView().NowMs();
  event["event"] = name;
  return event;
}

// The page a control sits on, -1 for the sheet's own buttons.
int PageIndexOf(const WindowState& control) {
  // The cast gives null for a null parent and for a sheet as parent. Both end as -1, and so does a
  // page that belongs to no sheet yet.
  auto* page = dynamic_cast<CPropertyPage*>(control.parent);
  if (!page || !page->GetSheet()) return -1;
  return page->GetSheet()->GetPageIndex(page);
}

const char* KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::StaticText:
      return "static";
    case ControlKind::Picture:
      return "picture";
    case ControlKind::GroupBox:
      return "group";
    case ControlKind::PushButton:
      return "button";
    case ControlKind::DefPushButton:
      return "default-button";
    case ControlKind::CheckBox:
      return "check";
    case ControlKind::Edit:
      return "edit";
    case ControlKind::DropDownList:
      return "list";
    case ControlKind::ProgressBar:
      return "progress";
  }
  // The switch has no default, so a compiler that checks enum switches can point out a kind added
  // later; until it gets a case, such a kind is written as "control".
  return "control";
}

// Null means the result has no name: 1 gives "ok" and 0x3025 gives "finish", but 7 gives null and
// OnSheetEnded writes the number instead.
const char* ResultName(int result) {
  switch (result) {
    case ID_WIZFINISH:
      return "finish";
    case IDCANCEL:
      return "cancel";
    case IDOK:
      return "ok";
    default:
      return nullptr;
  }
}

// Texts that are not valid UTF-8 are written with replacement characters.
std::string Dump(const json& event) { return event.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

// The file is borrowed: the destructor does not close it, so it must stay open as long as this
// object lives. Registration comes after m_file is set because events are written to it from then
// on.
Transcript::Transcript(std::FILE* file) : m_file(file) { AddObserver(this); }

Transcript::~Transcript() { RemoveObserver(this); }

// Flushing after each line keeps the lines already written if the process dies later. The line
// must hold no raw line break; Dump sees to that, as it writes compact JSON and escapes control
// characters inside strings.
void Transcript::Write(const std::string& line) {
  std::fputs(line.c_str(), m_file);
  std::fputc('\n', m_file);
  std::fflush(m_file);
}

void Transcript::ScriptFailed(int line, const std::string& message) {
  json e = Event("script-failed");
  e["line"] = line;
  e["message"] = message;
  Write(Dump(e));
}

void Transcript::OnSheetOpened(CPropertySheet& sheet) {
  json e = Event("sheet-open");
  e["pages"] = sheet.GetPageCount();
  Write(Dump(e));
}

void Transcript::OnSheetEnded(CPropertySheet&, int result) {
  json e = Event("end");
  // A reader of the transcript has to accept both a string and a number under "result".
  if (const char* name = ResultName(result))
    e["result"] = name;
  else
    e["result"] = result;
  Write(Dump(e));
}

// Records the starting state of a page's controls, against which later OnChanged events can be
// read. Only id, kind, text and visibility are included; enabled state, check state and list items
// are not.
void Transcript::OnDialogCreated(CWnd& dialog, UINT templateId) {
  json e = Event("dialog");
  e["template"] = templateId;
  json controls = json::array();
  for (const auto& child : dialog.Children()) {
    const WindowState& s = *child->State();
    json c;
    c["id"] = s.id;
    c["kind"] = KindName(s.kind);
    c["text"] = s.text;
    c["visible"] = s.visible;
    controls.push_back(c);
  }
  e["controls"] = controls;
  Write(Dump(e));
}

void Transcript::OnPageActivated(CPropertySheet& sheet, int index) {
  json e = Event("page");
  CPropertyPage* page = sheet.GetPage(index);
  e["index"] = index;
  e["caption"] = page->Caption();
  // A title or subtitle is written only when its flag is set, so a missing key means that the page
  // does not use it, while an empty string means that it does but has no text.
  if (page->m_psp.dwFlags & PSP_USEHEADERTITLE) e["title"] = page->m_strHeaderTitle;
  if (page->m_psp.dwFlags & PSP_USEHEADERSUBTITLE) e["subtitle"] = page->m_strHeaderSubTitle;
  Write(Dump(e));
}

// Each case replaces e with a fresh event holding the fields of that change. The page and id are
// added after the switch because assigning in a case would overwrite them.
void Transcript::OnChanged(const WindowState& s, Change what) {
  if (!s.isControl) return;  // pages show and hide with their activation
  json e;
  switch (what) {
    case Change::Text:
      e = Event("text");
      e["text"] = s.text;
      break;
    case Change::Visible:
      e = Event("visible");
      e["visible"] = s.visible;
      break;
    case Change::Enabled:
      e = Event("enabled");
      e["enabled"] = s.enabled;
      break;
    case Change::Check:
      e = Event("check");
      // Reduced to a boolean: any state other than BST_CHECKED is written as false.
      e["checked"] = s.check == BST_CHECKED;
      break;
    case Change::Items:
      e = Event("items");
      e["items"] = s.items;
      break;
    case Change::ItemAdded:
      e = Event("item-added");
      e["index"] = s.changedItem;
      // The item is read back from the list, so the observers must be told after the insertion and
      // while changedItem still points at the new entry.
      e["item"] = s.items[static_cast<std::size_t>(s.changedItem)];
      break;
    case Change::ItemDeleted:
      e = Event("item-deleted");
      // Only the position is written; a reader who wants the text has to follow the earlier
      // "items" and "item-added" events.
      e["index"] = s.changedItem;
      break;
    case Change::Selection:
      e = Event("selection");
      e["index"] = s.curSel;
      // A negative curSel means nothing is selected: the index is written as it is and the item
      // becomes null.
      e["item"] = s.curSel >= 0 ? json(s.items[static_cast<std::size_t>(s.curSel)]) : json(nullptr);
      break;
    case Change::Progress:
      e = Event("progress");
      e["pos"] = s.pos;
      e["min"] = s.rangeMin;
      e["max"] = s.rangeMax;
      break;
    case Change::Bitmap:
      e = Event("bitmap");
      e["bitmap"] = s.bitmap ? json(s.bitmap->id) : json(nullptr);
      break;
    case Change::Font:
      e = Event("font");
      e["face"] = s.font->lfFaceName;
      e["height"] = s.font->lfHeight;
      e["weight"] = s.font->lfWeight;
      break;
  }
  // Control ids can repeat between pages, so a reader needs page and id together to tell controls
  // apart; -1 marks a control that sits on no page of a sheet.
  e["page"] = PageIndexOf(s);
  e["id"] = s.id;
  Write(Dump(e));
}

void Transcript::OnWizardButtons(CPropertySheet&, DWORD mask) {
  json e = Event("buttons");
  e["mask"] = mask;
  Write(Dump(e));
}

// Buttons and icon both come out of the one type value: 0x34 is split into "YESNO" (0x04) and
// "exclamation" (0x30), and an answer of 6 is written as "YES".
void Transcript::OnMessageBox(const MessageBoxRecord& box) {
  json e = Event("box");
  e["caption"] = box.caption;
  e["text"] = box.text;
  e["buttons"] = ButtonsName(box.type);
  e["icon"] = IconName(box.type);
  e["answer"] = AnswerName(box.answer);
  Write(Dump(e));
}

void Transcript::OnWaitCursor(bool on) {
  json e = Event("wait-cursor");
  e["on"] = on;
  Write(Dump(e));
}

void Transcript::OnShellOpen(const std::string& path, INT_PTR result) {
  json e = Event("shell-open");
  e["path"] = path;
  // Written as the raw number, in the shell's convention where values above 32 mean success.
  e["result"] = result;
  Write(Dump(e));
}

void Transcript::OnFolderBrowser(const std::string& title, const std::optional<std::string>& chosen) {
  json e = Event("folder-browser");
  e["title"] = title;
  // Null records that no folder was returned, which keeps it distinct from an empty path.
  e["chosen"] = chosen ? json(*chosen) : json(nullptr);
  Write(Dump(e));
}

void Transcript::OnUserAction(const std::string& action) {
  json e = Event("action");
  e["action"] = action;
  Write(Dump(e));
}

}  // namespace hestora::ui
