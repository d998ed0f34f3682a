// The command channel of the later TRX recorders: a second handle on the
// recorder's own HID collection, opened for one command at a time, carrying
// 64-byte frames (byte 0 the command code). It reads the recorder's identity
// block once at Open and keeps it; setting one of its fields writes the whole
// block back.
//
// Replies are the next input report of the collection. The platform's
// synchronous read waits a bounded time, so a silent recorder fails the
// command with ERR_READ_REPORT instead of hanging the caller.
//
// No lock of its own: its owner calls it inside the HID manager's lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "mvkusblb/device/HidInterface.h"

namespace hestora::mvkusblb {

inline constexpr std::size_t kTrx3FrameSize = 64;
using Trx3Frame = std::array<std::uint8_t, kTrx3FrameSize>;

class Trx3CommandInterface : public HidInterface {
 public:
  // TransferBlock codes that send the caller's block as it stands, with and
  // without reading a reply.
  static constexpr std::uint32_t kOwnCodeWithReply = 9990;
  static constexpr std::uint32_t kOwnCodeWithoutReply = 9991;
  // SendClockValue: starts a clock frame.
  static constexpr std::uint32_t kClockStart = 214;
  // SetLedState: both LEDs off.
  static constexpr std::uint32_t kLedsOff = 101;
  // Texts the identity block holds.
  static constexpr std::size_t kProductStringLength = 40;
  static constexpr std::size_t kMaxSerialDigits = 10;  // a 32-bit decimal number

  Trx3CommandInterface() = default;
  ~Trx3CommandInterface() override;

  // Stores the path, reads the identity block and closes again. True when
  // the collection could be opened. A path longer than the stored one is
  // refused: cut, it could name another device.
  bool Open(const char* devicePath);
  void Reopen();
  std::int32_t Close();

  std::int32_t ReadIdentity();
  std::int32_t WriteIdentity();

  // The getters answer from what Open read; no device traffic.
  std::int32_t GetQMXNumber(std::uint16_t* number) const;
  std::int32_t SetQMXNumber(std::uint16_t number);
  std::int32_t GetSerialNumber(std::string* text) const;
  // Decimal text of at most kMaxSerialDigits digits that fits 32 bits, else
  // ERR_INVALID_PARAMETER and nothing changes. Text that is no number is 0.
  std::int32_t SetSerialNumber(const std::string& text);
  std::int32_t GetProductString(std::string* text) const;
  // At most kProductStringLength characters, else ERR_INVALID_PARAMETER.
  std::int32_t SetProductString(const std::string& text);
  std::int32_t GetFeatureIdentifier(std::uint16_t* value) const;
  std::int32_t SetFeatureIdentifier(std::uint16_t value);
  // Version text ("3.007") and the version value of the identity block.
  std::int32_t GetFirmwareVersion(std::string* text, std::uint32_t* value) const;

  // LED 0 or 1, value 0 to 3 (or kLedsOff).
  std::int32_t SetLedState(std::uint32_t led, std::uint32_t value);
  std::int32_t SetEntry(std::uint32_t first, std::uint32_t second, std::uint32_t third);
  // The key goes out; key, value and the third byte come back.
  std::int32_t QueryEntry(std::uint16_t* key, std::uint16_t* value, std::uint8_t* byte);
  // A frame of the code alone; no reply.
  std::int32_t SendCommand(std::uint8_t code);
  // Sends `block` with `code` in byte 0 (or as it stands for the two own
  // codes); for the reading codes the echoed reply replaces `block`.
  std::int32_t TransferBlock(std::uint32_t code, Trx3Frame& block);
  // The extended commands. Each argument must hold what its code moves
  // (e.g. 17 bytes of text for the first of 0x8F), else ERR_INVALID_PARAMETER
  // before anything is sent.
  std::int32_t SendCommandEx(std::uint32_t code, std::span<std::uint8_t> first, std::span<std::uint8_t> second,
                             std::span<std::uint8_t> third);
  // One step of the seven that assemble and send a clock frame; the counter
  // belongs to the caller.
  std::int32_t SendClockValue(std::uint32_t value, std::int32_t* counter);

  std::uint8_t LedState() const { return m_ledState; }

 private:
  // Reopen, write `frame`; with a reply, read it into `frame` and, when
  // `echo`, check its byte 0 against what was sent. Closes after success.
  std::int32_t Exchange(Trx3Frame& frame, bool reply, bool echo);
  std::int32_t Write(const Trx3Frame& frame);
  void ClearIdentity();

  std::uint8_t m_ledState = 0;
  char m_szDevicePath[kMaxPathLength] = {};
  std::uint32_t m_dwQMXNumber = 0;
  std::int32_t m_nIdentityByte3 = 0;
  std::int32_t m_dwFeatureIdentifier = 0;
  char m_szProductString[kProductStringLength + 1] = {};
  char m_szSerialNumber[kMaxSerialDigits + 1] = {};
  char m_szFirmwareVersion[8] = {};
  std::uint32_t m_dwVersionValue = 0;
  Trx3Frame m_clockFrame = {};
};

}  // namespace hestora::mvkusblb
