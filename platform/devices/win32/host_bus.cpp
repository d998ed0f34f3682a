// The Windows build's host bus: HID collections through SetupAPI and the HID
// class driver, the firmware-upgrade device through WinUSB, the device tree
// through the configuration manager, events from a device watch window.
#include "platform/devices/host/host_bus.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <span>

#include "platform/core/last_error.h"
#include "platform/devices/win32/device_watch.h"
#include "platform/devices/win32/hid_connection.h"
#include "platform/devices/win32/instance_ids.h"
#include "platform/devices/win32/setup_devices.h"
#include "platform/devices/win32/winusb_dfu.h"

namespace hestora::devices::host {

using platform::ERROR_FILE_NOT_FOUND;
using platform::ERROR_SUCCESS;

namespace {

bool InList(std::span<const ids::UsbId> served, const ids::UsbId& id) {
  return std::any_of(served.begin(), served.end(),
                     [&](const ids::UsbId& s) { return s.vendor == id.vendor && s.product == id.product; });
}

bool InList(std::span<const ids::UsbId> served, std::string_view name) {
  const auto id = win32::UsbIdOf(name);
  return id && InList(served, *id);
}

// Only the maker's devices are listed and opened.
bool Served(const platform::GUID& interfaceClass, std::string_view name) {
  if (interfaceClass == platform::GUID_DEVINTERFACE_HID) return InList(ids::kHidDevices, name);
  if (interfaceClass == platform::GUID_DEVINTERFACE_DFU) return InList(ids::kDfuDriverDevices, name);
  return false;
}

class HostBus : public Bus {
 public:
  explicit HostBus(DfuPollLimits limits) : m_dfu(limits) {}

  std::vector<InterfaceInfo> PresentInterfaces(const platform::GUID& interfaceClass, std::uint32_t& error) override {
    error = ERROR_SUCCESS;
    std::vector<InterfaceInfo> found;
    if (interfaceClass != platform::GUID_DEVINTERFACE_HID && interfaceClass != platform::GUID_DEVINTERFACE_DFU)
      return found;
    for (const win32::PresentInterface& present : win32::PresentInterfacesOf(interfaceClass, error))
      if (Served(interfaceClass, present.instanceId))
        found.push_back({interfaceClass, present.devicePath, present.instanceId});
    std::lock_guard lock(m_mutex);
    for (const InterfaceInfo& info : found) m_listed[win32::PathKey(info.devicePath)] = info;
    return found;
  }

  std::unique_ptr<DeviceConnection> Open(const std::string& devicePath, std::uint32_t desiredAccess,
                                         std::uint32_t shareMode, std::uint32_t& error) override {
    StartWatch();
    const auto listed = ListedInterface(devicePath);
    if (!listed) {
      error = ERROR_FILE_NOT_FOUND;
      return nullptr;
    }
    const InterfaceInfo& info = *listed;
    if (info.interfaceClass == platform::GUID_DEVINTERFACE_DFU) return m_dfu.Open(devicePath, info.instanceId, error);
    return OpenHid(info, desiredAccess, shareMode, error);
  }

  std::uint32_t ParentInstance(const std::string& instanceId, std::string& parent) override {
    return win32::ParentOfInstance(instanceId, parent);
  }

  std::uint64_t Subscribe(EventHandler handler) override {
    StartWatch();
    std::lock_guard lock(m_handlersMutex);
    const std::uint64_t id = m_nextHandler++;
    m_handlers.emplace(id, std::move(handler));
    return id;
  }

  // Dispatch holds the same lock, so the handler is not running once this returns.
  void Unsubscribe(std::uint64_t subscription) override {
    std::lock_guard lock(m_handlersMutex);
    m_handlers.erase(subscription);
  }

  ~HostBus() override {
    m_watch.reset();  // first: its thread calls into the members below
  }

 private:
  std::unique_ptr<DeviceConnection> OpenHid(const InterfaceInfo& info, std::uint32_t desiredAccess,
                                            std::uint32_t shareMode, std::uint32_t& error) {
    const std::string key = win32::PathKey(info.devicePath);
    win32::HidOpening opening;
    // A path typed by hand opens only the devices that enumeration would list.
    opening.served = [](const ids::UsbId& id) { return InList(ids::kHidDevices, id); };
    opening.present = [instance = info.instanceId] { return win32::InstancePresent(instance); };
    opening.closing = [this, key](win32::HidConnection* connection) {
      std::lock_guard lock(m_mutex);
      for (auto it = m_open.lower_bound(key); it != m_open.end() && it->first == key; ++it) {
        if (it->second == connection) {
          m_open.erase(it);
          return;
        }
      }
    };
    auto connection = win32::OpenHidCollection(info.devicePath, desiredAccess, shareMode, std::move(opening), error);
    if (!connection) return nullptr;
    std::lock_guard lock(m_mutex);
    m_open.emplace(key, connection.get());
    return connection;
  }

  // Only a path of an interface that enumeration lists is opened: one it has
  // listed (the path names the device node, so it stays that device's), or
  // else one it lists now.
  std::optional<InterfaceInfo> ListedInterface(const std::string& devicePath) {
    const std::string key = win32::PathKey(devicePath);
    {
      std::lock_guard lock(m_mutex);
      if (const auto found = m_listed.find(key); found != m_listed.end()) return found->second;
    }
    const auto found =
        win32::InterfaceOfPath(devicePath, {platform::GUID_DEVINTERFACE_HID, platform::GUID_DEVINTERFACE_DFU});
    if (!found || !Served(found->interfaceClass, found->instanceId)) return std::nullopt;
    InterfaceInfo info{found->interfaceClass, devicePath, found->instanceId};
    std::lock_guard lock(m_mutex);
    m_listed[key] = info;
    return info;
  }

  void StartWatch() {
    std::call_once(m_watchStarted, [this] {
      m_watch = std::make_unique<win32::DeviceWatch>(
          std::vector{platform::GUID_DEVINTERFACE_HID, platform::GUID_DEVINTERFACE_DFU},
          [this](const BusEvent& event) { Dispatch(event); });
    });
  }

  // On the watch's thread.
  void Dispatch(BusEvent event) {
    const bool device =
        event.kind == BusEvent::Kind::InterfaceArrival || event.kind == BusEvent::Kind::InterfaceRemoval;
    if (device && !Served(event.interface.interfaceClass, event.interface.devicePath)) return;
    if (device) {
      const std::string key = win32::PathKey(event.interface.devicePath);
      if (event.kind == BusEvent::Kind::InterfaceArrival) {
        std::uint32_t error = ERROR_SUCCESS;
        PresentInterfaces(event.interface.interfaceClass, error);  // learns the new one's instance
      }
      std::lock_guard lock(m_mutex);
      if (const auto found = m_listed.find(key); found != m_listed.end())
        event.interface.instanceId = found->second.instanceId;
      if (event.kind == BusEvent::Kind::InterfaceRemoval) {
        // Reads under way end with ERROR_DEVICE_NOT_CONNECTED now, whatever
        // the driver does with them.
        for (auto it = m_open.lower_bound(key); it != m_open.end() && it->first == key; ++it) it->second->MarkGone();
        m_listed.erase(key);
      }
    }
    std::lock_guard lock(m_handlersMutex);
    for (const auto& [id, handler] : m_handlers) handler(event);
  }

  win32::WinusbDfu m_dfu;
  std::mutex m_mutex;
  std::map<std::string, InterfaceInfo> m_listed;             // the served interfaces listed, by path key
  std::multimap<std::string, win32::HidConnection*> m_open;  // open HID connections by path key
  std::mutex m_handlersMutex;
  std::map<std::uint64_t, EventHandler> m_handlers;
  std::uint64_t m_nextHandler = 1;
  std::once_flag m_watchStarted;
  std::unique_ptr<win32::DeviceWatch> m_watch;
};

}  // namespace

std::shared_ptr<Bus> MakeHostBus(DfuPollLimits limits) { return std::make_shared<HostBus>(limits); }

}  // namespace hestora::devices::host
