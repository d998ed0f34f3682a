/*
 * Ends the wizard or sends it round again: the check box value in m_bStartAgain selects Finish or
 * Next, and Next leads back to the start. Cancel is hidden while this page shows.
 */
#include "wizard/pages/PageComplete.h"

#include "platform/ui/resources.h"
#include "wizard/resources/resource.h"

namespace hestora::wizard {

using namespace ui;

namespace {

// The first page of the wizard; the press then moves on to the one after it.
constexpr int kFirstPageIndex = 0;

void ShowSheetCancel(CPropertySheet* sheet, int show) {
  if (!sheet) return;
  if (CWnd* cancel = sheet->GetDlgItem(IDCANCEL)) cancel->ShowWindow(show);
}

}  // namespace

CPageComplete::CPageComplete() : CPropertyPage(IDD_COMPLETE) {
  m_psp.dwFlags |= PSP_HIDEHEADER;
  LoadString(m_strCompleted, IDS_COMPLETED);
  OnClicked(IDC_START_AGAIN, [this] { OnStartAgainClicked(); });
}

BOOL CPageComplete::OnSetActive() {
  OfferNextOrFinish();
  ShowSheetCancel(GetSheet(), SW_HIDE);
  return CPropertyPage::OnSetActive();
}

void CPageComplete::OnStartAgainClicked() {
  // Copies the check box into m_bStartAgain first, because the button choice reads that field and
  // not the control.
  UpdateData(TRUE);
  OfferNextOrFinish();
}

void CPageComplete::OfferNextOrFinish() { SetWizardButtons(m_bStartAgain ? PSWIZB_NEXT : PSWIZB_FINISH); }

LRESULT CPageComplete::OnWizardNext() {
  // Cancel belongs to the sheet, so without this it would stay hidden on the pages that follow.
  ShowSheetCancel(GetSheet(), SW_SHOW);
  GetSheet()->SetActivePage(kFirstPageIndex);
  return 0;
}

void CPageComplete::DoDataExchange(CDataExchange* dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Text(dx, IDC_COMPLETED, m_strCompleted);
  DDX_Check(dx, IDC_START_AGAIN, m_bStartAgain);
}

}  // namespace hestora::wizard
