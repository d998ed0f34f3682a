/*
 * Sends the buttons of the first Talvio microphones as plain press and release messages and drives
 * their LEDs and command modes. LED and command writes share the stored OutputValue: SetLedMode
 * replaces it, while SetCommandMode builds on its LED bits, so the result of a command depends on
 * the LED mode set before. Button messages come from a table that the constructor fills and the
 * registry can override.
 */
#include "mvkusblb/models/classic/UsbTalvioHidDevice.h"

#include "mvkusblb/models/KorvaneDeviceSupport.h"

namespace {
constexpr const char* kLogUnit = "mvkusblb\\KorvaneDevices";
}
#include "mvkusblb/Log.h"

namespace hestora::mvkusblb {

UsbTalvioHidDevice::UsbTalvioHidDevice() {
  MVK_LOG_FUNCTION("UsbTalvioHidDevice::UsbTalvioHidDevice()");
  SetCategory(HID_CATEGORY_CLASSIC);
  SetButtonRange(2, 8);
  // Usages 0 and 1 lie outside the button range and are there to keep the index equal to the
  // usage.
  constexpr std::uint32_t kMessages[] = {0, 1, 14, 8, 10, 20, 6, 18, 12};  // usages 0 to 8
  std::copy(std::begin(kMessages), std::end(kMessages), ButtonMessages());
}

UsbTalvioHidDevice::~UsbTalvioHidDevice() = default;

const char* UsbTalvioHidDevice::GetDeviceType() { return "M1400"; }

std::int32_t UsbTalvioHidDevice::SetLedMode(std::uint32_t dwLedMode) {
  MVK_LOG_FUNCTION("UsbTalvioHidDevice::SetLedMode()");
  MVK_LOG_PARAM("dwLedMode", "%d", dwLedMode);
  // WriteOutputValue stores the value as well as writing it, so a later command mode starts from
  // these LED bits. The command bit is masked out because this is no command.
  return WriteOutputValue(*this, OutputValue(), LedModeOutputValue(dwLedMode) & ~kOutputCommandBit);
}

std::int32_t UsbTalvioHidDevice::SetCommandMode(std::uint32_t dwCommand, std::uint32_t dwMode) {
  MVK_LOG_FUNCTION("UsbTalvioHidDevice::SetCommandMode()");
  MVK_LOG_PARAM("dwCommand", "%d", dwCommand);
  MVK_LOG_PARAM("dwMode", "%d", dwMode);
  if (GetDeviceHandle() == platform::INVALID_HANDLE_VALUE) return ERR_DEVICE_NOT_OPEN;
  switch (dwMode) {
    case 200:
      // The mask 0x3F keeps the three LED fields and drops the mode bit. A stored 0x15 becomes
      // 0x95 here and 0xD5 with mode 201.
      return WriteOutputValue(*this, OutputValue(), (OutputValue() & 0x3F) | kOutputCommandBit);
    case 201:
      return WriteOutputValue(*this, OutputValue(), OutputValue() | kOutputModeBit | kOutputCommandBit);
    case HID_MODE_SEQUENCE_ON:
    case HID_MODE_SEQUENCE_OFF:
      return HID_SUCCESS;
    default:
      return ERR_NOT_SUPPORTED;
  }
}

void UsbTalvioHidDevice::SaveConfigurationValues(platform::HKEY key) {
  MVK_LOG_FUNCTION("UsbTalvioHidDevice::SaveConfigurationValues()");
  SaveButtonAssignment(key, ButtonMessages(), FirstButton(), LastButton());
}

void UsbTalvioHidDevice::LoadConfigurationValues(platform::HKEY key) {
  MVK_LOG_FUNCTION("UsbTalvioHidDevice::LoadConfigurationValues()");
  LoadButtonAssignment(key, ButtonMessages(), FirstButton(), LastButton());
}

// Success here does not mean that a value was delivered: the caller's variable is left untouched.
std::int32_t UsbTalvioHidDevice::GetOptionValue(std::uint32_t*) {
  MVK_LOG_FUNCTION("UsbTalvioHidDevice::GetOptionValue()");
  return HID_SUCCESS;
}

std::int32_t UsbTalvioHidDevice::SetOptionValue(std::uint32_t) {
  MVK_LOG_FUNCTION("UsbTalvioHidDevice::SetOptionValue()");
  return HID_SUCCESS;
}

std::int32_t UsbTalvioHidDevice::HandleButtonEvent(std::uint32_t usage, bool pressed, std::uint32_t* messageValue) {
  std::uint32_t& out = *messageValue;
  if (usage < FirstButton() || usage > LastButton()) {
    out = kNoMessage;
    return 0;
  }
  // Usage 5 sends 20 when pressed and 21 when released. An entry of 0 gives 1 on release, which is
  // kNoMessage and is not sent.
  out = pressed ? ButtonMessages()[usage] : ButtonMessages()[usage] + 1;
  if (out != kNoMessage) SendDeviceData(HID_EVENT_BUTTON, out);
  return 0;
}

UsbTalvioM1500HidDevice::~UsbTalvioM1500HidDevice() = default;

const char* UsbTalvioM1500HidDevice::GetDeviceType() { return "M1500"; }

}  // namespace hestora::mvkusblb
