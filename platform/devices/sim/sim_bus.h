// The simulated device bus: devices in the process, each present from its
// arrival to its removal on the bus's clock. Device paths are
// "sim:NAME:INDEX" (the device's name and the interface's index), or
// "sim:NAME:hid:N" for the device's HID collection N. Instance ids are
// "sim:NAME" (a HID collection's: its path); every one of them has the parent
// "sim:usb:PORT", the device's port.
//
// A thread of the bus's follows its clock: it announces arrivals and
// removals to the subscribers (Bus::Subscribe), ends the open handles of a
// device that has left, runs the devices' planned work (timed input
// reports, delayed replies) and the planned power events.
//
// Test API: build a bus, attach devices (or load a scenario, scenario.h),
// install it with SetBusForTesting (bus.h), drive the clock, and inspect the
// devices or the report. Every call is thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/shared_clock.h"
#include "platform/devices/bus.h"
#include "platform/devices/sim/sim_device.h"

namespace hestora::devices::sim {

class SimBus : public Bus, public std::enable_shared_from_this<SimBus> {
 public:
  // On a real-time clock of its own from the bus's creation.
  SimBus();
  ~SimBus() override;

  // Follows another clock from now on, e.g. a test's virtual clock or the
  // process's (platform/core/shared_clock.h).
  void SetClock(std::shared_ptr<platform::SharedClock> clock);
  std::chrono::milliseconds Now() const;

  // Puts a device on the bus from `arriveAt` (default: now) until
  // `leaveAt` (default: never). Names must be unique on the bus
  // (std::invalid_argument otherwise).
  void Attach(std::shared_ptr<SimDevice> device, std::optional<std::chrono::milliseconds> arriveAt = std::nullopt,
              std::optional<std::chrono::milliseconds> leaveAt = std::nullopt);
  // Takes a device off the bus now (or at `at`): it stops being enumerated
  // and its open handles fail with ERROR_DEVICE_NOT_CONNECTED. It stays
  // known to Find and the report; an arrival planned for later still happens.
  // Must not be called with a lock of the device held.
  void Remove(const SimDevice& device, std::optional<std::chrono::milliseconds> at = std::nullopt);

  // Power events to the subscribers, now or at a time on the bus's clock.
  void Suspend() { PlanPower(BusEvent::Kind::Suspend, Now()); }
  void Resume() { PlanPower(BusEvent::Kind::Resume, Now()); }
  void PlanPower(BusEvent::Kind kind, std::chrono::milliseconds at);

  // Makes enumerating `interfaceClass` fail with `error` the next `times`
  // times (none: every time), as SetupDiGetClassDevs does when the
  // configuration manager fails.
  void FailEnumeration(const platform::GUID& interfaceClass, std::uint32_t error,
                       std::optional<std::uint32_t> times = 1);

  // Has the bus's thread look at the clock and the devices' planned work
  // again; devices call it after planning work. Does not block.
  void Wake();
  // Returns once every event of a change made before the call (attach,
  // remove, power, clock) has been handed to the subscribers. For tests.
  void WaitUntilIdle();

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
  std::uint32_t ParentInstance(const std::string& instanceId, std::string& parent) override;
  std::vector<VolumeInfo> PresentVolumes() override;
  std::uint64_t Subscribe(EventHandler handler) override;
  void Unsubscribe(std::uint64_t subscription) override;
  // Always granted; counted until released.
  std::unique_ptr<platform::SleepDelay> DelaySleep(const char* who, const char* why, std::uint32_t& error) override;
  // The sleep delays held now, for tests.
  std::size_t SleepDelaysHeld() const { return *m_sleepDelays; }

  struct Attachment;  // one stay of a device on the bus
  // Whether that stay is still going on.
  bool IsCurrent(const Attachment& attachment) const;

 private:
  std::shared_ptr<Attachment> CurrentAttachment(const SimDevice& device, std::chrono::milliseconds now) const;
  // With m_mutex held: the device of a path "sim:NAME:INTERFACE" and what
  // follows its name, or null.
  SimDevice* DeviceOfPath(std::string_view path, std::string_view& interfacePart) const;
  // Called with m_mutex held.
  void QueueInterfaceEvents(const SimDevice& device, BusEvent::Kind kind);
  void Follow();  // the bus's thread
  // One pass of the thread; returns when it should look again (none: when woken).
  std::optional<std::chrono::milliseconds> RunOnce(std::unique_lock<std::mutex>& lock);

  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::shared_ptr<platform::SharedClock> m_clock;
  std::uint64_t m_clockListener = 0;
  std::vector<std::shared_ptr<Attachment>> m_attachments;
  std::vector<std::shared_ptr<SimDevice>> m_devices;
  // m_devices by name: every open of a handle looks its device up.
  std::map<std::string, SimDevice*, std::less<>> m_devicesByName;
  struct EnumerationFault {
    platform::GUID interfaceClass;
    std::uint32_t error;
    std::optional<std::uint32_t> left;
  };
  std::vector<EnumerationFault> m_enumerationFaults;
  std::multimap<std::chrono::milliseconds, BusEvent::Kind> m_plannedPower;
  std::vector<BusEvent> m_events;  // to hand to the subscribers
  std::uint64_t m_wakeups = 0;     // changes asked for
  std::uint64_t m_handled = 0;     // changes whose events have been handed out
  std::condition_variable m_idle;  // m_handled moved
  bool m_stop = false;

  std::mutex m_subscriberMutex;  // held while a handler runs
  std::map<std::uint64_t, EventHandler> m_subscribers;
  // The bus thread's alone, reused by every pass (RunOnce).
  std::vector<std::shared_ptr<SimDevice>> m_passLeft, m_passPresent;
  std::vector<BusEvent> m_passEvents;
  std::uint64_t m_nextSubscription = 1;

  // Shared with the delays, which may outlive the bus.
  std::shared_ptr<std::atomic<std::size_t>> m_sleepDelays = std::make_shared<std::atomic<std::size_t>>(0);

  std::thread m_thread;
};

}  // namespace hestora::devices::sim
