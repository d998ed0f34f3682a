/*
 * Sends pedal messages so that the pedal of highest priority wins while several are down. Each
 * pedal that is down has its message in Report().buttonState, indexed by priority and not by
 * usage; HandleButtonEvent searches the slots above and below the pedal's own to decide what to
 * send. Both device classes share this logic and differ in their pedal table and type string.
 */
#include "mvkusblb/models/classic/UsbFootSwitchHidDevice.h"

#include "mvkusblb/models/classic/PedalTable.h"

namespace {
constexpr const char* kLogUnit = "mvkusblb\\KorvaneDevices";
}
#include "mvkusblb/Log.h"

namespace hestora::mvkusblb {

namespace {
constexpr PedalTable kFootSwitchPedals = {{12, 4, 14}, {2, 3, 1}};
// Usages 1 and 3 trade both message and priority against the table above, so in both tables 14
// ranks first, 12 second and 4 third.
constexpr PedalTable kVecPedals = {{14, 4, 12}, {1, 3, 2}};
}  // namespace

UsbFootSwitchHidDevice::UsbFootSwitchHidDevice() : UsbFootSwitchHidDevice(kFootSwitchPedals) {}

UsbFootSwitchHidDevice::UsbFootSwitchHidDevice(const PedalTable& pedals) {
  MVK_LOG_FUNCTION("UsbFootSwitchHidDevice::UsbFootSwitchHidDevice()");
  SetCategory(HID_CATEGORY_FOOTSWITCH);
  SetButtonRange(kFirstPedal, kLastPedal);
  SetPedals(pedals, ButtonMessages(), SecondButtonValues());
}

UsbFootSwitchHidDevice::~UsbFootSwitchHidDevice() = default;

const char* UsbFootSwitchHidDevice::GetDeviceType() { return "M1200"; }

void UsbFootSwitchHidDevice::SaveConfigurationValues(platform::HKEY key) {
  MVK_LOG_FUNCTION("UsbFootSwitchHidDevice::SaveConfigurationValues()");
  SaveButtonAssignment(key, ButtonMessages(), FirstButton(), LastButton());
}

void UsbFootSwitchHidDevice::LoadConfigurationValues(platform::HKEY key) {
  MVK_LOG_FUNCTION("UsbFootSwitchHidDevice::LoadConfigurationValues()");
  LoadButtonAssignment(key, ButtonMessages(), FirstButton(), LastButton());
}

bool UsbFootSwitchHidDevice::HigherPriorityActive(std::uint32_t priority) {
  for (std::uint32_t higher = 1; higher < priority && higher < kMaxUsages; ++higher)
    if (Report().buttonState[higher] != 0) return true;
  return false;
}

std::uint32_t UsbFootSwitchHidDevice::LowerPriorityMessage(std::uint32_t priority) {
  for (std::uint32_t lower = priority + 1; lower < kMaxUsages; ++lower)
    if (Report().buttonState[lower] != 0) return Report().buttonState[lower];
  return 0;
}

std::int32_t UsbFootSwitchHidDevice::HandleButtonEvent(std::uint32_t usage, bool pressed, std::uint32_t* messageValue) {
  std::uint32_t& out = *messageValue;
  out = PedalMessage(ButtonMessages(), usage, pressed);
  if (out == kNoMessage) return 0;
  const std::uint32_t priority = SecondButtonValues()[usage];
  // The priority becomes an index into buttonState below, so it must stay within the array.
  if (priority >= kMaxUsages) return 0;
  // A pedal outranked by one that is down sends nothing, but its slot is kept current. The higher
  // pedal's release then finds it if it is still down, and does not bring it back if it was let
  // go.
  if (HigherPriorityActive(priority)) {
    Report().buttonState[priority] = pressed ? out : 0;
    return 0;
  }
  const std::uint32_t lower = LowerPriorityMessage(priority);
  // With the first table, pedal 2 down sends 3, 4. Pedal 1 on top of it sends 5, 12, and its
  // release sends 13, 4. Releasing pedal 2 last sends 5, 2.
  if (pressed) {
    SendDeviceData(HID_EVENT_BUTTON, lower != 0 ? lower + 1 : kPedalStartMessage);
    Report().buttonState[priority] = out;
    SendDeviceData(HID_EVENT_BUTTON, out);
  } else {
    SendDeviceData(HID_EVENT_BUTTON, out);
    SendDeviceData(HID_EVENT_BUTTON, lower != 0 ? lower : kPedalEndMessage);
    Report().buttonState[priority] = 0;
  }
  return 0;
}

UsbVecFootSwitchHidDevice::UsbVecFootSwitchHidDevice() : UsbFootSwitchHidDevice(kVecPedals) {}

UsbVecFootSwitchHidDevice::~UsbVecFootSwitchHidDevice() = default;

const char* UsbVecFootSwitchHidDevice::GetDeviceType() { return "VEC_USB"; }

}  // namespace hestora::mvkusblb
