// Windows and controls: CWnd and the control classes, data exchange (DDX),
// window timers, posted and sent messages, command handlers by control id.
//
// A window exists between its creation (a page: its first activation; a
// sheet: DoModal) and the end of the sheet; m_hWnd is non-null meanwhile.
// Controls are created from the dialog template and are owned by their
// dialog; GetDlgItem returns the framework's object of the control's class
// (CStatic, CButton, CEdit, CComboBox, CProgressCtrl), so casting it to that
// class is valid. A control member bound with DDX_Control acts on the same
// control. Calls on a window that does not exist do nothing and report
// failure (FALSE, CB_ERR, 0).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/gdi.h"
#include "platform/ui/resources.h"
#include "platform/ui/types.h"

namespace hestora::ui {

class CDataExchange;
struct WindowState;

struct CREATESTRUCT {
  int cx = 0, cy = 0;  // pixels
};
using LPCREATESTRUCT = CREATESTRUCT*;

class CWnd {
 public:
  CWnd();
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // The window itself while it exists, else null.
  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }

  // SW_HIDE hides, anything else shows. Returns whether it was visible before.
  BOOL ShowWindow(int cmdShow);
  BOOL IsWindowVisible() const;
  // Returns whether it was disabled before.
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;

  void SetWindowText(const std::string& text);
  void GetWindowText(std::string& text) const;
  std::string GetWindowText() const;
  int GetWindowTextLength() const;

  // The control id (IDC_STATIC for unaddressed labels, 0 for top windows).
  int GetDlgCtrlID() const;
  // The first child control with this id, or null.
  CWnd* GetDlgItem(int id) const;
  void SetDlgItemText(int id, const std::string& text);
  std::string GetDlgItemText(int id) const;
  // The dialog this control sits on, the sheet of a page; null for the sheet.
  CWnd* GetParent() const;

  // The font is copied: deleting the CFont afterwards does not change the control.
  void SetFont(CFont* font, BOOL redraw = TRUE);
  // The font last set on this window, or null for the dialog's own font.
  const LOGFONT* GetFontInfo() const;

  // Marks the window for repainting (OnPaint runs from the message loop);
  // UpdateWindow paints at once when it is marked.
  void Invalidate(BOOL erase = TRUE);
  void UpdateWindow();
  void RedrawWindow();

  // Window timers: WM_TIMER with wParam = id reaches OnWndMsg every elapse
  // milliseconds until KillTimer or the window's end. Setting an existing id
  // restarts it. Returns 0 when the window does not exist.
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, void* timerProc = nullptr);
  BOOL KillTimer(UINT_PTR id);

  // PostMessage queues; the loop delivers queued messages in order.
  // SendMessage delivers at once and returns the handler's result.
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  // Modal message box owned by this window; a null caption shows the
  // application's name (as AfxMessageBox does). Returns the answer.
  int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);

  // Data exchange between members and controls; FALSE when the window does
  // not exist or a DDX routine failed.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  virtual void DoDataExchange(CDataExchange* dx);

  // Raw message route; every message to the window comes through here.
  // Return TRUE when handled, with the answer in *result. The base routes
  // WM_COMMAND to OnCommand, WM_NOTIFY to OnNotify, WM_TIMER to OnTimer,
  // WM_PAINT to OnPaint, WM_CLOSE to OnClose, WM_GETDLGCODE to OnGetDlgCode.
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // Commands from controls: wParam = MAKEWPARAM(id, notification code),
  // lParam = the control (HWND cast to LPARAM). The base runs the handler
  // registered for (id, code) and returns TRUE when there was one.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual void OnTimer(UINT_PTR id);
  // Called when the window is created, before its controls exist; -1 fails
  // the creation.
  virtual int OnCreate(LPCREATESTRUCT createStruct);
  virtual void OnPaint();
  // Called when the window ends, while its controls still exist.
  virtual void OnDestroy();
  virtual void OnClose();
  virtual UINT OnGetDlgCode();

  // Message-map-like command handlers, usually registered in the constructor.
  void MapCommand(int id, WORD code, std::function<void()> handler);
  void OnClicked(int id, std::function<void()> handler) { MapCommand(id, BN_CLICKED, std::move(handler)); }
  void OnSelChange(int id, std::function<void()> handler) { MapCommand(id, CBN_SELCHANGE, std::move(handler)); }

  // Framework internals (views and the dialog machinery).
  WindowState* State() const { return m_state; }
  // Creates the child controls of a dialog template on this window.
  void CreateControls(const DialogTemplate& dialog);
  // Creates one child control; returns its framework object.
  CWnd* AddControl(const ControlTemplate& control);
  // Ends the window: OnDestroy, timers and queued messages dropped, controls freed.
  void DestroyWindow();
  // Makes the window exist (top windows: pages, sheets).
  void CreateTopWindow(CWnd* parent, int id);
  const std::vector<std::unique_ptr<CWnd>>& Children() const { return m_children; }
  // Binds this object to another window's state (DDX_Control).
  void AttachTo(CWnd& window);

 protected:
  WindowState* m_state = nullptr;

 private:
  std::unique_ptr<WindowState> m_ownState;  // top windows and controls own theirs
  std::vector<std::unique_ptr<CWnd>> m_children;
  std::map<std::pair<int, WORD>, std::function<void()>> m_commands;
};

class CStatic : public CWnd {
 public:
  // Returns the previous bitmap.
  HBITMAP SetBitmap(HBITMAP bitmap);
  HBITMAP GetBitmap() const;
};

class CButton : public CWnd {
 public:
  int GetCheck() const;
  void SetCheck(int check);
  UINT GetButtonStyle() const;
};

class CEdit : public CWnd {};

class CComboBox : public CWnd {
 public:
  void ResetContent();
  // Appends, or inserts in case-insensitive order with CBS_SORT. Returns the
  // index of the new item, CB_ERR when this is not a combo box.
  int AddString(const std::string& text);
  int InsertString(int index, const std::string& text);
  int DeleteString(int index);
  int GetCount() const;
  int GetCurSel() const;
  // -1 clears the selection and returns CB_ERR; an index out of range
  // returns CB_ERR and clears it too.
  int SetCurSel(int index);
  // Returns the text length, or CB_ERR for an index out of range.
  int GetLBText(int index, std::string& text) const;
  int GetLBTextLen(int index) const;
  // Case-insensitive prefix search starting after startAfter and wrapping
  // round to it; -1 searches from the first item. Returns the index or CB_ERR.
  int FindString(int startAfter, const std::string& prefix) const;
  int FindStringExact(int startAfter, const std::string& text) const;
  // FindString, then selects the match (the selection stays when none).
  int SelectString(int startAfter, const std::string& prefix);
};

class CProgressCtrl : public CWnd {
 public:
  void SetRange(short lower, short upper);
  void SetRange32(int lower, int upper);
  void GetRange(int& lower, int& upper) const;
  // The following return the previous position (SetStep: the previous step).
  int SetPos(int pos);
  int GetPos() const;
  int OffsetPos(int delta);
  int SetStep(int step);
  // Advances by the step; passing the maximum starts over at the minimum.
  int StepIt();
};

class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
  BOOL m_bSaveAndValidate;  // TRUE: controls to members
  CWnd* m_pDlgWnd;
  // Marks the exchange failed (UpdateData returns FALSE).
  void Fail() { m_failed = true; }
  bool Failed() const { return m_failed; }

 private:
  bool m_failed = false;
};

// A control id missing from the dialog is a programming error: these throw
// std::logic_error naming the id.
void DDX_Text(CDataExchange* dx, int id, std::string& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
void DDX_Check(CDataExchange* dx, int id, bool& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

}  // namespace hestora::ui
