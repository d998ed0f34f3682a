// The sheet's window in the Qt view: header or watermark, the page widgets
// with their controls, and the button bar. It mirrors the model and turns
// the user's clicks and choices into model input.
#pragma once

#include <QDialog>
#include <functional>
#include <map>

#include "platform/ui/property_sheet.h"
#include "platform/ui/window_state.h"

class QKeyEvent;
class QLabel;
class QPushButton;

namespace hestora::ui {

class SheetWindow : public QDialog {
 public:
  // afterInput runs after every user input (the view processes the loop then).
  SheetWindow(CPropertySheet& sheet, std::function<void()> afterInput);

  void AddDialog(CWnd& dialog);
  void ShowPage(int index);
  void Update(const WindowState& window, Change what);
  // Takes the sheet buttons' state once the sheet window exists.
  void SyncButtons();
  // The close box: the close request to the sheet, which decides.
  void reject() override;

 protected:
  // Escape presses Cancel; where Cancel is hidden it is the close box.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int DluX(int x) const { return (x * m_charWidth + 2) / 4; }
  int DluY(int y) const { return (y * m_charHeight + 4) / 8; }
  QWidget* MakeControl(const WindowState& control, QWidget* page);
  void Apply(QWidget* widget, const WindowState& window, Change what);
  void ApplyState(QWidget* widget, const WindowState& window, Change what);
  void Input(const std::function<void()>& action);
  // Enter presses Finish where it shows, else Next, as in any wizard; the
  // focus starts there so that Space does too.
  void UpdateDefaultButton();

  CPropertySheet& m_sheet;
  std::function<void()> m_afterInput;
  bool m_focusDefault = true;  // a page was shown: the default button takes the focus
  int m_charWidth = 6;
  int m_charHeight = 13;
  int m_pageWidth = 0;
  int m_interiorTop = 0;
  QWidget* m_area = nullptr;  // white for exterior pages
  QWidget* m_header = nullptr;
  QLabel* m_title = nullptr;
  QLabel* m_subtitle = nullptr;
  QLabel* m_headerBitmap = nullptr;
  QLabel* m_watermark = nullptr;
  std::map<const WindowState*, QWidget*> m_widgets;
  std::map<const CWnd*, QWidget*> m_pages;
  std::map<int, QPushButton*> m_buttons;
};

}  // namespace hestora::ui
