/*
 * Turns presses and releases of three buttons into messages, with a start message before and an
 * end message after them. The constructor fills the message table, the registry methods save or
 * replace its entries, and HandleButtonEvent looks each change up in it. Whether a change may open
 * or close the bracket depends on the change before it, kept in a static flag, so one box affects
 * the next event of another.
 */
#include "mvkusblb/models/classic/UsbFerroboxHidDevice.h"

#include "mvkusblb/models/classic/PedalTable.h"

namespace {
constexpr const char* kLogUnit = "mvkusblb\\KorvaneDevices";
}
#include "mvkusblb/Log.h"

namespace hestora::mvkusblb {

namespace {
constexpr PedalTable kFerroboxPedals = {{12, 4, 14}, {2, 1, 3}};
}

std::atomic<bool> UsbFerroboxHidDevice::s_bLastEventPressed{false};

UsbFerroboxHidDevice::UsbFerroboxHidDevice() {
  MVK_LOG_FUNCTION("UsbFerroboxHidDevice::UsbFerroboxHidDevice()");
  SetCategory(HID_CATEGORY_FOOTSWITCH);
  SetButtonRange(kFirstPedal, kLastPedal);
  SetPedals(kFerroboxPedals, ButtonMessages(), SecondButtonValues());
}

UsbFerroboxHidDevice::~UsbFerroboxHidDevice() = default;

const char* UsbFerroboxHidDevice::GetDeviceType() { return "M1200"; }

void UsbFerroboxHidDevice::SaveConfigurationValues(platform::HKEY key) {
  MVK_LOG_FUNCTION("UsbFerroboxHidDevice::SaveConfigurationValues()");
  SaveButtonAssignment(key, ButtonMessages(), FirstButton(), LastButton());
}

void UsbFerroboxHidDevice::LoadConfigurationValues(platform::HKEY key) {
  MVK_LOG_FUNCTION("UsbFerroboxHidDevice::LoadConfigurationValues()");
  LoadButtonAssignment(key, ButtonMessages(), FirstButton(), LastButton());
}

std::int32_t UsbFerroboxHidDevice::HandleButtonEvent(std::uint32_t usage, bool pressed, std::uint32_t* messageValue) {
  std::uint32_t& out = *messageValue;
  out = PedalMessage(ButtonMessages(), usage, pressed);
  if (out == kNoMessage) return 0;
  // After a release, usage 1 pressed with buttonChanges at 1 sends 3, then 12. Its release with
  // buttonChanges at 0 sends 13, then 2.
  if (!s_bLastEventPressed) {
    if (Report().buttonChanges < 2) SendDeviceData(HID_EVENT_BUTTON, kPedalStartMessage);
    SendDeviceData(HID_EVENT_BUTTON, out);
  } else {
    SendDeviceData(HID_EVENT_BUTTON, out);
    if (Report().buttonChanges == 0) SendDeviceData(HID_EVENT_BUTTON, kPedalEndMessage);
  }
  s_bLastEventPressed = pressed;
  return 0;
}

}  // namespace hestora::mvkusblb
