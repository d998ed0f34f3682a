/*
 * Turns device and sleep notifications into BusEvents for the subscribed handlers. The first
 * Subscribe takes a snapshot of the present interfaces and starts both source threads. A udev
 * event then leads to a fresh enumeration, and its difference from m_known is what handlers
 * receive; sleep changes go straight to Deliver. Locks are taken in the order m_sources,
 * m_delivery, and the source threads take just the second. Handlers run under m_delivery, so they
 * must not call Subscribe or Unsubscribe.
 */
#include "platform/devices/host/host_events.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <stdexcept>

#include "platform/core/process.h"
#include "platform/devices/host/logind.h"
#include "platform/devices/host/udev_monitor.h"

namespace hestora::devices::host {

namespace {

// Instance ids are left out of the comparison: a change there alone gives no event.
bool SameInterface(const InterfaceInfo& a, const InterfaceInfo& b) {
  return a.interfaceClass == b.interfaceClass && a.devicePath == b.devicePath;
}

bool Contains(const std::vector<InterfaceInfo>& list, const InterfaceInfo& info) {
  return std::any_of(list.begin(), list.end(), [&](const InterfaceInfo& i) { return SameInterface(i, info); });
}

// Whether an interface is served by the device a remove event names: its
// sysfs entry may still be there when the event comes, so enumeration alone
// would miss the removal. Paths as hidraw_devices.h and host_bus.h give them.
bool ServedBy(const InterfaceInfo& info, std::string_view subsystem, std::string_view sysname) {
  // The delimiters on both sides prevent prefix matches: "hidraw3" does not match ":hidraw30:",
  // and "1-4.2" matches "usb:1-4.2:0" but not "usb:1-4.21:0".
  const std::string& path = info.devicePath;
  const std::string name(sysname);
  if (subsystem == "hidraw") return path.starts_with("hid:") && path.find(":" + name + ":") != std::string::npos;
  return path.starts_with("usb:" + name + ":") || path.starts_with("hid:" + name + "@");
}

}  // namespace

HostEvents::HostEvents(std::function<std::vector<InterfaceInfo>()> present) : m_present(std::move(present)) {}

// The handlers, m_delivery and m_known are declared after the sources and so destroyed before
// them; the threads must therefore end here, while those still exist.
HostEvents::~HostEvents() {
  std::lock_guard lock(m_sources);
  m_monitor.reset();
  m_sleep.reset();
}

std::uint64_t HostEvents::Subscribe(Bus::EventHandler handler) {
  std::lock_guard sources(m_sources);
  std::uint64_t id = 0;
  bool first = false;
  {
    std::lock_guard delivery(m_delivery);
    id = m_next++;
    first = m_handlers.empty();
    m_handlers.emplace(id, std::move(handler));
    // The baseline for later differences, so interfaces already present are not announced as
    // arrivals.
    if (first) m_known = m_present();
  }
  if (!first) return id;
  try {
    m_monitor =
        std::make_unique<UdevMonitor>([this](bool removed, std::string_view subsystem, std::string_view sysname) {
          OnDevicesChanged(removed, subsystem, sysname);
        });
  } catch (const std::exception& e) {
    // A source that fails to start leaves its pointer null; the subscription stays valid and the
    // other source is still tried.
    std::fprintf(stderr, "%s: device arrivals and removals are not seen: %s\n", platform::ProgramName(), e.what());
  }
  try {
    m_sleep = std::make_unique<SleepWatch>([this](bool sleeping) {
      Deliver({sleeping ? BusEvent::Kind::Suspend : BusEvent::Kind::Resume, {}});
    });
  } catch (const std::exception& e) {
    static std::atomic_flag reported;
    if (!reported.test_and_set())
      std::fprintf(stderr, "%s: suspend and resume events are unavailable: %s\n", platform::ProgramName(), e.what());
  }
  return id;
}

void HostEvents::Unsubscribe(std::uint64_t subscription) {
  std::lock_guard sources(m_sources);
  bool last = false;
  {
    std::lock_guard delivery(m_delivery);
    // An unknown or already removed id erases nothing, so it does not stop the sources even when
    // the map is empty.
    last = m_handlers.erase(subscription) > 0 && m_handlers.empty();
  }
  if (!last) return;
  // Joins the source threads; none holds m_sources while delivering.
  m_monitor.reset();
  m_sleep.reset();
}

// With A and B known and B and C present now, handlers get the removal of A, then the arrival of
// C. A second udev event for the same change finds no difference and stays silent.
void HostEvents::OnDevicesChanged(bool removed, std::string_view subsystem, std::string_view sysname) {
  // Enumerated before the lock is taken, so a slow scan does not hold up suspend and resume.
  std::vector<InterfaceInfo> now = m_present();
  if (removed) std::erase_if(now, [&](const InterfaceInfo& info) { return ServedBy(info, subsystem, sysname); });
  std::lock_guard lock(m_delivery);
  for (const InterfaceInfo& gone : m_known)
    if (!Contains(now, gone))
      for (const auto& [id, handler] : m_handlers) handler({BusEvent::Kind::InterfaceRemoval, gone});
  for (const InterfaceInfo& arrived : now)
    if (!Contains(m_known, arrived))
      for (const auto& [id, handler] : m_handlers) handler({BusEvent::Kind::InterfaceArrival, arrived});
  m_known = now;
}

void HostEvents::Deliver(const BusEvent& event) {
  std::lock_guard lock(m_delivery);
  for (const auto& [id, handler] : m_handlers) handler(event);
}

}  // namespace hestora::devices::host
