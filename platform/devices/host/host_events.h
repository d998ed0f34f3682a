// The host bus's events: arrivals and removals from the udev monitor,
// suspend and resume from logind. The sources start with the first
// subscriber and stop with the last; handlers run one event at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/devices/bus.h"

namespace hestora::devices::host {

class UdevMonitor;
class SleepWatch;

class HostEvents {
 public:
  // `present` lists every interface the bus shows now, of every class; it is
  // called from the monitor's thread.
  explicit HostEvents(std::function<std::vector<InterfaceInfo>()> present);
  ~HostEvents();

  std::uint64_t Subscribe(Bus::EventHandler handler);
  void Unsubscribe(std::uint64_t subscription);

 private:
  void OnDevicesChanged(bool removed, std::string_view subsystem, std::string_view sysname);
  void Deliver(const BusEvent& event);

  std::function<std::vector<InterfaceInfo>()> m_present;

  std::mutex m_sources;  // starting and stopping the sources
  std::unique_ptr<UdevMonitor> m_monitor;
  std::unique_ptr<SleepWatch> m_sleep;

  std::mutex m_delivery;  // held while a handler runs
  std::map<std::uint64_t, Bus::EventHandler> m_handlers;
  std::uint64_t m_next = 1;
  std::vector<InterfaceInfo> m_known;  // what the last arrivals and removals leave present
};

}  // namespace hestora::devices::host
