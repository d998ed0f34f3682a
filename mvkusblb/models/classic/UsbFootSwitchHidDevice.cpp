#include "mvkusblb/models/classic/UsbFootSwitchHidDevice.h"

#include "mvkusblb/models/KorvaneDeviceSupport.h"

namespace {
constexpr const char* kLogUnit = "mvkusblb\\KorvaneDevices";
}
#include "mvkusblb/Log.h"

namespace hestora::mvkusblb {

namespace {
constexpr std::uint32_t kStartMessage = 3;
constexpr std::uint32_t kEndMessage = 2;
constexpr std::uint32_t kFirstPedal = 1;
constexpr std::uint32_t kLastPedal = 3;

constexpr PedalTable kFootSwitchPedals = {{12, 4, 14}, {2, 3, 1}};
constexpr PedalTable kVecPedals = {{14, 4, 12}, {1, 3, 2}};
constexpr PedalTable kFerroboxPedals = {{12, 4, 14}, {2, 1, 3}};

// Pedals are usages 1 to 3; message and priority per usage.
void SetPedals(const PedalTable& pedals, std::uint32_t (&messages)[UsbHidDevice::kMaxUsages],
               std::uint32_t (&priorities)[UsbHidDevice::kMaxUsages]) {
  for (std::uint32_t usage = kFirstPedal; usage <= kLastPedal; ++usage) {
    messages[usage] = pedals.message[usage - kFirstPedal];
    priorities[usage] = pedals.priority[usage - kFirstPedal];
  }
}

// The message of a pedal's change, or kNoMessage for a usage that is no pedal.
std::uint32_t PedalMessage(const std::uint32_t (&messages)[UsbHidDevice::kMaxUsages], std::uint32_t usage,
                           bool pressed) {
  if (usage < kFirstPedal || usage > kLastPedal) return kNoMessage;
  return pressed ? messages[usage] : messages[usage] + 1;
}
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
  if (priority >= kMaxUsages) return 0;
  if (HigherPriorityActive(priority)) {
    Report().buttonState[priority] = pressed ? out : 0;
    return 0;
  }
  const std::uint32_t lower = LowerPriorityMessage(priority);
  if (pressed) {
    SendDeviceData(HID_EVENT_BUTTON, lower != 0 ? lower + 1 : kStartMessage);
    Report().buttonState[priority] = out;
    SendDeviceData(HID_EVENT_BUTTON, out);
  } else {
    SendDeviceData(HID_EVENT_BUTTON, out);
    SendDeviceData(HID_EVENT_BUTTON, lower != 0 ? lower : kEndMessage);
    Report().buttonState[priority] = 0;
  }
  return 0;
}

UsbVecFootSwitchHidDevice::UsbVecFootSwitchHidDevice() : UsbFootSwitchHidDevice(kVecPedals) {}

UsbVecFootSwitchHidDevice::~UsbVecFootSwitchHidDevice() = default;

const char* UsbVecFootSwitchHidDevice::GetDeviceType() { return "VEC_USB"; }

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
  if (!s_bLastEventPressed) {
    if (Report().buttonChanges < 2) SendDeviceData(HID_EVENT_BUTTON, kStartMessage);
    SendDeviceData(HID_EVENT_BUTTON, out);
  } else {
    SendDeviceData(HID_EVENT_BUTTON, out);
    if (Report().buttonChanges == 0) SendDeviceData(HID_EVENT_BUTTON, kEndMessage);
  }
  s_bLastEventPressed = pressed;
  return 0;
}

}  // namespace hestora::mvkusblb
