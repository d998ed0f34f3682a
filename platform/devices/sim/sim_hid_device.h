// A simulated HID device: one USB device with a real report descriptor, one
// interface per top-level collection ("sim:NAME:hid:N"), attributes and a
// serial string. Input reports the device sends are routed by their report
// id to their collection and queued at every handle open on it (each handle
// its own bounded queue, the oldest report dropped when full); output
// reports go to the device's model (OnOutputReport), which answers with
// Reply, and are recorded for the report.
//
// Reports follow the HID class driver's rule: byte 0 is the report id (0 for
// a collection without ids) and lengths count it.
//
// Faults: a read error or a departure at the device's n-th input report,
// a write error, a delay before replies.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/devices/hid/report_descriptor.h"
#include "platform/devices/sim/sim_device.h"

namespace hestora::devices::sim {

class SimHidHandle;

class SimHidDevice : public SimDevice {
 public:
  // Input reports each handle holds before the oldest is dropped, as the
  // class driver's default ring.
  static constexpr std::size_t kInputQueueReports = 32;
  // Output reports recorded for the report (the count goes on beyond).
  static constexpr std::size_t kMaxRecordedOutputs = 4096;

  // Throws std::invalid_argument naming the device when the descriptor is
  // refused by the parser.
  SimHidDevice(std::string name, std::vector<std::uint8_t> reportDescriptor, HidAttributes attributes,
               std::u16string serial);
  ~SimHidDevice() override;

  HidAttributes Attributes() const;
  const std::u16string& Serial() const { return m_serial; }
  const std::vector<std::uint8_t>& Descriptor() const { return m_descriptor; }
  const std::vector<platform::hid::TopLevelCollection>& Collections() const { return m_collections; }

  // The collection that takes an input report, or none.
  std::optional<std::size_t> CollectionOf(std::span<const std::uint8_t> report) const;
  // Sends one input report now. False (nothing sent) when no collection has
  // its report id or its length is not the collection's input report length.
  // Thread-safe; does not allocate.
  bool SendInput(std::span<const std::uint8_t> report);
  // Sends one at a time on the bus's clock (after attaching).
  void PlanInput(std::chrono::milliseconds at, std::vector<std::uint8_t> report);

  // Faults. Input reports are counted from 1 over the device's life.
  void FailReadAt(std::uint32_t reportNumber, std::uint32_t error);
  void LeaveAt(std::uint32_t reportNumber);
  // Writes fail with `error`: the `writeNumber`-th only (counted from 1), or
  // every one from now on.
  void FailWrites(std::uint32_t error, std::optional<std::uint32_t> writeNumber = std::nullopt);
  void SetReplyDelay(std::chrono::milliseconds delay);

  // Output reports as written, the first kMaxRecordedOutputs.
  std::vector<std::vector<std::uint8_t>> OutputReports() const;

  // SimDevice
  std::uint32_t OnRequest(const SimRequest& request, std::uint32_t& returned) override;
  std::unique_ptr<DeviceConnection> OpenInterface(std::size_t interfaceIndex) override;
  void OnLeave() override;
  std::optional<std::chrono::milliseconds> NextDue() const override;
  void RunDue(std::chrono::milliseconds now) override;
  nlohmann::json Report() const override;  // + versionNumber, serial, collections, inputReports, outputReports
  const char* Mode() const override { return "hid"; }

 protected:
  // The model: one output report written to `collection` (its length already
  // checked). Returns ERROR_SUCCESS or the error the write fails with. Called
  // with no lock held, possibly from several threads.
  virtual std::uint32_t OnOutputReport(std::size_t collection, std::span<const std::uint8_t> report) = 0;
  // An input report in answer, after the reply delay.
  void Reply(std::span<const std::uint8_t> report);
  // What the device reports from its next handle on (a new firmware).
  void SetVersionNumber(std::uint16_t versionNumber);

 private:
  friend class SimHidHandle;
  std::uint32_t Write(std::size_t collection, std::span<const std::uint8_t> report);
  void Detach(SimHidHandle* handle);

  const std::vector<std::uint8_t> m_descriptor;
  const std::u16string m_serial;
  std::vector<platform::hid::TopLevelCollection> m_collections;

  mutable std::mutex m_mutex;  // taken before a handle's
  HidAttributes m_attributes;
  std::vector<SimHidHandle*> m_handles;
  std::uint32_t m_inputsSent = 0;
  std::map<std::uint32_t, std::uint32_t> m_readErrors;  // report number -> error
  std::optional<std::uint32_t> m_leaveAt;
  std::uint32_t m_writes = 0;
  std::uint32_t m_writeError = 0;
  std::optional<std::uint32_t> m_failingWrite;  // none: every write fails while m_writeError is set
  std::chrono::milliseconds m_replyDelay{0};
  std::multimap<std::chrono::milliseconds, std::vector<std::uint8_t>> m_planned;
  std::vector<std::vector<std::uint8_t>> m_outputs;
  std::uint32_t m_outputCount = 0;
};

// The generic device for tests and scenarios: each output report that
// begins with a rule's bytes is answered with that rule's input reports.
class SimScriptedHidDevice : public SimHidDevice {
 public:
  struct Rule {
    std::vector<std::uint8_t> outputPrefix;
    std::vector<std::vector<std::uint8_t>> replies;
  };
  using SimHidDevice::SimHidDevice;

  // The first rule that matches answers; an unmatched report gets no answer.
  void AddRule(Rule rule);

  const char* Type() const override { return "scripted"; }

 protected:
  std::uint32_t OnOutputReport(std::size_t collection, std::span<const std::uint8_t> report) override;

 private:
  std::mutex m_rulesMutex;
  std::vector<Rule> m_rules;
};

}  // namespace hestora::devices::sim
