// What a device handle stands for, for the calls on device handles
// (device_io.h, hid/hidsdi.h). Report lengths and the HID collection are
// read once at opening, so that every call checks buffers by the same rule
// on every bus.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/core/handles.h"
#include "platform/core/kernel_object.h"
#include "platform/devices/bus.h"
#include "platform/devices/hid/report_descriptor.h"

namespace hestora::platform {

class OverlappedReader;

struct OpenDevice : detail::KernelObject {
  OpenDevice(std::shared_ptr<devices::Bus> bus, std::unique_ptr<devices::DeviceConnection> connection,
             std::string devicePath, bool overlapped);
  ~OpenDevice() override;

  std::shared_ptr<devices::Bus> bus;  // keeps the backend alive while the handle is open
  std::unique_ptr<devices::DeviceConnection> connection;
  const std::string devicePath;  // for the removal notifications of this handle
  const bool overlapped;         // opened with FILE_FLAG_OVERLAPPED
  // The HID collection behind the handle; none for other devices.
  std::optional<hid::TopLevelCollection> collection;
  // Reads of an overlapped handle; made at opening.
  std::unique_ptr<OverlappedReader> reader;
};

// The device of a handle, kept alive for the caller; null for any other handle.
std::shared_ptr<OpenDevice> FindDevice(HANDLE handle);

}  // namespace hestora::platform
