// The firmware download page: lists the images of the firmware folder, shows
// the catalogue description and read-me page of the chosen one, and on Next
// (or by itself in automatic mode) loads it into the device in
// firmware-upgrade mode: find, download, clear status, read back and compare,
// reset. It owns the one DFU device handle; other pages reach FindDfuDevice
// through g_pFirmwareLoadPage.
//
// The load runs aside from the user-interface thread: the driver waits out a
// busy device for up to 15 s a status request, once per block, and the window
// must stay painted and its Cancel reachable meanwhile. While it runs, the
// page takes no other input; Cancel, once confirmed, stops the load after the
// request under way (the device is left idle in firmware-upgrade mode) and
// then closes the wizard.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/property_sheet.h"
#include "wizard/dfu/DfuDevice.h"
#include "wizard/upgrade/FirmwareLoad.h"

namespace hestora::wizard {

class CPageFirmwareLoad : public ui::CPropertyPage {
 public:
  // Results of the load procedure (LastResult).
  static constexpr int kLoadOk = wizard::kLoadOk;
  static constexpr int kNoDevice = kLoadNoDevice;
  static constexpr int kDownloadFailed = kLoadDownloadFailed;
  static constexpr int kClearStatusFailed = kLoadClearStatusFailed;
  static constexpr int kCheckFailed = kLoadCheckFailed;
  static constexpr int kNotTried = kLoadNotTried;

  CPageFirmwareLoad();
  // Stops a load still running aside and waits for its request under way.
  ~CPageFirmwareLoad() override;

  // DFU device access. Each shows its own message on failure (DfuClearStatus
  // shows none) and uses the handle of the latest FindDfuDevice.
  // Opens the first present DFU interface, closing the handle held before;
  // true when a handle is open.
  bool FindDfuDevice();
  bool DfuGetStatus();
  bool DfuClearStatus();
  bool DfuReset();
  // Sends the image in numbered 64-byte blocks, a status request after each,
  // and a final zero-length block. A file that cannot be read to its end
  // fails the download with a message naming it, before the final block.
  bool DownloadImage(const std::string& imagePath);
  // Reads the image back from the device and compares it with the file; a
  // differing block fails the check, which still reads on to the end.
  bool CheckImage(const std::string& imagePath);

  // The page.
  ui::BOOL OnSetActive() override;
  ui::BOOL OnKillActive() override;
  // While a load runs: asks it to stop and keeps the wizard open until it has.
  ui::BOOL OnQueryCancel() override;
  ui::BOOL OnWndMsg(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* result) override;
  void DoDataExchange(ui::CDataExchange* dx) override;

  // DFU presence text and the "Read me" button.
  void RefreshDeviceState();
  // Refills the list from folder, or from the configured firmware folder.
  void FillFirmwareList(const std::optional<std::string>& folder = std::nullopt);
  void UpdateDescription();
  // The Next action: loads the selected entry, then `finished` with false
  // when the wizard should not move on (nothing selected, a failed load, or
  // automatic mode). Not called when Cancel stopped the load.
  void StartUpgrade(std::function<void(bool)> finished);
  // Loads entryName + ".bin", then `loaded` (unless Cancel closed the
  // wizard meanwhile); the outcome is LastResult().
  void LoadFirmware(const std::string& entryName, std::function<void()> loaded);

  int LastResult() const { return m_nResult; }
  bool Loading() const { return m_bLoading; }
  const std::string& ChosenFolder() const { return m_strFolder; }

 private:
  static constexpr ui::UINT_PTR kStartTimer = 0;
  static constexpr ui::UINT kStartDelayMs = 200;

  class PageSteps;

  // The load procedure aside, then what follows it back on the user-interface
  // thread.
  void RunLoad(const std::string& imagePath, std::function<void()> loaded);
  void LoadBack(int result, const std::function<void()>& loaded);
  // The device's messages: kept while a load runs aside, shown afterwards.
  void Tell(const std::string& text);
  // A press of Next waits for the load it started; once decided, the press
  // is made again and steps on.
  void OnNext();
  void NextDecided(bool moveOn);
  void OnReadMe();
  void OnBrowseFolder();

  std::string m_strFolder;  // chosen with the browse button; empty until then
  int m_nResult = kNotTried;
  ui::CComboBox m_listFirmware;
  CDfuDevice m_dfu;  // the device handle, with its failures shown in message boxes
  ui::CProgressCtrl m_progress;
  std::string m_strDescription;

  // The load aside: only its work touches m_dfu and m_told meanwhile.
  bool m_bLoading = false;
  std::vector<std::string> m_told;
  std::atomic<bool> m_bStopLoad{false};
  bool m_bCancelPending = false;  // Cancel confirmed while loading
  std::optional<ui::CWaitCursor> m_wait;
  std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
  // Next: decided (and whether it moves on); waiting to be pressed again.
  bool m_bNextDecided = false;
  bool m_bNextMovesOn = false;
  bool m_bPressAgain = false;
};

}  // namespace hestora::wizard
