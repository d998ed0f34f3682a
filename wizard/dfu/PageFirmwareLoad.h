// The firmware download page: lists the images of the firmware folder, shows
// the catalogue description and read-me page of the chosen one, and on Next
// (or by itself in automatic mode) loads it into the device in
// firmware-upgrade mode: find, download, clear status, read back and compare,
// reset. It owns the one DFU device handle; other pages reach FindDfuDevice
// through g_pFirmwareLoadPage.
#pragma once

#include <optional>
#include <string>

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
  ui::BOOL OnWndMsg(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* result) override;
  void DoDataExchange(ui::CDataExchange* dx) override;

  // DFU presence text and the "Read me" button.
  void RefreshDeviceState();
  // Refills the list from folder, or from the configured firmware folder.
  void FillFirmwareList(const std::optional<std::string>& folder = std::nullopt);
  void UpdateDescription();
  // The Next action: loads the selected entry; false when the wizard should
  // not move on (nothing selected, a failed load, or automatic mode).
  bool StartUpgrade();
  // Loads entryName + ".bin"; the outcome is LastResult().
  void LoadFirmware(const std::string& entryName);

  int LastResult() const { return m_nResult; }
  const std::string& ChosenFolder() const { return m_strFolder; }

 private:
  static constexpr ui::UINT_PTR kStartTimer = 0;
  static constexpr ui::UINT kStartDelayMs = 200;

  // The load procedure after the wait cursor is up; returns the result.
  int RunLoad(const std::string& imagePath);
  void OnReadMe();
  void OnBrowseFolder();

  std::string m_strFolder;  // chosen with the browse button; empty until then
  int m_nResult = kNotTried;
  ui::CComboBox m_listFirmware;
  CDfuDevice m_dfu;  // the device handle, with its failures shown in message boxes
  ui::CProgressCtrl m_progress;
  std::string m_strDescription;
};

}  // namespace hestora::wizard
