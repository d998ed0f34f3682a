/*
 * Feeds each output report to the firmware model, sends back its replies, and plays the round trip
 * into firmware-upgrade mode and back. EnterUpgradeMode swaps this device for its DFU mode on the
 * bus; the DFU mode's reset listener, OnDfuReset, swaps them again once the flashed image is
 * intact and names a version. m_inUpgradeMode, under m_mutex, makes the two strictly alternate,
 * and both do nothing while the device has no bus.
 */
#include "platform/devices/sim/sim_talvio2_device.h"

#include <algorithm>

#include "platform/core/last_error.h"
#include "platform/devices/sim/firmware_image.h"
#include "platform/devices/sim/sim_bus.h"

namespace hestora::devices::sim {

using Frame = Talvio2Firmware::Frame;

namespace {

// Reports carry the frame after the id byte, 0 here.
std::vector<std::uint8_t> ReportOf(const Frame& frame) {
  // The added byte in front stays 0 as the report id, so a 9-byte frame becomes a 10-byte report.
  std::vector<std::uint8_t> report(1 + frame.size(), 0);
  std::copy(frame.begin(), frame.end(), report.begin() + 1);
  return report;
}

}  // namespace

const std::vector<std::uint8_t>& SimTalvio2Device::ReportDescriptor() {
  // Report size, report count and logical range are global items in HID, so the output item also
  // means 9 bytes of 8 bits without restating them.
  static const std::vector<std::uint8_t> descriptor = {
      0x06, 0xA0, 0xFF,        // usage page 0xFFA0
      0x09, 0x01,              // usage 1
      0xA1, 0x01,              // application collection
      0x09, 0x02,              //   usage 2: the frames from the microphone
      0x15, 0x00,              //   logical minimum 0
      0x26, 0xFF, 0x00,        //   logical maximum 255
      0x75, 0x08,              //   8 bits
      0x95, 0x09, 0x81, 0x02,  //   9 of them, input
      0x09, 0x03,              //   usage 3: the frames to it
      0x91, 0x02,              //   output
      0xC0,
  };
  return descriptor;
}

SimTalvio2Device::SimTalvio2Device(std::string name, HidAttributes attributes, std::u16string serial,
                                   Talvio2Firmware::State state, std::vector<std::uint8_t> image,
                                   Talvio2Upgrade upgrade)
    : SimHidDevice(name, ReportDescriptor(), attributes, std::move(serial)),
      m_firmware(std::move(state)),
      m_upgrade(upgrade),
      m_dfu(std::make_shared<SimDfuDevice>(DfuName(name), std::move(image))) {
  // The listener holds a bare pointer to this device, while the DFU device is shared and can live
  // longer; the destructor therefore clears it.
  m_dfu->SetResetListener([this] { OnDfuReset(); });
}

SimTalvio2Device::~SimTalvio2Device() { m_dfu->SetResetListener(nullptr); }

void SimTalvio2Device::PlanButtons(std::chrono::milliseconds at, std::span<const unsigned> down) {
  PlanInput(at, ReportOf(Talvio2Firmware::ButtonReport(down)));
}

void SimTalvio2Device::PlanBarcode(std::chrono::milliseconds at, std::string_view code) {
  for (const Frame& report : Talvio2Firmware::BarcodeReports(code)) PlanInput(at, ReportOf(report));
}

std::uint32_t SimTalvio2Device::OnOutputReport(std::size_t, std::span<const std::uint8_t> report) {
  // The firmware model works on frames without the id byte.
  const Talvio2Firmware::Answer answer = m_firmware.OnFrame(report.subspan(1));
  for (const Frame& frame : answer.replies) Reply(ReportOf(frame));
  if (answer.enterUpgradeMode) EnterUpgradeMode();
  return platform::ERROR_SUCCESS;
}

void SimTalvio2Device::EnterUpgradeMode() {
  SimBus* bus = Bus();
  if (bus == nullptr) return;
  {
    // Testing and setting under one lock lets a second upgrade frame schedule nothing. The lock is
    // released before the bus is called.
    std::lock_guard lock(m_mutex);
    if (m_inUpgradeMode) return;  // already on its way
    m_inUpgradeMode = true;
    ++m_upgrades;
  }
  // Both times count from one reading of the clock: with the default delays and an upgrade frame
  // at 1000 ms, the microphone leaves at 1020 and the DFU mode arrives at 1520.
  const auto now = bus->Now();
  m_dfu->SetPort(Port());
  bus->Remove(*this, now + m_upgrade.leave);
  bus->Attach(m_dfu, now + m_upgrade.leave + m_upgrade.dfuArrive);
}

void SimTalvio2Device::OnDfuReset() {
  SimBus* bus = Bus();
  if (bus == nullptr || !m_dfu->FirmwareIntact()) return;
  const auto version = ImageVersion(m_dfu->Firmware());
  // Attach below takes the device as the bus finds it by name, not a bare pointer. If that or the
  // version is missing, m_inUpgradeMode stays set and a later reset can try again.
  const auto self = bus->Find(Name());
  if (!version || !self) return;
  {
    std::lock_guard lock(m_mutex);
    if (!m_inUpgradeMode) return;
    m_inUpgradeMode = false;
    ++m_restarts;
  }
  // Set before the return is scheduled, so that handles opened after it report the new version.
  SetVersionNumber(*version);
  const auto now = bus->Now();
  bus->Remove(*m_dfu, now + m_upgrade.dfuLeave);
  bus->Attach(self, now + m_upgrade.dfuLeave + m_upgrade.hidArrive);
}

std::uint32_t SimTalvio2Device::Upgrades() const {
  std::lock_guard lock(m_mutex);
  return m_upgrades;
}

std::uint32_t SimTalvio2Device::Restarts() const {
  std::lock_guard lock(m_mutex);
  return m_restarts;
}

nlohmann::json SimTalvio2Device::Report() const {
  nlohmann::json report = SimHidDevice::Report();
  report["commands"] = m_firmware.Report();
  std::lock_guard lock(m_mutex);
  report["upgrades"] = m_upgrades;
  report["restarts"] = m_restarts;
  return report;
}

}  // namespace hestora::devices::sim
