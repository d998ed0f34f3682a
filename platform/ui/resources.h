// The program's resources as data: dialog templates, the string table and
// bitmaps. The wizard registers its resources once at start, before it
// constructs its pages (a page loads its header texts when constructed);
// pages and the framework look them up by id. Registering an id
// again replaces the earlier entry, so tests can substitute resources.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/types.h"

namespace hestora::ui {

// What a template control is; decides its window class and default style.
enum class ControlKind {
  StaticText,  // label; may carry SS_CENTER
  Picture,     // static picture showing a bitmap (bitmapId)
  GroupBox,
  PushButton,
  DefPushButton,  // default push button
  CheckBox,       // automatic check box
  Edit,           // edit box; may carry ES_READONLY, ES_AUTOHSCROLL
  DropDownList,   // combo box of the drop-down-list kind; may carry CBS_SORT
  ProgressBar,
};

// Control styles that change behaviour or look (others are not modelled).
inline constexpr DWORD SS_CENTER = 0x0001;
inline constexpr DWORD SS_REALSIZEIMAGE = 0x0800;  // picture sized by its bitmap
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD CBS_SORT = 0x0100;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;

// A control id for labels nobody addresses.
inline constexpr int IDC_STATIC = -1;

struct ControlTemplate {
  int id = IDC_STATIC;
  ControlKind kind = ControlKind::StaticText;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  std::string text;                  // template text (caption, label text)
  DWORD style = 0;                   // the styles above
  bool visible = true;               // initially visible
  UINT bitmapId = 0;                 // Picture: bitmap shown at creation (0: none)
};

struct DialogTemplate {
  UINT id = 0;
  std::string caption;
  int cx = 0, cy = 0;  // dialog units
  std::string fontFace = "MS Shell Dlg";
  int fontPoints = 8;
  std::vector<ControlTemplate> controls;
};

// A bitmap: an image file (PNG or anything the Qt view can read) or the
// file's bytes embedded in the program. Width and height in pixels are given
// by the registrant so that the headless view needs no image decoder.
struct BitmapResource {
  UINT id = 0;
  int width = 0, height = 0;
  std::string filePath;            // used when not empty
  std::vector<std::uint8_t> data;  // encoded image bytes otherwise
};

// Bitmap handle: the registered resource itself; never owned by the holder.
using HBITMAP = const BitmapResource*;

void RegisterDialog(DialogTemplate dialog);
void RegisterString(UINT id, std::string text);
void RegisterBitmap(BitmapResource bitmap);

// Null / empty optional when the id is not registered.
const DialogTemplate* FindDialog(UINT id);
std::optional<std::string> FindString(UINT id);
HBITMAP FindBitmap(UINT id);

// The string table entry, or empty text for an unknown id (as loading a
// missing string leaves the target empty). LoadString reports whether it was found.
std::string LoadResourceString(UINT id);
BOOL LoadString(std::string& target, UINT id);

// Removes every registered resource (tests).
void ClearResources();

}  // namespace hestora::ui
