/*
 * Draws a property sheet as a fixed-size dialog and keeps its widgets in step with the model. The
 * constructor builds the frame, header and sheet buttons; AddDialog later adds a hidden page for a
 * dialog, and ShowPage brings one page forward. Clicks and list choices pass through Input to the
 * sheet, while model changes come back through Update and Apply. Page controls are found by the
 * address of their WindowState, sheet buttons by id. m_focusDefault holds a pending wish to focus
 * the default button until that button can take it.
 */
#include "platform/ui/qt/sheet_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "platform/ui/qt/widget_helpers.h"
#include "platform/ui/user_input.h"

namespace hestora::ui {
namespace {

// Wizard97 proportions in dialog units: exterior page size, header band, buttons.
constexpr int kExteriorWidth = 317, kExteriorHeight = 193;
constexpr int kHeaderHeight = 38;
constexpr int kButtonWidth = 50, kButtonHeight = 14, kButtonGap = 4, kMargin = 7;

}  // namespace

SheetWindow::SheetWindow(CPropertySheet& sheet, std::function<void()> afterInput)
    : m_sheet(sheet), m_afterInput(std::move(afterInput)) {
  QFont dialogFont("Sans", 8);
  setFont(dialogFont);
  // Adding 26, half of the 52 letters, makes the integer division below round to the nearest: an
  // advance of 345 gives 371 / 52 = 7, where 345 / 52 alone gives 6.
  QFontMetrics metrics(dialogFont);
  // The dialog font's average character width and height define the units.
  m_charWidth = (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") + 26) / 52;
  m_charHeight = metrics.height();

  m_pageWidth = DluX(kExteriorWidth);
  const int areaHeight = DluY(kExteriorHeight);
  m_interiorTop = DluY(kHeaderHeight) + 2;
  const int barTop = areaHeight + 1;
  const int height = barTop + DluY(kMargin + kButtonHeight + kMargin);
  setFixedSize(m_pageWidth, height);
  setWindowTitle(QString::fromStdString(sheet.m_psh.pszCaption));

  m_area = new QWidget(this);
  m_area->setGeometry(0, 0, m_pageWidth, areaHeight);
  m_area->setAutoFillBackground(true);

  m_watermark = new QLabel(m_area);
  m_watermark->setGeometry(0, 0, 164, areaHeight);
  m_watermark->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  if (QPixmap pixmap = LoadPixmap(FindBitmap(sheet.m_psh.pszbmWatermark)); !pixmap.isNull()) {
    m_watermark->setPixmap(pixmap);
    m_watermark->resize(pixmap.size());
  }

  m_header = new QWidget(m_area);
  m_header->setGeometry(0, 0, m_pageWidth, DluY(kHeaderHeight));
  m_header->setAutoFillBackground(true);
  QPalette white = m_header->palette();
  white.setColor(QPalette::Window, Qt::white);
  m_header->setPalette(white);
  m_title = new QLabel(m_header);
  QFont bold = dialogFont;
  bold.setBold(true);
  m_title->setFont(bold);
  // The 60 pixels left free at the right make room for the header bitmap: the 49-pixel fallback
  // with its 4-pixel edge takes 53.
  m_title->setGeometry(DluX(22), DluY(6), m_pageWidth - DluX(22) - 60, DluY(10));
  m_subtitle = new QLabel(m_header);
  m_subtitle->setWordWrap(true);
  m_subtitle->setGeometry(DluX(37), DluY(17), m_pageWidth - DluX(37) - 60, DluY(18));
  m_headerBitmap = new QLabel(m_header);
  QPixmap header = LoadPixmap(FindBitmap(sheet.m_psh.pszbmHeader));
  m_headerBitmap->setPixmap(header);
  const QSize headerSize = header.isNull() ? QSize(49, 49) : header.size();
  m_headerBitmap->setGeometry(m_pageWidth - headerSize.width() - 4, (DluY(kHeaderHeight) - headerSize.height()) / 2,
                              headerSize.width(), headerSize.height());
  auto* headerLine = new QFrame(m_header);
  headerLine->setFrameShape(QFrame::HLine);
  headerLine->setFrameShadow(QFrame::Sunken);
  headerLine->setGeometry(0, DluY(kHeaderHeight) - 2, m_pageWidth, 2);

  auto* barLine = new QFrame(this);
  barLine->setFrameShape(QFrame::HLine);
  barLine->setFrameShadow(QFrame::Sunken);
  barLine->setGeometry(0, areaHeight, m_pageWidth, 2);

  // Right to left: Help, Cancel, a gap, Next and Finish in one place, Back.
  struct Slot {
    int id;
    int slot;
    const char* text;
  };
  const Slot places[] = {{IDHELP, 0, "Help"},
                         {IDCANCEL, 1, "Cancel"},
                         {ID_WIZNEXT, 2, "Next >"},
                         {ID_WIZFINISH, 2, "Finish"},
                         {ID_WIZBACK, 3, "< Back"}};
  const int y = barTop + DluY(kMargin);
  for (const Slot& s : places) {
    auto* button = new QPushButton(QString::fromUtf8(s.text), this);
    // Counted in dialog units from the page width of 317, Cancel in slot 1 ends at 317 - 7 - 54 =
    // 256 and starts at 206. Slot 2 ends at 317 - 7 - 108 - 7 = 195, so the extra margin from slot
    // 2 on widens the usual gap of 4 to 11.
    int right =
        m_pageWidth - DluX(kMargin) - s.slot * DluX(kButtonWidth + kButtonGap) - (s.slot >= 2 ? DluX(kMargin) : 0);
    button->setGeometry(right - DluX(kButtonWidth), y, DluX(kButtonWidth), DluY(kButtonHeight));
    // While it has the focus a sheet button is the default, so Enter presses
    // it (Cancel asks first, never Next); the focus elsewhere gives the
    // default back to Next or Finish.
    button->setAutoDefault(true);
    const int id = s.id;
    connect(button, &QPushButton::clicked, this, [this, id] { Input([this, id] { PressSheetButton(m_sheet, id); }); });
    m_buttons[id] = button;
  }
}

// The follow-up comes after the action, so that what the action posted or ended is dealt with at
// once; QtView passes its Service here.
void SheetWindow::Input(const std::function<void()>& action) {
  action();
  if (m_afterInput) m_afterInput();
}

// Does not call QDialog::reject, which would hide the window at once. The sheet gets WM_CLOSE and
// decides what follows; one that has ended or has no window handle gets no message.
void SheetWindow::reject() {
  Input([this] {
    if (m_sheet.m_hWnd && !m_sheet.IsEnded()) {
      ReportUserAction("close");
      m_sheet.SendMessage(WM_CLOSE);
    }
  });
}

// QDialog would answer a plain Esc with reject, so it is caught here and presses Cancel when that
// button can be pressed, taking the same path as a mouse click. Otherwise it counts as closing the
// window.
void SheetWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) {
    QDialog::keyPressEvent(event);
    return;
  }
  QPushButton* cancel = m_buttons.at(IDCANCEL);
  if (cancel->isVisible() && cancel->isEnabled())
    cancel->click();
  else
    reject();
}

void SheetWindow::SyncButtons() {
  for (auto& [id, button] : m_buttons) {
    CWnd* control = m_sheet.GetDlgItem(id);
    if (!control) continue;
    button->setVisible(control->IsWindowVisible());
    button->setEnabled(control->IsWindowEnabled());
    button->setText(QString::fromStdString(control->GetWindowText()));
  }
  UpdateDefaultButton();
}

void SheetWindow::UpdateDefaultButton() {
  // isVisibleTo asks whether Finish would show along with the window, so the choice is right even
  // before the window is shown, when isVisible is still false.
  QPushButton* finish = m_buttons.at(ID_WIZFINISH);
  QPushButton* chosen = finish->isVisibleTo(this) ? finish : m_buttons.at(ID_WIZNEXT);
  chosen->setDefault(true);
  // A new page starts with the focus on the default button (once it is
  // enabled); later, focus the user moved to a control of the page stays.
  QWidget* focused = focusWidget();
  // Focus on a sheet button does not count as being on the page, so it moves to the default
  // button; so does focus on a page control that is hidden or disabled.
  const bool onPage = focused && m_area->isAncestorOf(focused) && focused->isVisibleTo(this) && focused->isEnabled();
  // Focus given before the window shows is lost: it waits until it does.
  if ((m_focusDefault || !onPage) && chosen->isVisible() && chosen->isEnabled()) {
    chosen->setFocus(Qt::OtherFocusReason);
    m_focusDefault = false;
  }
}

// The page stays hidden until ShowPage. Update finds the controls again by the same State
// pointers, so those objects must keep their addresses while the window is in use.
void SheetWindow::AddDialog(CWnd& dialog) {
  auto* page = new QWidget(m_area);
  page->hide();
  m_pages[&dialog] = page;
  for (const auto& child : dialog.Children()) {
    QWidget* widget = MakeControl(*child->State(), page);
    m_widgets[child->State()] = widget;
  }
}

// Builds the widget for the control's kind, connects its user signals, places it and then fills it
// from s. The lambdas keep the CWnd pointer, so the control must exist as long as its widget can
// be used.
QWidget* SheetWindow::MakeControl(const WindowState& s, QWidget* page) {
  QWidget* widget = nullptr;
  CWnd* object = s.object;
  switch (s.kind) {
    case ControlKind::StaticText:
    case ControlKind::Picture: {
      auto* label = new QLabel(page);
      label->setWordWrap(s.kind == ControlKind::StaticText);
      label->setAlignment(((s.style & SS_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
      widget = label;
      break;
    }
    case ControlKind::GroupBox:
      widget = new QGroupBox(page);
      break;
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
      // The sheet's Next or Finish is the default, not a page's default push
      // button: Enter presses a page's button only while it has the focus.
      auto* button = new QPushButton(page);
      button->setAutoDefault(true);
      connect(button, &QPushButton::clicked, this,
              [this, object] { Input([this, object] { ClickControl(m_sheet, object->GetDlgCtrlID()); }); });
      widget = button;
      break;
    }
    case ControlKind::CheckBox: {
      auto* box = new QCheckBox(page);
      connect(box, &QCheckBox::clicked, this,
              [this, object] { Input([this, object] { ClickControl(m_sheet, object->GetDlgCtrlID()); }); });
      widget = box;
      break;
    }
    case ControlKind::Edit: {
      auto* edit = new QLineEdit(page);
      edit->setReadOnly(s.style & ES_READONLY);
      // textEdited reports typing but not setText, so text coming back from the model does not
      // loop. It bypasses Input, so the follow-up does not run for each keystroke.
      connect(edit, &QLineEdit::textEdited, this,
              [object](const QString& text) { object->SetWindowText(text.toStdString()); });
      widget = edit;
      break;
    }
    case ControlKind::DropDownList: {
      auto* combo = new QComboBox(page);
      connect(combo, qOverload<int>(&QComboBox::activated), this, [this, object](int index) {
        Input([this, object, index] {
          std::string item = object->State()->items.at(static_cast<std::size_t>(index));
          SelectItem(m_sheet, object->GetDlgCtrlID(), item);
        });
      });
      widget = combo;
      break;
    }
    case ControlKind::ProgressBar: {
      auto* bar = new QProgressBar(page);
      bar->setTextVisible(false);
      widget = bar;
      break;
    }
  }
  int height = DluY(s.cy);
  if (s.kind == ControlKind::DropDownList) height = DluY(12);  // the template's height includes the open list
  widget->setGeometry(DluX(s.x), DluY(s.y), DluX(s.cx), height);
  // A new widget needs the whole state, as Update brings only later changes. Items fills the
  // entire list, so ItemAdded and ItemDeleted have no place here. Visible, set on a child of the
  // hidden page, takes effect when the page is shown.
  for (Change what : {Change::Text, Change::Items, Change::Selection, Change::Progress, Change::Bitmap, Change::Check,
                      Change::Enabled, Change::Visible})
    Apply(widget, s, what);
  if (s.font) Apply(widget, s, Change::Font);
  return widget;
}

void SheetWindow::ShowPage(int index) {
  CPropertyPage* active = m_sheet.GetPage(index);
  if (!active) return;
  const bool exterior = (active->m_psp.dwFlags & PSP_HIDEHEADER) != 0;
  QPalette palette = m_area->palette();
  // The local palette hides the member function, hence this->. Interior pages get the window's own
  // background back after a white exterior one.
  palette.setColor(QPalette::Window, exterior ? QColor(Qt::white) : this->palette().color(QPalette::Window));
  m_area->setPalette(palette);
  m_watermark->setVisible(exterior);
  m_header->setVisible(!exterior);
  m_title->setText((active->m_psp.dwFlags & PSP_USEHEADERTITLE) ? QString::fromStdString(active->m_strHeaderTitle)
                                                                : QString());
  m_subtitle->setText((active->m_psp.dwFlags & PSP_USEHEADERSUBTITLE)
                          ? QString::fromStdString(active->m_strHeaderSubTitle)
                          : QString());
  for (auto& [dialog, widget] : m_pages) {
    if (dialog != active) {
      widget->hide();
      continue;
    }
    const WindowState* s = dialog->State();
    int width = s ? DluX(s->cx) : m_pageWidth;
    int height = s ? DluY(s->cy) : m_area->height();
    // Interior pages start below the header band, exterior ones at the top of the area.
    widget->setGeometry(0, exterior ? 0 : m_interiorTop + DluY(4), width, height);
    widget->show();
    widget->raise();
  }
  m_focusDefault = true;
  UpdateDefaultButton();
}

// A child of the sheet itself is looked up by id among the wizard buttons, and other controls by
// the address of their state. A window found in neither map is ignored.
void SheetWindow::Update(const WindowState& s, Change what) {
  if (s.parent == &m_sheet) {
    auto button = m_buttons.find(s.id);
    if (button == m_buttons.end()) return;
    // Qt would pass the focus of a button going away to the next widget,
    // perhaps a page's button: it goes to the new default button instead.
    const bool availability = what == Change::Visible || what == Change::Enabled;
    // Tested before Apply, since hiding or disabling the button moves the focus at once.
    if (availability && focusWidget() == button->second) m_focusDefault = true;
    Apply(button->second, s, what);
    if (availability) UpdateDefaultButton();
    return;
  }
  auto widget = m_widgets.find(&s);
  if (widget != m_widgets.end()) Apply(widget->second, s, what);
}

void SheetWindow::Apply(QWidget* widget, const WindowState& s, Change what) {
  // Signals stay blocked until Apply returns, so state copied from the model is not reported back
  // as input.
  const QSignalBlocker quiet(widget);
  ApplyState(widget, s, what);
  // A page busy on the user-interface thread (the firmware load) returns to
  // the event loop only at its end: its progress and status texts are
  // painted now, without handling any other input meanwhile.
  if ((what == Change::Progress || what == Change::Text) && widget->isVisible()) widget->repaint();
}

void SheetWindow::ApplyState(QWidget* widget, const WindowState& s, Change what) {
  switch (what) {
    case Change::Text: {
      QString text = DisplayText(s.text);
      // A picture's label is left out, because setting text would clear its bitmap.
      if (auto* label = qobject_cast<QLabel*>(widget); label && s.kind != ControlKind::Picture)
        label->setText(text);
      else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(text);
      else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(text);
      else if (auto* group = qobject_cast<QGroupBox*>(widget))
        group->setTitle(text);
      break;
    }
    case Change::Visible:
      widget->setVisible(s.visible);
      break;
    case Change::Enabled:
      widget->setEnabled(s.enabled);
      break;
    case Change::Check:
      if (auto* box = qobject_cast<QCheckBox*>(widget)) box->setChecked(s.check == BST_CHECKED);
      break;
    case Change::Items:
    case Change::ItemAdded:
    case Change::ItemDeleted:
    case Change::Selection:
      if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        if (what == Change::Items) {
          combo->clear();
          for (const std::string& item : s.items) combo->addItem(QString::fromStdString(item));
        } else if (what == Change::ItemAdded) {
          combo->insertItem(s.changedItem, QString::fromStdString(s.items[static_cast<std::size_t>(s.changedItem)]));
        } else if (what == Change::ItemDeleted) {
          combo->removeItem(s.changedItem);
        }
        // Qt may pick a current item of its own when items come and go, for example index 0 after
        // the first insert into an empty list, so the model's choice is set again; -1 leaves
        // nothing selected.
        combo->setCurrentIndex(s.curSel);
      }
      break;
    case Change::Progress:
      if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
        // The range goes first, since QProgressBar ignores a value outside it: going from 0-100 to
        // 0-500 with pos 300 would otherwise lose the 300.
        bar->setRange(s.rangeMin, s.rangeMax);
        bar->setValue(s.pos);
      }
      break;
    case Change::Bitmap:
      if (auto* label = qobject_cast<QLabel*>(widget); label && s.kind == ControlKind::Picture) {
        QPixmap pixmap = LoadPixmap(s.bitmap);
        label->setPixmap(pixmap);
        if (!pixmap.isNull()) label->resize(pixmap.size());  // a picture takes its bitmap's size
      }
      break;
    case Change::Font:
      widget->setFont(FontOf(*s.font, widget->font()));
      break;
  }
}

}  // namespace hestora::ui
