// The firmware download page: lists the images of the firmware folder, shows
// the catalogue description and read-me page of the chosen one, and on Next
// (or by itself in automatic mode) loads it into the device in
// firmware-upgrade mode: find, download, clear status, read back and compare,
// reset. It owns the one DFU device handle; other pages reach FindDfuDevice
// through g_pFirmwareLoadPage.
#pragma once

#include <optional>
#include <string>

#include "platform/devices/device_io.h"
#include "platform/devices/dfu_driver.h"
#include "platform/devices/setupapi.h"
#include "platform/ui/property_sheet.h"

namespace hestora::wizard {

class CPageFirmwareLoad : public ui::CPropertyPage {
 public:
  // Results of the load procedure (LastResult).
  static constexpr int kLoadOk = 0;
  static constexpr int kNoDevice = 200;
  static constexpr int kDownloadFailed = 201;
  static constexpr int kClearStatusFailed = 202;
  static constexpr int kCheckFailed = 203;
  static constexpr int kNotTried = 204;

  CPageFirmwareLoad();
  ~CPageFirmwareLoad() override;  // closes the device handle

  // DFU device access. Each shows its own message on failure (DfuClearStatus
  // shows none) and uses the handle of the latest FindDfuDevice.
  // Opens the first present DFU interface, closing the handle held before;
  // true when a handle is open.
  bool FindDfuDevice();
  // The status record goes to `status` when one is given.
  bool DfuGetStatus(platform::dfu::DfuStatusRecord* status = nullptr);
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

  platform::HANDLE OpenDfuInterface(platform::HDEVINFO deviceInfoSet,
                                    platform::SP_DEVICE_INTERFACE_DATA* interfaceData);
  void CloseDevice();
  // The transfer loops; each returns the message that ends it in failure, or
  // an empty text.
  std::string SendImage(const std::string& imagePath);
  std::string CompareImage(const std::string& imagePath);

  // The steps of the load procedure after the wait cursor is up; returns
  // the result.
  int RunLoad(const std::string& imagePath);
  void OnReadMe();
  void OnBrowseFolder();

  std::string m_strFolder;  // chosen with the browse button; empty until then
  int m_nResult = kNotTried;
  ui::CComboBox m_listFirmware;
  platform::HANDLE m_hDevice = platform::INVALID_HANDLE_VALUE;
  ui::CProgressCtrl m_progress;
  std::string m_strDescription;
};

}  // namespace hestora::wizard
