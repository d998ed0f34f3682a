/*
 * Runs the wizard page that writes a chosen firmware image to the device. Next, or the start timer
 * in automatic mode, leads through StartUpgrade and LoadFirmware to RunLoad, which has the view
 * run the load aside; LoadBack then takes over the result and calls the continuation. While
 * m_bLoading is set, messages are collected, Back is refused and Cancel only asks for a stop. A
 * press of Next whose outcome is still open is held on this page, and NextDecided presses the
 * button again once it is known.
 */
#include "wizard/dfu/PageFirmwareLoad.h"

#include <utility>

#include "platform/path/path.h"
#include "platform/ui/app.h"
#include "platform/ui/view.h"
#include "wizard/app/FirmwareFolder.h"
#include "wizard/app/HestoraApp.h"
#include "wizard/catalogue/FillComboFromFolder.h"
#include "wizard/pages/PageRedirect.h"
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

// The steps of the load aside, shown on the user-interface thread; the stop
// asked for there is heard after each block's requests.
class CPageFirmwareLoad::PageSteps : public LoadObserver {
 public:
  PageSteps(CPageFirmwareLoad& page, View& view) : m_page(page), m_view(view), m_alive(page.m_pAlive) {}
  void StepDone(LoadStep step) override {
    // The page pointer and the alive mark are copied into the call instead of capturing this,
    // because the steps object ends with the load while the call may still be waiting to run.
    m_view.RunOnUiThread([page = &m_page, alive = m_alive, step] {
      // Tested before the page is touched, as it may be gone by the time the call runs.
      if (alive.expired()) return;
      if (step == LoadStep::Cleared) page->SetDlgItemText(IDC_PROCEDURE_STATUS, "Download check in progress");
      if (step == LoadStep::Reset) page->SetDlgItemText(IDC_PROCEDURE_STATUS, "Ready");
      page->m_progress.StepIt();
    });
  }
  bool StopRequested() override { return m_page.m_bStopLoad; }

 private:
  CPageFirmwareLoad& m_page;
  View& m_view;
  std::weak_ptr<bool> m_alive;
};

CPageFirmwareLoad::CPageFirmwareLoad()
    : CPropertyPage(IDD_FIRMWARE_LOAD, 0, IDS_DOWNLOAD_TITLE, IDS_DOWNLOAD_SUBTITLE),
      m_dfu([this](const std::string& text) { Tell(text); }) {
  OnClicked(IDC_READ_ME, [this] {
    if (!m_bLoading) OnReadMe();
  });
  OnClicked(IDC_BROWSE_FOLDER, [this] {
    if (!m_bLoading) OnBrowseFolder();
  });
  // Allowed during a load too: the entry's name was read before the load began, so only the
  // description changes.
  OnSelChange(IDC_FIRMWARE_LIST, [this] { UpdateDescription(); });
}

CPageFirmwareLoad::~CPageFirmwareLoad() {
  // Set before FinishAside, so that a load still running can hear the request at its next block.
  m_bStopLoad = true;
  CurrentView().FinishAside();
}

void CPageFirmwareLoad::Tell(const std::string& text) {
  // These texts come from the load running aside, where no message box may be opened; LoadBack
  // shows them later.
  if (m_bLoading)
    m_told.push_back(text);
  else
    AfxMessageBox(text.c_str());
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
  // A range of 0 to 100 gives steps of 20. LoadFirmware takes one step itself, and StepDone one
  // for each step reported.
  m_progress.SetStep((upper - lower) / 5);
  m_progress.SetPos(0);
  SetTimer(kStartTimer, kStartDelayMs);
  return CPropertyPage::OnSetActive();
}

BOOL CPageFirmwareLoad::OnKillActive() {
  KillTimer(kStartTimer);
  // A decision left over from this visit would let the next press of Next pass without a load.
  m_bNextDecided = m_bPressAgain = false;
  return CPropertyPage::OnKillActive();
}

BOOL CPageFirmwareLoad::OnQueryCancel() {
  if (!m_bLoading) return CPropertyPage::OnQueryCancel();
  // Cut off mid-request the device would be left half way through a block.
  m_bStopLoad = true;
  // The refusal below keeps the sheet open for now; LoadBack closes it when the load has come to
  // its end.
  m_bCancelPending = true;
  return FALSE;
}

BOOL CPageFirmwareLoad::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_TIMER && wParam == kStartTimer) {
    // One-shot, and stopped before the load so that a message box's loop
    // cannot start a second one.
    KillTimer(kStartTimer);
    // Outside automatic mode the timer does nothing more, and the load waits for Next.
    if (theApp.m_bAutoMode) StartUpgrade([](bool) {});
    *result = 0;
    return TRUE;
  }
  if (IsWizardNotification(message, lParam, PSN_WIZNEXT)) {
    OnNext();
    // Undecided, the press waits on this page.
    *result = m_bPressAgain ? -1 : 0;
    return TRUE;
  }
  // Going back would leave the page while its load is still using the device.
  if (IsWizardNotification(message, lParam, PSN_WIZBACK) && m_bLoading) {
    *result = -1;
    return TRUE;
  }
  return CPropertyPage::OnWndMsg(message, wParam, lParam, result);
}

void CPageFirmwareLoad::OnNext() {
  // The callback may run before StartUpgrade returns, for instance when nothing is selected; the
  // decision is then already there and this same press goes on.
  if (!m_bNextDecided && !m_bLoading) StartUpgrade([this](bool moveOn) { NextDecided(moveOn); });
  if (!m_bNextDecided) {
    // Reached while the load is running, also by a further press of Next, which does not start a
    // second one.
    m_bPressAgain = true;
    return;
  }
  m_bNextDecided = m_bPressAgain = false;
  if (!m_bNextMovesOn) SelectBeforeStep(*this, kRedirectAfterFailure);
}

// For a load that ran aside, m_bPressAgain is set by now: the simulated press enters OnNext again,
// finds the decision and leaves the page.
void CPageFirmwareLoad::NextDecided(bool moveOn) {
  m_bNextMovesOn = moveOn;
  m_bNextDecided = true;
  if (!m_bPressAgain) return;  // decided while the press is still handled
  // If the press does not go through, both flags are cleared so that the user's next press starts
  // afresh.
  if (!GetSheet()->PressButton(ID_WIZNEXT)) m_bNextDecided = m_bPressAgain = false;
}

void CPageFirmwareLoad::RefreshDeviceState() {
  // The lookup also opens the device, so this call renews the handle that a following load uses.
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
    // List entries lack the extension and the suggestion has it: "abc" matches a suggested
    // "abc.bin".
    if (entry + kImageExtension == suggested) {
      m_listFirmware.SetCurSel(i);
      UpdateDescription();
    }
  }
}

void CPageFirmwareLoad::UpdateDescription() {
  // Cleared first, so that an entry the catalogue does not know shows no text rather than that of
  // the previous one.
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

// finished gets true only when the load succeeded outside automatic mode. It is not called when a
// pending Cancel closes the sheet or the page is gone.
void CPageFirmwareLoad::StartUpgrade(std::function<void(bool)> finished) {
  const int selection = m_listFirmware.GetCurSel();
  if (selection == CB_ERR) {
    finished(false);
    return;
  }
  std::string entry;
  m_listFirmware.GetLBText(selection, entry);
  // Stored before the load starts, so the choice is kept even if the load fails.
  theApp.WriteProfileString(kProfileSection, kSelectedValue, entry.c_str());
  LoadFirmware(entry, [this, finished = std::move(finished)] {
    if (m_nResult != kLoadOk) {
      // Looks for the device anew, because the advice depends on whether one is still there.
      const char* text = FindDfuDevice()
                             ? "There was an error loading the upgrade. Please try another upgrade file or contact "
                               "the Talvio support."
                             : "No upgradable device found. Please go back to the Device Connection Page";
      MessageBox(text, "Error", MB_OK);
      finished(false);
      return;
    }
    if (theApp.m_bAutoMode) {
      if (CWnd* mainWindow = AfxGetMainWnd()) mainWindow->SendMessage(WM_CLOSE);
      finished(false);
      return;
    }
    finished(true);
  });
}

void CPageFirmwareLoad::LoadFirmware(const std::string& entryName, std::function<void()> loaded) {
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
  m_wait.emplace();
  SetDlgItemText(IDC_PROCEDURE_STATUS, "Download in progress");
  RunLoad(imagePath, std::move(loaded));
}

void CPageFirmwareLoad::RunLoad(const std::string& imagePath, std::function<void()> loaded) {
  // The flags are set before the work is handed over, since the load reads them through Tell and
  // StopRequested.
  m_bLoading = true;
  m_bStopLoad = false;
  m_bCancelPending = false;
  View* view = &CurrentView();
  // Shared by both callbacks because this method's locals may be gone when they run; it keeps
  // kNotTried until the load has delivered a result.
  auto result = std::make_shared<int>(kNotTried);
  const std::weak_ptr<bool> alive = m_pAlive;
  view->RunAside(
      [this, view, imagePath, result] {
        PageSteps steps(*this, *view);
        *result = LoadFirmwareImage(m_dfu, imagePath, steps);
      },
      [this, alive, result, loaded = std::move(loaded)] {
        if (!alive.expired()) LoadBack(*result, loaded);
      });
}

void CPageFirmwareLoad::LoadBack(int result, const std::function<void()>& loaded) {
  // Cleared before the texts are told, or Tell would collect them again instead of showing them.
  m_bLoading = false;
  m_nResult = result;
  // A stop the user asked for and confirmed needs no message of its own.
  const std::vector<std::string> told = std::exchange(m_told, {});
  if (result != kLoadStopped)
    for (const std::string& text : told) Tell(text);
  RefreshDeviceState();
  m_wait.reset();
  // Holds whatever the result was: even a load that finished before hearing the stop closes the
  // sheet, and loaded is not called.
  if (m_bCancelPending) {
    // Confirmed already: the sheet closes as its Cancel would have.
    GetSheet()->EndDialog(IDCANCEL);
    return;
  }
  loaded();
}

void CPageFirmwareLoad::OnReadMe() {
  const int selection = m_listFirmware.GetCurSel();
  if (selection == CB_ERR) return;
  std::string entry;
  m_listFirmware.GetLBText(selection, entry);
  // The read-me pages live in the configured folder, even after browsing.
  const auto folder = GetFirmwareFolder();
  const std::string path = folder ? InFolder(*folder, entry + kReadMeExtension) : "";
  // ShellExecute reports success by a value above 32.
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
