/*
 * Turns LED, mode and clock requests into output values and single-value commands, and turns
 * button usages into event messages. LED requests change the base's output value, while memory
 * card commands go out through the child interface, which must be attached first, and most are
 * followed by a status byte read back as a result code. A clock setting spans seven SetCommandMode
 * calls, linked by a counter that all recorders share. On the button side, FilterUsageLists leaves
 * flags that HandleButtonEvent then consumes, so the filter has to run before the events of the
 * same report. The subclasses differ in which extra messages they send around a press or release.
 */
#include "mvkusblb/models/trx/TRXHidDevice.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "mvkusblb/models/KorvaneDeviceSupport.h"
#include "platform/device_ids.h"

namespace {
constexpr const char* kLogUnit = "mvkusblb\\TrxDevices";
}
#include "mvkusblb/Log.h"

namespace hestora::mvkusblb {

using namespace hestora::platform;

// Zero means no clock setting is under way, so SetCommandMode reads its argument as a mode and not
// as a clock value.
std::int32_t TRXHidDevice::s_nClockBytesLeft = 0;

namespace {

constexpr const char* kWriteFailed = "WriteToDevice() failed";
constexpr const char* kClockWriteFailed = "SendCClockCommand: WriteToDevice() failed";
constexpr std::uint32_t kClockCommand = 0x83;
constexpr std::uint32_t kClockValues = 6;
constexpr std::uint32_t kModeNoReply = 220;
constexpr std::uint32_t kBarcodeInfo = 2;
// End of the range that is saved, loaded and handled for press and release alike.
constexpr std::uint32_t kLastTableButton = 12;
// Lies outside the configurable range; its table entry is 40, and the subclasses act on its press
// only.
constexpr std::uint32_t kExtraButton = 16;

struct StatusResult {
  std::int32_t result;
  const char* message;
};

// The result of a status reply of the memory card, logged with the status.
std::int32_t MapStatus(std::uint32_t status) {
  // Indexed by the status byte itself, so the order of the entries is the protocol. Status 3 gives
  // ERR_OUT_OF_SPACE, and 7 or more falls past the end and gives ERR_EXCEPTION. A null message
  // marks the one result that is not logged.
  static constexpr StatusResult kStatuses[] = {
      {HID_SUCCESS, nullptr},
      {ERR_FILE_NOT_FOUND, "File not found on USB-Mass Storage Device"},
      {ERR_INVALID_FILE_STRUCTURE, "Invalid File-Structure"},
      {ERR_OUT_OF_SPACE, "USB-Mass Storage Device is out of space"},
      {ERR_INVALID_PARAMETER, "Command not supported"},
      {ERR_WRITE_PROTECTED, "Disk write protected"},
      {ERR_NO_DISK, "No Disk"},
  };
  const StatusResult found =
      status < std::size(kStatuses) ? kStatuses[status] : StatusResult{ERR_EXCEPTION, "Unknown error code"};
  if (found.message != nullptr) MVK_LOG_NUMERR(status, found.message);
  return found.result;
}

// Usages the subclasses handle: the table's first twelve and the extra
// button, whose release means nothing.
bool HandledBySubclass(std::uint32_t usage, bool pressed) {
  return (usage >= 1 && usage <= kLastTableButton) || (usage == kExtraButton && pressed);
}

// Two or more changes in one report arm the filter, which lets the handler swallow one
// slide-switch press; a report with fewer changes disarms it again.
void SetSlideSwitchFilter(std::uint32_t& filter, std::uint32_t buttonChanges) { filter = buttonChanges >= 2 ? 1 : 0; }

}  // namespace

TRXHidDevice::TRXHidDevice(std::uint16_t productId) : m_wRecognisedProductId(productId) {
  MVK_LOG_FUNCTION("TRXHidDevice::TRXHidDevice()");
  SetCategory(HID_CATEGORY_TRX);
  SetButtonRange(1, kLastTableButton);
  // Indexed by usage. Each entry for usages 1 to 12 is the even press message, and the release
  // message is that plus one: usage 5 gives 4 when pressed and 5 when released. The number 1 fills
  // the usages 13 to 15, which the button handlers reject before any lookup.
  static constexpr std::uint32_t kMessages[] = {0, 2, 14, 8, 10, 4, 6, 30, 12, 32, 34, 36, 38, 1, 1, 1, 40};
  std::copy(std::begin(kMessages), std::end(kMessages), ButtonMessages());
}

TRXHidDevice::~TRXHidDevice() = default;

std::int32_t TRXHidDevice::CloseHidDevice() {
  MVK_LOG_FUNCTION("TRXHidDevice::CloseHidDevice()");
  // The child interface is a separate HID collection with its own open state, so closing the base
  // alone would leave it open.
  m_childInterface.CloseHidDevice();
  return UsbHidDevice::CloseHidDevice();
}

std::uint16_t TRXHidDevice::ProductId() const {
  // The attributes hold zero until they have been read; up to then the id given to the constructor
  // names the model.
  return Attributes().ProductID != 0 ? Attributes().ProductID : m_wRecognisedProductId;
}

const char* TRXHidDevice::GetDeviceType() {
  switch (ProductId()) {
    case ids::PID_TRX3200:
      return "TRX3200";
    case ids::PID_TRX3300_00:
      return "TRX3300_00";
    case ids::PID_TRX3300_52:
      return "TRX3300_52";
    case ids::PID_TRX3400_00:
      return "TRX3400_00";
    case ids::PID_TRX3400_52:
      return "TRX3400_52";
    case ids::PID_TRX3600_00:
      return "TRX3600_00";
    case ids::PID_TRX3600_52:
      return "TRX3600_52";
    case ids::PID_TRX3700_00:
      return "TRX3700_00";
    case ids::PID_TRX3700_52:
      return "TRX3700_52";
    case ids::PID_TRX4200_00:
      return "TRX4200_00";
    case ids::PID_TRX4200_52:
      return "TRX4200_52";
    case ids::PID_TRX4300_00:
      return "TRX4300_00";
    case ids::PID_TRX4300_52:
      return "TRX4300_52";
    case ids::PID_TRZ4400:
      return "TRZ4400";
    default:
      // Also the name for a product id of zero or one not listed above.
      return "TRX3100";
  }
}

std::int32_t TRXHidDevice::SetLedMode(std::uint32_t dwLedMode) {
  MVK_LOG_FUNCTION("TRXHidDevice::SetLedMode()");
  MVK_LOG_PARAM("dwLedMode", "%d", dwLedMode);
  if (GetDeviceHandle() == INVALID_HANDLE_VALUE) return ERR_DEVICE_NOT_OPEN;
  // Each mode sets one LED's two bits and keeps the other's.
  const std::uint32_t v = OutputValue();
  // Stays 0xFF for a mode outside 102 to 109, so 0x7F is written. Within the ranges two bits
  // change: with 0x0F as the current value, mode 107 gives (0x0F & 0xF3) | (1 << 2), which is
  // 0x07.
  std::uint32_t value = 0xFF;
  if (dwLedMode >= 102 && dwLedMode <= 105) value = (v & 0xFC) | (dwLedMode - 102);
  if (dwLedMode >= 106 && dwLedMode <= 109) value = (v & 0xF3) | ((dwLedMode - 106) << 2);
  return WriteOutputValue(*this, OutputValue(), value & 0x7F);
}

std::int32_t TRXHidDevice::DisplayState(std::uint32_t dwState) {
  MVK_LOG_FUNCTION("TRXHidDevice::DisplayState()");
  MVK_LOG_PARAM("dwState", "%d", dwState);
  // Both LED fields start from all ones, so the result does not depend on earlier LED calls. State
  // 9 then writes 0x0D through mode 103, and state 6 writes 0x03 through mode 106.
  OutputValue() = 0x0F;
  switch (dwState) {
    case 6:
      return SetLedMode(106);
    case 7:
      return SetLedMode(102);
    case 8:
      return SetLedMode(107);
    case 9:
      return SetLedMode(103);
    case 10:
      SetLedMode(106);
      return SetLedMode(102);
    default:
      // Mode 101 lies in neither LED range, so SetLedMode writes 0x7F.
      return SetLedMode(101);
  }
}

bool TRXHidDevice::MapCommandMode(std::uint32_t dwMode, std::uint32_t* commandValue, bool* bReply) {
  struct ModeCommand {
    std::uint32_t mode;
    std::uint32_t command;
  };
  // Mode 214 is absent because SetCommandMode hands it to the clock handling before it looks here.
  // Every mode in this table expects a status reply.
  static constexpr ModeCommand kCommands[] = {{210, 0x01}, {211, 0x81}, {212, 0x02}, {213, 0x82},
                                              {215, 0x04}, {216, 0x05}, {217, 0x06}, {218, 0x87}};
  for (const ModeCommand& entry : kCommands) {
    if (entry.mode != dwMode) continue;
    *commandValue = entry.command;
    *bReply = true;
    return true;
  }
  return false;
}

std::int32_t TRXHidDevice::WriteCommand(std::uint32_t value, const char* failureText) {
  if (m_childInterface.WriteToDevice(value)) return HID_SUCCESS;
  MVK_LOG_NUMERR(ERR_WRITE_REPORT, failureText);
  return ERR_WRITE_REPORT;
}

// Call only after a command that is answered, since the reply belongs to the command written last.
std::int32_t TRXHidDevice::ReadStatus() {
  std::uint32_t value = 0;
  if (!m_childInterface.ReadFromDevice(0, &value)) return ERR_READ_REPORT;
  // The status is the byte after the report id, which is 0 here.
  return MapStatus(value & 0xFF);
}

std::int32_t TRXHidDevice::SetCommandMode(std::uint32_t dwParam, std::uint32_t dwMode) {
  MVK_LOG_FUNCTION("TRXHidDevice::SetCommandMode()");
  MVK_LOG_PARAM("dwParam", "%d", dwParam);
  MVK_LOG_PARAM("dwMode", "%d", dwMode);
  if (GetDeviceHandle() == INVALID_HANDLE_VALUE) return ERR_DEVICE_NOT_OPEN;
  // Must come before every other reading of dwMode. While clock values are outstanding the
  // argument is data, and a value that happened to equal a mode number would otherwise be run as
  // that mode. Mode 214 itself starts the setting again at any point.
  if (s_nClockBytesLeft > 0 || dwMode == kModeClock) return SendCClockCommand(dwMode);
  if (dwMode == HID_MODE_SEQUENCE_ON || dwMode == HID_MODE_SEQUENCE_OFF) {
    m_modes.sequenceEnabled = dwMode == HID_MODE_SEQUENCE_ON ? 1 : 0;
    return HID_SUCCESS;
  }
  std::uint32_t command = 0;
  bool reply = false;
  // Virtual, so a subclass can add modes; one that no table knows is refused before anything is
  // written.
  if (!MapCommandMode(dwMode, &command, &reply)) return ERR_NOT_SUPPORTED;
  if (const std::int32_t result = WriteCommand(command, kWriteFailed); result != HID_SUCCESS) return result;
  return reply ? ReadStatus() : HID_SUCCESS;
}

// Handles one call of a clock setting. Mode 214 writes 0x83 and sets the counter to 6, the next
// five calls write their value and take it down to 1, and the sixth value is written and followed
// by the status reply. The results of the earlier calls therefore only tell whether the write
// worked.
std::int32_t TRXHidDevice::SendCClockCommand(std::uint32_t dwMode) {
  MVK_LOG_FUNCTION("TRXHidDevice::SendCClockCommand()");
  MVK_LOG_PARAM("dwMode", "%d", dwMode);
  std::uint32_t value = dwMode;
  if (dwMode == kModeClock) {
    s_nClockBytesLeft = kClockValues;
    value = kClockCommand;
  } else if (s_nClockBytesLeft >= 2) {
    --s_nClockBytesLeft;
  } else if (s_nClockBytesLeft == 1) {
    // Cleared before the write, so the setting is over whether or not the last value gets through.
    s_nClockBytesLeft = 0;
    if (const std::int32_t result = WriteCommand(value, kClockWriteFailed); result != HID_SUCCESS) return result;
    return ReadStatus();
  } else {
    s_nClockBytesLeft = 0;
    return ERR_EXCEPTION;
  }
  const std::int32_t result = WriteCommand(value, kClockWriteFailed);
  // A failed write abandons the setting, and the next call is read as a mode again.
  if (result != HID_SUCCESS) s_nClockBytesLeft = 0;
  return result;
}

std::int32_t TRXHidDevice::SetDirectMode(std::uint32_t value) {
  MVK_LOG_FUNCTION("TRXHidDevice::SetDirectMode()");
  MVK_LOG_PARAM("Set", "%d", value);
  m_modes.directMode = value;
  return HID_SUCCESS;
}

std::int32_t TRXHidDevice::GetDirectMode(std::uint32_t* value) {
  MVK_LOG_FUNCTION("TRXHidDevice::GetDirectMode()");
  *value = m_modes.directMode;
  return HID_SUCCESS;
}

std::int32_t TRXHidDevice::AddChildInterface(const char* devicePath, const HIDP_CAPS& caps) {
  MVK_LOG_FUNCTION("TRXHidDevice::AddChildInterface()");
  MVK_LOG_TEXT_PARAM("DevicePath", devicePath);
  // Only the first collection with the expected number of button capabilities is taken; 0 tells
  // that this one was not attached.
  if (m_childInterface.IsOpen() || caps.NumberInputButtonCaps != kChildButtonCaps) return 0;
  return m_childInterface.OpenHidDevice(devicePath, false);
}

std::int32_t TRXHidDevice::AddDeviceInfo(std::uint32_t infoCode) {
  MVK_LOG_FUNCTION("TRXHidDevice::AddDeviceInfo()");
  MVK_LOG_PARAM("infoCode", "%d", infoCode);
  // Other codes are ignored but still answered with 1.
  if (infoCode == kBarcodeInfo) {
    MVK_LOG_COMMENT("AddDeviceInfo: TRX Barcode");
    SetAdditionalInfo(kBarcodeInfo);
  }
  return 1;
}

void TRXHidDevice::SaveConfigurationValues(HKEY key) {
  MVK_LOG_FUNCTION("TRXHidDevice::SaveConfigurationValues()");
  // If the button assignment cannot be saved, the sequence setting is not written either.
  if (!SaveButtonAssignment(key, ButtonMessages(), FirstButton(), LastButton())) return;
  const LSTATUS status = RegSetDword(key, kSequenceEnabledValue, m_modes.sequenceEnabled);
  if (status != ERROR_SUCCESS) MVK_LOG_NUMERR(status, "failed to Set Value from Registry");
}

void TRXHidDevice::LoadConfigurationValues(HKEY key) {
  MVK_LOG_FUNCTION("TRXHidDevice::LoadConfigurationValues()");
  // Unlike the classic microphones, a recorder without its button subkey
  // reads nothing more.
  if (!LoadButtonAssignment(key, ButtonMessages(), FirstButton(), LastButton())) return;
  // A missing value is logged and leaves the current sequence setting as it is.
  if (const auto enabled = RegGetDword(key, kSequenceEnabledValue))
    m_modes.sequenceEnabled = *enabled;
  else
    MVK_LOG_NUMERR(ERROR_FILE_NOT_FOUND, "failed to Query Value from Registry");
}

std::uint32_t TRXHidDevice::MessageOf(std::uint32_t usage) const {
  // The bound keeps a usage reported by the device from indexing past the message table.
  return usage < kMaxUsages ? ButtonMessages()[usage] : 0;
}

std::int32_t TRXHidDevice::HandleButtonEvent(std::uint32_t usage, bool pressed, std::uint32_t* messageValue) {
  std::uint32_t out = kNoMessage;
  if (usage >= 1 && usage <= kLastTableButton) out = MessageOf(usage) + (pressed ? 0 : 1);
  *messageValue = out;
  if (out != kNoMessage) SendDeviceData(HID_EVENT_BUTTON, out);
  return 1;
}

// International handling.

const char* Trx3600IntHidDevice::GetDeviceType() {
  return ProductId() == ids::PID_TRX4300_00 ? "TRX4300_00" : "TRX3600_00";
}

// The first pressed usage with message 4 or 2 decides the play state: 4 sets it, 2 clears it, and
// others leave it unchanged. HandleButtonEvent needs the answer when message 6 arrives, to choose
// its sequence.
void Trx3600IntHidDevice::FilterUsageLists(std::uint32_t usagesCompared) {
  for (std::uint32_t i = 0; i < usagesCompared && i < kMaxUsages; ++i) {
    const std::uint32_t message = Report().pressedUsages[i] != 0 ? MessageOf(Report().pressedUsages[i]) : 0;
    if (message != 4 && message != 2) continue;
    m_bPlayStateActive = message == 4 ? 1 : 0;
    break;
  }
  SetSlideSwitchFilter(Report().filterSlideSwitch, Report().buttonChanges);
}

std::int32_t Trx3600IntHidDevice::HandleButtonEvent(std::uint32_t usage, bool pressed, std::uint32_t* messageValue) {
  *messageValue = kNoMessage;
  if (!HandledBySubclass(usage, pressed)) return 1;
  const std::uint32_t message = MessageOf(usage);
  if (!pressed) {
    *messageValue = message + 1;
    // 5 is the release of message 4, which ends the play state.
    if (*messageValue == 5) m_bPlayStateActive = 0;
    if (*messageValue != kNoMessage) SendDeviceData(HID_EVENT_BUTTON, *messageValue);
    return 1;
  }
  *messageValue = message;
  // With sequences on, a press of 6 is sent as release, 6, press of the current state: 5, 6, 4 in
  // the play state and 3, 6, 2 otherwise. This comes before the slide-switch filter, which does
  // not apply to 6.
  if (message == 6 && m_modes.sequenceEnabled) {
    if (m_bPlayStateActive) {
      SendSequence();
    } else {
      for (std::uint32_t step : {3u, 6u, 2u}) SendDeviceData(HID_EVENT_BUTTON, step);
    }
    return 1;
  }
  // Swallows a single press: messageValue is filled but no event is sent, and clearing the flag
  // lets the next press through.
  if (Report().filterSlideSwitch && (message == 2 || message == 4)) {
    Report().filterSlideSwitch = 0;
    return 1;
  }
  if (message != kNoMessage) SendDeviceData(HID_EVENT_BUTTON, message);
  return 1;
}

void Trx3600IntHidDevice::SendSequence() {
  for (std::uint32_t step : {5u, 6u, 4u}) SendDeviceData(HID_EVENT_BUTTON, step);
}

void Trx3600IntHidDevice::SendReleaseFollowUp() { SendDeviceData(HID_EVENT_BUTTON, 5); }

// US handling.

const char* Trx3600UsHidDevice::GetDeviceType() {
  return ProductId() == ids::PID_TRX4300_52 ? "TRX4300_52" : "TRX3600_52";
}

// When message 14 is among the pressed usages, the first other button with a message in the same
// report is remembered, to be restored when 14 is released. If there is no other, the earlier
// remembered message stays.
void Trx3600UsHidDevice::FilterUsageLists(std::uint32_t usagesCompared) {
  const std::uint32_t compared = std::min(usagesCompared, kMaxUsages);
  bool recordPressed = false;
  for (std::uint32_t i = 0; i < compared; ++i)
    recordPressed = recordPressed || (Report().pressedUsages[i] != 0 && MessageOf(Report().pressedUsages[i]) == 14);
  // The base has already made the current report the previous one.
  for (std::uint32_t i = 0; recordPressed && i < compared; ++i) {
    const std::uint32_t message = Report().previousUsages[i] != 0 ? MessageOf(Report().previousUsages[i]) : 0;
    if (message == 0 || message == 14) continue;
    m_dwRememberedMessage = message;
    break;
  }
  SetSlideSwitchFilter(Report().filterSlideSwitch, Report().buttonChanges);
}

std::int32_t Trx3600UsHidDevice::HandleButtonEvent(std::uint32_t usage, bool pressed, std::uint32_t* messageValue) {
  *messageValue = kNoMessage;
  if (!HandledBySubclass(usage, pressed)) return 1;
  const std::uint32_t message = MessageOf(usage);
  std::uint32_t out = message;
  if (pressed) {
    // The swallowed press sends no event but still updates the last state, which the release
    // follow-up relies on. Unlike the international handling, 6 is filtered too, so an armed
    // filter also holds back its sequence.
    if (Report().filterSlideSwitch && (message == 2 || message == 4 || message == 6)) {
      Report().filterSlideSwitch = 0;
      UpdateLastState(message);
      *messageValue = message;
      return 1;
    }
    if (!Report().filterSlideSwitch && message == 6 && m_modes.sequenceEnabled) {
      SendSequence();
      UpdateLastState(6);
      *messageValue = message;
      return 1;
    }
  } else {
    out = message + 1;
    // Buttons that only move through the recording end no state.
    static constexpr std::uint32_t kNoFollowUp[] = {8, 10, 30, 32, 34, 36, 38};
    const bool followUp = std::find(std::begin(kNoFollowUp), std::end(kNoFollowUp), message) == std::end(kNoFollowUp);
    // Runs before the release message is sent and before the last state changes, because the
    // follow-up depends on the state that is now ending.
    if (m_modes.sequenceEnabled && !m_modes.directMode && followUp) SendReleaseFollowUp();
    // The release of 14 sends two messages: 15, then the remembered one as if pressed again. A
    // remembered 4 gives 15, 4, while a remembered 6 gives 15, 2.
    if (out == 15) {
      SendDeviceData(HID_EVENT_BUTTON, 15);
      out = m_dwRememberedMessage == 6 ? 2 : m_dwRememberedMessage;
    }
  }
  *messageValue = out;
  // Direct mode moves messages 2 to 7 up to 24 to 29, so 4 is sent as 26. The caller's
  // messageValue and the last state keep the untranslated number.
  if (out != kNoMessage) SendDeviceData(HID_EVENT_BUTTON, m_modes.directMode && out >= 2 && out <= 7 ? out + 22 : out);
  UpdateLastState(out);
  return 1;
}

void Trx3600UsHidDevice::SendSequence() {
  if (m_modes.directMode) {
    // One message stands for the whole sequence in direct mode: 28 is 6 moved up by the same 22 as
    // in HandleButtonEvent.
    SendDeviceData(HID_EVENT_BUTTON, 28);
    return;
  }
  for (std::uint32_t step : {5u, 6u, 7u, 4u, 5u}) SendDeviceData(HID_EVENT_BUTTON, step);
}

void Trx3600UsHidDevice::SendReleaseFollowUp() {
  // Message 6 is added only when the last state is 5 to 9; in other states the release goes out
  // alone.
  if (Report().lastState >= 5 && Report().lastState <= 9) SendDeviceData(HID_EVENT_BUTTON, 6);
}

void Trx3600UsHidDevice::UpdateLastState(std::uint32_t message) {
  Report().lastState = LastStateAfter(Report().lastState, message);
}

// The TRX3700 adds the mode whose command needs no reply.

namespace {
// With no reply expected, SetCommandMode returns success as soon as the write succeeds and does
// not wait for a status.
bool MapNoReplyMode(std::uint32_t dwMode, std::uint32_t* commandValue, bool* bReply) {
  if (dwMode != kModeNoReply) return false;
  *commandValue = 0x88;
  *bReply = false;
  return true;
}
}  // namespace

const char* Trx3700IntHidDevice::GetDeviceType() { return "TRX3700_00"; }

bool Trx3700IntHidDevice::MapCommandMode(std::uint32_t dwMode, std::uint32_t* commandValue, bool* bReply) {
  // The added mode is tried first, and the others fall through to the common table, which does not
  // contain 220.
  return MapNoReplyMode(dwMode, commandValue, bReply) || TRXHidDevice::MapCommandMode(dwMode, commandValue, bReply);
}

const char* Trx3700UsHidDevice::GetDeviceType() { return "TRX3700_52"; }

bool Trx3700UsHidDevice::MapCommandMode(std::uint32_t dwMode, std::uint32_t* commandValue, bool* bReply) {
  return MapNoReplyMode(dwMode, commandValue, bReply) || TRXHidDevice::MapCommandMode(dwMode, commandValue, bReply);
}

}  // namespace hestora::mvkusblb
