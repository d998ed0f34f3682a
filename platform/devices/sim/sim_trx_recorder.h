// A simulated TRX recorder of the earlier generation, as the machine sees
// one: three HID devices on one port with one serial number (its main
// collection with 16 buttons and an LED output value, its command
// collection with 8 buttons whose input report carries the status reply,
// and a bar-code collection of 4-byte reports), and its mass-storage volume,
// normally on the same port.
//
// The command collection answers each command value it is written with a
// status reply: the status the test or scenario set for that value, 0 when
// none. A clock setting (0x83 and six values) is answered after its sixth
// value; 0x88 gets no answer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/devices/sim/sim_bus.h"
#include "platform/devices/sim/sim_hid_device.h"
#include "platform/devices/sim/sim_storage_device.h"

namespace hestora::devices::sim {

// Report descriptors of the recorder's collections, all without report ids.
// Main: buttons 1 to 16 (one capability each) in, one 8-bit value out.
extern const std::vector<std::uint8_t> kTrxMainDescriptor;
// Command: buttons 1 to 8 (one capability each) in, one 8-bit value out.
extern const std::vector<std::uint8_t> kTrxCommandDescriptor;
// Bar code: three bytes in (a 4-byte report with its id byte).
extern const std::vector<std::uint8_t> kTrxBarcodeDescriptor;

class SimTrxCommandDevice : public SimHidDevice {
 public:
  static constexpr std::uint8_t kClockCommand = 0x83;
  static constexpr std::uint8_t kNoReplyCommand = 0x88;
  static constexpr std::uint8_t kClockValues = 6;

  SimTrxCommandDevice(std::string name, HidAttributes attributes, std::u16string serial);

  // The status the reply to `commandValue` carries (the clock setting's:
  // kClockCommand).
  void SetStatus(std::uint8_t commandValue, std::uint8_t status);
  // The six values of the last clock setting completed.
  std::vector<std::uint8_t> LastClock() const;

  const char* Type() const override { return "trx-command"; }

 protected:
  std::uint32_t OnOutputReport(std::size_t collection, std::span<const std::uint8_t> report) override;

 private:
  mutable std::mutex m_modelMutex;
  std::map<std::uint8_t, std::uint8_t> m_statuses;
  std::optional<std::vector<std::uint8_t>> m_clock;  // values so far while a setting runs
  std::vector<std::uint8_t> m_lastClock;
};

// What a recorder is made of; names are NAME, NAME-cmd, NAME-barcode and
// NAME-storage.
struct SimTrxRecorderConfig {
  std::string name;
  std::string port;  // default: the name
  HidAttributes attributes;
  std::u16string serial;
  bool barcode = true;
  // The volume; none: the recorder shows no mass storage.
  std::optional<SimStorageDevice::Identity> volumeIdentity;
  std::string mountPoint;  // empty: not mounted
  bool removable = true;
  std::string volumePort;  // default: the recorder's port
};

struct SimTrxRecorder {
  std::shared_ptr<SimScriptedHidDevice> main;
  std::shared_ptr<SimTrxCommandDevice> command;
  std::shared_ptr<SimScriptedHidDevice> barcode;  // may be null
  std::shared_ptr<SimStorageDevice> storage;      // may be null
};

// The parts as configured, not yet attached.
SimTrxRecorder MakeTrxRecorder(const SimTrxRecorderConfig& config);
// Attaches every part, for the same stay on the bus.
void AttachTrxRecorder(SimBus& bus, const SimTrxRecorder& recorder,
                       std::optional<std::chrono::milliseconds> arriveAt = std::nullopt,
                       std::optional<std::chrono::milliseconds> leaveAt = std::nullopt);

}  // namespace hestora::devices::sim
