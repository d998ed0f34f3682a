/*
 * Passes udev's add and remove events to a handler. The constructor sets up filters, enables
 * receiving and then starts the thread, which calls OnReady to take one event at a time.
 */
#include "platform/devices/host/udev_monitor.h"

#include <cstring>
#include <stdexcept>

namespace hestora::devices::host {

UdevMonitor::UdevMonitor(Handler onChange) : m_context(udev_new()), m_onChange(std::move(onChange)) {
  // A failed udev_new leaves m_monitor null, so the check below covers both failures.
  if (m_context) m_monitor.reset(udev_monitor_new_from_netlink(m_context.get(), "udev"));
  if (!m_monitor || udev_monitor_filter_add_match_subsystem_devtype(m_monitor.get(), "hidraw", nullptr) < 0 ||
      udev_monitor_filter_add_match_subsystem_devtype(m_monitor.get(), "usb", "usb_device") < 0 ||
      udev_monitor_enable_receiving(m_monitor.get()) < 0)
    throw std::runtime_error("the udev monitor for hidraw and USB devices cannot start");
  m_thread = std::make_unique<EventThread>(
      udev_monitor_get_fd(m_monitor.get()), [this] { return OnReady(); }, -1);
}

UdevMonitor::~UdevMonitor() { m_thread.reset(); }

// The names passed on point into the device object, which is freed on return; a handler must copy
// what it keeps.
int UdevMonitor::OnReady() {
  UdevPtr<udev_device> device(udev_monitor_receive_device(m_monitor.get()));
  if (!device) return -1;
  const char* action = udev_device_get_action(device.get());
  const char* subsystem = udev_device_get_subsystem(device.get());
  const char* name = udev_device_get_sysname(device.get());
  if (action == nullptr || subsystem == nullptr || name == nullptr) return -1;
  const bool removed = std::strcmp(action, "remove") == 0;
  // Other actions, such as "change" or "bind", are dropped.
  if (removed || std::strcmp(action, "add") == 0) m_onChange(removed, subsystem, name);
  return -1;
}

}  // namespace hestora::devices::host
