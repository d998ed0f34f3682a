/*
 * Plays a recorder whose state is read and written by command frames, with the command code in the
 * frame's first byte. OnOutputReport decodes a frame, reads or changes the state under
 * m_stateMutex and, for the codes that have an answer, sends one frame through ReplyFrame. Codes
 * with the top bit set read, and most of them return what a lower code stored. The accessors and
 * Report take the same mutex, so they can be called while frames arrive. Button and bar-code
 * reports take a separate path: they are built up front and handed to PlanInput.
 */
#include "platform/devices/sim/sim_trx3_device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <tuple>

#include "platform/core/last_error.h"

namespace hestora::devices::sim {

namespace {

// The identity block's layout.
constexpr std::size_t kQmx = 1, kByte3 = 3, kProduct = 4, kProductLength = 40, kFeature = 44, kSerial = 45,
                      kVersionMajor = 49, kVersionMinor = 50, kVersionValue = 51;

constexpr std::uint8_t kButtonReport = 0x80;
constexpr std::uint8_t kBarcodeReport = 0x8C;
constexpr std::size_t kBarcodeLength = 40;
constexpr std::uint8_t kTextAccepted = 0x80;

// The one-byte commands: no argument, no reply.
constexpr std::uint8_t kOneByteCommands[] = {0x04, 0x05, 0x07, 0x08, 0x09, 0x0A, 0x13, 0x16};

// Block writes and the reading codes they fill.
std::uint8_t ReadCodeOf(std::uint8_t writeCode) { return static_cast<std::uint8_t>(writeCode | 0x80); }

}  // namespace

SimTrx3Recorder::SimTrx3Recorder(std::string name, HidAttributes attributes, std::u16string serial, Identity identity)
    : SimHidDevice(std::move(name), kTrx3ReportDescriptor, attributes, std::move(serial)),
      m_identity(std::move(identity)) {
  // The product field takes bytes 4 to 43 of the identity reply; a longer string would be copied
  // over the feature byte at 44 and what follows.
  if (m_identity.productString.size() > kProductLength)
    throw std::invalid_argument("device " + Name() + ": product string longer than 40 characters");
}

SimTrx3Recorder::Identity SimTrx3Recorder::CurrentIdentity() const {
  std::lock_guard lock(m_stateMutex);
  return m_identity;
}

std::uint8_t SimTrx3Recorder::LedState() const {
  std::lock_guard lock(m_stateMutex);
  return m_ledState;
}

std::array<std::uint8_t, 6> SimTrx3Recorder::Clock() const {
  std::lock_guard lock(m_stateMutex);
  return m_clock;
}

// A block never written reads as zeros. Byte 0 is always set to the reading code, because a block
// stored by a write command still begins with the writing code.
SimTrx3Recorder::Frame SimTrx3Recorder::SettingsBlock(std::uint8_t readCode) const {
  std::lock_guard lock(m_stateMutex);
  const auto it = m_settings.find(readCode);
  Frame block = it != m_settings.end() ? it->second : Frame{};
  block[0] = readCode;
  return block;
}

// Only blocks under 0x81, 0x91 and 0x92 can be read back by a command; the code is not checked
// here.
void SimTrx3Recorder::SetSettingsBlock(std::uint8_t readCode, const Frame& block) {
  std::lock_guard lock(m_stateMutex);
  m_settings[readCode] = block;
}

void SimTrx3Recorder::SetAcceptTexts(bool accept) {
  std::lock_guard lock(m_stateMutex);
  m_acceptTexts = accept;
}

void SimTrx3Recorder::SetFlag(bool flag) {
  std::lock_guard lock(m_stateMutex);
  m_flag = flag;
}

std::vector<std::uint8_t> SimTrx3Recorder::Commands() const {
  std::lock_guard lock(m_stateMutex);
  return m_commands;
}

// Buttons 1 to 8 are bits 0 to 7 of byte 2, and 11 to 18 those of byte 3: buttons 3 and 12 down
// give 0x04 and 0x02. An empty list gives a report with no button down. A number outside both
// ranges throws before anything is planned.
void SimTrx3Recorder::PlanButtons(std::chrono::milliseconds at, const std::vector<std::uint32_t>& down) {
  std::vector<std::uint8_t> report(kFrameSize + 1, 0);
  report[1] = kButtonReport;
  for (std::uint32_t index : down) {
    if (index >= 1 && index <= 8)
      report[2] |= static_cast<std::uint8_t>(1u << (index - 1));
    else if (index >= 11 && index <= 18)
      report[3] |= static_cast<std::uint8_t>(1u << (index - 11));
    else
      throw std::invalid_argument("device " + Name() + ": no button " + std::to_string(index) +
                                  " (1 to 8 and 11 to 18)");
  }
  PlanInput(at, std::move(report));
}

void SimTrx3Recorder::PlanBarcode(std::chrono::milliseconds at, const std::string& text) {
  if (text.size() > kBarcodeLength)
    throw std::invalid_argument("device " + Name() + ": bar code longer than 40 characters");
  // The text starts at byte 2, after the id and the report code; the bytes behind a shorter code
  // stay 0.
  std::vector<std::uint8_t> report(kFrameSize + 1, 0);
  report[1] = kBarcodeReport;
  std::copy(text.begin(), text.end(), report.begin() + 2);
  PlanInput(at, std::move(report));
}

void SimTrx3Recorder::ReplyFrame(const Frame& frame) {
  std::array<std::uint8_t, kFrameSize + 1> report = {};
  std::copy(frame.begin(), frame.end(), report.begin() + 1);
  Reply(report);
}

std::uint32_t SimTrx3Recorder::OnOutputReport(std::size_t, std::span<const std::uint8_t> report) {
  // Byte 0 of the report is the id and is skipped. The frame starts as zeros, so bytes that a
  // short report lacks read as 0.
  Frame in = {};
  std::copy_n(report.begin() + 1, std::min(kFrameSize, report.size() - 1), in.begin());
  const std::uint8_t code = in[0];
  // All bytes after the code start at 0, which is what a reply shows for anything not filled in
  // below.
  Frame out = {code};
  bool reply = false;
  {
    std::lock_guard lock(m_stateMutex);
    switch (code) {
      case 0x82:
        // Low byte first: 0x1234 goes out as 0x34, 0x12.
        out[kQmx] = static_cast<std::uint8_t>(m_identity.qmxNumber);
        out[kQmx + 1] = static_cast<std::uint8_t>(m_identity.qmxNumber >> 8);
        out[kByte3] = m_identity.byte3;
        // No terminator is copied: a shorter name is followed by the zeros already there, and one
        // of 40 characters fills the field to its end.
        std::memcpy(&out[kProduct], m_identity.productString.data(), m_identity.productString.size());
        out[kFeature] = m_identity.featureIdentifier;
        for (std::size_t i = 0; i < 4; ++i)
          out[kSerial + i] = static_cast<std::uint8_t>(m_identity.serialNumber >> (8 * i));
        out[kVersionMajor] = m_identity.versionMajor;
        out[kVersionMinor] = m_identity.versionMinor;
        out[kVersionValue] = m_identity.versionValue;
        reply = true;
        break;
      case 0x02: {
        // The reverse of the 0x82 reply, with the same layout. The version bytes are not taken
        // over, so a host cannot change the firmware version this way.
        m_identity.qmxNumber = static_cast<std::uint16_t>(in[kQmx] | in[kQmx + 1] << 8);
        m_identity.byte3 = in[kByte3];
        const char* product = reinterpret_cast<const char*>(&in[kProduct]);
        // Ends at the first zero or after 40 characters, as a full field has no terminator.
        m_identity.productString.assign(product, ::strnlen(product, kProductLength));
        m_identity.featureIdentifier = in[kFeature];
        m_identity.serialNumber = 0;
        // Runs from the highest byte down, since the lowest is sent first: 78 56 34 12 gives
        // 0x12345678.
        for (std::size_t i = 4; i > 0; --i)
          m_identity.serialNumber = m_identity.serialNumber << 8 | in[kSerial + i - 1];
        break;
      }
      case 0x03:
        m_ledState = in[1];
        break;
      case 0x06:
        std::copy_n(in.begin() + 1, m_clock.size(), m_clock.begin());
        break;
      case 0x0B:
        // Keyed by byte 1; writing the same key again replaces its two bytes.
        m_entries[in[1]] = {in[2], in[3]};
        break;
      case 0x8B: {
        // The key is echoed in either case; an unknown one comes back with two zero bytes.
        const auto it = m_entries.find(in[1]);
        out[1] = in[1];
        if (it != m_entries.end()) std::tie(out[2], out[3]) = it->second;
        reply = true;
        break;
      }
      case 0x01:
      case 0x11:
      case 0x12:
        // Stored whole under the code that reads it, so a write with 0x11 is found by 0x91.
        m_settings[ReadCodeOf(code)] = in;
        break;
      case 0x81:
      case 0x91:
      case 0x92: {
        const auto it = m_settings.find(code);
        if (it != m_settings.end()) out = it->second;
        // The stored frame still carries the writing code in byte 0, so the reading code is put
        // back.
        out[0] = code;
        reply = true;
        break;
      }
      case 0x0D:  // the third text
      case 0x0E:  // the second text; bytes 5 to 8 confirm it
      case 0x0F:  // the first text
        // m_texts holds the first text at 0 to 15, the second at 16 to 19 and the third at 20 to
        // 23. When texts are refused nothing is stored, but the reply still goes out, with byte 2
        // left at 0.
        if (m_acceptTexts) {
          if (code == 0x0D) std::copy_n(in.begin() + 1, 4, m_texts.begin() + 20);
          if (code == 0x0E) std::copy_n(in.begin() + 1, 4, m_texts.begin() + 16);
          if (code == 0x0F) std::copy_n(in.begin() + 1, 16, m_texts.begin());
          out[2] = kTextAccepted;
        }
        reply = true;
        break;
      case 0x10:
        std::copy_n(in.begin() + 1, m_block12.size(), m_block12.begin());
        break;
      case 0x8D:
        out[1] = m_flag ? 1 : 0;
        reply = true;
        break;
      case 0x8F:
        // The three texts in one reply: bytes 1 to 16, 17 to 20 and 21 to 24.
        std::copy(m_texts.begin(), m_texts.end(), out.begin() + 1);
        reply = true;
        break;
      default:
        // Listed codes are recorded in order of arrival, repeats included. Any other code is
        // ignored, and its write still succeeds.
        if (std::find(std::begin(kOneByteCommands), std::end(kOneByteCommands), code) != std::end(kOneByteCommands))
          m_commands.push_back(code);
        break;
    }
  }
  // Sent after the state lock is released; the reply is already complete in `out`.
  if (reply) ReplyFrame(out);
  return platform::ERROR_SUCCESS;
}

nlohmann::json SimTrx3Recorder::Report() const {
  nlohmann::json report = SimHidDevice::Report();
  std::lock_guard lock(m_stateMutex);
  char version[8];
  // The minor number is padded to three digits: 1 and 7 give "1.007". The buffer just holds
  // "255.255" and its terminator.
  std::snprintf(version, sizeof version, "%u.%03u", m_identity.versionMajor, m_identity.versionMinor);
  report["identity"] = {{"qmxNumber", m_identity.qmxNumber},
                        {"productString", m_identity.productString},
                        {"featureIdentifier", m_identity.featureIdentifier},
                        {"serialNumber", m_identity.serialNumber},
                        {"firmwareVersion", version}};
  report["ledState"] = m_ledState;
  report["clock"] = m_clock;
  report["commands"] = m_commands;
  return report;
}

}  // namespace hestora::devices::sim
