/*
 * Keeps a microphone's settings in memory and turns command frames into replies. OnFrame brings
 * the input to nine bytes, Execute changes or reads the state, and a reply then passes through
 * ApplyFaults, which may drop it, alter it or put a report before it. One mutex covers state,
 * armed faults and frame counter, so a frame is handled whole before another call sees its effect.
 * The static report builders use none of these and take no lock.
 */
#include "platform/devices/sim/talvio2_firmware.h"

#include <algorithm>
#include <stdexcept>

namespace hestora::devices::sim {

namespace {

// No frame can store an entry under this key, since the value in byte 6 makes the frame a query.
constexpr std::uint8_t kQueryEntryKey = 0xFF;

}  // namespace

Talvio2Firmware::Talvio2Firmware() : Talvio2Firmware(State{}) {}

Talvio2Firmware::Talvio2Firmware(State state) : m_state(std::move(state)) { CheckState(m_state); }

// The limit keeps the 0x86 reply within its frame: eight characters fill bytes 1 to 8 exactly.
void Talvio2Firmware::CheckState(const State& state) {
  if (state.serial.size() > kSerialLength)
    throw std::invalid_argument("serial number \"" + state.serial + "\" is longer than " +
                                std::to_string(kSerialLength) + " characters");
}

Talvio2Firmware::Answer Talvio2Firmware::OnFrame(std::span<const std::uint8_t> bytes) {
  // Zeroed first, so missing bytes read as 0; an empty input becomes command 0x00, which is
  // counted but not answered.
  Frame frame{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), kFrameSize), frame.begin());
  Answer answer;
  std::lock_guard lock(m_mutex);
  ++m_frames;
  // Faults are consulted when there is a reply, so a write command does not use up a fault's
  // count.
  if (const auto reply = Execute(frame, answer.enterUpgradeMode)) {
    answer.replies.push_back(*reply);
    ApplyFaults(frame[0], answer);
  }
  return answer;
}

std::optional<Talvio2Firmware::Frame> Talvio2Firmware::Execute(const Frame& frame, bool& enterUpgradeMode) {
  Frame reply{frame[0]};
  switch (frame[0]) {
    case 0x01:
      // The bound keeps the write inside the array. Byte 8 = 0x85 stores value 5 with the flag
      // set.
      if (frame[7] < kParameters) m_state.parameters[frame[7]] = frame[8];
      return std::nullopt;
    case 0x02:
      std::copy_n(frame.begin() + 6, m_state.leds.size(), m_state.leds.begin());
      return std::nullopt;
    case 0x03:
      m_state.optionMode = frame[7];
      m_state.optionValue = frame[8];
      return std::nullopt;
    case 0x04: {
      if (frame[6] != kQueryEntryKey) {
        m_state.entries[frame[6]] = {frame[7], frame[8]};
        return std::nullopt;
      }
      // A key never written reads as zeros, and find keeps the query from adding it to the state.
      const auto found = m_state.entries.find(frame[7]);
      const Entry entry = found != m_state.entries.end() ? found->second : Entry{};
      reply[6] = frame[7];
      reply[7] = entry.value;
      reply[8] = entry.byte;
      return reply;
    }
    case 0x06: {
      // Without a zero the search stops at the frame's end, so eight characters need no
      // terminator. A zero in byte 1 clears the serial number.
      const auto end = std::find(frame.begin() + 1, frame.end(), 0);
      m_state.serial.assign(frame.begin() + 1, end);
      return std::nullopt;
    }
    case 0x07:
      // Bytes 0x01 and 0x2C give 1 * 256 + 44 = 300.
      m_state.qmxNumber = static_cast<std::uint16_t>(frame[7] << 8 | frame[8]);
      return std::nullopt;
    case kEnterUpgradeMode:
      // The state stays as it is; acting on the restart is left to the caller.
      enterUpgradeMode = true;
      return std::nullopt;
    case 0x81:
      // A read takes its index from byte 8, where a write has it in byte 7.
      reply[8] = frame[8] < kParameters ? m_state.parameters[frame[8]] : 0;
      return reply;
    case 0x83:
      reply[7] = m_state.optionMode;
      reply[8] = m_state.optionValue;
      return reply;
    case 0x86:
      std::copy(m_state.serial.begin(), m_state.serial.end(), reply.begin() + 1);
      return reply;
    case 0x87:
      reply[7] = static_cast<std::uint8_t>(m_state.qmxNumber >> 8);
      reply[8] = static_cast<std::uint8_t>(m_state.qmxNumber);
      return reply;
    default:
      return std::nullopt;
  }
}

void Talvio2Firmware::ApplyFaults(std::uint8_t command, Answer& answer) {
  // Faults apply in the order they were added, and several may act on one reply.
  for (ArmedFault& armed : m_faults) {
    // An unlimited fault has an empty count, which does not equal 0 and so stays armed. With a
    // count of 2 it acts twice and is skipped from the third reply on.
    if (armed.fault.command != command || armed.left == 0u) continue;
    if (armed.left) --*armed.left;
    switch (armed.fault.kind) {
      case Fault::Kind::noReply:
        answer.replies.clear();
        // Leaving here drops button reports already put in front, spares the counts of later
        // faults and keeps back() below from meeting an empty list.
        return;
      case Fault::Kind::buttonBeforeReply:
        answer.replies.insert(answer.replies.begin(), armed.fault.report);
        break;
      case Fault::Kind::wrongEcho:
        // Button reports go in at the front, so the last frame is the reply itself.
        answer.replies.back()[0] = armed.fault.echo;
        break;
    }
  }
}

void Talvio2Firmware::AddFault(const Fault& fault) {
  std::lock_guard lock(m_mutex);
  m_faults.push_back({fault, fault.times});
}

Talvio2Firmware::State Talvio2Firmware::Snapshot() const {
  std::lock_guard lock(m_mutex);
  return m_state;
}

std::uint32_t Talvio2Firmware::FramesReceived() const {
  std::lock_guard lock(m_mutex);
  return m_frames;
}

// Index 3 sets bit 2 (0x04) of byte 8, index 12 sets bit 1 (0x02) of byte 7; 0, 9 and 10 throw.
Talvio2Firmware::Frame Talvio2Firmware::ButtonReport(std::span<const unsigned> down) {
  Frame report{kButtonReport};
  for (const unsigned index : down) {
    if (index >= 1 && index <= 8)
      report[8] |= static_cast<std::uint8_t>(1u << (index - 1));
    else if (index >= 11 && index <= 18)
      report[7] |= static_cast<std::uint8_t>(1u << (index - 11));
    else
      throw std::invalid_argument("button index " + std::to_string(index) + " is not in 1..8 or 11..18");
  }
  return report;
}

// A 5-character code gives one report, an 8-character code two, the second all zeros after its
// code byte. An empty code still gives one.
std::vector<Talvio2Firmware::Frame> Talvio2Firmware::BarcodeReports(std::string_view code) {
  std::vector<Frame> reports;
  // The zero that ends the code may start a report of its own.
  for (std::size_t at = 0; at <= code.size(); at += kFrameSize - 1) {
    Frame report{kBarcodeReport};
    const std::string_view part = code.substr(at, kFrameSize - 1);
    std::copy(part.begin(), part.end(), report.begin() + 1);
    reports.push_back(report);
  }
  return reports;
}

nlohmann::json Talvio2Firmware::Report() const {
  std::lock_guard lock(m_mutex);
  auto entries = nlohmann::json::array();
  for (const auto& [key, entry] : m_state.entries)
    entries.push_back({{"key", key}, {"value", entry.value}, {"byte", entry.byte}});
  auto parameters = nlohmann::json::array();
  for (const std::uint8_t parameter : m_state.parameters)
    parameters.push_back({{"value", parameter & 0x7F}, {"flag", (parameter & 0x80) != 0}});
  return {{"qmxNumber", m_state.qmxNumber},
          {"serial", m_state.serial},
          {"parameters", std::move(parameters)},
          {"optionMode", m_state.optionMode},
          {"optionValue", m_state.optionValue},
          {"entries", std::move(entries)},
          {"leds", m_state.leds},
          {"framesReceived", m_frames}};
}

}  // namespace hestora::devices::sim
