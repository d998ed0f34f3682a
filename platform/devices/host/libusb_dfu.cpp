#include "platform/devices/host/libusb_dfu.h"

#include <libusb.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/core/last_error.h"
#include "platform/core/process.h"
#include "platform/devices/host/node_access.h"
#include "platform/devices/host/usb_errors.h"

namespace hestora::devices::host {

using platform::ERROR_DEVICE_NOT_CONNECTED;
using platform::ERROR_FILE_NOT_FOUND;
using platform::ERROR_SUCCESS;

namespace {

// The usbfs node that libusb opens for a device.
std::string UsbfsNode(libusb_device* device) {
  char node[32];
  std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", unsigned{libusb_get_bus_number(device)},
                unsigned{libusb_get_device_address(device)});
  return node;
}

// "usb:BUS-PORT.PORT" of a device: the kernel's name for it, as the
// hidraw side finds its USB device.
std::string InstanceIdOf(libusb_device* device) {
  std::uint8_t ports[8];
  const int count = libusb_get_port_numbers(device, ports, sizeof ports);
  std::string id = "usb:" + std::to_string(libusb_get_bus_number(device)) + "-";
  if (count <= 0) return id + "0";
  for (int i = 0; i < count; ++i) id += (i ? "." : "") + std::to_string(ports[i]);
  return id;
}

// Interface numbers of a served device's DFU-mode interfaces.
std::vector<int> DfuInterfacesOf(libusb_device* device) {
  std::vector<int> found;
  libusb_device_descriptor descriptor{};
  if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS ||
      !ServedByDfuDriver(descriptor.idVendor, descriptor.idProduct))
    return found;
  libusb_config_descriptor* config = nullptr;
  if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS &&
      libusb_get_config_descriptor(device, 0, &config) != LIBUSB_SUCCESS)
    return found;
  for (int i = 0; i < config->bNumInterfaces; ++i) {
    const libusb_interface& interface = config->interface[i];
    for (int a = 0; a < interface.num_altsetting; ++a) {
      const libusb_interface_descriptor& alt = interface.altsetting[a];
      if (IsDfuModeInterface(alt.bInterfaceClass, alt.bInterfaceSubClass, alt.bInterfaceProtocol)) {
        found.push_back(alt.bInterfaceNumber);
        break;
      }
    }
  }
  libusb_free_config_descriptor(config);
  return found;
}

// A device list that frees itself.
class DeviceList {
 public:
  explicit DeviceList(libusb_context* context) {
    if (context == nullptr) return;
    const ssize_t count = libusb_get_device_list(context, &m_list);
    m_count = count > 0 ? static_cast<std::size_t>(count) : 0;
  }
  ~DeviceList() {
    if (m_list != nullptr) libusb_free_device_list(m_list, 1);
  }
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;

  libusb_device* const* begin() const { return m_list; }
  libusb_device* const* end() const { return m_list + m_count; }

 private:
  libusb_device** m_list = nullptr;
  std::size_t m_count = 0;
};

// A claim belongs to one plug-in of a device: after a reset the device comes
// back with another address, and a handle of its old life must not serve it.
std::string ClaimKeyOf(libusb_device* device, const std::string& devicePath) {
  return devicePath + "@" + std::to_string(libusb_get_device_address(device));
}

}  // namespace

class Context {
 public:
  // A machine without USB support simply has no devices to show.
  Context() {
    const int rc = libusb_init(&m_context);
    if (rc != LIBUSB_SUCCESS) {
      std::fprintf(stderr, "%s: USB devices cannot be reached: %s\n", platform::ProgramName(), libusb_error_name(rc));
      m_context = nullptr;
    }
  }
  ~Context() {
    if (m_context != nullptr) libusb_exit(m_context);
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  libusb_context* Get() const { return m_context; }

 private:
  libusb_context* m_context = nullptr;
};

// One claimed DFU interface, shared by every handle of the process that has
// its path open (the driver lets several handles share a device).
class ClaimedInterface : private DfuPipe {
 public:
  ClaimedInterface(std::shared_ptr<Context> context, libusb_device_handle* handle, int interfaceNumber,
                   DfuPollLimits limits)
      : m_context(std::move(context)), m_handle(handle), m_interface(interfaceNumber), m_limits(limits) {}
  ~ClaimedInterface() override {
    if (!m_gone) libusb_release_interface(m_handle, m_interface);
    libusb_close(m_handle);
  }
  ClaimedInterface(const ClaimedInterface&) = delete;
  ClaimedInterface& operator=(const ClaimedInterface&) = delete;

  std::uint32_t Control(std::uint32_t code, const std::uint8_t* in, std::uint8_t* out, std::uint32_t& returned) {
    returned = 0;
    std::lock_guard lock(m_mutex);
    if (m_gone) return ERROR_DEVICE_NOT_CONNECTED;
    return ServeDfuRequest(*this, m_limits, code, in, out, returned);
  }

 private:
  std::uint32_t Transfer(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint8_t* data,
                         std::uint16_t length, std::uint32_t& returned) override {
    const int rc =
        libusb_control_transfer(m_handle, requestType, request, value, static_cast<std::uint16_t>(m_interface), data,
                                length, kDfuTransferTimeoutMs);
    if (rc < 0) {
      if (rc == LIBUSB_ERROR_NO_DEVICE) m_gone = true;
      return SystemErrorOf(rc);
    }
    returned = static_cast<std::uint32_t>(rc);
    return ERROR_SUCCESS;
  }

  std::uint32_t ResetPort() override {
    const int rc = libusb_reset_device(m_handle);
    // A device that comes back as something else (its new firmware)
    // has done what the reset was for.
    if (rc == LIBUSB_ERROR_NOT_FOUND || rc == LIBUSB_ERROR_NO_DEVICE) {
      m_gone = true;
      return ERROR_SUCCESS;
    }
    return SystemErrorOf(rc);
  }

  std::shared_ptr<Context> m_context;
  libusb_device_handle* m_handle;
  int m_interface;
  DfuPollLimits m_limits;
  std::mutex m_mutex;
  bool m_gone = false;
};

namespace {

class HostConnection : public DeviceConnection {
 public:
  explicit HostConnection(std::shared_ptr<ClaimedInterface> claimed) : m_claimed(std::move(claimed)) {}

  std::uint32_t Control(std::uint32_t code, const void* in, std::uint32_t /*inSize*/, void* out,
                        std::uint32_t /*outSize*/, std::uint32_t& returned) override {
    return m_claimed->Control(code, static_cast<const std::uint8_t*>(in), static_cast<std::uint8_t*>(out), returned);
  }

 private:
  std::shared_ptr<ClaimedInterface> m_claimed;
};

}  // namespace

LibusbDfu::LibusbDfu(DfuPollLimits limits) : m_context(std::make_shared<Context>()), m_limits(limits) {}

LibusbDfu::~LibusbDfu() = default;

std::vector<InterfaceInfo> LibusbDfu::Interfaces() {
  std::vector<InterfaceInfo> found;
  const DeviceList list(m_context->Get());
  for (libusb_device* device : list) {
    const std::string instance = InstanceIdOf(device);
    for (const int number : DfuInterfacesOf(device)) {
      const std::string path = instance + ":" + std::to_string(number);
      found.push_back({platform::GUID_DEVINTERFACE_DFU, path, path});
    }
  }
  // By place on the bus, not by libusb's discovery order.
  std::sort(found.begin(), found.end(),
            [](const InterfaceInfo& a, const InterfaceInfo& b) { return a.devicePath < b.devicePath; });
  return found;
}

std::optional<std::string> LibusbDfu::ParentOf(const std::string& instanceId) {
  // A DFU interface "usb:DEVICE:N" is a child of its USB device "usb:DEVICE".
  for (const InterfaceInfo& info : Interfaces())
    if (info.instanceId == instanceId) return instanceId.substr(0, instanceId.rfind(':'));
  return std::nullopt;
}

std::unique_ptr<DeviceConnection> LibusbDfu::Open(const std::string& devicePath, std::uint32_t& error) {
  std::lock_guard lock(m_mutex);
  // Only a path that enumeration would give is opened: nothing but a
  // served device's DFU-mode interface.
  const DeviceList list(m_context->Get());
  for (libusb_device* device : list) {
    const std::string instance = InstanceIdOf(device);
    if (!devicePath.starts_with(instance + ":")) continue;
    for (const int number : DfuInterfacesOf(device)) {
      if (devicePath != instance + ":" + std::to_string(number)) continue;
      const std::string key = ClaimKeyOf(device, devicePath);
      if (auto claimed = m_claimed[key].lock()) return std::make_unique<HostConnection>(std::move(claimed));
      auto claimed = Claim(device, number, error);
      if (!claimed) return nullptr;
      std::erase_if(m_claimed, [](const auto& entry) { return entry.second.expired(); });
      m_claimed[key] = claimed;
      return std::make_unique<HostConnection>(std::move(claimed));
    }
  }
  error = ERROR_FILE_NOT_FOUND;
  return nullptr;
}

std::shared_ptr<ClaimedInterface> LibusbDfu::Claim(libusb_device* device, int number, std::uint32_t& error) {
  libusb_device_handle* handle = nullptr;
  int rc = libusb_open(device, &handle);
  if (rc != LIBUSB_SUCCESS) {
    if (rc == LIBUSB_ERROR_ACCESS) ReportNodeAccessDenied(UsbfsNode(device), EACCES, kDfuRule);
    error = SystemErrorOf(rc);
    return nullptr;
  }
  libusb_set_auto_detach_kernel_driver(handle, 1);  // not supported everywhere; harmless then
  rc = libusb_claim_interface(handle, number);
  if (rc != LIBUSB_SUCCESS) {
    libusb_close(handle);
    error = SystemErrorOf(rc);
    return nullptr;
  }
  return std::make_shared<ClaimedInterface>(m_context, handle, number, m_limits);
}

}  // namespace hestora::devices::host
