#include "wizard/dfu/PageFirmwareLoad.h"

#include "platform/path/path.h"
#include "platform/ui/app.h"
#include "wizard/app/FirmwareFolder.h"
#include "wizard/app/HestoraApp.h"
#include "wizard/catalogue/FillComboFromFolder.h"
#include "wizard/resources/resource.h"

namespace hestora::wizard {

using namespace hestora::ui;

namespace {

// The last loaded entry, in the application profile.
constexpr const char* kProfileSection = "FirmwareUpgrade";
constexpr const char* kSelectedValue = "Selected";
constexpr const char* kImageExtension = ".bin";
constexpr const char* kReadMeExtension = ".htm";
// Made active after a failed load, so that the sheet steps on to the driver
// installation page.
constexpr int kRedirectAfterFailure = 2;

// folder with file appended; empty when that does not fit in a path.
std::string InFolder(const std::string& folder, const std::string& file) {
  std::string path = folder;
  return platform::PathAppend(path, file) ? path : std::string();
}

}  // namespace

CPageFirmwareLoad::CPageFirmwareLoad()
    : CPropertyPage(IDD_FIRMWARE_LOAD, 0, IDS_DOWNLOAD_TITLE, IDS_DOWNLOAD_SUBTITLE),
      m_dfu([](const std::string& text) { AfxMessageBox(text.c_str()); }) {
  OnClicked(IDC_READ_ME, [this] { OnReadMe(); });
  OnClicked(IDC_BROWSE_FOLDER, [this] { OnBrowseFolder(); });
  OnSelChange(IDC_FIRMWARE_LIST, [this] { UpdateDescription(); });
}

void CPageFirmwareLoad::DoDataExchange(CDataExchange* dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Control(dx, IDC_FIRMWARE_LIST, m_listFirmware);
  DDX_Control(dx, IDC_PROGRESS, m_progress);
  DDX_Text(dx, IDC_DESCRIPTION, m_strDescription);
}

BOOL CPageFirmwareLoad::OnSetActive() {
  RefreshDeviceState();
  FillFirmwareList();
  SetDlgItemText(IDC_PROCEDURE_STATUS, "Ready");
  SetWizardButtons(theApp.m_bAutoMode ? 0 : PSWIZB_BACK | PSWIZB_NEXT);
  int lower = 0;
  int upper = 0;
  m_progress.GetRange(lower, upper);
  m_progress.SetStep((upper - lower) / 5);
  m_progress.SetPos(0);
  SetTimer(kStartTimer, kStartDelayMs);
  return CPropertyPage::OnSetActive();
}

BOOL CPageFirmwareLoad::OnKillActive() {
  KillTimer(kStartTimer);
  return CPropertyPage::OnKillActive();
}

BOOL CPageFirmwareLoad::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_TIMER && wParam == kStartTimer) {
    // One-shot, and stopped before the load so that a message box's loop
    // cannot start a second one.
    KillTimer(kStartTimer);
    if (theApp.m_bAutoMode) StartUpgrade();
    *result = 0;
    return TRUE;
  }
  if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == PSN_WIZNEXT && !StartUpgrade()) {
    GetSheet()->SetActivePage(kRedirectAfterFailure);
    *result = 0;
    return TRUE;
  }
  return CPropertyPage::OnWndMsg(message, wParam, lParam, result);
}

void CPageFirmwareLoad::RefreshDeviceState() {
  const bool found = FindDfuDevice();
  SetDlgItemText(IDC_DEVICE_STATE, found ? "Ready" : "No device connected");
  if (CWnd* readMe = GetDlgItem(IDC_READ_ME)) readMe->EnableWindow(found ? TRUE : FALSE);
}

void CPageFirmwareLoad::FillFirmwareList(const std::optional<std::string>& folder) {
  m_listFirmware.ResetContent();
  const std::string listed = folder ? *folder : ReadFirmwareFolderSetting();
  const std::string selected = theApp.GetProfileString(kProfileSection, kSelectedValue, "");
  FillComboFromFolder(m_listFirmware, listed, "*.bin", selected, IDS_NO_FIRMWARE_FILES);
  m_listFirmware.SetCurSel(0);
  UpdateDescription();
  const std::string& suggested = theApp.m_suggestedFirmware.m_strName;
  for (int i = 0; i < m_listFirmware.GetCount(); ++i) {
    std::string entry;
    m_listFirmware.GetLBText(i, entry);
    if (entry + kImageExtension == suggested) {
      m_listFirmware.SetCurSel(i);
      UpdateDescription();
    }
  }
}

void CPageFirmwareLoad::UpdateDescription() {
  m_strDescription.clear();
  const int selection = m_listFirmware.GetCurSel();
  if (selection != CB_ERR) {
    std::string entry;
    m_listFirmware.GetLBText(selection, entry);
    CFirmwareEntry found;
    if (theApp.m_firmwareCatalogue.FindByName(entry + kImageExtension, found)) {
      m_strDescription = "Description: " + found.m_strDescription;
    }
  }
  UpdateData(FALSE);
}

bool CPageFirmwareLoad::StartUpgrade() {
  const int selection = m_listFirmware.GetCurSel();
  if (selection == CB_ERR) return false;
  std::string entry;
  m_listFirmware.GetLBText(selection, entry);
  theApp.WriteProfileString(kProfileSection, kSelectedValue, entry.c_str());
  LoadFirmware(entry);
  if (m_nResult != kLoadOk) {
    const char* text = FindDfuDevice()
                           ? "There was an error loading the upgrade. Please try another upgrade file or contact "
                             "the Talvio support."
                           : "No upgradable device found. Please go back to the Device Connection Page";
    MessageBox(text, "Error", MB_OK);
    return false;
  }
  if (theApp.m_bAutoMode) {
    if (CWnd* mainWindow = AfxGetMainWnd()) mainWindow->SendMessage(WM_CLOSE);
    return false;
  }
  return true;
}

void CPageFirmwareLoad::LoadFirmware(const std::string& entryName) {
  const std::string fileName = entryName + kImageExtension;
  m_progress.StepIt();
  // A path that does not fit leaves the image path empty, which the download
  // refuses with its own message.
  std::string imagePath;
  if (!m_strFolder.empty()) {
    imagePath = InFolder(m_strFolder, fileName);
  } else if (const auto folder = GetFirmwareFolder()) {
    imagePath = InFolder(*folder, fileName);
  }
  CWaitCursor wait;
  SetDlgItemText(IDC_PROCEDURE_STATUS, "Download in progress");
  m_nResult = RunLoad(imagePath);
  RefreshDeviceState();
}

int CPageFirmwareLoad::RunLoad(const std::string& imagePath) {
  // The progress bar steps after each step and the status text follows the
  // check.
  class PageSteps : public LoadObserver {
   public:
    explicit PageSteps(CPageFirmwareLoad& page) : m_page(page) {}
    void StepDone(LoadStep step) override {
      if (step == LoadStep::Cleared) m_page.SetDlgItemText(IDC_PROCEDURE_STATUS, "Download check in progress");
      if (step == LoadStep::Reset) m_page.SetDlgItemText(IDC_PROCEDURE_STATUS, "Ready");
      m_page.m_progress.StepIt();
    }

   private:
    CPageFirmwareLoad& m_page;
  } steps(*this);
  return LoadFirmwareImage(m_dfu, imagePath, steps);
}

void CPageFirmwareLoad::OnReadMe() {
  const int selection = m_listFirmware.GetCurSel();
  if (selection == CB_ERR) return;
  std::string entry;
  m_listFirmware.GetLBText(selection, entry);
  // The read-me pages live in the configured folder, even after browsing.
  const auto folder = GetFirmwareFolder();
  const std::string path = folder ? InFolder(*folder, entry + kReadMeExtension) : "";
  if (path.empty() || ShellExecute(m_hWnd, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL) <= 32) {
    AfxMessageBox("Error opening the readme file.");
  }
}

void CPageFirmwareLoad::OnBrowseFolder() {
  BROWSEINFO browse;
  browse.hwndOwner = m_hWnd;
  browse.lpszTitle = "Select Folder:";
  browse.ulFlags = BIF_STATUSTEXT;
  if (const auto chosen = SHBrowseForFolder(&browse)) {
    m_strFolder = *chosen;
    FillFirmwareList(m_strFolder);
  }
}

}  // namespace hestora::wizard
