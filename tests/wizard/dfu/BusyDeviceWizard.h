// The download page against a device that stays busy after every block: the
// driver waits it out in each status request (BusyWaitingDriver), for most
// of a second. What the tests of it on the Qt and the native view share.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/dfu_driver.h"
#include "platform/ui/view.h"
#include "tests/wizard/dfu/BusyWaitingDriver.h"
#include "tests/wizard/dfu/DfuFixture.h"
#include "wizard/app/HestoraApp.h"
#include "wizard/resources/Resources.h"

namespace hestora::tests {

inline constexpr std::chrono::milliseconds kBusyAfterEachBlock{600};
inline constexpr int kDownloadPage = 4;
inline constexpr int kCompletionPage = 5;
inline constexpr const char* kCancelQuestion =
    "If your device is already in FirmwareUprgade-Mode, it will not work again untill you actually upgrade its "
    "firmware.";

// Every message box shown, once answered.
class BoxRecorder : public ui::UiObserver {
 public:
  BoxRecorder() { ui::AddObserver(this); }
  ~BoxRecorder() override { ui::RemoveObserver(this); }
  void OnMessageBox(const ui::MessageBoxRecord& box) override { texts.push_back(box.text); }
  std::vector<std::string> texts;
};

class BusyDeviceTest : public DfuTest {
 protected:
  BusyDeviceTest() {
    WriteFile(temp.File("FirmwareKX2/TalvioII_2_03.bin"), kImage);
    wizard::RegisterWizardResources();
    wizard::theApp.SetRegistryKey(wizard::kProfileKeyName);
    wizard::theApp.m_firmwareCatalogue = {};
    wizard::theApp.m_suggestedFirmware = {};
    wizard::theApp.m_bAutoMode = false;
    device = Attach(kOldFirmware);
    device->SetBusy(kBusyAfterEachBlock, 1);
    devices::SetBusForTesting(driver);
  }

  const std::vector<std::uint8_t> kOldFirmware = Pattern(200, 9);
  const std::vector<std::uint8_t> kImage = Pattern(5 * 64 + 10, 4);  // six data blocks
  std::shared_ptr<RecordingDfuDevice> device;
  std::shared_ptr<BusyWaitingDriver> driver = std::make_shared<BusyWaitingDriver>(counting);
  BoxRecorder boxes;
  int lastPage = -1;  // before the sheet ended
};

}  // namespace hestora::tests
