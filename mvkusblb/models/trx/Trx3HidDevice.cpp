/*
 * Handles a recorder with two channels: input reports arrive through the base class, commands go
 * out through m_commandInterface. The first open after a close reads the identity, copies number,
 * serial number and version into this object and looks for the recorder's drive.
 * HandleDeviceReport sorts incoming reports by type and gives them to m_buttons or sends them on
 * as a bar code event. The LED, clock, settings and text calls translate numeric ids into command
 * codes. A drive not found on opening is searched for again by RegisterHidDevice, which repeats
 * itself through messages posted to the notification window.
 */
#include "mvkusblb/models/trx/Trx3HidDevice.h"

#include <algorithm>
#include <cstring>

#include "mvkusblb/models/KorvaneDeviceSupport.h"
#include "mvkusblb/models/trx/TrxDriveFinder.h"
#include "platform/core/sync.h"
#include "platform/device_ids.h"

namespace {
constexpr const char* kLogUnit = "mvkusblb\\TrxDevices";
}
#include "mvkusblb/Log.h"

namespace hestora::mvkusblb {

using namespace hestora::platform;

namespace {

// The type of an input report, found in its byte 1.
enum ReportType : std::uint8_t { kButtonReport = 0x80, kBarcodeReport = 0x8C };
// Report bytes each kind is read up to.
constexpr std::size_t kButtonReportLength = 4;
// The text takes bytes 2 to 41, so a bar code report needs at least 42 bytes.
constexpr std::size_t kBarcodeAt = 2;
constexpr std::size_t kBarcodeBytes = 40;

constexpr std::uint32_t kLedsOff = Trx3CommandInterface::kLedsOff;
constexpr std::uint32_t kClockStart = Trx3CommandInterface::kClockStart;
// LED modes 102 to 105 (LED 0) and 106 to 109 (LED 1) give these values.
constexpr std::uint32_t kLedModeValues[4] = {3, 1, 2, 0};

// The settings block that holds the option, and its byte.
constexpr std::uint32_t kReadSettings = 0x81;
constexpr std::uint32_t kWriteSettings = 0x01;
constexpr std::size_t kOptionByte = 52;
// Callers see the option as this bit of a value, while the settings block holds it as a whole
// byte, written as 0 or 1.
constexpr std::uint32_t kOptionBit = 0x20;

// The device list's registration message, which the notification thread
// answers with RegisterHidDevice.
constexpr std::uint32_t kRegisterDeviceMessage = WM_USER + 100;

// Ties a QMX number to the key GetDeviceType returns. A set `us` turns intButtonHandling off when
// the recorder is opened.
struct Model {
  std::uint16_t qmx;
  const char* key;
  bool us;
};
constexpr Model kModels[] = {
    {ids::QMX_TRX3500, "TRX3500", true}, {ids::QMX_TRX3800, "TRX3800", true},  {ids::QMX_TRX3900, "TRX3900", false},
    {ids::QMX_TRX4000, "TRX4000", true}, {ids::QMX_TRX4100, "TRX4100", false},
};
// Returned when number and vendor match no row of kModels.
constexpr const char* kDefaultKey = "TRX3800";

struct SettingsCommand {
  std::uint32_t id;
  std::uint32_t code;
};
// Ids 2100, 2102, 2104 and 9990 lead to codes whose reply replaces the caller's block; the others
// only write.
constexpr SettingsCommand kSettingsCommands[] = {
    {2100, 0x81},
    {2101, 0x01},
    {2102, 0x91},
    {2103, 0x11},
    {2104, 0x92},
    {2105, 0x12},
    {9990, Trx3CommandInterface::kOwnCodeWithReply},
    {9991, Trx3CommandInterface::kOwnCodeWithoutReply},
};

struct OneByteCommand {
  std::uint32_t mode;
  std::uint8_t code;
};
// Mode 214 has no row because SetCommandMode hands it to the clock sequence before it looks here.
constexpr OneByteCommand kOneByteCommands[] = {{213, 0x04}, {215, 0x07}, {216, 0x08}, {217, 0x09},
                                               {218, 0x05}, {220, 0x0A}, {222, 0x13}, {223, 0x16}};

}  // namespace

// 0 while no clock sequence is running. The counter is shared by the whole class, but the bytes
// gather in each object's own command interface, so the seven calls of a sequence have to go to
// the same recorder.
std::int32_t Trx3HidDevice::s_nClockCounter = 0;
std::atomic<std::uint32_t> Trx3HidDevice::s_drivePauseMs{Trx3HidDevice::kDriveSearchPauseMs};

Trx3HidDevice::Trx3HidDevice() {
  MVK_LOG_FUNCTION("Trx3HidDevice::Trx3HidDevice()");
  SetCategory(HID_CATEGORY_TRX);
  SetButtonRange(kFirstButton, kLastButton);
  constexpr std::uint32_t kMessages[] = {0, 2, 4, 6, 14, 12, 10, 52, 54, 0, 0, 56, 38, 34, 36, 40};  // 0 to 15
  std::copy(std::begin(kMessages), std::end(kMessages), ButtonMessages());
}

Trx3HidDevice::~Trx3HidDevice() = default;

// The base class opens first because OpenCommandInterface takes its path from GetDevicePath.
// m_bFirstOpen limits the identity read and the drive search to the first successful open; further
// opens before a close skip them. A command interface that fails does not fail the open.
std::int32_t Trx3HidDevice::OpenHidDevice(const char* devicePath, DEVINST devInst, bool openAsync) {
  const std::int32_t result = UsbHidDevice::OpenHidDevice(devicePath, devInst, openAsync);
  if (result != 0) {
    if (m_bFirstOpen) OpenCommandInterface();
    m_bFirstOpen = false;
  }
  return result;
}

std::int32_t Trx3HidDevice::CloseHidDevice() {
  const std::int32_t result = UsbHidDevice::CloseHidDevice();
  m_commandInterface.Close();
  // Makes the next open read the identity and search for the drive again.
  m_bFirstOpen = true;
  return result;
}

// Returns 0 only when the collection cannot be opened. If it opens but the identity cannot be
// read, the number copied here is 0 and the texts are empty.
std::int32_t Trx3HidDevice::OpenCommandInterface() {
  MVK_LOG_FUNCTION("Trx3HidDevice::OpenCommandInterface()");
  if (!m_commandInterface.Open(GetDevicePath())) {
    MVK_LOG_NUMERR(ERR_NOT_INITIALIZED, "Failed to open command interface");
    return 0;
  }
  std::uint16_t qmx = 0;
  m_commandInterface.GetQMXNumber(&qmx);
  m_wQMXNumber = qmx;
  std::string text;
  m_commandInterface.GetSerialNumber(&text);
  CopyTextField(m_szSerialNumber, sizeof m_szSerialNumber, text.c_str());
  std::uint32_t extra = 0;
  m_commandInterface.GetFirmwareVersion(&text, &extra);
  SetVersionText(text.c_str(), extra);
  // Only ever clears the flag; a number without a match leaves intButtonHandling as it was.
  for (const Model& model : kModels)
    if (model.qmx == qmx && model.us) m_buttons.intButtonHandling = false;
  // The result can be ignored here, because RegisterHidDevice searches again, this time with an
  // event, as long as DrivePath() is empty.
  FindRecorderDrive(false);
  return 1;
}

// The product part is the QMX number from the identity block, so the identifier changes once
// SetQMXNumber has succeeded.
std::uint32_t Trx3HidDevice::GetVendorProductId() {
  return DeviceIdentifier(m_wQMXNumber.load(), Attributes().VendorID);
}

// Compares the vendor as well, so an equal number on another vendor's device does not match.
bool Trx3HidDevice::IsModel(std::uint16_t qmx) {
  return GetVendorProductId() == DeviceIdentifier(qmx, ids::VID_KORVANE);
}

const char* Trx3HidDevice::GetDeviceType() {
  for (const Model& model : kModels)
    if (IsModel(model.qmx)) return model.key;
  return kDefaultKey;
}

// Modes 102 to 109 form two groups of four, first LED 0, then LED 1. Mode 107 is step 5: 5 / 4
// names LED 1 and 5 % 4 picks entry 1 of kLedModeValues, value 1. Modes outside 101 to 109 return
// success without a command.
std::int32_t Trx3HidDevice::SetLedMode(std::uint32_t dwLedMode) {
  MVK_LOG_FUNCTION("Trx3HidDevice::SetLedMode()");
  MVK_LOG_PARAM("dwLedMode", "%d", dwLedMode);
  if (dwLedMode == kLedsOff) {
    m_commandInterface.SetLedState(0, kLedsOff);
    return HID_SUCCESS;
  }
  if (dwLedMode >= 102 && dwLedMode <= 109) {
    const std::uint32_t step = dwLedMode - 102;
    return m_commandInterface.SetLedState(step / 4, kLedModeValues[step % 4]);
  }
  return HID_SUCCESS;
}

std::int32_t Trx3HidDevice::DisplayState(std::uint32_t dwState) {
  MVK_LOG_FUNCTION("Trx3HidDevice::DisplayState()");
  MVK_LOG_PARAM("dwState", "%d", dwState);
  // SetLedState replaces the bits of one LED only, so without this step the other would keep what
  // an earlier state gave it. State 10 sends 0xFF, then 0xFC, then 0xF0.
  SetLedMode(kLedsOff);
  switch (dwState) {
    case 6:
      return m_commandInterface.SetLedState(1, 3);
    case 7:
      return m_commandInterface.SetLedState(0, 3);
    case 8:
      return m_commandInterface.SetLedState(1, 1);
    case 9:
      return m_commandInterface.SetLedState(0, 1);
    case 10:
      // Where two LEDs are set, only the result of the second command is returned.
      m_commandInterface.SetLedState(0, 3);
      return m_commandInterface.SetLedState(1, 3);
    case 11:
      m_commandInterface.SetLedState(0, 1);
      return m_commandInterface.SetLedState(1, 1);
    default:
      return SetLedMode(kLedsOff);
  }
}

// A running clock sequence takes every mode as a clock value before the other tests see it: mode
// 213 then becomes a byte of the clock frame instead of command 0x04. A mode that matches nothing
// returns success without a command.
std::int32_t Trx3HidDevice::SetCommandMode(std::uint32_t dwParam, std::uint32_t dwMode) {
  MVK_LOG_FUNCTION("Trx3HidDevice::SetCommandMode()");
  MVK_LOG_PARAM("dwParam", "%d", dwParam);
  MVK_LOG_PARAM("dwMode", "%d", dwMode);
  // The six clock values come in the modes of the calls after 214.
  if (s_nClockCounter > 0 || dwMode == kClockStart) return m_commandInterface.SendClockValue(dwMode, &s_nClockCounter);
  if (dwMode == HID_MODE_SEQUENCE_ON || dwMode == HID_MODE_SEQUENCE_OFF) {
    // Kept in the button state on this side; no command goes to the recorder.
    m_buttons.modes.sequenceEnabled = dwMode == HID_MODE_SEQUENCE_ON ? 1 : 0;
    return HID_SUCCESS;
  }
  for (const OneByteCommand& command : kOneByteCommands)
    if (command.mode == dwMode) return m_commandInterface.SendCommand(command.code);
  return HID_SUCCESS;
}

std::int32_t Trx3HidDevice::AssignButtonToMessage(std::uint32_t button, std::uint32_t, std::uint32_t) {
  MVK_LOG_FUNCTION("Trx3HidDevice::AssignButtonToMessage()");
  return button >= 1 && button <= 16 ? HID_SUCCESS : ERR_INVALID_PARAMETER;
}

void Trx3HidDevice::SaveConfigurationValues(HKEY key) {
  MVK_LOG_FUNCTION("Trx3HidDevice::SaveConfigurationValues()");
  m_buttons.SaveConfigurationValues(key);
}

void Trx3HidDevice::LoadConfigurationValues(HKEY key) {
  MVK_LOG_FUNCTION("Trx3HidDevice::LoadConfigurationValues()");
  m_buttons.LoadConfigurationValues(key);
}

std::int32_t Trx3HidDevice::SetDirectMode(std::uint32_t value) {
  MVK_LOG_FUNCTION("Trx3HidDevice::SetDirectMode()");
  return m_buttons.SetDirectMode(value);
}

std::int32_t Trx3HidDevice::GetDirectMode(std::uint32_t* value) { return m_buttons.GetDirectMode(value); }

// Only code 2 has an effect; other codes return 1 as well.
std::int32_t Trx3HidDevice::AddDeviceInfo(std::uint32_t infoCode) {
  MVK_LOG_FUNCTION("Trx3HidDevice::AddDeviceInfo()");
  if (infoCode == 2) {
    MVK_LOG_COMMENT("AddDeviceInfo: TRX Barcode");
    SetAdditionalInfo(2);
  }
  return 1;
}

std::int32_t Trx3HidDevice::GetQMXNumber(std::uint16_t* number) {
  *number = m_wQMXNumber;
  return HID_SUCCESS;
}

// The local number follows only a successful write, so GetVendorProductId and GetDeviceType do not
// switch to a number the recorder never got. The button handling picked in OpenCommandInterface is
// not picked again here.
std::int32_t Trx3HidDevice::SetQMXNumber(std::uint16_t number) {
  MVK_LOG_FUNCTION("Trx3HidDevice::SetQMXNumber()");
  const std::int32_t result = m_commandInterface.SetQMXNumber(number);
  if (result == HID_SUCCESS) m_wQMXNumber = number;
  return result;
}

// Answers from the identity held by the command interface, without device traffic, and refreshes
// this object's own copy on the way.
std::int32_t Trx3HidDevice::GetSerialNumber(std::string* text) {
  m_commandInterface.GetSerialNumber(text);
  CopyTextField(m_szSerialNumber, sizeof m_szSerialNumber, text->c_str());
  return HID_SUCCESS;
}

std::int32_t Trx3HidDevice::SetSerialNumber(const std::string& text) {
  MVK_LOG_FUNCTION("Trx3HidDevice::SetSerialNumber()");
  const std::int32_t result = m_commandInterface.SetSerialNumber(text);
  if (result == HID_SUCCESS) CopyTextField(m_szSerialNumber, sizeof m_szSerialNumber, text.c_str());
  return result;
}

std::int32_t Trx3HidDevice::GetProductString(std::string* text) { return m_commandInterface.GetProductString(text); }

std::int32_t Trx3HidDevice::SetProductString(const std::string& text) {
  return m_commandInterface.SetProductString(text);
}

std::int32_t Trx3HidDevice::GetFeatureIdentifier(std::uint32_t* value) {
  std::uint16_t feature = 0;
  const std::int32_t result = m_commandInterface.GetFeatureIdentifier(&feature);
  *value = feature;
  return result;
}

// Bits above the low 16 are dropped.
std::int32_t Trx3HidDevice::SetFeatureIdentifier(std::uint32_t value) {
  return m_commandInterface.SetFeatureIdentifier(static_cast<std::uint16_t>(value));
}

// Value 101 turns both LEDs off whichever of the two is named, because SetLedState tests for it
// before it looks at the LED. Higher LED numbers are accepted and ignored.
std::int32_t Trx3HidDevice::SetLED(std::uint32_t led, std::uint32_t, std::uint32_t value) {
  MVK_LOG_FUNCTION("Trx3HidDevice::SetLED()");
  return led < 2 ? m_commandInterface.SetLedState(led, value) : HID_SUCCESS;
}

// Fetches the whole settings block for this one option; any non-zero value in byte 52 counts as
// set.
std::int32_t Trx3HidDevice::GetOptionValue(std::uint32_t* value) {
  MVK_LOG_FUNCTION("Trx3HidDevice::GetOptionValue()");
  Trx3Frame block = {};
  const std::int32_t result = m_commandInterface.TransferBlock(kReadSettings, block);
  if (result == HID_SUCCESS && block[kOptionByte] != 0) *value = kOptionBit;
  return result;
}

std::int32_t Trx3HidDevice::SetOptionValue(std::uint32_t value) {
  MVK_LOG_FUNCTION("Trx3HidDevice::SetOptionValue()");
  MVK_LOG_PARAM("value", "%d", value);
  Trx3Frame block = {};
  // Without the recorder's block, writing would replace its settings with zeros.
  if (const std::int32_t result = m_commandInterface.TransferBlock(kReadSettings, block); result != HID_SUCCESS)
    return result;
  // The rest of the block goes back as it was read. Bits of `value` other than 0x20 are ignored.
  block[kOptionByte] = (value & kOptionBit) != 0 ? 1 : 0;
  // TransferBlock puts 0x01 over the echoed 0x81 in byte 0, so the block just read can be passed
  // on directly.
  return m_commandInterface.TransferBlock(kWriteSettings, block);
}

std::int32_t Trx3HidDevice::SetEntry(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  return m_commandInterface.SetEntry(a, b, c);
}

std::int32_t Trx3HidDevice::QueryEntry(std::uint16_t* key, std::uint16_t* value, std::uint8_t* third) {
  return m_commandInterface.QueryEntry(key, value, third);
}

// `block` must point to 64 bytes, because a whole frame is copied in and out for every id. After a
// failure or a command that only writes, the copy back stores the same bytes again, as
// TransferBlock then leaves the frame alone.
std::int32_t Trx3HidDevice::TransferSettings(std::uint32_t settingsId, std::uint8_t* block) {
  MVK_LOG_FUNCTION("Trx3HidDevice::TransferSettings()");
  MVK_LOG_PARAM("settingsId", "%d", settingsId);
  const auto command = std::find_if(std::begin(kSettingsCommands), std::end(kSettingsCommands),
                                    [&](const SettingsCommand& c) { return c.id == settingsId; });
  if (command == std::end(kSettingsCommands) || block == nullptr) return ERR_INVALID_PARAMETER;
  Trx3Frame frame;
  std::copy_n(block, frame.size(), frame.begin());
  const std::int32_t result = m_commandInterface.TransferBlock(command->code, frame);
  std::copy(frame.begin(), frame.end(), block);
  return result;
}

// The pointers carry no size, so the caller must provide the room each id needs: 5 bytes in
// `first` for 1100 and 1102, 17 and 5 for 1104, 4 for 1101, 4 and 4 for 1103, 16 and 16 for 1105,
// 12 for 1107 and 1 for 1108. The spans built here only state these sizes; the check in
// SendCommandEx cannot see the real ones.
std::int32_t Trx3HidDevice::SetCommandModeEx(std::uint32_t id, std::uint8_t* first, std::uint8_t* second) {
  MVK_LOG_FUNCTION("Trx3HidDevice::SetCommandModeEx()");
  MVK_LOG_PARAM("id", "%d", id);
  constexpr std::size_t kLongText = 16, kShortText = 4, kBlock = 12;
  if (first == nullptr) return ERR_INVALID_PARAMETER;
  std::uint8_t texts[3][kLongText + 1] = {};  // the three fields 0x8F reads, each terminated
  // One command delivers all three texts, and ids 1100, 1102 and 1104 pick their part from the
  // local copy, so `first` is written only after a successful read.
  const auto readTexts = [&] {
    return m_commandInterface.SendCommandEx(0x8F, texts[0], std::span(texts[1], kShortText + 1),
                                            std::span(texts[2], kShortText + 1));
  };
  // Sent as the first text for id 1106, which ignores the content of `first` although the pointer
  // must still not be null.
  std::uint8_t zeros[kLongText] = {};
  std::int32_t result = ERR_INVALID_PARAMETER;
  switch (id) {
    case 1100:
    case 1102:
      result = readTexts();
      // Id 1100 takes the third field and 1102 the second; the fifth byte is the terminator.
      if (result == HID_SUCCESS) std::memcpy(first, texts[id == 1100 ? 2 : 1], kShortText + 1);
      if (second != nullptr) second[0] = 0;
      return result;
    case 1104:
      result = readTexts();
      if (result == HID_SUCCESS) {
        std::memcpy(first, texts[0], kLongText + 1);
        if (second != nullptr) std::memcpy(second, texts[2], kShortText + 1);
      }
      return result;
    case 1101:
      return m_commandInterface.SendCommandEx(0x0D, std::span(first, kShortText), {}, {});
    case 1103:
      if (second == nullptr) return ERR_INVALID_PARAMETER;
      return m_commandInterface.SendCommandEx(0x0E, std::span(first, kShortText), std::span(second, kShortText), {});
    case 1105:
    case 1106:
      if (second == nullptr) return ERR_INVALID_PARAMETER;
      return m_commandInterface.SendCommandEx(0x0F, id == 1105 ? std::span(first, kLongText) : std::span(zeros),
                                              std::span(second, kLongText), {});
    case 1107:
      return m_commandInterface.SendCommandEx(0x10, std::span(first, kBlock), {}, {});
    case 1108:
      // On success first[0] becomes 0 or 1, bit 0 of the reply's byte 1.
      return m_commandInterface.SendCommandEx(0x8D, std::span(first, 1), {}, {});
    default:
      return ERR_INVALID_PARAMETER;
  }
}

std::int32_t Trx3HidDevice::HandleButtonEvent(std::uint32_t usage, bool pressed, std::uint32_t* messageValue) {
  m_buttons.HandleButtonEvent(usage, pressed, *messageValue);
  return 1;
}

// Returns 1 for each report, also for one that is too short or of another type and is therefore
// dropped.
std::int32_t Trx3HidDevice::HandleDeviceReport() {
  std::vector<char>& buffer = InputSide().pcReportBuffer;
  const auto* report = reinterpret_cast<const std::uint8_t*>(buffer.data());
  // The smaller of the bytes read and the buffer's size, so the checks below never admit bytes
  // that did not arrive with this report.
  const std::size_t length = std::min<std::size_t>(Report().bytesRead, buffer.size());
  if (length >= 2 && report[1] == kButtonReport) {
    if (length >= kButtonReportLength)
      m_buttons.HandleButtonReport(report[2], report[3]);
    else
      MVK_LOG_NUMERR(static_cast<int>(length), "short input report ignored");
  } else if (length >= 2 && report[1] == kBarcodeReport) {
    if (length >= kBarcodeAt + kBarcodeBytes)
      HandleBarcodeReport(report);
    else
      MVK_LOG_NUMERR(static_cast<int>(length), "short input report ignored");
  }
  // Keeps the remains of this report from showing up behind a shorter one that follows.
  std::fill(buffer.begin(), buffer.end(), 0);
  return 1;
}

void Trx3HidDevice::HandleBarcodeReport(const std::uint8_t* report) {
  // One report holds the whole bar code; the buffer keeps its terminator.
  std::memcpy(m_szBarcode, report + kBarcodeAt, kBarcodeBytes);
  // std::find returns the end of the range when there is no zero, so a text that fills all 40
  // bytes gets length 40; "12345" followed by zeros gets 5.
  const auto length = static_cast<std::uintptr_t>(std::find(m_szBarcode, m_szBarcode + kBarcodeBytes, 0) - m_szBarcode);
  MVK_LOG_VARIABLE("BarcodeString=", "%s", reinterpret_cast<std::intptr_t>(m_szBarcode));
  // The event carries a pointer to m_szBarcode, which is cleared right afterwards, so the text has
  // to be used or copied before this call returns.
  SendDeviceDataWithUserData(HID_EVENT_BARCODE, reinterpret_cast<std::uintptr_t>(m_szBarcode), length);
  std::fill(std::begin(m_szBarcode), std::end(m_szBarcode), 0);
}

// Stops at the first hit; a drive that stays missing costs the caller kDriveSearches searches with
// one pause fewer between them. FindDrive is handed DrivePath() as its output, the same buffer
// RegisterHidDevice tests to see whether a drive is known.
bool Trx3HidDevice::FindRecorderDrive(bool sendEvent) {
  MVK_LOG_FUNCTION("Trx3HidDevice::FindRecorderDrive()");
  MVK_LOG_PARAM("bSendEvent", "%d", sendEvent);
  bool found = false;
  for (int search = 0; search < kDriveSearches && !found; ++search) {
    // No pause after the last search: the caller holds the manager's lock.
    if (search > 0) Sleep(s_drivePauseMs);
    found = TrxDriveFinder().FindDrive(DrivePath(), sizeof DrivePath(), DeviceInstance()) != 0;
  }
  if (found && sendEvent) SendDeviceDataWithUserData(HID_EVENT_DRIVE, reinterpret_cast<std::uintptr_t>(DrivePath()), 0);
  return found;
}

// Repeats the drive search without holding up the thread. Each failed round raises
// m_nDriveAttempts and posts a message that brings the notification thread back here, so its other
// messages get their turn in between. The rounds end when a drive is found or kMaxDriveAttempts is
// reached.
std::int32_t Trx3HidDevice::RegisterHidDevice(HWND notifyWindow) {
  MVK_LOG_FUNCTION("Trx3HidDevice::RegisterHidDevice()");
  // Each recorder counts its own attempts, so that one whose drive is late
  // never keeps another from registering for its removal.
  std::int32_t result = 1;
  // Only the first round registers with the base class; later ones start with a result of 1 and go
  // straight on to the search. Without this test each repeat would register the window again.
  if (m_nDriveAttempts == 1) result = UsbHidDevice::RegisterHidDevice(notifyWindow);
  // The search made on opening may have found the drive already, and then there is nothing to
  // repeat.
  if (DrivePath()[0] != '\0') return result;
  // When the registration itself failed, no search is made and no message is posted.
  if (result != 0) {
    const bool found = FindRecorderDrive(true);
    if (!found && m_nDriveAttempts < kMaxDriveAttempts) {
      ++m_nDriveAttempts;
      // The device handle travels in the WPARAM so that the receiver can tell which recorder the
      // next round is for.
      PostMessage(notifyWindow, kRegisterDeviceMessage, reinterpret_cast<WPARAM>(GetDeviceHandle()), 0);
      return 1;
    }
    // The time logged is worked out from the number of rounds, not measured.
    MVK_LOG_VARIABLE(found ? "Drive found after (ms)" : "Drive not found after (ms)", "%d",
                     m_nDriveAttempts * kMsPerDriveAttempt);
  }
  // Back to 1, so that a later registration goes through the base class again and gets its full
  // number of rounds.
  m_nDriveAttempts = 1;
  return result;
}

}  // namespace hestora::mvkusblb
