/*
 * Joins the HID, DFU and disk back ends into one Bus. Listings go by interface class, while
 * opening and parent lookups go by the prefix of the path or instance id, with m_dfu taking what
 * no other prefix claims. Work on the udev context passes through ReadUdev, which holds a lock for
 * the length of one callback and gives an empty result when there is no context. Events come from
 * m_events, which gets the interface list through a callback into this object.
 */
#include "platform/devices/host/host_bus.h"

#include <mutex>
#include <optional>
#include <string>

#include "platform/core/last_error.h"
#include "platform/devices/host/block_devices.h"
#include "platform/devices/host/hidraw_connection.h"
#include "platform/devices/host/hidraw_devices.h"
#include "platform/devices/host/libusb_dfu.h"
#include "platform/devices/host/host_events.h"
#include "platform/devices/host/logind.h"
#include "platform/devices/host/udev_ptr.h"

namespace hestora::devices::host {

using platform::ERROR_FILE_NOT_FOUND;
using platform::ERROR_SUCCESS;

namespace {

class HostBus : public Bus {
 public:
  explicit HostBus(DfuPollLimits limits)
      : m_dfu(limits), m_udev(udev_new()), m_events([this] { return AllInterfaces(); }) {}

  std::vector<InterfaceInfo> PresentInterfaces(const platform::GUID& interfaceClass, std::uint32_t& error) override {
    error = platform::ERROR_SUCCESS;
    if (interfaceClass == platform::GUID_DEVINTERFACE_HID) return HidInterfaces();
    if (interfaceClass == platform::GUID_DEVINTERFACE_DFU) return m_dfu.Interfaces();
    if (interfaceClass == platform::GUID_DEVINTERFACE_DISK) return DiskInterfaces();
    // An unknown class is an empty list with ERROR_SUCCESS, not an error.
    return {};
  }

  std::vector<VolumeInfo> PresentVolumes() override {
    std::vector<VolumeInfo> volumes;
    for (const BlockVolume& volume : ReadUdev(PresentBlockVolumes))
      volumes.push_back({DevicePathOf(volume), volume.mountPoint, volume.disk.removable});
    return volumes;
  }

  // The access and share modes are not used: a HID node is opened for reading and writing whatever
  // the caller asks for.
  std::unique_ptr<DeviceConnection> Open(const std::string& devicePath, std::uint32_t /*desiredAccess*/,
                                         std::uint32_t /*shareMode*/, std::uint32_t& error) override {
    if (devicePath.starts_with("hid:")) return OpenHid(devicePath, error);
    if (devicePath.starts_with("disk:") || devicePath.starts_with("volume:")) {
      error = ERROR_FILE_NOT_FOUND;  // without udev
      // Without udev the callback does not run and the result is a null connection, so the error
      // has to be set beforehand.
      return ReadUdev([&](udev* context) { return OpenBlockDevice(context, devicePath, error); });
    }
    return m_dfu.Open(devicePath, error);
  }

  std::uint32_t ParentInstance(const std::string& instanceId, std::string& parent) override {
    // Cleared first, so a failed lookup leaves an empty parent and not the caller's old value.
    parent.clear();
    std::optional<std::string> found;
    if (instanceId.starts_with("hid:")) {
      found = ReadUdev([&](udev* context) { return ParentOfHidInstance(context, instanceId); });
    } else if (instanceId.starts_with("disk:")) {
      found = ReadUdev([&](udev* context) { return ParentOfDiskInstance(context, instanceId); });
    } else {
      found = m_dfu.ParentOf(instanceId);
    }
    if (!found) return ERROR_FILE_NOT_FOUND;
    parent = *found;
    return ERROR_SUCCESS;
  }

  std::uint64_t Subscribe(EventHandler handler) override { return m_events.Subscribe(std::move(handler)); }
  void Unsubscribe(std::uint64_t subscription) override { m_events.Unsubscribe(subscription); }
  std::unique_ptr<platform::SleepDelay> DelaySleep(const char* who, const char* why, std::uint32_t& error) override {
    return InhibitSleep(who, why, error);
  }

 private:
  std::vector<InterfaceInfo> HidInterfaces() {
    std::vector<InterfaceInfo> found;
    // The lock is held only while the list is made; the loop works on copies.
    for (const HidrawNode& node : ReadUdev(PresentHidrawNodes)) {
      auto interfaces = InterfacesOf(node);
      found.insert(found.end(), interfaces.begin(), interfaces.end());
    }
    return found;
  }

  std::vector<InterfaceInfo> DiskInterfaces() {
    std::vector<InterfaceInfo> found;
    for (const BlockDisk& disk : ReadUdev(PresentDisks)) {
      const std::string path = DevicePathOf(disk);
      found.push_back({platform::GUID_DEVINTERFACE_DISK, path, path});
    }
    return found;
  }

  // The list handed to m_events holds HID and DFU interfaces but no disks, unlike what
  // PresentInterfaces can give. It takes the udev lock through HidInterfaces, so it must not be
  // called from inside a ReadUdev callback.
  std::vector<InterfaceInfo> AllInterfaces() {
    std::vector<InterfaceInfo> all = HidInterfaces();
    const auto dfu = m_dfu.Interfaces();
    all.insert(all.end(), dfu.begin(), dfu.end());
    return all;
  }

  std::unique_ptr<DeviceConnection> OpenHid(const std::string& devicePath, std::uint32_t& error) {
    std::size_t collection = 0;
    // The lock is released before the node is opened, so the device can change in between;
    // OpenHidrawCollection compares the device number again for that reason.
    const auto node = ReadUdev([&](udev* context) { return NodeOfPath(context, devicePath, collection); });
    if (!node) {
      // NodeOfPath reports no error of its own, so an unknown path, a device that has gone and a
      // missing udev end alike here.
      error = ERROR_FILE_NOT_FOUND;
      return nullptr;
    }
    return OpenHidrawCollection(*node, collection, error);
  }

  // What `read` gets from the udev context, one thread at a time; nothing
  // (an empty result) without udev.
  template <typename Read>
  auto ReadUdev(Read read) -> decltype(read(nullptr)) {
    std::lock_guard lock(m_udevMutex);
    if (!m_udev) return {};
    return read(m_udev.get());
  }

  LibusbDfu m_dfu;
  std::mutex m_udevMutex;  // a libudev context serves one thread at a time
  UdevPtr<udev> m_udev;    // null without udev: no HID devices then
  HostEvents m_events;     // last: its threads read the members above
};

}  // namespace

std::shared_ptr<Bus> MakeHostBus(DfuPollLimits limits) { return std::make_shared<HostBus>(limits); }

}  // namespace hestora::devices::host
