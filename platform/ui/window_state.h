// What a window or control currently is: the model both views render and the
// transcript reports. Written only through the CWnd family.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/gdi.h"
#include "platform/ui/resources.h"
#include "platform/ui/types.h"

namespace hestora::ui {

struct WindowState {
  CWnd* object = nullptr;  // the framework's object of this window
  CWnd* parent = nullptr;  // dialog of a control, sheet of a page
  bool isControl = false;
  int id = 0;
  ControlKind kind = ControlKind::StaticText;  // controls only
  DWORD style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units (controls)

  std::string text;
  bool visible = true;
  bool enabled = true;
  bool invalid = false;  // waits for OnPaint
  int check = BST_UNCHECKED;

  std::vector<std::string> items;  // combo box
  int curSel = CB_ERR;
  int changedItem = -1;  // the item that the last ItemAdded or ItemDeleted change was about

  int rangeMin = 0, rangeMax = 100, pos = 0, step = 10;  // progress bar

  HBITMAP bitmap = nullptr;     // picture
  std::optional<LOGFONT> font;  // set with SetFont

  std::vector<CWnd*> aliases;  // control members bound with DDX_Control
};

// What changed, for the views and the transcript. Items is the whole list
// replaced; ItemAdded and ItemDeleted are about one item (changedItem), so
// that filling a list costs the same for each item, however long it grows.
enum class Change { Text, Visible, Enabled, Check, Items, ItemAdded, ItemDeleted, Selection, Progress, Bitmap, Font };

}  // namespace hestora::ui
