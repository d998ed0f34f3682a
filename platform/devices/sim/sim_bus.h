// The simulated device bus: devices in the process, each present from its
// arrival to its removal on the bus's clock. Device paths are
// "sim:NAME:INDEX" (the device's name and the interface's index).
//
// Test API: build a bus, attach devices (or load a scenario, scenario.h),
// install it with SetBusForTesting (bus.h), drive the clock, and inspect the
// devices or the report.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/devices/bus.h"
#include "platform/devices/sim/sim_device.h"

namespace hestora::devices::sim {

class SimBus : public Bus, public std::enable_shared_from_this<SimBus> {
 public:
  // Time on the bus, e.g. a test's virtual clock. The default runs in real
  // time from the bus's creation.
  using Clock = std::function<std::chrono::milliseconds()>;

  SimBus();
  ~SimBus() override;

  void SetClock(Clock clock);
  std::chrono::milliseconds Now() const;

  // Puts a device on the bus from `arriveAt` (default: now) until
  // `leaveAt` (default: never). Names must be unique on the bus
  // (std::invalid_argument otherwise).
  void Attach(std::shared_ptr<SimDevice> device, std::optional<std::chrono::milliseconds> arriveAt = std::nullopt,
              std::optional<std::chrono::milliseconds> leaveAt = std::nullopt);
  // Takes a device off the bus now (or at `at`): it stops being enumerated
  // and its open handles fail with ERROR_DEVICE_NOT_CONNECTED. It stays
  // known to Find and the report; an arrival planned for later still happens.
  void Remove(const SimDevice& device, std::optional<std::chrono::milliseconds> at = std::nullopt);

  // Makes enumerating `interfaceClass` fail with `error` the next `times`
  // times (none: every time), as SetupDiGetClassDevs does when the
  // configuration manager fails.
  void FailEnumeration(const platform::GUID& interfaceClass, std::uint32_t error,
                       std::optional<std::uint32_t> times = 1);

  bool IsPresent(const SimDevice& device) const;
  // Every device ever attached, present or not, in attachment order.
  std::vector<std::shared_ptr<SimDevice>> Devices() const;
  // The device of that name, or null.
  std::shared_ptr<SimDevice> Find(const std::string& name) const;
  template <class T>
  std::shared_ptr<T> FindAs(const std::string& name) const {
    return std::dynamic_pointer_cast<T>(Find(name));
  }

  // {"devices": [ {name, type, mode, present, vendorId, productId, ...} ]}
  nlohmann::json Report() const;
  // Writes Report() to `path` (replacing it whole); throws std::runtime_error
  // naming the path when it cannot.
  void WriteReport(const std::string& path) const;

  // Bus
  std::vector<InterfaceInfo> PresentInterfaces(const platform::GUID& interfaceClass, std::uint32_t& error) override;
  std::unique_ptr<DeviceConnection> Open(const std::string& devicePath, std::uint32_t desiredAccess,
                                         std::uint32_t shareMode, std::uint32_t& error) override;

  struct Attachment;  // one stay of a device on the bus
  // Whether that stay is still going on.
  bool IsCurrent(const Attachment& attachment) const;

 private:
  std::shared_ptr<Attachment> CurrentAttachment(const SimDevice& device, std::chrono::milliseconds now) const;

  mutable std::mutex m_mutex;
  Clock m_clock;
  std::vector<std::shared_ptr<Attachment>> m_attachments;
  std::vector<std::shared_ptr<SimDevice>> m_devices;
  struct EnumerationFault {
    platform::GUID interfaceClass;
    std::uint32_t error;
    std::optional<std::uint32_t> left;
  };
  std::vector<EnumerationFault> m_enumerationFaults;
};

}  // namespace hestora::devices::sim
