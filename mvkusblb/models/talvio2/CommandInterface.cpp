/*
 * Turns each microphone command into a 9-byte frame and reads the reply, where one is expected,
 * back into the same frame. BeginCommand opens the handle afresh and gives a zeroed frame with the
 * code in byte 0; the command fills in its arguments and hands the frame to Post, or to Exchange
 * for a reply. Success closes the handle, while a failed command leaves it open until the next
 * BeginCommand, Open or the destructor closes it. Open has to store a path first. The LED bytes
 * and the parameter cache persist between commands.
 */
#include "mvkusblb/models/talvio2/CommandInterface.h"

#include <algorithm>
#include <cstring>

#include "platform/core/last_error.h"

namespace {
constexpr const char* kLogUnit = "mvkusblb\\CommandInterface";
}
#include "mvkusblb/Log.h"

namespace hestora::mvkusblb {

namespace {
// A get code is its set code with the top bit added, 0x01 and 0x81 for instance. kEntry serves
// both directions and tells them apart by byte 6.
enum CommandCode : std::uint8_t {
  kSetParameter = 0x01,
  kSetLedState = 0x02,
  kSetOption = 0x03,
  kEntry = 0x04,
  kSetSerialNumber = 0x06,
  kSetQmxNumber = 0x07,
  kEnterUpgradeMode = 0x08,
  kButtonReport = 0x80,
  kGetParameter = 0x81,
  kGetOption = 0x83,
  kGetSerialNumber = 0x86,
  kGetQmxNumber = 0x87,
};
// Shares one byte with the parameter value, which leaves the low 7 bits, 0 to 127, for the value.
constexpr std::uint8_t kParameterFlag = 0x80;
constexpr std::uint8_t kQueryEntry = 0xFF;
// Per LED index 0 to 7: its bank-0 bit pair within its state byte.
constexpr std::uint32_t kLedPairBase[8] = {0, 2, 0, 2, 3, 2, 1, 0};

// Widens a reply byte as a signed number: 0x7F stays 0x007F, 0xFF becomes 0xFFFF and not 255.
std::uint16_t SignExtended(std::uint8_t byte) {
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<std::int8_t>(byte)));
}
}  // namespace

CommandInterface::CommandInterface() { MVK_LOG_FUNCTION("CommandInterface::CommandInterface()"); }

CommandInterface::~CommandInterface() {
  MVK_LOG_FUNCTION("CommandInterface::~CommandInterface()");
  Close();
}

bool CommandInterface::Open(const char* devicePath) {
  MVK_LOG_FUNCTION("CommandInterface::Open()");
  MVK_LOG_TEXT_PARAM("DevicePath", devicePath);
  // Has to come before the strcpy, which knows no bound. A refused path leaves the stored one as
  // it was.
  if (!DevicePathFits(devicePath)) {
    MVK_LOG_NUMERR(ERR_INVALID_PARAMETER, kDevicePathRefused);
    return false;
  }
  std::strcpy(m_szDevicePath, devicePath);
  Close();  // a handle a failed command left open
  const bool opened = OpenHidDevice(m_szDevicePath, false) != 0;
  // Each parameter request reopens the handle itself, so the open above mainly proves that the
  // collection can be opened. A failed parameter read does not change the result.
  if (opened) ReadAllParameters();
  Close();
  return opened;
}

void CommandInterface::Reopen() {
  Close();
  OpenHidDevice(m_szDevicePath, false);
}

std::int32_t CommandInterface::Close() {
  // The test makes Close callable at any time, also when the last command has closed the handle
  // already.
  if (IsOpen()) CloseHidDevice();
  return 1;
}

CommandInterface::Frame CommandInterface::BeginCommand(std::uint8_t code) {
  Reopen();
  Frame frame = {};
  frame[0] = code;
  return frame;
}

std::int32_t CommandInterface::Write(const Frame& request) {
  // HID_SUCCESS is 0, which is why the callers can use the result directly as their failure
  // condition.
  if (WriteCustomData(request.data(), request.size())) return HID_SUCCESS;
  MVK_LOG_NUMERR(ERR_WRITE_REPORT, "WriteCustomData() failed (ERR_WRITE_REPORT)");
  return ERR_WRITE_REPORT;
}

bool CommandInterface::Read(Frame& frame) {
  const bool read = ReadCustomData(frame.data(), frame.size()) != 0;
  // The error code has to be fetched straight after the read, before another call can replace it.
  // Each read sets the flag anew, so it describes the latest one.
  m_bReplyMissing = !read && platform::GetLastError() == platform::ERROR_SEM_TIMEOUT;
  return read;
}

std::int32_t CommandInterface::Post(const Frame& request) {
  if (const std::int32_t result = Write(request)) return result;
  Close();
  return HID_SUCCESS;
}

std::int32_t CommandInterface::Exchange(Frame& frame, Reply reply) {
  // Kept aside because the reply overwrites the request in the same frame.
  const std::uint8_t code = frame[0];
  if (const std::int32_t result = Write(frame)) return result;
  // Without this, bytes of the request, its code in byte 0 among them, could pass for a reply.
  frame.fill(0);
  if (!Read(frame)) return ERR_READ_REPORT;
  // The second read also renews m_bReplyMissing, so a timeout behind a button report still counts
  // as a missing reply.
  if (reply == Reply::EchoedAfterButton && frame[0] == kButtonReport) Read(frame);  // the echo check judges it
  if (reply != Reply::Unchecked && frame[0] != code) {
    MVK_LOG_NUMERR(ERR_READ_REPORT, "ReadCustomData() failed (Invalid Parameter)");
    return ERR_READ_REPORT;
  }
  Close();
  return HID_SUCCESS;
}

// The number travels high byte first in bytes 7 and 8: 0x0A and 0xF0 give 0x0AF0, which is 2800.
// On failure *qmx is not touched.
std::int32_t CommandInterface::GetQMXNumber(std::uint16_t* qmx) {
  MVK_LOG_FUNCTION("CommandInterface::GetQMXNumber()");
  Frame frame = BeginCommand(kGetQmxNumber);
  if (const std::int32_t result = Exchange(frame, Reply::Echoed)) return result;
  *qmx = static_cast<std::uint16_t>(frame[7] << 8 | frame[8]);
  MVK_LOG_VARIABLE("QMXNumber=", "%d", *qmx);
  return HID_SUCCESS;
}

std::int32_t CommandInterface::SetQMXNumber(std::uint16_t qmx) {
  MVK_LOG_FUNCTION("CommandInterface::SetQMXNumber()");
  MVK_LOG_PARAM("wQMXNumber", "%d", qmx);
  Frame frame = BeginCommand(kSetQmxNumber);
  frame[7] = static_cast<std::uint8_t>(qmx >> 8);
  frame[8] = static_cast<std::uint8_t>(qmx);
  return Post(frame);
}

std::int32_t CommandInterface::GetSerialNumber(char* buffer) {
  MVK_LOG_FUNCTION("CommandInterface::GetSerialNumber()");
  Frame frame = BeginCommand(kGetSerialNumber);
  if (const std::int32_t result = Exchange(frame, Reply::Echoed)) return result;
  // The serial number may fill all of bytes 1 to 8, leaving no room for a terminator in the frame,
  // so it is added in the caller's ninth character.
  std::memcpy(buffer, frame.data() + 1, kSerialLength);
  buffer[kSerialLength] = '\0';
  MVK_LOG_TEXT_PARAM("SerialNumber", buffer);
  return HID_SUCCESS;
}

std::int32_t CommandInterface::SetSerialNumber(const char* serial) {
  MVK_LOG_FUNCTION("CommandInterface::SetSerialNumber()");
  Frame frame = BeginCommand(kSetSerialNumber);
  if (serial == nullptr) return ERR_INVALID_PARAMETER;
  MVK_LOG_TEXT_PARAM("szSerialNumber", serial);
  const std::size_t length = std::strlen(serial);
  if (length > kSerialLength) {
    MVK_LOG_NUMERR(ERR_INVALID_PARAMETER, "serial number longer than 8 characters");
    return ERR_INVALID_PARAMETER;
  }
  // A shorter number is padded by the zeros of the fresh frame: "ABC" fills bytes 1 to 3 and
  // leaves 4 to 8 at 0.
  std::memcpy(frame.data() + 1, serial, length);
  return Post(frame);
}

// Changes one LED's two bits in the kept state and sends all three state bytes, so the other LEDs
// hold their setting. LEDs 1 and 2 share byte 0, LED 3 has byte 1, LEDs 4 to 7 share byte 2. The
// kept state changes before the write and is not taken back if that fails; the next call sends it
// again.
std::int32_t CommandInterface::SetLedState(std::uint32_t index, std::uint32_t bank, std::uint32_t value) {
  MVK_LOG_FUNCTION("CommandInterface::SetLedState()");
  MVK_LOG_PARAM("nLedIndex", "%d", index);
  MVK_LOG_PARAM("nBank", "%d", bank);
  MVK_LOG_PARAM("nValue", "%d", value);
  if (value == kLedAllOff) {
    std::memset(m_ledState, 0, sizeof m_ledState);
  } else {
    // LEDs 4 to 7 have one pair each in their byte, so a bank would reach into a neighbour's pair.
    if (index > 3) bank = 0;
    std::uint8_t* state = nullptr;
    if (index == 1 || index == 2) state = &m_ledState[0];
    if (index == 3) state = &m_ledState[1];
    if (index >= 4 && index <= 7) state = &m_ledState[2];
    // A pair beyond the byte changes none of its 8 bits.
    const std::uint64_t shift = 2 * (std::uint64_t{bank} + kLedPairBase[index & 7]);
    // LED 1 in bank 1 with value 3 gives shift 2 * (1 + 2) = 6 and sets 0xC0 in byte 0. The 64-bit
    // sum keeps a huge bank from wrapping round to a small shift. An index of 0 or above 7 finds
    // no byte, and the state goes out unchanged.
    if (state != nullptr && shift < 8) {
      *state = static_cast<std::uint8_t>((*state & ~(3u << shift)) | (value << shift));
    }
  }
  Frame frame = BeginCommand(kSetLedState);
  std::memcpy(frame.data() + 6, m_ledState, sizeof m_ledState);
  return Post(frame);
}

std::int32_t CommandInterface::ReadAllParameters() {
  MVK_LOG_FUNCTION("CommandInterface::ReadAllParameters()");
  std::int32_t result = HID_SUCCESS;
  for (std::uint16_t index = 0; index < kParameters; ++index) {
    // Starts at 0 for each request because a failed one leaves it alone; the cache then holds 0
    // for that parameter.
    std::uint16_t value = 0;
    result = GetParameterValue(index, &value);
    m_parameterCache[index] = value;
    // A microphone that lets one request run out of time is not asked for the
    // rest: each would hold the caller as long again.
    if (result == ERR_READ_REPORT && m_bReplyMissing) {
      MVK_LOG_NUMERR(index, "no reply to a parameter request, the remaining parameters are not read");
      // A timeout at index 5 clears entries 5 to 18, so no values from an earlier open remain.
      // Without the stop, 19 silent requests of up to 1000 ms each would add up.
      std::fill(m_parameterCache + index, m_parameterCache + kParameters, 0);
      break;
    }
  }
  // The result of the last request made; a failure before it, other than a timeout, is not
  // reported here.
  return result;
}

std::int32_t CommandInterface::GetParameter(std::uint16_t index, std::uint16_t* value, std::uint32_t* flag) {
  MVK_LOG_FUNCTION("CommandInterface::GetParameter()");
  MVK_LOG_PARAM("nIndex", "%d", index);
  // Cleared before the exchange, so *flag is defined even when the command fails; *value is
  // written on success alone.
  if (flag != nullptr) *flag = 0;
  Frame frame = BeginCommand(kGetParameter);
  frame[8] = static_cast<std::uint8_t>(index);
  if (const std::int32_t result = Exchange(frame, Reply::EchoedAfterButton)) return result;
  std::uint8_t received = frame[8];
  // 0x83 is split into flag 1 and value 3.
  if (received >= kParameterFlag) {
    if (flag != nullptr) *flag = 1;
    received -= kParameterFlag;
  }
  if (value != nullptr) *value = received;
  MVK_LOG_VARIABLE("ParameterValue=", "%d", received);
  return HID_SUCCESS;
}

std::int32_t CommandInterface::GetParameterValue(std::uint16_t index, std::uint16_t* value) {
  return GetParameter(index, value, nullptr);
}

std::int32_t CommandInterface::GetParameterFlag(std::uint16_t index, std::uint32_t* flag) {
  return GetParameter(index, nullptr, flag);
}

std::int32_t CommandInterface::SetParameter(std::uint16_t index, std::uint16_t value, std::uint32_t flag) {
  MVK_LOG_FUNCTION("CommandInterface::SetParameter()");
  MVK_LOG_PARAM("nIndex", "%d", index);
  MVK_LOG_PARAM("nValue", "%d", value);
  MVK_LOG_PARAM("bFlag", "%d", flag);
  // Checked before the handle is opened, and needed because the index also addresses the cache
  // below.
  if (index >= kParameters) return ERR_INVALID_PARAMETER;
  Frame frame = BeginCommand(kSetParameter);
  frame[7] = static_cast<std::uint8_t>(index);
  // The reverse of the split in GetParameter: value 3 with the flag set goes out as 0x83. The
  // index sits in byte 7 here, but in byte 8 of a get request.
  frame[8] = static_cast<std::uint8_t>(value + (flag != 0 ? kParameterFlag : 0));
  if (const std::int32_t result = Write(frame)) return result;
  // Reached after a successful write, so the cache keeps the previous value when the write fails.
  m_parameterCache[index] = value;
  Close();
  return HID_SUCCESS;
}

// Value and flag go out in one byte, so the flag is read first and written back with the new
// value. An equal value costs the read but no write.
std::int32_t CommandInterface::SetParameterValue(std::uint16_t index, std::uint16_t value) {
  MVK_LOG_FUNCTION("CommandInterface::SetParameterValue()");
  std::uint16_t current = 0;
  std::uint32_t flag = 0;
  if (const std::int32_t result = GetParameter(index, &current, &flag)) return result;
  if (current == value) return HID_SUCCESS;
  return SetParameter(index, value, flag);
}

std::int32_t CommandInterface::SetParameterFlag(std::uint16_t index, std::uint32_t flag) {
  MVK_LOG_FUNCTION("CommandInterface::SetParameterFlag()");
  std::uint16_t value = 0;
  std::uint32_t current = 0;
  if (const std::int32_t result = GetParameter(index, &value, &current)) return result;
  // current is 0 or 1, so a nonzero flag other than 1 does not match and is written again as set.
  if (current == flag) return HID_SUCCESS;
  return SetParameter(index, value, flag);
}

// Value and mode come in one reply, the value in byte 8 and the mode in byte 7. The reply's code
// is not compared.
std::int32_t CommandInterface::GetOptionValue(std::uint16_t* value) {
  MVK_LOG_FUNCTION("CommandInterface::GetOptionValue()");
  Frame frame = BeginCommand(kGetOption);
  if (const std::int32_t result = Exchange(frame, Reply::Unchecked)) return result;
  *value = SignExtended(frame[8]);
  return HID_SUCCESS;
}

std::int32_t CommandInterface::SetOptionValue(std::uint16_t value) {
  MVK_LOG_FUNCTION("CommandInterface::SetOptionValue()");
  MVK_LOG_PARAM("nValue", "%d", value);
  Frame frame = BeginCommand(kSetOption);
  frame[8] = static_cast<std::uint8_t>(value);
  return Post(frame);
}

std::int32_t CommandInterface::GetOptionMode(std::uint16_t* mode) {
  MVK_LOG_FUNCTION("CommandInterface::GetOptionMode()");
  Frame frame = BeginCommand(kGetOption);
  if (const std::int32_t result = Exchange(frame, Reply::Unchecked)) return result;
  *mode = SignExtended(frame[7]);
  return HID_SUCCESS;
}

std::int32_t CommandInterface::SetOptionMode(std::uint16_t mode) {
  MVK_LOG_FUNCTION("CommandInterface::SetOptionMode()");
  MVK_LOG_PARAM("nMode", "%d", mode);
  Frame current = BeginCommand(kGetOption);
  if (mode != 0 && mode != 1 && mode != 2 && mode != 255) return ERR_INVALID_PARAMETER;
  // If the current option bytes cannot be read, nothing is written. On success this closes the
  // handle, and the second BeginCommand opens it again.
  if (const std::int32_t result = Exchange(current, Reply::Unchecked)) return result;
  // The second frame keeps the option value as the microphone holds it.
  Frame frame = BeginCommand(kSetOption);
  frame[7] = static_cast<std::uint8_t>(mode);
  frame[8] = current[8];
  return Post(frame);
}

std::int32_t CommandInterface::SetEntry(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  MVK_LOG_FUNCTION("CommandInterface::SetEntry()");
  MVK_LOG_PARAM("a", "%d", a);
  MVK_LOG_PARAM("b", "%d", b);
  MVK_LOG_PARAM("c", "%d", c);
  Frame frame = BeginCommand(kEntry);
  frame[6] = static_cast<std::uint8_t>(a);
  frame[7] = static_cast<std::uint8_t>(b);
  frame[8] = static_cast<std::uint8_t>(c);
  return Post(frame);
}

// *key is both input and output: its low byte selects the entry, and the reply's byte 6 replaces
// it. The request carries the key one byte later, in byte 7, because byte 6 holds the query mark.
// On failure all three outputs stay as they were.
std::int32_t CommandInterface::QueryEntry(std::uint16_t* key, std::uint16_t* value, std::uint8_t* third) {
  MVK_LOG_FUNCTION("CommandInterface::QueryEntry()");
  MVK_LOG_PARAM("nKey", "%d", *key);
  Frame frame = BeginCommand(kEntry);
  frame[6] = kQueryEntry;
  frame[7] = static_cast<std::uint8_t>(*key);
  if (const std::int32_t result = Exchange(frame, Reply::Unchecked)) return result;
  *key = SignExtended(frame[6]);
  *value = SignExtended(frame[7]);
  *third = frame[8];
  return HID_SUCCESS;
}

std::int32_t CommandInterface::EnterUpgradeMode() {
  MVK_LOG_FUNCTION("CommandInterface::EnterUpgradeMode()");
  // No reply is awaited, so success means that the request was written, not that the microphone
  // has switched.
  return Post(BeginCommand(kEnterUpgradeMode));
}

}  // namespace hestora::mvkusblb
