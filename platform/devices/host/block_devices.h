// SCSI disks and their volumes, found through libudev and read from sysfs
// and the mount table only: no block node is ever opened, so no medium is
// read or written, and no access to the disks is needed.
//
// Device paths, also the instance ids:
//   disks    "disk:NAME@MAJOR:MINOR",   e.g. "disk:sdb@8:16"
//   volumes  "volume:NAME@MAJOR:MINOR", e.g. "volume:sdb1@8:17"
// A volume is a partition, or a disk without partitions. A disk below a USB
// device has that device as its parent, "usb:USBDEVICE", the same parent as
// the device's HID collections.
#pragma once

#include <libudev.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/devices/bus.h"

namespace hestora::devices::host {

struct BlockDisk {
  std::string name;  // "sdb"
  dev_t number = 0;
  std::string usbDevice;  // "1-4.2"; empty for a disk not on USB
  bool removable = false;
  std::vector<std::uint8_t> inquiry;  // standard inquiry data from the SCSI device's identification
};

struct BlockVolume {
  std::string name;  // "sdb1", or the disk's name
  dev_t number = 0;
  unsigned partition = 0;  // 0: the whole disk
  BlockDisk disk;
  std::string mountPoint;  // with a trailing '/'; empty while not mounted
};

// The mount table read for mount points; for tests, another file in its
// form (/proc/self/mountinfo).
void SetMountTableForTesting(std::string path);

std::vector<BlockDisk> PresentDisks(udev* context);
std::vector<BlockVolume> PresentBlockVolumes(udev* context);

std::string DevicePathOf(const BlockDisk& disk);
std::string DevicePathOf(const BlockVolume& volume);

// A connection answering the storage requests for the disk or volume a
// path names now; null with ERROR_FILE_NOT_FOUND for any other path.
std::unique_ptr<DeviceConnection> OpenBlockDevice(udev* context, const std::string& devicePath, std::uint32_t& error);

// "usb:USBDEVICE" for a present disk's instance id on USB; nothing otherwise.
std::optional<std::string> ParentOfDiskInstance(udev* context, const std::string& instanceId);

}  // namespace hestora::devices::host
