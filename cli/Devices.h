// The maker's devices that are present: the HID devices the HID manager
// keeps (each with its serial number and the physical device it belongs to)
// and the devices in firmware-upgrade mode that the DFU driver serves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mvkusblb/MvkUsbLb.h"

namespace hestora::cli {

struct DeviceRecord {
  std::string kind;      // "microphone" (Talvio II), "classic-microphone", "recorder", "foot-control"
  std::string modelKey;  // the library's device-type key ("M2100"); empty in firmware-upgrade mode
  std::string serialNumber;
  std::string firmwareVersion;  // as the wizard shows it ("1.13"); empty in firmware-upgrade mode
  std::uint16_t versionNumber = 0;
  bool upgradeMode = false;        // in firmware-upgrade mode (a DFU device)
  std::string connection;          // the physical device: its personalities all give the same
  std::string path;                // the interface's device path
  std::uint32_t deviceNumber = 0;  // the HID manager's number (256 and above); 0 in firmware-upgrade mode
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;

  // A Talvio II, in either mode: what check and update look at.
  bool IsMicrophone() const { return kind == "microphone"; }
};

// Every device present now, the manager opened afresh (it is left open, so
// that the device numbers stay valid). failure tells what could not be
// enumerated; the devices found are returned still.
std::vector<DeviceRecord> FindDevices(mvkusblb::CHidManagerBase& manager, std::string& failure);

// Whether a device in firmware-upgrade mode of that physical device is
// present; nothing is opened.
bool UpgradeModePresent(const std::string& connection);

}  // namespace hestora::cli
