// The download page's DFU operations, which the other pages reach through
// g_pFirmwareLoadPage, and the count the device status page asks for: the
// shared device access with its failures shown in message boxes.
#include "platform/ui/app.h"
#include "wizard/dfu/CountDfuDevices.h"
#include "wizard/dfu/PageFirmwareLoad.h"

namespace hestora::wizard {

bool CountDfuDevices(int& count) {
  return CountDfuDevices(count, [](const std::string& text) { ui::AfxMessageBox(text.c_str()); });
}

bool CPageFirmwareLoad::FindDfuDevice() { return m_dfu.Find(); }
bool CPageFirmwareLoad::DfuGetStatus() { return m_dfu.GetStatus(); }
bool CPageFirmwareLoad::DfuClearStatus() { return m_dfu.ClearStatus(); }
bool CPageFirmwareLoad::DfuReset() { return m_dfu.Reset(); }
bool CPageFirmwareLoad::DownloadImage(const std::string& imagePath) { return m_dfu.Download(imagePath); }
bool CPageFirmwareLoad::CheckImage(const std::string& imagePath) { return m_dfu.Check(imagePath); }

}  // namespace hestora::wizard
