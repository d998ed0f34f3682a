// A scripted Talvio II collection for the command interface's and the
// device's tests: 9-byte command frames out and 9-byte reports in, both
// after the report id byte 0, answered by rules on the frames' first bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mvkusblb/models/talvio2/CommandInterface.h"
#include "tests/mvkusblb/mvkusblb_fixture.h"

namespace hestora::mvkusblb::testing {

// Vendor page 0xFFA0, no report ids: 9 bytes in, 9 bytes out.
inline const std::vector<std::uint8_t> kTalvio2Descriptor = {0x06, 0xA0, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x09, 0x02,
                                                             0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x09,
                                                             0x81, 0x02, 0x09, 0x03, 0x91, 0x02, 0xC0};

using Frame = CommandInterface::Frame;

// The report that carries `frame`: the report id, then the frame.
inline std::vector<std::uint8_t> Report(const Frame& frame) {
  std::vector<std::uint8_t> report{0};
  report.insert(report.end(), frame.begin(), frame.end());
  return report;
}

// A frame with `code` in byte 0 and `bytes` (frame byte, value) set.
inline Frame MakeFrame(std::uint8_t code, std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes = {}) {
  Frame frame = {code};
  for (const auto& [at, value] : bytes) frame.at(at) = value;
  return frame;
}

// What the microphone sends when a button goes down before a reply.
inline const Frame kButtonFrame = MakeFrame(0x80, {{8, 0x01}});

class Talvio2Test : public MvkUsbLbTest {
 protected:
  static constexpr const char* kPath = "sim:mic:hid:0";

  // A microphone that answers every parameter request with value 0 unless
  // a rule given before answers first.
  std::shared_ptr<devices::sim::SimScriptedHidDevice> AttachMicrophone(std::uint16_t versionNumber = 0x0110,
                                                                       std::uint16_t vendorId = ids::VID_KORVANE) {
    m_mic = std::make_shared<devices::sim::SimScriptedHidDevice>(
        "mic", kTalvio2Descriptor, devices::HidAttributes{vendorId, ids::PID_TALVIO2_A, versionNumber}, u"");
    for (auto& rule : m_rules) m_mic->AddRule(std::move(rule));
    m_mic->AddRule({{0, 0x81}, {Report(MakeFrame(0x81))}});
    m_bus->Attach(m_mic);
    return m_mic;
  }
  // Answers requests whose report begins with `request`'s frame bytes up to
  // `prefixLength`; rules given before AttachMicrophone come first.
  void Answer(const Frame& request, std::size_t prefixLength, std::vector<Frame> replies) {
    devices::sim::SimScriptedHidDevice::Rule rule;
    rule.outputPrefix = Report(request);
    rule.outputPrefix.resize(prefixLength + 1);
    for (const Frame& reply : replies) rule.replies.push_back(Report(reply));
    if (m_mic)
      m_mic->AddRule(std::move(rule));
    else
      m_rules.push_back(std::move(rule));
  }
  // The frames written since the `from`-th output report.
  std::vector<Frame> FramesWritten(std::size_t from = 0) const {
    std::vector<Frame> frames;
    const auto reports = m_mic->OutputReports();
    for (std::size_t i = from; i < reports.size(); ++i) {
      Frame frame = {};
      std::copy(reports[i].begin() + 1, reports[i].end(), frame.begin());
      frames.push_back(frame);
    }
    return frames;
  }
  std::size_t WriteCount() const { return m_mic->OutputReports().size(); }

  std::shared_ptr<devices::sim::SimScriptedHidDevice> m_mic;

 private:
  std::vector<devices::sim::SimScriptedHidDevice::Rule> m_rules;
};

}  // namespace hestora::mvkusblb::testing
