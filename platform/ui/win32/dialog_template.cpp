// This layer's declarations come before the system's headers, whose macros
// would otherwise rewrite them.
#include "platform/ui/win32/dialog_template.h"

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "platform/core/win32/wide_text.h"

namespace hestora::ui {
namespace {

// The predefined classes' atoms in a dialog item.
constexpr std::uint16_t kButton = 0x0080, kEdit = 0x0081, kStatic = 0x0082, kComboBox = 0x0085;

// Collects a dialog template as a run of 16-bit words, the unit that its strings, atoms and
// coordinates share. Positions count from the start of the buffer, so the alignment holds in
// memory only if the buffer itself starts on a DWORD boundary.
class TemplateWriter {
 public:
  void Word(std::uint16_t value) { m_words.push_back(value); }
  // The low word goes first, as a little-endian DWORD lies in memory: 0x00010002 is written as
  // 0x0002, 0x0001.
  void Dword(::DWORD value) {
    Word(static_cast<std::uint16_t>(value & 0xFFFF));
    Word(static_cast<std::uint16_t>(value >> 16));
  }
  // The closing zero is always written, so an empty text still takes one word and the fields after
  // it stay in place.
  void Text(const std::wstring& text) {
    for (wchar_t c : text) Word(static_cast<std::uint16_t>(c));
    Word(0);
  }
  // Items start on a DWORD boundary.
  void AlignDword() {
    // Two words make a DWORD, so an odd count needs one filler: 13 words become 14, while 14 stay
    // as they are.
    if (m_words.size() % 2) Word(0);
  }
  // Moves the buffer out, so this is the last call on a writer.
  std::vector<std::uint16_t> Take() { return std::move(m_words); }

 private:
  std::vector<std::uint16_t> m_words;
};

// A window class given either by atom or, when the atom is 0, by name; name must then not be null,
// because it is written as text.
struct ItemClass {
  std::uint16_t atom = 0;  // 0: named
  const wchar_t* name = nullptr;
  ::DWORD style = 0;
};

// Picks the window class and the styles for a control kind. Of the control's own style only the
// bits named in each case pass, so a style that a kind should honour has to be added to its case.
ItemClass ClassOf(const ControlTemplate& control) {
  const ::DWORD style = control.style;
  switch (control.kind) {
    case ControlKind::StaticText:
      return {kStatic, nullptr, static_cast<::DWORD>((style & SS_CENTER) ? SS_CENTER : SS_LEFT)};
    case ControlKind::Picture:
      return {kStatic, nullptr, static_cast<::DWORD>(SS_BITMAP | (style & SS_REALSIZEIMAGE))};
    case ControlKind::GroupBox:
      return {kButton, nullptr, BS_GROUPBOX};
    case ControlKind::PushButton:
      return {kButton, nullptr, BS_PUSHBUTTON | WS_TABSTOP};
    case ControlKind::DefPushButton:
      return {kButton, nullptr, BS_DEFPUSHBUTTON | WS_TABSTOP};
    case ControlKind::CheckBox:
      return {kButton, nullptr, BS_AUTOCHECKBOX | WS_TABSTOP};
    case ControlKind::Edit:
      return {kEdit, nullptr, (style & (ES_READONLY | ES_AUTOHSCROLL)) | WS_BORDER | WS_TABSTOP};
    case ControlKind::DropDownList:
      return {kComboBox, nullptr, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | (style & CBS_SORT)};
    case ControlKind::ProgressBar:
      // The progress bar has no predefined atom and goes by its class name; the common controls
      // library must have registered that class before the dialog is created.
      return {0, PROGRESS_CLASSW, 0};
  }
  return {kStatic, nullptr, SS_LEFT};
}

}  // namespace

// Writes the classic DLGTEMPLATE layout: a fixed header, then menu, class, caption and font, then
// one aligned item per control. The system reads it purely by position, so no field may be left
// out or reordered.
std::vector<std::uint16_t> PageDialogTemplate(const DialogTemplate& dialog) {
  TemplateWriter out;
  // DS_SETFONT announces that a point size and a face name follow the caption; without it those
  // words would be misread as the start of the items.
  out.Dword(WS_CHILD | WS_DISABLED | WS_CAPTION | DS_SETFONT | DS_3DLOOK | DS_CONTROL);
  out.Dword(0);
  // Must equal the number of items the loop below writes, so a control cannot be skipped there
  // without lowering this count.
  out.Word(static_cast<std::uint16_t>(dialog.controls.size()));
  for (int v : {0, 0, dialog.cx, dialog.cy}) out.Word(static_cast<std::uint16_t>(v));
  out.Word(0);  // no menu
  out.Word(0);  // the dialog class
  out.Text(platform::detail::Widen(dialog.caption));
  out.Word(static_cast<std::uint16_t>(dialog.fontPoints));
  out.Text(platform::detail::Widen(dialog.fontFace));
  for (const ControlTemplate& control : dialog.controls) {
    const ItemClass kind = ClassOf(control);
    // The texts before an item vary in length, so the padding is needed ahead of each one, the
    // first included.
    out.AlignDword();
    // Border and vertical scroll bar are passed on for any kind, on top of the styles ClassOf lets
    // through.
    out.Dword(WS_CHILD | (control.visible ? WS_VISIBLE : 0) | (control.style & (WS_BORDER | WS_VSCROLL)) | kind.style);
    out.Dword(0);
    for (int v : {control.x, control.y, control.cx, control.cy}) out.Word(static_cast<std::uint16_t>(v));
    out.Word(static_cast<std::uint16_t>(control.id));
    if (kind.atom) {
      // 0xFFFF tells the reader that an atom follows instead of a class name.
      out.Word(0xFFFF);
      out.Word(kind.atom);
    } else {
      out.Text(kind.name);
    }
    // For a static with SS_BITMAP the system takes the text as the name of a bitmap resource to
    // load, so a picture gets an empty one.
    out.Text(control.kind == ControlKind::Picture ? std::wstring() : platform::detail::Widen(control.text));
    out.Word(0);  // no creation data
  }
  return out.Take();
}

}  // namespace hestora::ui
