// The wizard framework: our own small layer in place of the application,
// window, dialog and property-sheet classes that wizard code was written for.
//
// How a page uses this:
//
//   #include "platform/ui/afx.h"
//   using namespace hestora::ui;
//
//   class CPageExample : public CPropertyPage {
//    public:
//     CPageExample() : CPropertyPage(137, 0, 117, 118) {  // template, caption, header title, subtitle
//       OnClicked(1015, [this] { Refresh(); });          // message-map entry
//     }
//     BOOL OnSetActive() override {
//       SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);      // posted to the sheet
//       SetTimer(0, 1000);                                 // WM_TIMER, wParam 0, every second
//       return CPropertyPage::OnSetActive();               // UpdateData(FALSE) after the first time
//     }
//     BOOL OnKillActive() override { KillTimer(0); return CPropertyPage::OnKillActive(); }
//     BOOL OnWndMsg(UINT msg, WPARAM w, LPARAM l, LRESULT* result) override {
//       if (msg == WM_TIMER && w == 0) { Refresh(); return TRUE; }
//       if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == PSN_WIZNEXT) {
//         GetSheet()->SetActivePage(2);                    // redirect: the press ends on page 3
//         *result = 0;
//         return TRUE;
//       }
//       return CPropertyPage::OnWndMsg(msg, w, l, result);
//     }
//     void DoDataExchange(CDataExchange* dx) override {
//       CPropertyPage::DoDataExchange(dx);
//       DDX_Text(dx, 1014, m_strCount);                    // std::string member <-> control text
//       DDX_Control(dx, 1002, m_list);                      // CComboBox member bound to control 1002
//     }
//     void Refresh() {
//       m_strCount = "One device found.";
//       UpdateData(FALSE);
//       GetDlgItem(1022)->ShowWindow(SW_HIDE);
//       if (failed) AfxMessageBox("Error opening HID manager.");  // OK, exclamation, "hestora"
//     }
//     std::string m_strCount;
//     CComboBox m_list;
//   };
//
// Strings are std::string throughout; LoadResourceString(id) reads the string
// table. Resources (dialog templates, strings, bitmaps) are registered as data
// (resources.h) before the sheet runs.
#pragma once

#include "platform/ui/app.h"
#include "platform/ui/gdi.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/resources.h"
#include "platform/ui/types.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"
