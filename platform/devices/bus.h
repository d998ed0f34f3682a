// The device bus: the one seam between the system and its devices. The
// enumeration and handle calls (setupapi.h, device_io.h) go to the process-wide
// bus, which is either the host's real devices or simulated ones.
//
// Selection from HESTORA_BUS, at the program's start (StartBusFromEnvironment):
//   unset or "host"   the machine's devices (platform/devices/host)
//   "sim"             a simulated bus with no devices
//   "sim:PATH"        a simulated bus loaded from the scenario file PATH
// A bad value or scenario is told on stderr naming the variable, the file
// and the field, and the program ends with exit status 2: running against
// other devices than the ones asked for is never the safe choice.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/guid.h"
#include "platform/devices/notify/sleep_delay.h"

namespace hestora::platform::hid {
struct TopLevelCollection;  // hid/report_descriptor.h
}  // namespace hestora::platform::hid

namespace hestora::devices {

// One device interface present on a bus.
struct InterfaceInfo {
  platform::GUID interfaceClass;
  std::string devicePath;  // unique on its bus, given back to Bus::Open
  std::string instanceId;  // the device node that exposes it, unique on its bus
};

// The attributes of a HID collection's device.
struct HidAttributes {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint16_t versionNumber = 0;
};

// A mass-storage volume present on a bus. Its device path opens with
// Bus::Open; the connection answers the storage requests (storage.h).
struct VolumeInfo {
  std::string devicePath;
  std::string mountPoint;  // with a trailing '/'; empty while not mounted
  bool removable = false;  // the medium's removable flag
};

// Something that happened on a bus, for the notification layer.
struct BusEvent {
  enum class Kind { InterfaceArrival, InterfaceRemoval, Suspend, Resume };
  Kind kind;
  InterfaceInfo interface;  // arrival and removal only
};

// What stands behind one open handle. Calls may come from several threads;
// none is made while a lock of the caller's that a device thread also takes is
// held. Every call returns ERROR_SUCCESS or a system error code, never an
// errno value; ERROR_DEVICE_NOT_CONNECTED once the device has left the bus.
// A connection of a kind that does not serve a call answers
// ERROR_INVALID_FUNCTION.
//
// Report buffers follow the HID class driver's rule: byte 0 is the report id
// (0 for a collection without report ids) and lengths count it. Lengths are
// checked above the backends, so a backend gets only buffers of the lengths
// the collection's capabilities give.
class DeviceConnection {
 public:
  virtual ~DeviceConnection() = default;

  // One device-control request; blocks until the device has answered.
  // `returned` gets the output bytes written.
  virtual std::uint32_t Control(std::uint32_t ioControlCode, const void* in, std::uint32_t inSize, void* out,
                                std::uint32_t outSize, std::uint32_t& returned);

  // HID: the next input report queued for this connection, into `report`.
  // Blocks until one is there (ERROR_SUCCESS, `returned` its length),
  // `timeout` has passed (ERROR_SEM_TIMEOUT), or CancelReads was called
  // (ERROR_OPERATION_ABORTED); ERROR_DEVICE_NOT_CONNECTED at once when the
  // device leaves meanwhile, or the device's own error for that report.
  // Each connection has its own bounded queue, filled from its opening on;
  // when it is full the oldest report is dropped. Never called with a lock
  // held that the bus's threads take.
  virtual std::uint32_t ReadReport(std::span<std::uint8_t> report, std::uint32_t& returned,
                                   std::chrono::milliseconds timeout);
  // Ends every ReadReport of this connection that is waiting now with
  // ERROR_OPERATION_ABORTED. Does not block; later reads wait again.
  virtual void CancelReads();
  // HID: one output report; blocks until the device has taken it (no longer
  // than the device's own time limit). ERROR_SUCCESS or the device's error.
  virtual std::uint32_t WriteReport(std::span<const std::uint8_t> report);
  // HID: drops the reports queued for this connection. Does not block.
  virtual std::uint32_t FlushInput();
  // HID queries; they do not block on the device for longer than a query.
  // The descriptor is the device's whole report descriptor; the connection
  // stands for its top-level collection number CollectionIndex() (0 first).
  virtual std::uint32_t ReportDescriptor(std::vector<std::uint8_t>& descriptor);
  virtual std::size_t CollectionIndex();
  virtual std::uint32_t Attributes(HidAttributes& attributes);
  virtual std::uint32_t SerialNumber(std::u16string& serial);
  // HID on a host whose class driver parses the report descriptor itself
  // (Windows): the collection as that driver describes it, with preparsed
  // data that hands the HidP_ calls to the driver (hid/host_preparsed.h).
  // Such a connection has no ReportDescriptor; every other answers this with
  // ERROR_INVALID_FUNCTION.
  virtual std::uint32_t HostCollection(platform::hid::TopLevelCollection& collection);
};

class Bus {
 public:
  virtual ~Bus() = default;

  // The interfaces of one class present now, in a stable order. `error` is
  // ERROR_SUCCESS, or the code the enumeration failed with (nothing found).
  // Does not block on devices.
  virtual std::vector<InterfaceInfo> PresentInterfaces(const platform::GUID& interfaceClass, std::uint32_t& error) = 0;

  // Opens a device path from PresentInterfaces. Returns null with `error`
  // set when the path names no present interface (ERROR_FILE_NOT_FOUND) or
  // the device refuses (e.g. ERROR_ACCESS_DENIED).
  virtual std::unique_ptr<DeviceConnection> Open(const std::string& devicePath, std::uint32_t desiredAccess,
                                                 std::uint32_t shareMode, std::uint32_t& error) = 0;

  // The device tree: the instance id of the parent of a device node named in
  // InterfaceInfo::instanceId. The personalities of one physical device (its
  // HID collections, its DFU mode, a mass-storage volume) have the same
  // parent. ERROR_SUCCESS, or ERROR_FILE_NOT_FOUND for a node that is not
  // present or has no parent. Does not block on devices.
  virtual std::uint32_t ParentInstance(const std::string& instanceId, std::string& parent);

  // The volumes present now, mounted or not, in a stable order. Does not
  // block on devices. A bus without mass storage has none.
  virtual std::vector<VolumeInfo> PresentVolumes();

  // Arrivals and removals of interfaces, suspend and resume. The handler runs
  // on a thread of the bus's, one event at a time, and must not subscribe or
  // unsubscribe from inside. Returns an id for Unsubscribe (never 0). A bus
  // that has no events of some kind never calls with them.
  using EventHandler = std::function<void(const BusEvent&)>;
  virtual std::uint64_t Subscribe(EventHandler handler);
  // After it returns, the handler is not running and is never called again.
  virtual void Unsubscribe(std::uint64_t subscription);

  // Holds the machine's sleep back until the result is destroyed (see
  // notify/sleep_delay.h); null with `error` set when it cannot, or
  // ERROR_NOT_SUPPORTED on a bus without power events. May block for one
  // call to the power service; call it with no lock held that a bus thread
  // takes.
  virtual std::unique_ptr<platform::SleepDelay> DelaySleep(const char* who, const char* why, std::uint32_t& error);
};

// A HESTORA_BUS value that names no bus, or a scenario that cannot be loaded.
class BusConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The composition of the buses, in bus_composition.cpp above the backends.

// Builds the bus that a HESTORA_BUS value names ("" means host); throws
// BusConfigError with a message naming the value or the scenario file and field.
std::shared_ptr<Bus> MakeBus(std::string_view setting);

// Builds the process-wide bus from the environment now. When it is simulated
// and HESTORA_SIM_REPORT is set, its report is written to that path at once
// and again at exit (when it cannot be then, the process exits with status
// 2). A program calls it first, on its main thread, so that nothing finds a
// bad setting later on another thread. False after one line on stderr naming
// the program, the variable and what is wrong; the program then ends with
// status 2.
bool StartBusFromEnvironment();

// The process-wide bus: the one StartBusFromEnvironment or SetBusForTesting
// put in place, else built from the environment on first use. A bad setting
// found then (on whatever thread) is told once on stderr and gives a
// simulated bus without devices, never another bus.
std::shared_ptr<Bus> CurrentBus();

// Replaces the process-wide bus (null: back to the environment's choice on
// next use) and returns the previous one. Handles already open keep working
// on the bus that opened them.
std::shared_ptr<Bus> SetBusForTesting(std::shared_ptr<Bus> bus);

}  // namespace hestora::devices
