// Finds the drive of a recorder's USB mass-storage volume: among the mounted
// removable volumes, the one whose storage device names itself a TRX
// recorder in its inquiry data and that hangs below the same USB device as
// the recorder's HID collection. No data; a fresh object serves each search.
// Logs under the unit mvkusblb\Trx3CmdInterface; no lock of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/devices/device_instances.h"

namespace hestora::mvkusblb {

class TrxDriveFinder {
 public:
  // What the inquiry data of a recorder's volume begins with.
  static constexpr const char* kTrxIdentification = "Korvane TRX";

  // TRUE (1) when found: the volume's root (its mount point with a trailing
  // '/') is copied into `root`, which holds `rootSize` bytes. A root that
  // does not fit with its terminator is passed over, never cut.
  std::int32_t FindDrive(char* root, std::size_t rootSize, platform::DEVINST hidDevInst);
  // TRUE when the volume's storage device identifies itself as a recorder.
  std::int32_t IsTrxVolume(const char* volumePath);
  // The disk that holds the volume; 0 when any step fails.
  platform::DEVINST GetVolumeDevInst(const char* volumePath);
  // The disk interface with that device number; 0 if none.
  platform::DEVINST GetDiskDevInst(std::uint32_t diskNumber);
  // TRUE when both hang below the same USB device; a failed lookup of
  // either never matches.
  std::int32_t IsSameUsbDevice(platform::DEVINST first, platform::DEVINST second);
};

}  // namespace hestora::mvkusblb
