// A simulated Talvio II microphone: one vendor collection (usage page 0xFFA0,
// usage 1) without report ids whose 9-byte input and output reports are the
// command frames of its firmware (talvio2_firmware.h), 10 bytes with the id
// byte. It sends button and bar-code reports on the bus's clock.
//
// The upgrade frame (0x08) takes it off the bus and brings its DFU mode, a
// SimDfuDevice named NAME-dfu on the same port, after the delays of
// Talvio2Upgrade. A reset of the DFU mode brings the microphone back, with
// the HID version number that the image in its flash names
// (firmware_image.h), if that image is whole and names one; otherwise it
// stays in firmware-upgrade mode, as a real one would.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "platform/devices/sim/sim_dfu_device.h"
#include "platform/devices/sim/sim_hid_device.h"
#include "platform/devices/sim/talvio2_firmware.h"

namespace hestora::devices::sim {

// Delays of the round trip on the bus's clock.
struct Talvio2Upgrade {
  std::chrono::milliseconds leave{20};       // from the upgrade frame until the microphone leaves
  std::chrono::milliseconds dfuArrive{500};  // from then until its DFU mode arrives
  std::chrono::milliseconds dfuLeave{20};    // from a reset that restarts it until the DFU mode leaves
  std::chrono::milliseconds hidArrive{500};  // from then until the microphone is back
};

class SimTalvio2Device : public SimHidDevice {
 public:
  static const std::vector<std::uint8_t>& ReportDescriptor();
  static std::string DfuName(const std::string& name) { return name + "-dfu"; }

  // `image` is the firmware in its flash, which its DFU mode uploads.
  SimTalvio2Device(std::string name, HidAttributes attributes, std::u16string serial, Talvio2Firmware::State state,
                   std::vector<std::uint8_t> image, Talvio2Upgrade upgrade = {});
  ~SimTalvio2Device() override;

  Talvio2Firmware& Firmware() { return m_firmware; }
  // Its firmware-upgrade mode (for its faults and what was loaded).
  const std::shared_ptr<SimDfuDevice>& DfuMode() const { return m_dfu; }

  // Reports sent at `at` on the bus's clock.
  void PlanButtons(std::chrono::milliseconds at, std::span<const unsigned> down);
  void PlanBarcode(std::chrono::milliseconds at, std::string_view code);

  std::uint32_t Upgrades() const;  // times it entered firmware-upgrade mode
  std::uint32_t Restarts() const;  // times it came back from it

  nlohmann::json Report() const override;  // + commands (the firmware's state), upgrades, restarts
  const char* Type() const override { return "talvio2"; }

 protected:
  std::uint32_t OnOutputReport(std::size_t collection, std::span<const std::uint8_t> report) override;

 private:
  void EnterUpgradeMode();
  void OnDfuReset();

  Talvio2Firmware m_firmware;
  const Talvio2Upgrade m_upgrade;
  const std::shared_ptr<SimDfuDevice> m_dfu;
  mutable std::mutex m_mutex;
  bool m_inUpgradeMode = false;
  std::uint32_t m_upgrades = 0;
  std::uint32_t m_restarts = 0;
};

}  // namespace hestora::devices::sim
