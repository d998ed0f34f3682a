// Property pages and the property sheet in wizard mode.
//
// Page notifications arrive as WM_NOTIFY with an NMHDR whose code is
// PSN_SETACTIVE, PSN_KILLACTIVE, PSN_WIZNEXT, PSN_WIZBACK, PSN_WIZFINISH or
// PSN_QUERYCANCEL; the base OnNotify of CPropertyPage turns them into the
// virtuals below and puts their answer in *result. A page may instead take
// them in OnWndMsg and answer there.
//
// Next and Back (the result of PSN_WIZNEXT / PSN_WIZBACK):
//   0    move one page on (Next) or back (Back) from the page that is active
//        when the handler returns: a handler that called SetActivePage(k)
//        ends on k+1 (Next) or k-1 (Back);
//   -1   stay on the active page;
//   other: the dialog template id of the page to make active.
// A page whose OnSetActive returns FALSE is skipped in the direction of travel.
//
// Activation: the first activation creates the page window from its dialog
// template: OnCreate first (no controls yet), then the controls with their
// template texts, then OnInitDialog, whose base runs UpdateData(FALSE); then
// OnSetActive. Members set in the first OnSetActive therefore reach the
// controls only through the page's own UpdateData(FALSE). The base
// OnSetActive runs UpdateData(FALSE) on every activation after the first, and
// the base OnKillActive runs UpdateData(TRUE), so members follow the controls
// while a page is left. The page is repainted (OnPaint) after activation.
//
// SetWizardButtons POSTS PSM_SETWIZBUTTONS to the sheet: the mask takes effect
// when the loop processes the message, in posting order. Finish replaces Next.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/window.h"

namespace hestora::ui {

class CPropertySheet;

struct PROPSHEETPAGE {
  DWORD dwSize = PROPSHEETPAGE_V2_SIZE;
  DWORD dwFlags = 0;     // PSP_*
  UINT pszTemplate = 0;  // dialog template id
  UINT pszTitle = 0;     // caption string id (0: the template's caption)
};

class CPropertyPage : public CWnd {
 public:
  // Header ids load m_strHeaderTitle / m_strHeaderSubTitle from the string
  // table and set PSP_USEHEADERTITLE / PSP_USEHEADERSUBTITLE.
  explicit CPropertyPage(UINT templateId, UINT captionId = 0, UINT headerTitleId = 0, UINT headerSubTitleId = 0,
                         DWORD size = PROPSHEETPAGE_V2_SIZE);
  // Leaves its sheet, so pages and sheet may be destroyed in either order.
  ~CPropertyPage() override;

  PROPSHEETPAGE m_psp;
  std::string m_strHeaderTitle;
  std::string m_strHeaderSubTitle;

  virtual BOOL OnSetActive();
  virtual BOOL OnKillActive();
  virtual LRESULT OnWizardNext();  // base: 0
  virtual LRESULT OnWizardBack();  // base: 0
  virtual BOOL OnWizardFinish();   // base: TRUE (the sheet may close)
  virtual BOOL OnQueryCancel();    // base: TRUE (the sheet may close)
  virtual BOOL OnInitDialog();     // base: UpdateData(FALSE), TRUE

  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  // Posts PSM_SETWIZBUTTONS with the mask to the sheet.
  void SetWizardButtons(DWORD mask);
  CPropertySheet* GetSheet() const { return m_sheet; }

  // The caption shown for the page: pszTitle's string, else the template's.
  std::string Caption() const;

  // Framework internals.
  void SetSheet(CPropertySheet* sheet) { m_sheet = sheet; }
  // Creates the window on first use; FALSE when OnCreate failed.
  BOOL EnsureCreated();

 private:
  CPropertySheet* m_sheet = nullptr;
  bool m_firstSetActive = true;
};

struct PROPSHEETHEADER {
  DWORD dwSize = 0;
  DWORD dwFlags = PSH_WIZARD;  // PSH_*
  HWND hwndParent = nullptr;
  HINSTANCE hInstance = nullptr;
  std::string pszCaption;
  UINT nStartPage = 0;
  UINT pszbmWatermark = 0;  // bitmap id
  UINT pszbmHeader = 0;     // bitmap id
};

class CPropertySheet : public CWnd {
 public:
  explicit CPropertySheet(UINT captionId = 0, CWnd* parent = nullptr, UINT selectPage = 0);
  explicit CPropertySheet(const char* caption, CWnd* parent = nullptr, UINT selectPage = 0);
  ~CPropertySheet() override;

  PROPSHEETHEADER m_psh;

  void AddPage(CPropertyPage* page);
  void RemovePage(int index);
  int GetPageCount() const;
  CPropertyPage* GetPage(int index) const;
  int GetPageIndex(const CPropertyPage* page) const;
  CPropertyPage* GetActivePage() const;
  int GetActiveIndex() const;
  // Deactivates the active page and activates the page at index, at once.
  // FALSE when the index is out of range or a page refused.
  BOOL SetActivePage(int index);
  BOOL SetActivePage(CPropertyPage* page);
  void SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
  void SetWizardButtons(DWORD mask);
  // The mask in effect (after the loop processed the posted requests).
  DWORD WizardButtons() const { return m_wizardButtons; }

  // Runs the sheet modally in the current view; returns ID_WIZFINISH after
  // Finish, IDCANCEL after Cancel, or the EndDialog value.
  virtual INT_PTR DoModal();
  void EndDialog(int result);
  bool IsEnded() const { return m_ended; }
  int Result() const { return m_result; }

  // Base: activates the start page. The sheet's buttons exist by then.
  virtual BOOL OnInitDialog();
  // Base: Back, Next, Finish and Cancel clicks (wParam low word ID_WIZBACK,
  // ID_WIZNEXT, ID_WIZFINISH, IDCANCEL with BN_CLICKED); Cancel asks the
  // active page (OnQueryCancel) and closes the sheet with IDCANCEL.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  // Base: PSM_SETWIZBUTTONS, PSM_PRESSBUTTON and WM_CLOSE, which arrives as a
  // click of the Cancel button (also while that button is hidden).
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  // Framework internals, used by the views and the automation.
  // Creates the sheet window with its buttons and runs OnInitDialog.
  void Open();
  // Presses a sheet button as a user would: a click of the control (which
  // must exist, be visible and enabled); FALSE when it could not be pressed.
  BOOL PressButton(int id);
  // Ends the sheet window and every page window.
  void Close();
  // A page object that goes away leaves the sheet.
  void ForgetPage(CPropertyPage* page);

 private:
  void Step(UINT code, int direction);
  bool Activate(int index, int direction);
  void ApplyWizardButtons(DWORD mask);

  std::vector<CPropertyPage*> m_pages;
  int m_active = -1;
  DWORD m_wizardButtons = PSWIZB_BACK | PSWIZB_NEXT;
  bool m_ended = false;
  int m_result = 0;
};

// The Cancel-confirmation test of a sheet's OnCommand: a click (BN_CLICKED)
// from a control that answers WM_GETDLGCODE as a button, whose button style is
// push, default push, user or owner-drawn, and whose id is id.
bool IsPushButtonClick(WPARAM wParam, LPARAM lParam, int id);

}  // namespace hestora::ui
