// A simulated later-generation TRX recorder: one vendor collection of 64-byte
// frames (65-byte reports with the id byte, no report ids) that answers the
// identity block and the recorder's 64-byte commands from its own state, and
// sends button and bar-code reports on the bus's clock.
//
// The frame a command carries is the output report after its id byte; a
// reply is an input report of the same shape, byte 1 the command it echoes.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/devices/sim/sim_hid_device.h"

namespace hestora::devices::sim {

// Usage page 0xFFA0, usage 1: 64 bytes in, 64 bytes out.
inline const std::vector<std::uint8_t> kTrx3ReportDescriptor = {0x06, 0xA0, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x09, 0x02,
                                                                0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40,
                                                                0x81, 0x02, 0x09, 0x03, 0x91, 0x02, 0xC0};

class SimTrx3Recorder : public SimHidDevice {
 public:
  static constexpr std::size_t kFrameSize = 64;
  using Frame = std::array<std::uint8_t, kFrameSize>;

  // What the recorder says of itself in its identity block.
  struct Identity {
    std::uint16_t qmxNumber = 0;
    std::uint8_t byte3 = 0;
    std::string productString;  // at most 40 characters
    std::uint8_t featureIdentifier = 0;
    std::uint32_t serialNumber = 0;
    std::uint8_t versionMajor = 0;
    std::uint8_t versionMinor = 0;
    std::uint8_t versionValue = 0;
  };

  SimTrx3Recorder(std::string name, HidAttributes attributes, std::u16string serial, Identity identity);

  Identity CurrentIdentity() const;
  std::uint8_t LedState() const;
  // The six values of the last clock frame.
  std::array<std::uint8_t, 6> Clock() const;
  // The settings block a reading code (0x81, 0x91, 0x92) answers with.
  Frame SettingsBlock(std::uint8_t readCode) const;
  void SetSettingsBlock(std::uint8_t readCode, const Frame& block);
  // Whether the text commands 0x0D to 0x0F are accepted (bit 7 of reply byte 2).
  void SetAcceptTexts(bool accept);
  void SetFlag(bool flag);  // what 0x8D answers
  // One-byte commands received, by code, in order.
  std::vector<std::uint8_t> Commands() const;

  // Input reports on the bus's clock: buttons (indices 1 to 8 and 11 to 18)
  // held down from `at` on, and a bar code of at most 40 characters.
  void PlanButtons(std::chrono::milliseconds at, const std::vector<std::uint32_t>& down);
  void PlanBarcode(std::chrono::milliseconds at, const std::string& text);

  const char* Type() const override { return "trx3"; }
  nlohmann::json Report() const override;  // + identity, ledState, clock, commands

 protected:
  std::uint32_t OnOutputReport(std::size_t collection, std::span<const std::uint8_t> report) override;

 private:
  void ReplyFrame(const Frame& frame);

  mutable std::mutex m_stateMutex;
  Identity m_identity;
  std::uint8_t m_ledState = 0;
  std::array<std::uint8_t, 6> m_clock = {};
  std::map<std::uint8_t, Frame> m_settings;  // by reading code
  std::map<std::uint8_t, std::pair<std::uint8_t, std::uint8_t>> m_entries;
  std::array<std::uint8_t, 24> m_texts = {};  // the three fields 0x8F answers with
  std::array<std::uint8_t, 12> m_block12 = {};
  bool m_acceptTexts = true;
  bool m_flag = false;
  std::vector<std::uint8_t> m_commands;
};

}  // namespace hestora::devices::sim
