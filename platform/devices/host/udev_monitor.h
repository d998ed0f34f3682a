// Device arrivals and removals: a udev monitor for hidraw nodes and USB
// devices, on a thread of its own.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/devices/host/event_thread.h"
#include "platform/devices/host/udev_ptr.h"

namespace hestora::devices::host {

class UdevMonitor {
 public:
  // `onChange(removed, subsystem, sysname)` runs on the monitor's thread for
  // each add or remove event. Throws std::runtime_error when the monitor
  // cannot start.
  using Handler = std::function<void(bool removed, std::string_view subsystem, std::string_view sysname)>;
  explicit UdevMonitor(Handler onChange);
  ~UdevMonitor();

 private:
  int OnReady();

  UdevPtr<udev> m_context;  // its own: a context serves one thread at a time
  UdevPtr<udev_monitor> m_monitor;
  Handler m_onChange;
  std::unique_ptr<EventThread> m_thread;
};

}  // namespace hestora::devices::host
