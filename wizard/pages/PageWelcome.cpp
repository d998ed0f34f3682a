/*
 * Fills the welcome page and gives its title a larger bold font. The texts are loaded in the
 * constructor and reach the controls through data exchange. The font is built in OnCreate, handed
 * to the title on each paint and deleted in OnDestroy, so it exists only while the page window
 * does.
 */
#include "wizard/pages/PageWelcome.h"

#include "platform/ui/resources.h"
#include "wizard/resources/resource.h"

namespace hestora::wizard {

using namespace ui;

namespace {
constexpr int kTitlePoints = 12;
constexpr int kPointsPerInch = 72;
}  // namespace

CPageWelcome::CPageWelcome() : CPropertyPage(IDD_WELCOME) {
  m_psp.dwFlags |= PSP_HIDEHEADER;
  LoadString(m_strIntro, IDS_WELCOME_INTRO);
  LoadString(m_strContinue, IDS_WELCOME_CONTINUE);
}

int CPageWelcome::OnCreate(LPCREATESTRUCT createStruct) {
  if (CPropertyPage::OnCreate(createStruct) == -1) return -1;

  NONCLIENTMETRICS metrics;
  SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  LOGFONT title = metrics.lfMessageFont;
  title.lfWeight = FW_BOLD;
  SetFaceName(title, "Verdana Bold");
  CClientDC dc(this);
  // A negative height asks for the character height without internal leading. Multiplying first
  // keeps the integer division useful: 96 dpi gives 96 * 12 / 72 = 16, while 12 / 72 alone would
  // be 0.
  title.lfHeight = -(dc.GetDeviceCaps(LOGPIXELSY) * kTitlePoints / kPointsPerInch);
  m_font.CreateFontIndirect(&title);
  return 0;
}

void CPageWelcome::OnPaint() {
  // Constructing the paint DC validates the update region; without it WM_PAINT would keep coming.
  // FALSE below stops SetFont from asking for another redraw.
  CPaintDC dc(this);
  if (CWnd* title = GetDlgItem(IDC_TITLE)) title->SetFont(&m_font, FALSE);
}

void CPageWelcome::OnDestroy() {
  CPropertyPage::OnDestroy();
  m_font.DeleteObject();
}

BOOL CPageWelcome::OnSetActive() {
  SetWizardButtons(PSWIZB_NEXT);
  return CPropertyPage::OnSetActive();
}

void CPageWelcome::DoDataExchange(CDataExchange* dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Text(dx, IDC_WELCOME_INTRO, m_strIntro);
  DDX_Text(dx, IDC_WELCOME_CONTINUE, m_strContinue);
}

}  // namespace hestora::wizard
