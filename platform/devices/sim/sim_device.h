// Base of every simulated device: a named device node with interfaces of
// given classes, which answers requests on them. The DFU device is the first;
// the HID devices (reports, command frames, the switch into firmware-upgrade
// mode, which removes them and attaches a DFU device) derive from it as well.
//
// Every personality of one physical device (its HID collections, its DFU
// mode, a volume) names the same port, and so has the same parent device.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/devices/bus.h"
#include "platform/devices/guid.h"

namespace hestora::devices::sim {

class SimBus;

struct SimInterface {
  platform::GUID interfaceClass;
  // Error that opening it gives (e.g. ERROR_ACCESS_DENIED); ERROR_SUCCESS opens.
  std::uint32_t openError = 0;
  // Ends its device path and instance id ("hid:0"); empty: the path ends
  // with the interface's index and the instance id is the device's own.
  std::string name;
};

// A volume behind one of the device's interfaces.
struct SimVolume {
  std::string mountPoint;  // empty: not mounted
  bool removable;
};

// One device-control request on one of the device's interfaces.
struct SimRequest {
  std::size_t interfaceIndex;
  std::uint32_t ioControlCode;
  std::span<const std::uint8_t> input;
  std::span<std::uint8_t> output;
};

class SimDevice {
 public:
  SimDevice(std::string name, std::uint16_t vendorId, std::uint16_t productId);
  virtual ~SimDevice() = default;
  SimDevice(const SimDevice&) = delete;
  SimDevice& operator=(const SimDevice&) = delete;

  const std::string& Name() const { return m_name; }  // unique on its bus
  std::uint16_t VendorId() const { return m_vendorId; }
  std::uint16_t ProductId() const { return m_productId; }
  const std::vector<SimInterface>& Interfaces() const { return m_interfaces; }
  void SetOpenError(std::size_t interfaceIndex, std::uint32_t error);
  // The port of the physical device; the device's name until set. Set it
  // before attaching.
  const std::string& Port() const { return m_port; }
  void SetPort(std::string port) { m_port = std::move(port); }

  // What stands behind a new handle of the interface beyond its requests
  // (a HID collection's input queue), or null for requests only. Called
  // with no lock of the bus held.
  virtual std::unique_ptr<DeviceConnection> OpenInterface(std::size_t interfaceIndex);
  // The device's stay on the bus has ended: its open handles are dead. Called
  // from the bus's thread, or from Remove's caller, with no lock of the bus held.
  virtual void OnLeave() {}
  // Work planned on the bus's clock (timed input reports, delayed replies):
  // the earliest time, and running what is due at `now`. RunDue is called
  // from the bus's thread with no lock of the bus held.
  virtual std::optional<std::chrono::milliseconds> NextDue() const { return std::nullopt; }
  virtual void RunDue(std::chrono::milliseconds /*now*/) {}

  // Answers one request: ERROR_SUCCESS or a system error code, with the
  // output bytes written in `returned`. Called only while the device is
  // present, possibly from several threads.
  virtual std::uint32_t OnRequest(const SimRequest& request, std::uint32_t& returned) = 0;

  // The volume behind an interface, or none (the default).
  virtual std::optional<SimVolume> VolumeOf(std::size_t /*interfaceIndex*/) const { return std::nullopt; }

  // The device's final state for the report: the base writes name, type,
  // mode and ids, a derived device adds its own fields.
  virtual nlohmann::json Report() const;
  virtual const char* Type() const = 0;  // "dfu", ...
  virtual const char* Mode() const = 0;  // "dfu" (firmware-upgrade), "hid" (normal)

  // The bus the device is attached to (null before), for devices that leave
  // or bring others on the bus themselves.
  SimBus* Bus() const { return m_bus; }

 protected:
  void AddInterface(const platform::GUID& interfaceClass, std::string name = {});

 private:
  friend class SimBus;
  std::string m_name;
  std::uint16_t m_vendorId;
  std::uint16_t m_productId;
  std::vector<SimInterface> m_interfaces;
  std::string m_port;
  SimBus* m_bus = nullptr;
};

}  // namespace hestora::devices::sim
