/*
 * Builds one list of devices from two sources: the HID manager, which supplies model, serial
 * number and version, and the present DFU interfaces, which supply only a path and a connection.
 * PresentInterfaces serves both, pairing each interface path with its parent device, and that
 * parent becomes the connection by which a microphone is recognised in either mode. HID records
 * find theirs through a path-to-parent map filled before the manager is opened. Errors don't stop
 * the search: they go into the caller's failure text, where a later one replaces an earlier one.
 */
#include "cli/Devices.h"

#include <map>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/devices/device_io.h"
#include "platform/devices/hid/hid_calls.h"
#include "platform/devices/hid/hidsdi.h"
#include "platform/devices/setupapi.h"
#include "wizard/dfu/DfuDevice.h"
#include "wizard/pages/DeviceVersion.h"

namespace hestora::cli {

namespace {

using platform::HDEVINFO;

constexpr std::uint32_t kAllDevices = 0;
constexpr std::uint32_t kSerialBytes = 256;

struct InterfaceNode {
  std::string path;
  std::string parent;
};

// The present interfaces of a class with the physical device of each.
std::vector<InterfaceNode> PresentInterfaces(const platform::GUID& interfaceClass, std::string& failure) {
  std::vector<InterfaceNode> nodes;
  const HDEVINFO set = platform::SetupDiGetClassDevs(&interfaceClass, nullptr, nullptr,
                                                     platform::DIGCF_PRESENT | platform::DIGCF_DEVICEINTERFACE);
  platform::SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof(data);
  for (std::uint32_t index = 0; platform::SetupDiEnumDeviceInterfaces(set, nullptr, &interfaceClass, index, &data);
       ++index) {
    std::uint32_t size = 0;
    platform::SP_DEVINFO_DATA node{};
    node.cbSize = sizeof(node);
    // Called without a buffer to learn the size needed and to have node filled with the device
    // behind the interface. This call is expected to fail, so its result is ignored and size,
    // preset to 0, is tested instead.
    platform::SetupDiGetDeviceInterfaceDetail(set, &data, nullptr, 0, &size, &node);
    if (size < sizeof(platform::SP_DEVICE_INTERFACE_DETAIL_DATA_A)) continue;
    // Whole 32-bit words give the structure its alignment, and the division rounds up: a size of
    // 10 becomes (10 + 3) / 4 = 3 words, or 12 bytes.
    std::vector<std::uint32_t> storage((size + sizeof(std::uint32_t) - 1) / sizeof(std::uint32_t));
    auto* detail = reinterpret_cast<platform::SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
    // cbSize is the size of the fixed structure, not of the buffer; the buffer's length goes in as
    // an argument of the call below.
    detail->cbSize = sizeof(platform::SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!platform::SetupDiGetDeviceInterfaceDetail(set, &data, detail, size, nullptr, nullptr)) continue;
    nodes.push_back({detail->DevicePath, wizard::ParentInstanceOf(node.DevInst)});
  }
  // The loop also ends when the enumeration breaks off, and only the last error tells that from a
  // normal end. It must be read before the set is destroyed, since that call may change it.
  if (platform::GetLastError() != platform::ERROR_NO_MORE_ITEMS) {
    failure = "the device enumeration failed (system error " + std::to_string(platform::GetLastError()) + ")";
  }
  platform::SetupDiDestroyDeviceInfoList(set);
  return nodes;
}

// Takes values up to 0xFFFF, which need at most three bytes. For example 0xE9 gives 0xC0 | 3 and
// 0x80 | 0x29, the bytes C3 A9.
void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The serial number string of a HID interface; empty when it has none.
std::string SerialNumberOf(const std::string& path) {
  // Access 0 asks for neither reading nor writing, which is enough to query the device, and both
  // share flags let the open succeed beside other users of it.
  const platform::HANDLE handle =
      platform::CreateFile(path.c_str(), 0, platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE, nullptr,
                           platform::OPEN_EXISTING, 0, nullptr);
  if (handle == platform::INVALID_HANDLE_VALUE) return {};
  // Has 129 units while the call may fill 128, and starts zeroed, so the loop below finds a
  // terminating zero even when the string fills the whole buffer.
  char16_t wide[kSerialBytes / 2 + 1] = {};
  std::string serial;
  if (platform::HidD_GetSerialNumberString(handle, wide, kSerialBytes)) {
    for (const char16_t* c = wide; *c != 0; ++c) AppendUtf8(*c, serial);
  }
  platform::CloseHandle(handle);
  return serial;
}

const char* KindOf(std::uint32_t category) {
  switch (category) {
    case mvkusblb::HID_CATEGORY_TALVIO2:
      return "microphone";
    case mvkusblb::HID_CATEGORY_TRX:
      return "recorder";
    case mvkusblb::HID_CATEGORY_FOOTSWITCH:
      return "foot-control";
    default:
      return "classic-microphone";
  }
}

}  // namespace

std::vector<DeviceRecord> FindDevices(mvkusblb::CHidManagerBase& manager, std::string& failure) {
  std::vector<DeviceRecord> devices;
  platform::GUID hidClass;
  platform::HidD_GetHidGuid(&hidClass);
  std::map<std::string, std::string> hidParents;
  for (const InterfaceNode& node : PresentInterfaces(hidClass, failure)) hidParents[node.path] = node.parent;

  // Closing first makes Open start from the devices present now, which callers that poll with the
  // same manager rely on.
  manager.Close(kAllDevices);
  if (const std::int32_t result = manager.Open(kAllDevices, nullptr, nullptr); result != 0) {
    failure = "the HID manager could not enumerate the devices (result " + std::to_string(result) + ")";
  }
  mvkusblb::HidDeviceInfo info{};
  for (std::uint32_t index = 0; manager.GetDeviceInfo(index, &info) == 0; ++index) {
    DeviceRecord device;
    device.kind = KindOf(info.dwDeviceCategory);
    device.modelKey = info.szDeviceType;
    device.path = info.szDevicePath;
    device.serialNumber = SerialNumberOf(device.path);
    device.versionNumber = info.wVersionNumber;
    device.firmwareVersion = wizard::VersionText(info.wVersionNumber);
    // A path the class enumeration did not give yields an empty connection here, not an error.
    device.connection = hidParents[device.path];
    device.deviceNumber = info.dwDeviceNumber;
    device.vendorId = info.wVendorId;
    device.productId = info.wProductId;
    devices.push_back(std::move(device));
  }

  // Only kind, mode, path and connection are set for these; serial number, model, version and
  // device number keep their empty or zero defaults.
  for (const InterfaceNode& node : PresentInterfaces(platform::GUID_DEVINTERFACE_DFU, failure)) {
    DeviceRecord device;
    device.kind = "microphone";
    device.upgradeMode = true;
    device.path = node.path;
    device.connection = node.parent;
    devices.push_back(std::move(device));
  }
  return devices;
}

bool UpgradeModePresent(const std::string& connection) {
  // Filled by the enumeration but not passed on: a failed enumeration counts as not present, and a
  // polling caller simply asks again.
  std::string failure;
  for (const InterfaceNode& node : PresentInterfaces(platform::GUID_DEVINTERFACE_DFU, failure)) {
    if (node.parent == connection) return true;
  }
  return false;
}

}  // namespace hestora::cli
