// Simulated classic devices: the first Talvio microphones (M1400, M1500), the
// Talvio Classic in its international, US and bar-code variants, the foot
// switches (the maker's, VEC's and DVI's) and the Ferrobox control box. Each
// is one collection without report ids whose input report holds one bit per
// button usage (button page, usages 1 to N, padded to whole bytes); the
// microphones' output report is one 8-bit value, the LED and mode bits that
// the host writes, recorded for the report.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/sim/sim_hid_device.h"

namespace hestora::devices::sim {

struct ClassicModel {
  const char* type;  // the scenario's type
  std::uint16_t vendorId;
  std::uint16_t productId;
  std::uint16_t usagePage;  // of the collection; its usage is 1
  unsigned buttons;         // usages 1 to this
  bool valueOutput;         // an output report of one 8-bit value
};

// Every model, in the order of the README's table.
std::span<const ClassicModel> ClassicModels();
// The model of that scenario type, or null.
const ClassicModel* FindClassicModel(std::string_view type);

class SimClassicDevice : public SimHidDevice {
 public:
  static std::vector<std::uint8_t> ReportDescriptor(const ClassicModel& model);

  SimClassicDevice(std::string name, const ClassicModel& model, std::uint16_t versionNumber, std::u16string serial);

  const ClassicModel& Model() const { return m_model; }
  // The input report with these usages down (1..buttons; std::invalid_argument otherwise).
  std::vector<std::uint8_t> ButtonReport(std::span<const unsigned> down) const;
  void PlanButtons(std::chrono::milliseconds at, std::span<const unsigned> down);
  // The value of each output report received, in order.
  std::vector<std::uint8_t> OutputValues() const;

  nlohmann::json Report() const override;  // + outputValues
  const char* Type() const override { return m_model.type; }

 protected:
  std::uint32_t OnOutputReport(std::size_t collection, std::span<const std::uint8_t> report) override;

 private:
  const ClassicModel& m_model;
};

}  // namespace hestora::devices::sim
