/*
 * Builds a simulated recorder from several bus devices and answers the values written to its
 * command collection. MakeTrxRecorder creates the parts and AttachTrxRecorder puts them on a bus,
 * so statuses can be set in between. A written value reaches OnOutputReport, which either collects
 * it for a clock setting or looks up its status. Statuses and clock values are shared between that
 * path and the callers under m_modelMutex.
 */
#include "platform/devices/sim/sim_trx_recorder.h"

#include "platform/core/last_error.h"

namespace hestora::devices::sim {

namespace {

// Page 0xFFA0 usage 1, `buttons` button usages listed one by one (each its
// own capability), then one 8-bit output value.
std::vector<std::uint8_t> ButtonCollection(std::uint8_t buttons) {
  std::vector<std::uint8_t> descriptor = {0x06, 0xA0, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x05, 0x09};
  for (std::uint8_t usage = 1; usage <= buttons; ++usage) descriptor.insert(descriptor.end(), {0x09, usage});
  // The count of one-bit inputs equals the number of usages listed above. 16 or 8 buttons fill
  // whole bytes, so no padding bits are needed; another multiple would need them.
  descriptor.insert(descriptor.end(), {0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, buttons, 0x81, 0x02,  //
                                       0x06, 0xA0, 0xFF, 0x09, 0x03, 0x15, 0x00, 0x26,    0xFF, 0x00,  //
                                       0x75, 0x08, 0x95, 0x01, 0x91, 0x02, 0xC0});
  return descriptor;
}

}  // namespace

const std::vector<std::uint8_t> kTrxMainDescriptor = ButtonCollection(16);
const std::vector<std::uint8_t> kTrxCommandDescriptor = ButtonCollection(8);
const std::vector<std::uint8_t> kTrxBarcodeDescriptor = {0x06, 0xA0, 0xFF, 0x09, 0x02, 0xA1, 0x01,
                                                         0x09, 0x02, 0x15, 0x00, 0x26, 0xFF, 0x00,
                                                         0x75, 0x08, 0x95, 0x03, 0x81, 0x02, 0xC0};

SimTrxCommandDevice::SimTrxCommandDevice(std::string name, HidAttributes attributes, std::u16string serial)
    : SimHidDevice(std::move(name), kTrxCommandDescriptor, attributes, std::move(serial)) {}

// Replaces an earlier status for the same value and holds until set again.
void SimTrxCommandDevice::SetStatus(std::uint8_t commandValue, std::uint8_t status) {
  std::lock_guard lock(m_modelMutex);
  m_statuses[commandValue] = status;
}

// Empty until a first setting is complete; a setting still running does not show here.
std::vector<std::uint8_t> SimTrxCommandDevice::LastClock() const {
  std::lock_guard lock(m_modelMutex);
  return m_lastClock;
}

// A report with nothing after its id byte counts as value 0.
std::uint32_t SimTrxCommandDevice::OnOutputReport(std::size_t, std::span<const std::uint8_t> report) {
  // Byte 0 is the report id; the command value follows.
  const std::uint8_t value = report.size() > 1 ? report[1] : 0;
  // Chosen under the lock but sent after its release, so Reply does not run with m_modelMutex
  // held.
  std::optional<std::uint8_t> reply;
  {
    std::lock_guard lock(m_modelMutex);
    auto statusOf = [&](std::uint8_t command) {
      // A lookup with find adds no entry for a value that has no status.
      const auto found = m_statuses.find(command);
      return found != m_statuses.end() ? found->second : std::uint8_t{0};
    };
    // While a setting runs, a value is data: 0x83 or 0x88 among the six is stored, not obeyed.
    // Writing 0x83 and then 1 to 6 takes seven reports and gives one reply, after the 6.
    if (m_clock) {
      m_clock->push_back(value);
      if (m_clock->size() == kClockValues) {
        m_lastClock = *m_clock;
        m_clock.reset();
        // The status is the one set for 0x83, not for the sixth value.
        reply = statusOf(kClockCommand);
      }
    } else if (value == kClockCommand) {
      // An optional that holds an empty vector marks the setting as running.
      m_clock.emplace();
    } else if (value != kNoReplyCommand) {
      reply = statusOf(value);
    }
  }
  if (reply) {
    const std::uint8_t status[] = {0, *reply};
    Reply(status);
  }
  return platform::ERROR_SUCCESS;
}

SimTrxRecorder MakeTrxRecorder(const SimTrxRecorderConfig& config) {
  const std::string port = config.port.empty() ? config.name : config.port;
  SimTrxRecorder recorder;
  recorder.main =
      std::make_shared<SimScriptedHidDevice>(config.name, kTrxMainDescriptor, config.attributes, config.serial);
  recorder.command = std::make_shared<SimTrxCommandDevice>(config.name + "-cmd", config.attributes, config.serial);
  recorder.main->SetPort(port);
  recorder.command->SetPort(port);
  if (config.barcode) {
    recorder.barcode = std::make_shared<SimScriptedHidDevice>(config.name + "-barcode", kTrxBarcodeDescriptor,
                                                              config.attributes, config.serial);
    recorder.barcode->SetPort(port);
  }
  if (config.volumeIdentity) {
    recorder.storage = std::make_shared<SimStorageDevice>(config.name + "-storage", config.attributes.vendorId,
                                                          config.attributes.productId, *config.volumeIdentity,
                                                          config.mountPoint, config.removable);
    recorder.storage->SetPort(config.volumePort.empty() ? port : config.volumePort);
  }
  return recorder;
}

void AttachTrxRecorder(SimBus& bus, const SimTrxRecorder& recorder, std::optional<std::chrono::milliseconds> arriveAt,
                       std::optional<std::chrono::milliseconds> leaveAt) {
  // The loop variable is a copy of the pointer, so moving it into the bus leaves the recorder's
  // own pointers set. Parts that were not configured are null and skipped.
  for (std::shared_ptr<SimDevice> part : std::initializer_list<std::shared_ptr<SimDevice>>{
           recorder.main, recorder.command, recorder.barcode, recorder.storage})
    if (part) bus.Attach(std::move(part), arriveAt, leaveAt);
}

}  // namespace hestora::devices::sim
