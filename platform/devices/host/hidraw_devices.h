// hidraw nodes of the devices the program serves (ids::kHidDevices), found
// through libudev. Nothing else is listed or opened.
//
// Device paths, one per top-level collection of a node:
//   "hid:USBDEVICE@DEVNUM:NODE:COLLECTION", e.g. "hid:1-4.2@7:hidraw3:0"
// USBDEVICE is the USB device's place on the bus, DEVNUM the address the
// kernel gave it at this plug-in: a device plugged in again gets another
// path, and a reused hidraw number never leads to another device. The path
// is also the collection's device instance id; its parent is the USB device
// "usb:USBDEVICE", the same parent as the device's DFU-mode interface.
#pragma once

#include <libudev.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/devices/bus.h"

namespace hestora::devices::host {

struct HidrawCollection {
  std::vector<std::uint8_t> reportIds;  // its reports' ids; empty on a device without ids
};

struct HidrawNode {
  std::string name;     // "hidraw3"
  std::string devNode;  // "/dev/hidraw3"
  dev_t number = 0;
  std::string usbDevice;  // "1-4.2"
  unsigned usbAddress = 0;
  HidAttributes attributes;
  std::u16string serial;
  std::vector<std::uint8_t> descriptor;  // the whole device's
  bool numberedReports = false;          // hidraw reads then start with the id
  std::vector<HidrawCollection> collections;
};

// The served nodes present now, by name. A node whose descriptor cannot be
// read or is refused by the parser is left out: it has no collections to show.
std::vector<HidrawNode> PresentHidrawNodes(udev* context);

// The served node a device path names while that plug-in lasts, and the
// collection index; nothing for any other path.
std::optional<HidrawNode> NodeOfPath(udev* context, const std::string& devicePath, std::size_t& collection);

std::string DevicePathOf(const HidrawNode& node, std::size_t collection);
std::vector<InterfaceInfo> InterfacesOf(const HidrawNode& node);

// "usb:USBDEVICE" for a present collection's instance id; nothing otherwise.
std::optional<std::string> ParentOfHidInstance(udev* context, const std::string& instanceId);

}  // namespace hestora::devices::host
