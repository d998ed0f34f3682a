#include "platform/devices/host/host_bus.h"

#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/core/last_error.h"
#include "platform/device_ids.h"
#include "platform/devices/dfu_driver.h"
#include "platform/devices/host/usb_errors.h"

namespace hestora::devices::host {

namespace dfu = platform::dfu;
using platform::ERROR_DEVICE_NOT_CONNECTED;
using platform::ERROR_FILE_NOT_FOUND;
using platform::ERROR_GEN_FAILURE;
using platform::ERROR_SUCCESS;

namespace {

std::atomic<std::uint64_t> g_controlTransfers{0};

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
constexpr std::uint32_t kErrorInvalidFunction = 1;

bool ServedByDfuDriver(const libusb_device_descriptor& descriptor) {
  for (const auto& id : ids::kDfuDriverDevices)
    if (id.vendor == descriptor.idVendor && id.product == descriptor.idProduct) return true;
  return false;
}

// "usb:BUS-PORT.PORT" of a device.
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

class Context {
 public:
  // A machine without USB support simply has no devices to show.
  Context() {
    const int rc = libusb_init(&m_context);
    if (rc != LIBUSB_SUCCESS) {
      std::fprintf(stderr, "hestora: USB devices cannot be reached: %s\n", libusb_error_name(rc));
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

// One claimed DFU interface, shared by every handle of the process that has
// its path open (the driver lets several handles share a device).
class ClaimedInterface {
 public:
  ClaimedInterface(std::shared_ptr<Context> context, libusb_device_handle* handle, int interfaceNumber)
      : m_context(std::move(context)), m_handle(handle), m_interface(interfaceNumber) {}
  ~ClaimedInterface() {
    if (!m_gone) libusb_release_interface(m_handle, m_interface);
    libusb_close(m_handle);
  }
  ClaimedInterface(const ClaimedInterface&) = delete;
  ClaimedInterface& operator=(const ClaimedInterface&) = delete;

  std::uint32_t Control(std::uint32_t code, const std::uint8_t* in, std::uint8_t* out, std::uint32_t& returned) {
    returned = 0;
    dfu::Request request{};
    if (!dfu::RequestFromCode(code, request)) return kErrorInvalidFunction;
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
        const std::uint32_t error =
            Transfer(kFromInterface, kDfuGetStatus, 0, out, sizeof(dfu::DfuStatusRecord), &returned);
        if (error == ERROR_SUCCESS && returned != sizeof(dfu::DfuStatusRecord)) {
          returned = 0;
          return ERROR_GEN_FAILURE;
        }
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
    return kErrorInvalidFunction;
  }

 private:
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
  std::mutex m_mutex;
  bool m_gone = false;
};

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

class HostBus : public Bus {
 public:
  HostBus() : m_context(std::make_shared<Context>()) {}

  std::vector<InterfaceInfo> PresentInterfaces(const platform::GUID& interfaceClass, std::uint32_t& error) override {
    error = platform::ERROR_SUCCESS;
    std::vector<InterfaceInfo> found;
    if (interfaceClass != platform::GUID_DEVINTERFACE_DFU) return found;
    const DeviceList list(m_context->Get());
    for (libusb_device* device : list) {
      const std::string instance = InstanceIdOf(device);
      for (const int number : DfuInterfacesOf(device))
        found.push_back({interfaceClass, instance + ":" + std::to_string(number), instance});
    }
    // By place on the bus, not by libusb's discovery order.
    std::sort(found.begin(), found.end(),
              [](const InterfaceInfo& a, const InterfaceInfo& b) { return a.devicePath < b.devicePath; });
    return found;
  }

  std::unique_ptr<DeviceConnection> Open(const std::string& devicePath, std::uint32_t /*desiredAccess*/,
                                         std::uint32_t /*shareMode*/, std::uint32_t& error) override {
    std::lock_guard lock(m_mutex);
    if (auto claimed = m_claimed[devicePath].lock()) return std::make_unique<HostConnection>(std::move(claimed));
    // Only a path that enumeration would give is opened: nothing but a
    // served device's DFU-mode interface.
    const DeviceList list(m_context->Get());
    for (libusb_device* device : list) {
      const std::string instance = InstanceIdOf(device);
      if (!devicePath.starts_with(instance + ":")) continue;
      for (const int number : DfuInterfacesOf(device)) {
        if (devicePath != instance + ":" + std::to_string(number)) continue;
        auto claimed = Claim(device, number, error);
        if (!claimed) return nullptr;
        m_claimed[devicePath] = claimed;
        return std::make_unique<HostConnection>(std::move(claimed));
      }
    }
    error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }

 private:
  std::shared_ptr<ClaimedInterface> Claim(libusb_device* device, int number, std::uint32_t& error) {
    libusb_device_handle* handle = nullptr;
    int rc = libusb_open(device, &handle);
    if (rc != LIBUSB_SUCCESS) {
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
    return std::make_shared<ClaimedInterface>(m_context, handle, number);
  }

  std::shared_ptr<Context> m_context;
  std::mutex m_mutex;
  std::map<std::string, std::weak_ptr<ClaimedInterface>> m_claimed;
};

}  // namespace

std::shared_ptr<Bus> MakeHostBus() { return std::make_shared<HostBus>(); }

std::uint64_t ControlTransferCount() { return g_controlTransfers.load(std::memory_order_relaxed); }

}  // namespace hestora::devices::host
