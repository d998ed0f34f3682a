// The Talvio II microphone's firmware as its command channel shows it: it
// answers 9-byte command frames (byte 0 the command code) from its own state
// (QMX number, serial number, 19 parameters of a 7-bit value and a flag bit,
// option mode and value, entries, the three LED state bytes), and builds the
// button and bar-code reports the microphone sends by itself. No bus or
// device node here: the simulated bus and the emulated hidraw node both put
// it behind their reports.
//
// Frames:
//   0x01 parameter byte 7 := byte 8       0x81 reply byte 8 = parameter byte 8
//   0x02 LED bytes := bytes 6, 7, 8        0x83 reply byte 7 = mode, 8 = value
//   0x03 mode := byte 7, value := byte 8   0x86 reply bytes 1..8 = serial
//   0x04 entry byte 6 := (byte 7, byte 8); with byte 6 = 0xFF a query of
//        key byte 7, replied as 0x04 with bytes 6, 7, 8 = key, value, byte
//   0x06 serial := bytes 1..8              0x87 reply bytes 7, 8 = QMX hi, lo
//   0x07 QMX := byte 7 * 256 + byte 8      0x08 restart in firmware-upgrade mode
// Replies echo the command code in byte 0. Unknown codes and parameter
// indices above 18 change nothing (a read of one answers 0).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace hestora::devices::sim {

class Talvio2Firmware {
 public:
  static constexpr std::size_t kFrameSize = 9;
  static constexpr std::size_t kParameters = 19;
  static constexpr std::size_t kSerialLength = 8;
  // Button indices a button report carries: 1 to 8 in byte 8, 11 to 18 in byte 7.
  static constexpr std::uint8_t kButtonReport = 0x80;
  static constexpr std::uint8_t kBarcodeReport = 0x85;
  static constexpr std::uint8_t kEnterUpgradeMode = 0x08;
  using Frame = std::array<std::uint8_t, kFrameSize>;

  struct Entry {
    std::uint8_t value = 0;
    std::uint8_t byte = 0;
  };
  struct State {
    std::uint16_t qmxNumber = 0;
    std::string serial;                                  // at most 8 characters
    std::array<std::uint8_t, kParameters> parameters{};  // bit 7 the flag
    std::uint8_t optionMode = 0;
    std::uint8_t optionValue = 0;
    std::map<std::uint8_t, Entry> entries;
    std::array<std::uint8_t, 3> leds{};  // frame bytes 6, 7, 8
  };

  // What the firmware does wrong with the replies to one command code.
  struct Fault {
    enum class Kind {
      noReply,            // the reply is not sent
      buttonBeforeReply,  // a button report (`report`) goes out first
      wrongEcho,          // byte 0 of the reply is `echo`
    };
    Kind kind = Kind::noReply;
    std::uint8_t command = 0;
    std::optional<std::uint32_t> times = 1;  // none: every time
    Frame report{kButtonReport};
    std::uint8_t echo = 0;
  };

  // What one command frame gives.
  struct Answer {
    std::vector<Frame> replies;  // in the order sent
    bool enterUpgradeMode = false;
  };

  Talvio2Firmware();
  explicit Talvio2Firmware(State state);

  // Throws std::invalid_argument for a serial number above 8 characters.
  static void CheckState(const State& state);

  // A frame shorter than 9 bytes is taken as zero-filled; one longer is cut.
  // Thread-safe.
  Answer OnFrame(std::span<const std::uint8_t> frame);
  void AddFault(const Fault& fault);
  State Snapshot() const;
  std::uint32_t FramesReceived() const;

  // The button report with these indices down (1..8, 11..18; std::invalid_argument otherwise).
  static Frame ButtonReport(std::span<const unsigned> down);
  // The bar-code reports of `code` and its terminating zero, 8 bytes each.
  static std::vector<Frame> BarcodeReports(std::string_view code);

  // {qmxNumber, serial, parameters, optionMode, optionValue, entries, leds, framesReceived}
  nlohmann::json Report() const;

 private:
  // With m_mutex held: the reply to a read command, or none.
  std::optional<Frame> Execute(const Frame& frame, bool& enterUpgradeMode);
  void ApplyFaults(std::uint8_t command, Answer& answer);

  mutable std::mutex m_mutex;
  State m_state;
  struct ArmedFault {
    Fault fault;
    std::optional<std::uint32_t> left;
  };
  std::vector<ArmedFault> m_faults;
  std::uint32_t m_frames = 0;
};

}  // namespace hestora::devices::sim
