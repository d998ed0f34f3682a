// Arrivals and removals of device interfaces, suspend and resume, from the
// system: a message-only window on a thread of its own, registered with
// RegisterDeviceNotificationW for the interface classes asked for and with
// RegisterSuspendResumeNotification for the power events.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/bus.h"

namespace hestora::devices::win32 {

class DeviceWatch {
 public:
  // `event` runs on the watch's thread, one at a time; removals carry the
  // interface's class and path, and no instance id (the node has gone).
  DeviceWatch(std::vector<platform::GUID> classes, std::function<void(const BusEvent&)> event);
  // Returns once the thread has ended; `event` is not called after.
  ~DeviceWatch();
  DeviceWatch(const DeviceWatch&) = delete;
  DeviceWatch& operator=(const DeviceWatch&) = delete;

  // False when the window or a registration could not be made; the watch
  // then sees nothing and says so once on stderr.
  bool Running() const;

 private:
  struct Thread;
  std::unique_ptr<Thread> m_thread;
};

}  // namespace hestora::devices::win32
