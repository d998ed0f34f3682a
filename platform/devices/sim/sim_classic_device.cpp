/*
 * Simulates HID devices that consist of a row of buttons and, on some models, a one-byte output
 * value. A table row fixes the ids, usage page and button count; from it come both the report
 * descriptor given to SimHidDevice and the layout of the input reports, so the two must change
 * together. Planned button states become input reports, and output values are read back from the
 * reports the base class has recorded.
 */
#include "platform/devices/sim/sim_classic_device.h"

#include <stdexcept>

#include "platform/core/last_error.h"
#include "platform/device_ids.h"

namespace hestora::devices::sim {

namespace {

constexpr std::uint16_t kConsumerPage = 0x000C;  // the host checks it for the M1400 and M1500
constexpr std::uint16_t kVendorPage = 0xFFA0;

// Looked up by the exact text of the first column, so those names must stay unique:
// FindClassicModel returns the first match.
constexpr ClassicModel kModels[] = {
    {"talvio-m1400", ids::VID_KORVANE, ids::PID_TALVIO_M1400, kConsumerPage, 8, true},
    {"talvio-m1500", ids::VID_KORVANE, ids::PID_TALVIO_M1500, kConsumerPage, 8, true},
    {"classic", ids::VID_KORVANE, ids::PID_CLASSIC_INT, kConsumerPage, 9, true},
    {"classic-us", ids::VID_KORVANE, ids::PID_CLASSIC_US, kConsumerPage, 9, true},
    {"classic-barcode", ids::VID_KORVANE, ids::PID_CLASSIC_BARCODE_INT, kConsumerPage, 9, true},
    {"classic-barcode-us", ids::VID_KORVANE, ids::PID_CLASSIC_BARCODE_US, kConsumerPage, 9, true},
    {"footswitch", ids::VID_KORVANE, ids::PID_FOOTSWITCH, kVendorPage, 3, false},
    {"vec-footswitch", ids::VID_VEC, ids::PID_VEC_FSW, kVendorPage, 3, false},
    {"dvi-footswitch", ids::VID_VEC, ids::PID_DVI_FSW, kVendorPage, 3, false},
    {"ferrobox", ids::VID_KORVANE, ids::PID_FERROBOX, kVendorPage, 3, false},
};

// A page up to 0xFF takes the one-byte form, a larger one two bytes with the low byte first:
// 0x000C gives 05 0C, and 0xFFA0 gives 06 A0 FF.
void UsagePage(std::vector<std::uint8_t>& d, std::uint16_t page) {
  if (page <= 0xFF)
    d.insert(d.end(), {0x05, static_cast<std::uint8_t>(page)});
  else
    d.insert(d.end(), {0x06, static_cast<std::uint8_t>(page), static_cast<std::uint8_t>(page >> 8)});
}

// Rounds up to whole bytes: 3 and 8 buttons take one byte, 9 take two.
std::size_t ButtonBytes(const ClassicModel& model) { return (model.buttons + 7) / 8; }

}  // namespace

std::span<const ClassicModel> ClassicModels() { return kModels; }

const ClassicModel* FindClassicModel(std::string_view type) {
  for (const ClassicModel& model : kModels)
    if (type == model.type) return &model;
  return nullptr;
}

std::vector<std::uint8_t> SimClassicDevice::ReportDescriptor(const ClassicModel& model) {
  const auto buttons = static_cast<std::uint8_t>(model.buttons);
  std::vector<std::uint8_t> d;
  UsagePage(d, model.usagePage);
  d.insert(d.end(), {0x09, 0x01, 0xA1, 0x01});  // usage 1, application collection
  UsagePage(d, 0x09);                           // buttons
  d.insert(d.end(), {0x19, 0x01, 0x29, buttons, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, buttons, 0x81, 0x02});
  // Fills the last byte with constant bits, as reports are whole bytes: 9 buttons need 7 bits of
  // padding, 8 need none.
  if (const unsigned padding = 8 * ButtonBytes(model) - model.buttons; padding != 0)
    d.insert(d.end(), {0x75, static_cast<std::uint8_t>(padding), 0x95, 0x01, 0x81, 0x03});
  if (model.valueOutput) {
    UsagePage(d, kVendorPage);
    // The maximum of 255 is written in two bytes because a single FF would be read as -1.
    d.insert(d.end(), {0x09, 0x02, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x01, 0x91, 0x02});
  }
  d.push_back(0xC0);
  return d;
}

SimClassicDevice::SimClassicDevice(std::string name, const ClassicModel& model, std::uint16_t versionNumber,
                                   std::u16string serial)
    : SimHidDevice(std::move(name), ReportDescriptor(model),
                   HidAttributes{model.vendorId, model.productId, versionNumber}, std::move(serial)),
      m_model(model) {}

std::vector<std::uint8_t> SimClassicDevice::ButtonReport(std::span<const unsigned> down) const {
  // Byte 0 is the report id, 0 because the descriptor declares none.
  std::vector<std::uint8_t> report(1 + ButtonBytes(m_model), 0);
  for (const unsigned usage : down) {
    if (usage < 1 || usage > m_model.buttons)
      throw std::invalid_argument("button usage " + std::to_string(usage) + " is not in 1.." +
                                  std::to_string(m_model.buttons));
    // Usages count from 1: usage 1 is bit 0 of byte 1, and usage 9 is bit 0 of byte 2.
    report[1 + (usage - 1) / 8] |= static_cast<std::uint8_t>(1u << ((usage - 1) % 8));
  }
  return report;
}

// `down` is the whole state, not a change: a button left out is up, so a release is planned as a
// report without it.
void SimClassicDevice::PlanButtons(std::chrono::milliseconds at, std::span<const unsigned> down) {
  PlanInput(at, ButtonReport(down));
}

std::uint32_t SimClassicDevice::OnOutputReport(std::size_t, std::span<const std::uint8_t>) {
  return platform::ERROR_SUCCESS;  // the value is read from the recorded reports
}

std::vector<std::uint8_t> SimClassicDevice::OutputValues() const {
  std::vector<std::uint8_t> values;
  // Byte 0 is the report id and byte 1 the value; a report too short to hold one is skipped.
  for (const auto& report : OutputReports())
    if (report.size() >= 2) values.push_back(report[1]);
  return values;
}

nlohmann::json SimClassicDevice::Report() const {
  nlohmann::json report = SimHidDevice::Report();
  report["outputValues"] = OutputValues();
  return report;
}

}  // namespace hestora::devices::sim
