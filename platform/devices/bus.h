// The device bus: the one seam between the system and its devices. The
// enumeration and handle calls (setupapi.h, device_io.h) go to the process-wide
// bus, which is either the host's real devices or simulated ones.
//
// Selection, on first use, from HESTORA_BUS:
//   unset or "host"   the machine's devices (platform/devices/host)
//   "sim"             a simulated bus with no devices
//   "sim:PATH"        a simulated bus loaded from the scenario file PATH
// A bad value or scenario ends the process with a message on stderr naming
// the variable, the file and the field, and exit status 2: running against
// other devices than the ones asked for is never the safe choice.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/guid.h"

namespace hestora::devices {

// One device interface present on a bus.
struct InterfaceInfo {
  platform::GUID interfaceClass;
  std::string devicePath;  // unique on its bus, given back to Bus::Open
  std::string instanceId;  // the device node that exposes it, unique on its bus
};

// What stands behind one open handle. Calls may come from several threads.
class DeviceConnection {
 public:
  virtual ~DeviceConnection() = default;

  // One device-control request. Returns ERROR_SUCCESS or the system error
  // code of the failure; `returned` gets the output bytes written.
  virtual std::uint32_t Control(std::uint32_t ioControlCode, const void* in, std::uint32_t inSize, void* out,
                                std::uint32_t outSize, std::uint32_t& returned) = 0;
};

class Bus {
 public:
  virtual ~Bus() = default;

  // The interfaces of one class present now, in a stable order.
  virtual std::vector<InterfaceInfo> PresentInterfaces(const platform::GUID& interfaceClass) = 0;

  // Opens a device path from PresentInterfaces. Returns null with `error`
  // set when the path names no present interface (ERROR_FILE_NOT_FOUND) or
  // the device refuses (e.g. ERROR_ACCESS_DENIED).
  virtual std::unique_ptr<DeviceConnection> Open(const std::string& devicePath, std::uint32_t desiredAccess,
                                                 std::uint32_t shareMode, std::uint32_t& error) = 0;
};

// A HESTORA_BUS value that names no bus, or a scenario that cannot be loaded.
class BusConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Builds the bus that a HESTORA_BUS value names ("" means host); throws
// BusConfigError with a message naming the value or the scenario file and field.
std::shared_ptr<Bus> MakeBus(std::string_view setting);

// The process-wide bus, created from the environment on first use. When
// HESTORA_SIM_REPORT is set and the bus is simulated, its report is written
// to that path at exit.
std::shared_ptr<Bus> CurrentBus();

// Replaces the process-wide bus (null: back to the environment's choice on
// next use) and returns the previous one. Handles already open keep working
// on the bus that opened them.
std::shared_ptr<Bus> SetBusForTesting(std::shared_ptr<Bus> bus);

}  // namespace hestora::devices
