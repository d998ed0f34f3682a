#include "platform/devices/host/libusb_dfu.h"

#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/core/last_error.h"
#include "platform/core/process.h"
#include "platform/device_ids.h"
#include "platform/devices/dfu_driver.h"
#include "platform/devices/host/node_access.h"
#include "platform/devices/host/usb_errors.h"

namespace hestora::devices::host {

namespace dfu = platform::dfu;
using platform::ERROR_DEVICE_NOT_CONNECTED;
using platform::ERROR_FILE_NOT_FOUND;
using platform::ERROR_GEN_FAILURE;
using platform::ERROR_SEM_TIMEOUT;
using platform::ERROR_SUCCESS;

namespace {

std::atomic<std::uint64_t> g_controlTransfers{0};

// The usbfs node that libusb opens for a device.
std::string UsbfsNode(libusb_device* device) {
  char node[32];
  std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", unsigned{libusb_get_bus_number(device)},
                unsigned{libusb_get_device_address(device)});
  return node;
}

// DFU 1.0 class requests.
constexpr std::uint8_t kDfuDnload = 1;
constexpr std::uint8_t kDfuUpload = 2;
constexpr std::uint8_t kDfuGetStatus = 3;
constexpr std::uint8_t kDfuClrStatus = 4;
constexpr std::uint8_t kClassToInterface =
    std::uint8_t{LIBUSB_REQUEST_TYPE_CLASS} | std::uint8_t{LIBUSB_RECIPIENT_INTERFACE};
constexpr std::uint8_t kToInterface = std::uint8_t{LIBUSB_ENDPOINT_OUT} | kClassToInterface;   // 0x21
constexpr std::uint8_t kFromInterface = std::uint8_t{LIBUSB_ENDPOINT_IN} | kClassToInterface;  // 0xA1

// An interface in DFU mode (not the DFU runtime interface of a normal device).
constexpr std::uint8_t kDfuClass = 0xFE;
constexpr std::uint8_t kDfuSubclass = 1;
constexpr std::uint8_t kDfuModeProtocol = 2;

constexpr unsigned kTransferTimeoutMs = 5000;

bool ServedByDfuDriver(const libusb_device_descriptor& descriptor) {
  for (const auto& id : ids::kDfuDriverDevices)
    if (id.vendor == descriptor.idVendor && id.product == descriptor.idProduct) return true;
  return false;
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
  if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS || !ServedByDfuDriver(descriptor))
    return found;
  libusb_config_descriptor* config = nullptr;
  if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS &&
      libusb_get_config_descriptor(device, 0, &config) != LIBUSB_SUCCESS)
    return found;
  for (int i = 0; i < config->bNumInterfaces; ++i) {
    const libusb_interface& interface = config->interface[i];
    for (int a = 0; a < interface.num_altsetting; ++a) {
      const libusb_interface_descriptor& alt = interface.altsetting[a];
      if (alt.bInterfaceClass == kDfuClass && alt.bInterfaceSubClass == kDfuSubclass &&
          alt.bInterfaceProtocol == kDfuModeProtocol) {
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
class ClaimedInterface {
 public:
  ClaimedInterface(std::shared_ptr<Context> context, libusb_device_handle* handle, int interfaceNumber,
                   DfuPollLimits limits)
      : m_context(std::move(context)), m_handle(handle), m_interface(interfaceNumber), m_limits(limits) {}
  ~ClaimedInterface() {
    if (!m_gone) libusb_release_interface(m_handle, m_interface);
    libusb_close(m_handle);
  }
  ClaimedInterface(const ClaimedInterface&) = delete;
  ClaimedInterface& operator=(const ClaimedInterface&) = delete;

  std::uint32_t Control(std::uint32_t code, const std::uint8_t* in, std::uint8_t* out, std::uint32_t& returned) {
    returned = 0;
    dfu::Request request{};
    if (!dfu::RequestFromCode(code, request)) return platform::ERROR_INVALID_FUNCTION;
    std::lock_guard lock(m_mutex);
    if (m_gone) return ERROR_DEVICE_NOT_CONNECTED;
    switch (request) {
      // Buffer lengths are checked above the backends (dfu::CheckRequest).
      case dfu::Request::download: {
        const std::uint16_t block = static_cast<std::uint16_t>(in[0] | in[1] << 8);
        const std::uint16_t length = static_cast<std::uint16_t>(in[2] | in[3] << 8);
        // libusb does not write through an OUT buffer, but asks for a mutable one.
        std::uint8_t data[dfu::kBlockSize];
        std::memcpy(data, in + dfu::kTransferHeaderSize, length);
        return Transfer(kToInterface, kDfuDnload, block, data, length, nullptr);
      }
      case dfu::Request::upload: {
        const std::uint16_t block = static_cast<std::uint16_t>(in[0] | in[1] << 8);
        const std::uint16_t asked = static_cast<std::uint16_t>(in[2] | in[3] << 8);
        return Transfer(kFromInterface, kDfuUpload, block, out, asked, &returned);
      }
      case dfu::Request::getStatus: {
        const std::uint32_t error = GetStatus(out, returned);
        if (error != ERROR_SUCCESS) returned = 0;
        return error;
      }
      case dfu::Request::clrStatus:
        return Transfer(kToInterface, kDfuClrStatus, 0, nullptr, 0, nullptr);
      case dfu::Request::reset: {
        const int rc = libusb_reset_device(m_handle);
        // A device that comes back as something else (its new firmware)
        // has done what the reset was for.
        if (rc == LIBUSB_ERROR_NOT_FOUND || rc == LIBUSB_ERROR_NO_DEVICE) {
          m_gone = true;
          return ERROR_SUCCESS;
        }
        return SystemErrorOf(rc);
      }
    }
    return platform::ERROR_INVALID_FUNCTION;
  }

 private:
  // A device writing a block answers dfuDNBUSY and must not be asked again
  // before its poll timeout has passed: a request sent earlier stalls it.
  // The wait is made here, as the class driver does, so that callers can send
  // their next request right after the status.
  std::uint32_t GetStatus(std::uint8_t* out, std::uint32_t& returned) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      const std::uint32_t error =
          Transfer(kFromInterface, kDfuGetStatus, 0, out, sizeof(dfu::DfuStatusRecord), &returned);
      if (error != ERROR_SUCCESS) return error;
      if (returned != sizeof(dfu::DfuStatusRecord)) return ERROR_GEN_FAILURE;
      dfu::DfuStatusRecord status{};
      std::memcpy(&status, out, sizeof status);
      if (status.bState != static_cast<std::uint8_t>(dfu::State::dfuDnbusy)) return ERROR_SUCCESS;
      const std::chrono::milliseconds wait(dfu::PollTimeoutOf(status));
      if (wait > m_limits.maxPollTimeout || std::chrono::steady_clock::now() - start + wait > m_limits.maxBusy)
        return ERROR_SEM_TIMEOUT;
      std::this_thread::sleep_for(wait);
    }
  }

  std::uint32_t Transfer(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint8_t* data,
                         std::uint16_t length, std::uint32_t* returned) {
    g_controlTransfers.fetch_add(1, std::memory_order_relaxed);
    const int rc = libusb_control_transfer(m_handle, requestType, request, value,
                                           static_cast<std::uint16_t>(m_interface), data, length, kTransferTimeoutMs);
    if (rc < 0) {
      if (rc == LIBUSB_ERROR_NO_DEVICE) m_gone = true;
      return SystemErrorOf(rc);
    }
    if (returned != nullptr) *returned = static_cast<std::uint32_t>(rc);
    return ERROR_SUCCESS;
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

std::uint64_t ControlTransferCount() { return g_controlTransfers.load(std::memory_order_relaxed); }

}  // namespace hestora::devices::host
