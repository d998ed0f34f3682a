// libudev objects that drop their reference when they go, and a walk over
// the devices of one subsystem.
#pragma once

#include <libudev.h>

#include <memory>

namespace hestora::devices::host {

struct UdevUnref {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_monitor* m) const { udev_monitor_unref(m); }
};

template <typename T>
using UdevPtr = std::unique_ptr<T, UdevUnref>;

// Visits each device of `subsystem` present now.
template <typename Visit>
void ForEachDevice(udev* context, const char* subsystem, Visit visit) {
  UdevPtr<udev_enumerate> enumerate(udev_enumerate_new(context));
  if (!enumerate) return;
  udev_enumerate_add_match_subsystem(enumerate.get(), subsystem);
  udev_enumerate_scan_devices(enumerate.get());
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
    UdevPtr<udev_device> device(udev_device_new_from_syspath(context, udev_list_entry_get_name(entry)));
    if (device) visit(device.get());
  }
}

}  // namespace hestora::devices::host
