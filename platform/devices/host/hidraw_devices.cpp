/*
 * Finds the hidraw nodes of served devices through udev and turns them into device paths and back.
 * NodeOf does the central work: it checks the ids, reads the USB address and version, and parses
 * the report descriptor, giving nothing if one of these fails. Listing runs it over the nodes
 * present, while NodeOfPath runs it afresh on the node a path names and compares the result with
 * the path. A path is thus checked against the device as it is now, not against an earlier
 * listing.
 */
#include "platform/devices/host/hidraw_devices.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "platform/device_ids.h"
#include "platform/devices/guid.h"
#include "platform/devices/hid/report_descriptor.h"
#include "platform/devices/host/sysfs_text.h"
#include "platform/devices/host/udev_ptr.h"

namespace hestora::devices::host {

namespace {

constexpr std::string_view kPathPrefix = "hid:";
// The kernel's bound for a report descriptor.
constexpr std::size_t kMaxDescriptorSize = 4096;

bool Served(std::uint16_t vendor, std::uint16_t product) {
  return std::any_of(std::begin(ids::kHidDevices), std::end(ids::kHidDevices),
                     [&](const ids::UsbId& id) { return id.vendor == vendor && id.product == product; });
}

// HID_ID is "BUS:VENDOR:PRODUCT" in hex, each wider than its value.
bool ParseHidId(const char* text, HidAttributes& attributes) {
  if (text == nullptr) return false;
  const std::string_view id(text);
  // For "0003:00001234:0000ABCD" the colons are at 4 and 13, giving vendor 0x1234 and product
  // 0xABCD. With no colon, first + 1 wraps to 0 and the second search finds nothing either.
  const auto first = id.find(':');
  const auto second = id.find(':', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return false;
  std::uint32_t vendor = 0;
  std::uint32_t product = 0;
  // The numbers are read into 32 bits and checked against 0xFFFF before narrowing, so an id too
  // large is refused instead of being cut down to one that might be served.
  if (!ParseNumber(id.substr(first + 1, second - first - 1), vendor, 16) ||
      !ParseNumber(id.substr(second + 1), product, 16) || vendor > 0xFFFF || product > 0xFFFF)
    return false;
  attributes.vendorId = static_cast<std::uint16_t>(vendor);
  attributes.productId = static_cast<std::uint16_t>(product);
  return true;
}

// HID_UNIQ is UTF-8; the serial string callers read is UTF-16.
std::u16string Utf16Of(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The high bits of the lead byte give the length of the sequence; 0 marks a byte that cannot
    // start one.
    const std::size_t length = lead < 0x80         ? 1
                               : (lead >> 5) == 6  ? 2
                               : (lead >> 4) == 14 ? 3
                               : (lead >> 3) == 30 ? 4
                                                   : 0;
    // A bad lead byte or a sequence cut off by the end becomes one replacement character. Only one
    // byte is skipped, so decoding picks up again at the next lead byte.
    if (length == 0 || i + length > text.size()) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    // The shift leaves the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (code >= 0x10000) {
      // Codes above 0xFFFF take a surrogate pair: 0x1F600 leaves 0xF600, which splits into 0xD83D
      // and 0xDE00.
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
    i += length;
  }
  return out;
}

bool ReadDescriptor(const char* hidSysPath, std::vector<std::uint8_t>& descriptor) {
  const std::string path = std::string(hidSysPath) + "/report_descriptor";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // One byte more than the limit, so that a descriptor that is too long shows as 4097 bytes and is
  // refused rather than quietly cut.
  descriptor.resize(kMaxDescriptorSize + 1);
  std::size_t size = 0;
  ssize_t n = 0;
  while (size < descriptor.size() && (n = read(fd, descriptor.data() + size, descriptor.size() - size)) > 0)
    size += static_cast<std::size_t>(n);
  close(fd);
  descriptor.resize(size);
  // A negative n means that a read failed part way; what had been read by then is not used.
  return n >= 0 && size > 0 && size <= kMaxDescriptorSize;
}

// The node behind a hidraw udev device, when it is one of the served devices.
std::optional<HidrawNode> NodeOf(udev_device* hidraw) {
  // Both parents belong to the hidraw device and live as long as it does, so they are not released
  // here.
  udev_device* hid = udev_device_get_parent_with_subsystem_devtype(hidraw, "hid", nullptr);
  udev_device* usb = udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_device");
  const char* devNode = udev_device_get_devnode(hidraw);
  if (hid == nullptr || usb == nullptr || devNode == nullptr) return std::nullopt;
  HidrawNode node;
  if (!ParseHidId(udev_device_get_property_value(hid, "HID_ID"), node.attributes) ||
      !Served(node.attributes.vendorId, node.attributes.productId))
    return std::nullopt;
  // sysfs gives devnum in decimal but bcdDevice in hex, so "0210" is version 0x0210.
  if (!ParseNumber(Trimmed(udev_device_get_sysattr_value(usb, "devnum")), node.usbAddress, 10) ||
      !ParseNumber(Trimmed(udev_device_get_sysattr_value(usb, "bcdDevice")), node.attributes.versionNumber, 16))
    return std::nullopt;
  std::vector<platform::hid::TopLevelCollection> parsed;
  if (!ReadDescriptor(udev_device_get_syspath(hid), node.descriptor) ||
      platform::hid::ParseReportDescriptor(node.descriptor, parsed) != platform::HIDP_STATUS_SUCCESS)
    return std::nullopt;
  for (const auto& collection : parsed) {
    // The order of the parser is kept, because the index in this list is the collection number in
    // device paths.
    node.collections.push_back({collection.reportIds});
    // One collection with report ids makes the whole node numbered, as a device that uses ids puts
    // them on all its reports.
    node.numberedReports = node.numberedReports || !collection.reportIds.empty();
  }
  node.name = udev_device_get_sysname(hidraw);
  node.devNode = devNode;
  node.number = udev_device_get_devnum(hidraw);
  node.usbDevice = udev_device_get_sysname(usb);
  node.serial = Utf16Of(Trimmed(udev_device_get_property_value(hid, "HID_UNIQ")));
  return node;
}

struct PathParts {
  std::string usbDevice;
  unsigned usbAddress = 0;
  std::string name;
  std::size_t collection = 0;
};

bool ParsePath(std::string_view path, PathParts& parts) {
  if (!path.starts_with(kPathPrefix)) return false;
  path.remove_prefix(kPathPrefix.size());
  // In "1-4.2@7:hidraw3:0" the marks are at 5, 7 and 15, which gives device "1-4.2", address 7,
  // name "hidraw3" and collection 0. The last colon must lie after the first one, or the
  // collection number is missing.
  const auto at = path.find('@');
  const auto colon = path.find(':', at);
  const auto last = path.rfind(':');
  if (at == std::string_view::npos || colon == std::string_view::npos || last <= colon) return false;
  parts.usbDevice = path.substr(0, at);
  parts.name = path.substr(colon + 1, last - colon - 1);
  // The name goes into a udev lookup, so one with a slash or without the hidraw prefix is refused
  // first.
  return !parts.usbDevice.empty() && parts.name.starts_with("hidraw") && parts.name.find('/') == std::string::npos &&
         ParseNumber(path.substr(at + 1, colon - at - 1), parts.usbAddress, 10) &&
         ParseNumber(path.substr(last + 1), parts.collection, 10);
}

}  // namespace

// ParsePath reads this form back, so the two have to change together.
std::string DevicePathOf(const HidrawNode& node, std::size_t collection) {
  return std::string(kPathPrefix) + node.usbDevice + "@" + std::to_string(node.usbAddress) + ":" + node.name + ":" +
         std::to_string(collection);
}

std::vector<InterfaceInfo> InterfacesOf(const HidrawNode& node) {
  std::vector<InterfaceInfo> interfaces;
  for (std::size_t i = 0; i < node.collections.size(); ++i) {
    const std::string path = DevicePathOf(node, i);
    interfaces.push_back({platform::GUID_DEVINTERFACE_HID, path, path});
  }
  return interfaces;
}

std::vector<HidrawNode> PresentHidrawNodes(udev* context) {
  std::vector<HidrawNode> nodes;
  ForEachDevice(context, "hidraw", [&](udev_device* hidraw) {
    if (auto node = NodeOf(hidraw)) nodes.push_back(std::move(*node));
  });
  std::sort(nodes.begin(), nodes.end(), [](const HidrawNode& a, const HidrawNode& b) {
    // Shorter names come first, which puts hidraw9 before hidraw10; plain text order would swap
    // them.
    return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
  });
  return nodes;
}

std::optional<HidrawNode> NodeOfPath(udev* context, const std::string& devicePath, std::size_t& collection) {
  PathParts parts;
  if (!ParsePath(devicePath, parts)) return std::nullopt;
  UdevPtr<udev_device> hidraw(udev_device_new_from_subsystem_sysname(context, "hidraw", parts.name.c_str()));
  if (!hidraw) return std::nullopt;
  auto node = NodeOf(hidraw.get());
  // A path made at address 7 no longer matches once the device has come back at address 9, even if
  // it got the same hidraw name. The collection index is checked here too, so callers can use it
  // on the node directly.
  if (!node || node->usbDevice != parts.usbDevice || node->usbAddress != parts.usbAddress ||
      parts.collection >= node->collections.size())
    return std::nullopt;
  collection = parts.collection;
  return node;
}

std::optional<std::string> ParentOfHidInstance(udev* context, const std::string& instanceId) {
  std::size_t collection = 0;
  const auto node = NodeOfPath(context, instanceId, collection);
  if (!node) return std::nullopt;
  return "usb:" + node->usbDevice;
}

}  // namespace hestora::devices::host
