/*
 * Drives the microphone through two handles: the inherited one delivers input reports, and
 * m_commandInterface carries the commands. The first open after a close reads the model number,
 * the serial number and the parameters, from which the button form, the sequence setting and the
 * message of button 3 are derived. Input reports go to m_buttons or are gathered in m_barcode, and
 * both send their results on as device events. The remaining operations mostly adapt argument
 * widths and indices and pass the call to the command channel, updating stored copies after
 * success.
 */
#include "mvkusblb/models/talvio2/UsbTalvio2HidDevice.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "mvkusblb/models/KorvaneDeviceSupport.h"
#include "platform/device_ids.h"

namespace {
constexpr const char* kLogUnit = "mvkusblb\\KorvaneDevices";
}
#include "mvkusblb/Log.h"

namespace hestora::mvkusblb {

using namespace hestora::platform;

namespace {
// The model table: device-type key, US button handling, sequences refused.
struct Model {
  std::uint16_t qmx;
  const char* deviceType;
  // Selects the US button handling at the first open; the international form is the default.
  bool usButtons;
  // Keeps the sequence mode off, even when a caller switches it on.
  bool noSequences;
};
constexpr Model kModels[] = {
    {ids::QMX_M2100, "M2100", false, false}, {ids::QMX_M2200, "M2200", true, false},
    {ids::QMX_M2300, "M2300", false, false}, {ids::QMX_M2400, "M2400", true, false},
    {ids::QMX_M2500, "M2500", false, true},  {ids::QMX_M2600, "M2600", false, true},
    {ids::QMX_M2700, "M2700", false, false}, {ids::QMX_M2800, "M2800", true, false},
    {ids::QMX_M2900, "M2900", false, true},
};
// Any other number, 0 among them when it could not be read.
constexpr Model kUnknownModel = {0, "M2600", false, false};

// Looks at the number alone, whereas IsModel compares the vendor as well. An unlisted number is
// named M2600 like the table's own entry, yet allows sequences, which that entry refuses.
const Model& ModelOf(std::uint16_t qmx) {
  for (const Model& model : kModels)
    if (model.qmx == qmx) return model;
  return kUnknownModel;
}

constexpr std::uint32_t kLedModeAllOff = 101;
constexpr std::uint16_t kFirstOptionModeVersion = 0x0109;
// Button index 3 sends this message, or kPlayMessage when a cached parameter
// 8 to 11 says the microphone's slide switch has a play position.
constexpr std::uint32_t kIndex3Message = 20;
constexpr std::uint32_t kPlayMessage = 4;
constexpr std::uint32_t kPlayParameter = 3;
enum ReportType : std::uint8_t { kButtonReport = 0x80, kBarcodeReport = 0x85 };
// Both reports are read up to byte 9.
constexpr std::size_t kReportLength = 10;
// The payload in bytes 2 to 9, which is why a report needs all 10 bytes.
constexpr std::size_t kBarcodeBytes = 8;
}  // namespace

UsbTalvio2HidDevice::UsbTalvio2HidDevice() {
  MVK_LOG_FUNCTION("UsbTalvio2HidDevice::UsbTalvio2HidDevice()");
  SetCategory(HID_CATEGORY_TALVIO2);
  SetButtonRange(kFirstButton, kLastButton);
  // The position is the button index and the entry its press message; 0 stands for no message.
  // Entry 3 is provisional, as ApplyModelSettings sets it again at the first open.
  constexpr std::uint32_t kMessages[] = {0, 6, 2, 20, 14, 12, 10, 8, 42, 0, 0, 22, 44, 46, 48, 50, 18, 40};
  std::copy(std::begin(kMessages), std::end(kMessages), ButtonMessages());
}

UsbTalvio2HidDevice::~UsbTalvio2HidDevice() { MVK_LOG_FUNCTION("UsbTalvio2HidDevice::~UsbTalvio2HidDevice()"); }

std::int32_t UsbTalvio2HidDevice::OpenHidDevice(const char* devicePath, DEVINST devInst, bool openAsync) {
  MVK_LOG_FUNCTION("UsbTalvio2HidDevice::OpenHidDevice ()");
  const std::int32_t result = UsbTalvioHidDevice::OpenHidDevice(devicePath, devInst, openAsync);
  if (result == 0) return result;
  // An open without a CloseHidDevice before it skips the command channel and its requests. The
  // flag is cleared even if the channel fails to open: the device then stays usable for input, and
  // the channel setup is tried again after the next close.
  if (m_bFirstOpen) OpenCommandInterface();
  m_bFirstOpen = false;
  return result;
}

std::int32_t UsbTalvio2HidDevice::OpenCommandInterface() {
  MVK_LOG_FUNCTION("UsbTalvio2HidDevice::OpenCommandInterface()");
  // Drops the pieces of a bar code begun before the device was closed.
  m_barcode.Reset();
  if (!m_commandInterface.Open(GetDevicePath())) {
    MVK_LOG_NUMERR(0, "Failed to open command interface");
    return 0;
  }
  // Works on a copy, so a failed request keeps the number known so far.
  std::uint16_t qmx = m_wQMXNumber;
  if (m_commandInterface.GetQMXNumber(&qmx) == HID_SUCCESS) m_wQMXNumber = qmx;
  char serial[CommandInterface::kSerialLength + 1];
  if (m_commandInterface.GetSerialNumber(serial) == HID_SUCCESS)
    CopyTextField(m_szSerialNumber, sizeof m_szSerialNumber, serial);
  // Needs the number read above. This switches to the US form but not back.
  if (ModelOf(m_wQMXNumber).usButtons) m_buttons.intButtonHandling = false;
  // Comes after Open, which has filled the parameter cache, and after the model number is known.
  ApplyModelSettings();
  return 1;
}

void UsbTalvio2HidDevice::ApplyModelSettings() {
  // Set back first, so that a changed parameter does not leave kPlayMessage from an earlier open
  // in the table.
  ButtonMessages()[3] = kIndex3Message;
  if (ModelOf(m_wQMXNumber).noSequences) {
    m_buttons.modes.sequenceEnabled = 0;
    // These models leave before the parameters are looked at, so their button 3 keeps message 20.
    return;
  }
  // One of the four parameters holding 3 is enough to make button 3 the play button.
  for (std::size_t parameter = 8; parameter <= 11; ++parameter)
    if (m_commandInterface.CachedParameter(parameter) == kPlayParameter) ButtonMessages()[3] = kPlayMessage;
}

std::int32_t UsbTalvio2HidDevice::CloseHidDevice() {
  MVK_LOG_FUNCTION("UsbTalvio2HidDevice::CloseHidDevice()");
  const std::int32_t result = UsbTalvioHidDevice::CloseHidDevice();
  m_commandInterface.Close();
  // Makes the next open read the number, serial number and parameters again, as another microphone
  // may be attached by then.
  m_bFirstOpen = true;
  return result;
}

// Built from the model number read from the microphone, not from a USB product ID, so the
// identifier follows SetQMXNumber at once.
std::uint32_t UsbTalvio2HidDevice::GetVendorProductId() {
  return DeviceIdentifier(m_wQMXNumber, Attributes().VendorID);
}

bool UsbTalvio2HidDevice::IsModel(std::uint16_t qmx) {
  return GetVendorProductId() == DeviceIdentifier(qmx, ids::VID_KORVANE);
}

const char* UsbTalvio2HidDevice::GetDeviceType() {
  // Matches through IsModel, so a device with another vendor ID ends at the fallback name even if
  // its number is in the table.
  for (const Model& model : kModels)
    if (IsModel(model.qmx)) return model.deviceType;
  return kUnknownModel.deviceType;
}

std::int32_t UsbTalvio2HidDevice::SetCommandMode(std::uint32_t dwCommand, std::uint32_t dwMode) {
  MVK_LOG_FUNCTION("UsbTalvio2HidDevice::SetCommandMode()");
  MVK_LOG_PARAM("dwCommand", "%d", dwCommand);
  MVK_LOG_PARAM("dwMode", "%d", dwMode);
  switch (dwMode) {
    case HID_MODE_SEQUENCE_ON:
      // A model that refuses sequences still gets HID_SUCCESS, and the mode stays off.
      m_buttons.modes.sequenceEnabled = ModelOf(m_wQMXNumber).noSequences ? 0 : 1;
      return HID_SUCCESS;
    case HID_MODE_SEQUENCE_OFF:
      m_buttons.modes.sequenceEnabled = 0;
      return HID_SUCCESS;
    case HID_MODE_FIRMWARE_UPGRADE:
      return m_commandInterface.EnterUpgradeMode();
    default:
      return ERR_NOT_SUPPORTED;
  }
}

std::int32_t UsbTalvio2HidDevice::SetLedMode(std::uint32_t dwLedMode) {
  MVK_LOG_FUNCTION("UsbTalvio2HidDevice::SetLedMode()");
  MVK_LOG_PARAM("dwLedMode", "%d", dwLedMode);
  if (dwLedMode == kLedModeAllOff) {
    // The command's result is dropped here, so switching all LEDs off reports success even when
    // the write fails.
    m_commandInterface.SetLedState(0, 0, CommandInterface::kLedAllOff);
    return HID_SUCCESS;
  }
  // Modes outside the range send nothing and still count as success.
  if (dwLedMode < 102 || dwLedMode > 113) return HID_SUCCESS;
  // Four modes per LED, bank 1, values 3, 1, 2, 0.
  constexpr std::uint32_t kValues[] = {3, 1, 2, 0};
  // Mode 107 is step 5: LED 5 / 4 + 1 = 2 with value kValues[1] = 1. Modes 102 to 113 cover LEDs 1
  // to 3 in this way.
  const std::uint32_t step = dwLedMode - 102;
  return m_commandInterface.SetLedState(step / 4 + 1, 1, kValues[step % 4]);
}

std::int32_t UsbTalvio2HidDevice::DisplayState(std::uint32_t dwState) {
  MVK_LOG_FUNCTION("UsbTalvio2HidDevice::DisplayState()");
  MVK_LOG_PARAM("dwState", "%d", dwState);
  // Clears first, because LED changes add to the kept state and the previous display would
  // otherwise stay lit. Each state thus takes two or three commands, and the caller sees the
  // result of the last one.
  SetLedMode(kLedModeAllOff);
  CommandInterface& leds = m_commandInterface;
  switch (dwState) {
    case 6:
      leds.SetLedState(3, 0, 3);
      return leds.SetLedState(2, 0, 3);
    case 7:
      return SetLedMode(106);
    case 8:
      leds.SetLedState(3, 0, 1);
      return leds.SetLedState(2, 0, 1);
    case 9:
      return SetLedMode(107);
    case 10:
      // Both banks of LED 1 are set, at shifts 4 and 6, so state byte 0 ends as 0xF0.
      leds.SetLedState(1, 0, 3);
      return leds.SetLedState(1, 1, 3);
    case 11:
      return SetLedMode(103);
    default:
      return SetLedMode(kLedModeAllOff);
  }
}

std::int32_t UsbTalvio2HidDevice::AssignButtonToMessage(std::uint32_t button, std::uint32_t, std::uint32_t) {
  MVK_LOG_FUNCTION("UsbTalvio2HidDevice::AssignButtonToMessage()");
  // The table is the model's own and not kept; index 18 is accepted as well.
  return button >= 1 && button <= 18 ? HID_SUCCESS : ERR_INVALID_PARAMETER;
}

void UsbTalvio2HidDevice::SaveConfigurationValues(HKEY key) {
  MVK_LOG_FUNCTION("UsbTalvio2HidDevice::SaveConfigurationValues()");
  m_buttons.SaveConfigurationValues(key);
}

void UsbTalvio2HidDevice::LoadConfigurationValues(HKEY key) {
  MVK_LOG_FUNCTION("UsbTalvio2HidDevice::LoadConfigurationValues()");
  // Restores the sequence setting, the one mode m_buttons saves; direct mode is not kept.
  m_buttons.LoadConfigurationValues(key);
}

std::int32_t UsbTalvio2HidDevice::SetDirectMode(std::uint32_t value) {
  MVK_LOG_FUNCTION("UsbTalvio2HidDevice::SetDirectMode()");
  return m_buttons.SetDirectMode(value);
}

std::int32_t UsbTalvio2HidDevice::GetDirectMode(std::uint32_t* value) {
  MVK_LOG_FUNCTION("UsbTalvio2HidDevice::GetDirectMode()");
  return m_buttons.GetDirectMode(value);
}

std::int32_t UsbTalvio2HidDevice::GetQMXNumber(std::uint16_t* number) {
  MVK_LOG_FUNCTION("UsbTalvio2HidDevice::GetQMXNumber()");
  *number = m_wQMXNumber;
  return HID_SUCCESS;
}

std::int32_t UsbTalvio2HidDevice::SetQMXNumber(std::uint16_t number) {
  MVK_LOG_FUNCTION("UsbTalvio2HidDevice::SetQMXNumber()");
  const std::int32_t result = m_commandInterface.SetQMXNumber(number);
  // Changes the reported model at once, while the button form and the message of button 3 are
  // settled at the next first open.
  if (result == HID_SUCCESS) m_wQMXNumber = number;
  return result;
}

std::int32_t UsbTalvio2HidDevice::GetSerialNumber(std::string* text) {
  MVK_LOG_FUNCTION("UsbTalvio2HidDevice::GetSerialNumber()");
  char serial[CommandInterface::kSerialLength + 1];
  // Asks the microphone each time instead of using m_szSerialNumber, and *text changes on success
  // alone.
  const std::int32_t result = m_commandInterface.GetSerialNumber(serial);
  if (result == HID_SUCCESS) *text = serial;
  return result;
}

std::int32_t UsbTalvio2HidDevice::SetSerialNumber(const std::string& text) {
  MVK_LOG_FUNCTION("UsbTalvio2HidDevice::SetSerialNumber()");
  // A text longer than 8 characters is refused by the command channel, and the stored copy then
  // stays as it was.
  const std::int32_t result = m_commandInterface.SetSerialNumber(text.c_str());
  if (result == HID_SUCCESS) CopyTextField(m_szSerialNumber, sizeof m_szSerialNumber, text.c_str());
  return result;
}

std::int32_t UsbTalvio2HidDevice::SetLED(std::uint32_t led, std::uint32_t bank, std::uint32_t value) {
  MVK_LOG_FUNCTION("UsbTalvio2HidDevice::SetLED()");
  // LEDs 0 to 2 have two banks; a higher one is ignored as success. From LED 3 up the bank is
  // dropped further down, in SetLedState.
  if (led < 3 && bank > 1) return HID_SUCCESS;
  // Callers count LEDs from 0, the command channel from 1: led 0, bank 1, value 1 becomes index 1
  // and sets 0x40 in state byte 0.
  return m_commandInterface.SetLedState(led + 1, bank, value);
}

std::int32_t UsbTalvio2HidDevice::SetParameterValue(std::uint32_t index, std::uint32_t value) {
  MVK_LOG_FUNCTION("UsbTalvio2HidDevice::SetParameterValue()");
  // Reads the parameter before writing it, so a call can take two commands, and a failed read ends
  // it without a write.
  return m_commandInterface.SetParameterValue(static_cast<std::uint16_t>(index), static_cast<std::uint16_t>(value));
}

std::int32_t UsbTalvio2HidDevice::GetParameterValue(std::uint32_t index, std::uint32_t* value) {
  MVK_LOG_FUNCTION("UsbTalvio2HidDevice::GetParameterValue()");
  std::uint16_t received = 0;
  const std::int32_t result = m_commandInterface.GetParameterValue(static_cast<std::uint16_t>(index), &received);
  // The 16-bit local is widened into the caller's 32-bit value after success, so a failure leaves
  // *value alone.
  if (result == HID_SUCCESS) *value = received;
  return result;
}

std::int32_t UsbTalvio2HidDevice::SetParameterFlag(std::uint32_t index, std::uint32_t flag) {
  MVK_LOG_FUNCTION("UsbTalvio2HidDevice::SetParameterFlag()");
  return m_commandInterface.SetParameterFlag(static_cast<std::uint16_t>(index), flag);
}

std::int32_t UsbTalvio2HidDevice::GetParameterFlag(std::uint32_t index, std::uint32_t* flag) {
  MVK_LOG_FUNCTION("UsbTalvio2HidDevice::GetParameterFlag()");
  // Unlike the value, *flag is set to 0 at the start and so changes even if the command fails.
  return m_commandInterface.GetParameterFlag(static_cast<std::uint16_t>(index), flag);
}

std::int32_t UsbTalvio2HidDevice::GetOptionValue(std::uint32_t* value) {
  MVK_LOG_FUNCTION("UsbTalvio2HidDevice::GetOptionValue()");
  std::uint16_t received = 0;
  const std::int32_t result = m_commandInterface.GetOptionValue(&received);
  // The byte was sign-extended to 16 bits and is zero-extended here: 0xFF reaches the caller as
  // 65535, not as 0xFFFFFFFF.
  if (result == HID_SUCCESS) *value = received;
  return result;
}

std::int32_t UsbTalvio2HidDevice::SetOptionValue(std::uint32_t value) {
  MVK_LOG_FUNCTION("UsbTalvio2HidDevice::SetOptionValue()");
  return m_commandInterface.SetOptionValue(static_cast<std::uint16_t>(value));
}

std::int32_t UsbTalvio2HidDevice::SetOptionMode(std::uint32_t mode) {
  MVK_LOG_FUNCTION("UsbTalvio2HidDevice::SetOptionMode()");
  // Firmware older than 0x0109 is turned away before a command is sent.
  if (GetVersionNumber() < kFirstOptionModeVersion) return ERR_NOT_SUPPORTED;
  return m_commandInterface.SetOptionMode(static_cast<std::uint16_t>(mode));
}

std::int32_t UsbTalvio2HidDevice::GetOptionMode(std::uint32_t* mode) {
  MVK_LOG_FUNCTION("UsbTalvio2HidDevice::GetOptionMode()");
  std::uint16_t received = 0;
  const std::int32_t result = m_commandInterface.GetOptionMode(&received);
  if (result == HID_SUCCESS) *mode = received;
  return result;
}

std::int32_t UsbTalvio2HidDevice::SetEntry(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  MVK_LOG_FUNCTION("UsbTalvio2HidDevice::SetEntry()");
  return m_commandInterface.SetEntry(a, b, c);
}

std::int32_t UsbTalvio2HidDevice::QueryEntry(std::uint16_t* key, std::uint16_t* value, std::uint8_t* third) {
  MVK_LOG_FUNCTION("UsbTalvio2HidDevice::QueryEntry()");
  // *key must hold the wanted key on entry and is overwritten by the reply.
  return m_commandInterface.QueryEntry(key, value, third);
}

UsbTalvio2BarcodeHidDevice::~UsbTalvio2BarcodeHidDevice() = default;

// Replaces the base lookup because the fallback differs: a number matching neither test is
// reported as M2800 instead of M2600.
const char* UsbTalvio2BarcodeHidDevice::GetDeviceType() {
  if (IsModel(ids::QMX_M2700)) return "M2700";
  if (IsModel(ids::QMX_M2900)) return "M2900";
  return "M2800";
}

// On the input report thread: button reports go to the button handling it
// shares with the later recorders, bar-code reports are assembled into one
// string.
std::int32_t UsbTalvio2HidDevice::HandleDeviceReport() {
  std::vector<char>& buffer = InputSide().pcReportBuffer;
  const auto* report = reinterpret_cast<const std::uint8_t*>(buffer.data());
  // Bounds the reported byte count by the buffer, so the checks below cannot admit bytes past its
  // end.
  const std::size_t length = std::min<std::size_t>(Report().bytesRead, buffer.size());
  // The length test comes first, as the type sits in byte 1. Reports of other types are passed
  // over but still cleared below.
  if (length >= 2 && (report[1] == kButtonReport || report[1] == kBarcodeReport)) {
    if (length < kReportLength) {
      MVK_LOG_NUMERR(static_cast<int>(length), "short input report ignored");
      // The assembly has to learn of the gap, or the pieces around it could be joined into a wrong
      // code.
      if (report[1] == kBarcodeReport) m_barcode.PieceMissing();
    } else if (report[1] == kButtonReport) {
      // Byte 9 carries buttons 1 to 8 and byte 8 buttons 11 to 18, so the later byte is passed as
      // the low one.
      m_buttons.HandleButtonReport(report[9], report[8]);
    } else {
      HandleBarcodeEvents(report);
    }
  }
  // Cleared after use, so a shorter report that follows is not mixed with bytes of this one.
  std::fill(buffer.begin(), buffer.end(), 0);
  return 1;
}

std::int32_t UsbTalvio2HidDevice::HandleButtonEvent(std::uint32_t usage, bool pressed, std::uint32_t* messageValue) {
  // usage is a button index here. The handling writes the resulting message through the reference,
  // so messageValue must not be null.
  m_buttons.HandleButtonEvent(usage, pressed, *messageValue);
  return 1;
}

void UsbTalvio2HidDevice::HandleBarcodeEvents(const std::uint8_t* report) {
  // Each report adds 8 bytes, and the application hears nothing until the assembly reports the
  // code complete.
  switch (m_barcode.Add({report + 2, kBarcodeBytes})) {
    case BarcodeAssembly::Step::More:
      return;
    case BarcodeAssembly::Step::Lost: {
      // No event type tells the application of a lost code; the log does.
      const char* why = m_barcode.LostCause() == BarcodeAssembly::Cause::TooLong
                            ? "bar code discarded: longer than 254 characters"
                            : "bar code discarded: a report of it is missing";
      MVK_LOG_NUMERR(static_cast<int>(m_barcode.LostLength()), why);
      return;
    }
    case BarcodeAssembly::Step::Complete:
      MVK_LOG_VARIABLE("BarcodeString=", "%s", reinterpret_cast<std::intptr_t>(m_barcode.Code()));
      // The event carries the address of the assembled code as an integer, with its length beside
      // it.
      SendDeviceDataWithUserData(HID_EVENT_BARCODE, reinterpret_cast<std::uintptr_t>(m_barcode.Code()),
                                 m_barcode.Length());
      return;
  }
}

}  // namespace hestora::mvkusblb
