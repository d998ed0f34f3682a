/*
 * Talks to a recorder over a second HID handle in 64-byte frames whose byte 0 is the command code.
 * Most commands build a frame and pass it to Exchange, which opens the collection, writes, reads
 * and checks a reply where one is wanted, and closes again. Open must come first: it stores the
 * path that Reopen uses and fills the identity fields. The identity getters answer from those
 * fields, and each identity setter changes one of them and sends the whole block. SendClockValue
 * stands apart, gathering its frame over several calls in m_clockFrame before it writes.
 */
#include "mvkusblb/models/trx/Trx3CommandInterface.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {
constexpr const char* kLogUnit = "mvkusblb\\Trx3CmdInterface";
}
#include "mvkusblb/Log.h"

namespace hestora::mvkusblb {

namespace {

// Byte 0 of a frame. The commands that fetch data have bit 7 set: 0x82 reads the identity block
// that 0x02 writes.
enum Command : std::uint8_t {
  kWriteIdentity = 0x02,
  kSetLedState = 0x03,
  kClock = 0x06,
  kSetEntry = 0x0B,
  kSetTextA = 0x0D,
  kSetTextAB = 0x0E,
  kSetTexts = 0x0F,
  kSetBlock12 = 0x10,
  kReadIdentity = 0x82,
  kQueryEntry = 0x8B,
  kReadFlag = 0x8D,
  kReadTexts = 0x8F,
};

// The identity block's layout.
constexpr std::size_t kQmxLow = 1, kByte3 = 3, kProduct = 4, kFeature = 44, kSerial = 45, kVersionMajor = 49,
                      kVersionMinor = 50, kVersionValue = 51;

// The result code of a clock value that comes out of its sequence.
constexpr std::int32_t kClockOutOfStep = ERR_EXCEPTION;

constexpr std::uint8_t kAccepted = 0x80;  // bit 7 of reply byte 2 of the text commands

// The codes after which TransferBlock reads a reply. A reading code missing from this test would
// be sent, but the caller's block would stay unchanged.
bool ReadsReply(std::uint32_t code) { return code == 0x81 || code == 0x91 || code == 0x92 || code == 9990; }

// The 2-bit code the recorder takes for an LED value 0 to 3.
constexpr std::uint8_t kLedCodes[4] = {3, 1, 2, 0};

}  // namespace

// A command that failed inside Exchange leaves its handle open, so one may still be held here.
Trx3CommandInterface::~Trx3CommandInterface() { Close(); }

// Runs in Open before the block is read, so a failed read leaves zeros and empty texts instead of
// the values of a recorder opened earlier.
void Trx3CommandInterface::ClearIdentity() {
  m_dwQMXNumber = 0;
  m_nIdentityByte3 = 0;
  m_dwFeatureIdentifier = 0;
  m_szProductString[0] = '\0';
  m_szSerialNumber[0] = '\0';
  m_szFirmwareVersion[0] = '\0';
  m_dwVersionValue = 0;
}

// The result tells only whether the first OpenHidDevice worked. A failed ReadIdentity is not
// reported; it shows as an identity of zeros and empty texts.
bool Trx3CommandInterface::Open(const char* devicePath) {
  MVK_LOG_FUNCTION("Trx3CommandInterface::Open()");
  MVK_LOG_TEXT_PARAM("DevicePath", devicePath);
  if (!DevicePathFits(devicePath)) {
    MVK_LOG_NUMERR(ERR_INVALID_PARAMETER, kDevicePathRefused);
    return false;
  }
  // The path is kept because every later command opens the collection anew from it.
  std::strcpy(m_szDevicePath, devicePath);
  const bool opened = OpenHidDevice(m_szDevicePath, false) != 0;
  ClearIdentity();
  ReadIdentity();
  Close();
  return opened;
}

// Closes first, so that a handle left open by a failed command is not lost when the new one is
// opened.
void Trx3CommandInterface::Reopen() {
  Close();
  OpenHidDevice(m_szDevicePath, false);
}

std::int32_t Trx3CommandInterface::Close() {
  if (IsOpen()) CloseHidDevice();
  return 1;
}

std::int32_t Trx3CommandInterface::Write(const Trx3Frame& frame) {
  if (WriteCustomData(frame.data(), frame.size()) == 0) {
    MVK_LOG_NUMERR(ERR_WRITE_REPORT, "WriteCustomData() failed (ERR_WRITE_REPORT)");
    return ERR_WRITE_REPORT;
  }
  return HID_SUCCESS;
}

// `frame` serves both directions: after a command with a reply the sent bytes are gone, without
// one the frame is unchanged. The error returns come before Close, so after a failure the handle
// stays open until the next Reopen, Close or the destructor.
std::int32_t Trx3CommandInterface::Exchange(Trx3Frame& frame, bool reply, bool echo) {
  Reopen();
  if (const std::int32_t result = Write(frame); result != HID_SUCCESS) return result;
  if (reply) {
    // Saved now because the reply lands in the same array.
    const std::uint8_t sent = frame[0];
    frame.fill(0);
    if (ReadCustomData(frame.data(), frame.size()) == 0) return ERR_READ_REPORT;
    // The next input report need not belong to this command; comparing its code with the one sent
    // keeps a foreign report from being taken for the answer.
    if (echo && frame[0] != sent) {
      MVK_LOG_NUMERR(ERR_READ_REPORT, "ReadCustomData() failed (Invalid Parameter)");
      return ERR_READ_REPORT;
    }
  }
  Close();
  return HID_SUCCESS;
}

// The fields change only after a reply that echoes 0x82. The number is in bytes 1 and 2, the
// product text in 4 to 43, the feature in 44, the serial number in 45 to 48 and the version from
// 49.
std::int32_t Trx3CommandInterface::ReadIdentity() {
  MVK_LOG_FUNCTION("Trx3CommandInterface::ReadIdentity()");
  Trx3Frame frame = {kReadIdentity};
  if (const std::int32_t result = Exchange(frame, true, true); result != HID_SUCCESS) return result;
  // Low byte first: 0x34 in byte 1 and 0x12 in byte 2 give 0x1234.
  m_dwQMXNumber = frame[kQmxLow + 1] * 256u + frame[kQmxLow];
  // No getter returns this byte; it is held so that WriteIdentity can send it back unchanged.
  m_nIdentityByte3 = static_cast<std::int8_t>(frame[kByte3]);
  m_dwFeatureIdentifier = static_cast<std::int8_t>(frame[kFeature]);
  // The text may use all 40 bytes, so its terminator goes into the extra element behind them.
  std::memcpy(m_szProductString, &frame[kProduct], kProductStringLength);
  m_szProductString[kProductStringLength] = '\0';
  std::uint32_t serial = 0;
  // Starts with the highest byte, which comes last in the frame: 01 02 00 00 becomes 0x0201, the
  // text "513".
  for (std::size_t i = 4; i > 0; --i) serial = serial << 8 | frame[kSerial + i - 1];
  std::snprintf(m_szSerialNumber, sizeof m_szSerialNumber, "%u", serial);
  // Two bytes of at most 255 make at most seven characters, "255.255", which with the terminator
  // exactly fill the 8-byte field.
  std::snprintf(m_szFirmwareVersion, sizeof m_szFirmwareVersion, "%u.%03u", frame[kVersionMajor], frame[kVersionMinor]);
  m_dwVersionValue = frame[kVersionValue];
  MVK_LOG_VARIABLE("m_dwQMXNumber=", "%d", m_dwQMXNumber);
  MVK_LOG_TEXT_PARAM("m_szSerialNumber", m_szSerialNumber);
  MVK_LOG_TEXT_PARAM("m_szFirmwareVersion", m_szFirmwareVersion);
  return HID_SUCCESS;
}

// Every field goes out from the cached values, so a setter can change one of them only because
// ReadIdentity has filled the others. The version bytes are not set and go out as 0.
std::int32_t Trx3CommandInterface::WriteIdentity() {
  MVK_LOG_FUNCTION("Trx3CommandInterface::WriteIdentity()");
  Trx3Frame frame = {kWriteIdentity};
  frame[kQmxLow] = static_cast<std::uint8_t>(m_dwQMXNumber);
  frame[kQmxLow + 1] = static_cast<std::uint8_t>(m_dwQMXNumber >> 8);
  frame[kByte3] = static_cast<std::uint8_t>(m_nIdentityByte3);
  // The terminator is not copied; the zeros the frame starts with follow a text shorter than 40
  // characters.
  std::memcpy(&frame[kProduct], m_szProductString, std::strlen(m_szProductString));
  frame[kFeature] = static_cast<std::uint8_t>(m_dwFeatureIdentifier);
  std::uint32_t serial = 0;
  std::from_chars(m_szSerialNumber, m_szSerialNumber + std::strlen(m_szSerialNumber), serial);
  // The reverse of the loop in ReadIdentity: 513 goes out as 01 02 00 00.
  for (std::size_t i = 0; i < 4; ++i) frame[kSerial + i] = static_cast<std::uint8_t>(serial >> (8 * i));
  return Exchange(frame, false, false);
}

std::int32_t Trx3CommandInterface::GetQMXNumber(std::uint16_t* number) const {
  *number = static_cast<std::uint16_t>(m_dwQMXNumber);
  return HID_SUCCESS;
}

std::int32_t Trx3CommandInterface::SetQMXNumber(std::uint16_t number) {
  MVK_LOG_FUNCTION("Trx3CommandInterface::SetQMXNumber()");
  MVK_LOG_PARAM("wQMXNumber", "%d", number);
  m_dwQMXNumber = number;
  return WriteIdentity();
}

std::int32_t Trx3CommandInterface::GetSerialNumber(std::string* text) const {
  *text = m_szSerialNumber;
  return HID_SUCCESS;
}

std::int32_t Trx3CommandInterface::SetSerialNumber(const std::string& text) {
  MVK_LOG_FUNCTION("Trx3CommandInterface::SetSerialNumber()");
  MVK_LOG_TEXT_PARAM("szSerialNumber", text.c_str());
  // Parsed into 64 bits so that a ten-digit text can be compared with the 32-bit limit: 4294967295
  // passes, 4294967296 is refused. Longer text fails on its length, whatever from_chars made of
  // it.
  std::uint64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.size() > kMaxSerialDigits || value > std::numeric_limits<std::uint32_t>::max()) {
    MVK_LOG_NUMERR(ERR_INVALID_PARAMETER, "Serial number is no 32-bit number");
    return ERR_INVALID_PARAMETER;
  }
  std::memcpy(m_szSerialNumber, text.c_str(), text.size() + 1);
  return WriteIdentity();
}

std::int32_t Trx3CommandInterface::GetProductString(std::string* text) const {
  *text = m_szProductString;
  return HID_SUCCESS;
}

std::int32_t Trx3CommandInterface::SetProductString(const std::string& text) {
  MVK_LOG_FUNCTION("Trx3CommandInterface::SetProductString()");
  MVK_LOG_TEXT_PARAM("szProductString", text.c_str());
  if (text.size() > kProductStringLength) {
    MVK_LOG_NUMERR(ERR_INVALID_PARAMETER, "Product string longer than 40 characters");
    return ERR_INVALID_PARAMETER;
  }
  // The extra byte is the terminator; the limit checked above leaves room for it.
  std::memcpy(m_szProductString, text.c_str(), text.size() + 1);
  return WriteIdentity();
}

std::int32_t Trx3CommandInterface::GetFeatureIdentifier(std::uint16_t* value) const {
  *value = static_cast<std::uint16_t>(m_dwFeatureIdentifier);
  return HID_SUCCESS;
}

std::int32_t Trx3CommandInterface::SetFeatureIdentifier(std::uint16_t value) {
  MVK_LOG_FUNCTION("Trx3CommandInterface::SetFeatureIdentifier()");
  MVK_LOG_PARAM("wFeatureIdentifier", "%d", value);
  m_dwFeatureIdentifier = value;
  return WriteIdentity();
}

std::int32_t Trx3CommandInterface::GetFirmwareVersion(std::string* text, std::uint32_t* value) const {
  *text = m_szFirmwareVersion;
  *value = m_dwVersionValue;
  return HID_SUCCESS;
}

// Byte 1 of the frame carries both LEDs with two bits each, so the last state is kept in
// m_ledState and only the named LED's bits are replaced. From 0xFF, LED 1 with value 1 clears bits
// 2 and 3 to 0xF3, then sets code 1 there, giving 0xF7. An LED or value out of range sends the
// kept state again.
std::int32_t Trx3CommandInterface::SetLedState(std::uint32_t led, std::uint32_t value) {
  MVK_LOG_FUNCTION("Trx3CommandInterface::SetLedState()");
  MVK_LOG_PARAM("led", "%d", led);
  MVK_LOG_PARAM("value", "%d", value);
  if (value == kLedsOff) {
    // Puts code 3 in each pair of bits, the code kLedCodes gives for value 0.
    m_ledState = 0xFF;
  } else if (value < 4 && led < 2) {
    const unsigned shift = 2 * led;
    m_ledState = static_cast<std::uint8_t>((m_ledState & ~(3u << shift)) | (kLedCodes[value] << shift));
  }
  Trx3Frame frame = {kSetLedState, m_ledState};
  return Exchange(frame, false, false);
}

// Each argument goes out as one byte, so 300 would be sent as 44.
std::int32_t Trx3CommandInterface::SetEntry(std::uint32_t first, std::uint32_t second, std::uint32_t third) {
  MVK_LOG_FUNCTION("Trx3CommandInterface::SetEntry()");
  Trx3Frame frame = {kSetEntry, static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second),
                     static_cast<std::uint8_t>(third)};
  return Exchange(frame, false, false);
}

// Only the low byte of *key is sent. The reply's byte 0 is not compared with the command code, and
// the outputs stay untouched when the exchange fails.
std::int32_t Trx3CommandInterface::QueryEntry(std::uint16_t* key, std::uint16_t* value, std::uint8_t* byte) {
  MVK_LOG_FUNCTION("Trx3CommandInterface::QueryEntry()");
  Trx3Frame frame = {kQueryEntry, static_cast<std::uint8_t>(*key)};
  if (const std::int32_t result = Exchange(frame, true, false); result != HID_SUCCESS) return result;
  *key = frame[1];
  *value = frame[2];
  *byte = frame[3];
  return HID_SUCCESS;
}

std::int32_t Trx3CommandInterface::SendCommand(std::uint8_t code) {
  MVK_LOG_FUNCTION("Trx3CommandInterface::SendCommand()");
  MVK_LOG_PARAM("code", "%d", code);
  Trx3Frame frame = {code};
  return Exchange(frame, false, false);
}

std::int32_t Trx3CommandInterface::TransferBlock(std::uint32_t code, Trx3Frame& block) {
  MVK_LOG_FUNCTION("Trx3CommandInterface::TransferBlock()");
  MVK_LOG_PARAM("code", "%d", code);
  // Works on a copy, so the caller's block keeps its content when the exchange fails or the code
  // reads no reply.
  Trx3Frame frame = block;
  // For 9990 and 9991, which do not fit into a byte, the caller's byte 0 is both the command sent
  // and the echo expected.
  if (code != kOwnCodeWithReply && code != kOwnCodeWithoutReply) frame[0] = static_cast<std::uint8_t>(code);
  const bool reply = ReadsReply(code);
  if (const std::int32_t result = Exchange(frame, reply, true); result != HID_SUCCESS) return result;
  if (reply) block = frame;
  return HID_SUCCESS;
}

std::int32_t Trx3CommandInterface::SendCommandEx(std::uint32_t code, std::span<std::uint8_t> first,
                                                 std::span<std::uint8_t> second, std::span<std::uint8_t> third) {
  MVK_LOG_FUNCTION("Trx3CommandInterface::SendCommandEx()");
  MVK_LOG_PARAM("code", "%d", code);
  // What each code sends of its first and second argument (the second at
  // `secondAt`), what it hands back in each, and whether a reply is read.
  struct Shape {
    std::uint8_t code;
    std::size_t firstOut, secondOut, secondAt, firstIn, secondIn, thirdIn;
    bool reply;
  };
  // Code 0x0F, for example, sends 16 bytes from byte 1 and 16 from byte 17. For 0x8F the sizes 17,
  // 5 and 5 include a terminator that is added here to the 16, 4 and 4 bytes taken from the reply.
  static constexpr Shape kShapes[] = {
      {kSetTextA, 4, 0, 0, 0, 0, 0, true},    {kSetTextAB, 4, 4, 5, 0, 0, 0, true},
      {kSetTexts, 16, 16, 17, 0, 0, 0, true}, {kSetBlock12, 12, 0, 0, 0, 0, 0, false},
      {kReadFlag, 0, 0, 0, 1, 0, 0, true},    {kReadTexts, 0, 0, 0, 17, 5, 5, true},
  };
  const Shape* shape = nullptr;
  for (const Shape& candidate : kShapes)
    if (candidate.code == code) shape = &candidate;
  if (shape == nullptr) {
    MVK_LOG_NUMERR(ERR_NOT_SUPPORTED, "Unknown extended command");
    return ERR_NOT_SUPPORTED;
  }
  // The copies below use fixed counts without checks of their own, so this test has to stay ahead
  // of them and of the read of first[0].
  if (first.size() < std::max(shape->firstOut, shape->firstIn) ||
      second.size() < std::max(shape->secondOut, shape->secondIn) || third.size() < shape->thirdIn) {
    MVK_LOG_NUMERR(ERR_INVALID_PARAMETER, "Argument buffer too small");
    return ERR_INVALID_PARAMETER;
  }
  if ((code == kSetTextA || code == kSetTextAB) && first[0] == 0) return ERR_INVALID_PARAMETER;

  Trx3Frame frame = {shape->code};
  std::copy_n(first.begin(), shape->firstOut, frame.begin() + 1);
  // Without a second argument the count is 0, so a `secondAt` of 0 does not overwrite the command
  // code.
  std::copy_n(second.begin(), shape->secondOut, frame.begin() + static_cast<std::ptrdiff_t>(shape->secondAt));
  if (const std::int32_t result = Exchange(frame, shape->reply, true); result != HID_SUCCESS) return result;

  switch (code) {
    case kSetTextA:
    case kSetTextAB:
    case kSetTexts:
      // The frame holds the reply by now. An answer without bit 7 means the text was not accepted,
      // which is reported like a bad argument.
      return (frame[2] & kAccepted) != 0 ? HID_SUCCESS : ERR_INVALID_PARAMETER;
    case kReadFlag:
      first[0] = frame[1] & 1;
      return HID_SUCCESS;
    case kReadTexts:
      std::memcpy(first.data(), &frame[1], 16);
      first[16] = 0;
      std::memcpy(second.data(), &frame[17], 4);
      second[4] = 0;
      std::memcpy(third.data(), &frame[21], 4);
      third[4] = 0;
      return HID_SUCCESS;
    default:
      return HID_SUCCESS;
  }
}

// Takes seven calls with the same counter: 214 sets it to 1, five values fill bytes 1 to 5 and
// raise it to 6, and the sixth value fills byte 6 and sends the frame. Nothing reaches the
// recorder before that last call. A 214 at any point drops what was gathered and starts over.
std::int32_t Trx3CommandInterface::SendClockValue(std::uint32_t value, std::int32_t* counter) {
  MVK_LOG_FUNCTION("Trx3CommandInterface::SendClockValue()");
  MVK_LOG_PARAM("value", "%d", value);
  MVK_LOG_PARAM("counter", "%d", *counter);
  if (value == kClockStart) {
    m_clockFrame.fill(0);
    m_clockFrame[0] = kClock;
    *counter = 1;
    return HID_SUCCESS;
  }
  if (*counter >= 1 && *counter <= 5) {
    m_clockFrame[static_cast<std::size_t>(*counter)] = static_cast<std::uint8_t>(value);
    ++*counter;
    return HID_SUCCESS;
  }
  // Reached by a value without a preceding start, when the counter is 0, or by a counter outside 1
  // to 6.
  if (*counter != 6) {
    *counter = 0;
    MVK_LOG_NUMERR(kClockOutOfStep, "Clock value out of sequence");
    return kClockOutOfStep;
  }
  *counter = 0;
  // The counter is already 0 here, so a failed write ends the sequence too and the next try has to
  // begin with 214.
  m_clockFrame[6] = static_cast<std::uint8_t>(value);
  Reopen();
  const std::int32_t result = Write(m_clockFrame);
  Close();
  return result;
}

}  // namespace hestora::mvkusblb
