// Device arrivals and removals: a udev monitor for hidraw nodes and USB
// devices, on a thread of its own.
#pragma once

#include <functional>
#include <memory>

#include "platform/devices/host/event_thread.h"
#include "platform/devices/host/udev_ptr.h"

namespace hestora::devices::host {

class UdevMonitor {
 public:
  // `onChange` runs on the monitor's thread after each add or remove event.
  // Throws std::runtime_error when the monitor cannot start.
  UdevMonitor(udev* context, std::function<void()> onChange);
  ~UdevMonitor();

 private:
  int OnReady();

  UdevPtr<udev_monitor> m_monitor;
  std::function<void()> m_onChange;
  std::unique_ptr<EventThread> m_thread;
};

}  // namespace hestora::devices::host
