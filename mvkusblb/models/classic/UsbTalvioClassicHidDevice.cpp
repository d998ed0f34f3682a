/*
 * Translates the buttons of the Classic microphones into messages, with special handling for the
 * slide switch and the message-6 button. FilterUsageLists prepares state from the report's usage
 * lists, namely the slide-switch filter and either the play state or the remembered message, and
 * HandleButtonEvent then uses it for the single changes. The US class overrides both steps and the
 * sequence, while the bar-code classes change just the type string. The sequence setting lives in
 * m_modes, is changed by SetCommandMode or the registry, and is read at each button event.
 */
#include "mvkusblb/models/classic/UsbTalvioClassicHidDevice.h"

#include <algorithm>

#include "mvkusblb/models/KorvaneDeviceSupport.h"

namespace {
constexpr const char* kLogUnit = "mvkusblb\\KorvaneDevices";
}
#include "mvkusblb/Log.h"

namespace hestora::mvkusblb {

using namespace hestora::platform;

namespace {
constexpr std::uint32_t kSequenceMessage = 6;
constexpr std::uint32_t kHoldMessage = 14;
}  // namespace

UsbTalvioClassicHidDevice::UsbTalvioClassicHidDevice() {
  MVK_LOG_FUNCTION("UsbTalvioClassicHidDevice::UsbTalvioClassicHidDevice()");
  SetCategory(HID_CATEGORY_CLASSIC);
  SetButtonRange(1, 9);
  // The index is the usage, so the entry for usage 0 is a placeholder outside the button range.
  // Usage 5 sends 4 when pressed and 5 when released.
  constexpr std::uint32_t kMessages[] = {0, 2, 14, 8, 10, 4, 6, 18, 12, 22};  // usages 0 to 9
  std::copy(std::begin(kMessages), std::end(kMessages), ButtonMessages());
}

UsbTalvioClassicHidDevice::~UsbTalvioClassicHidDevice() = default;

const char* UsbTalvioClassicHidDevice::GetDeviceType() { return "M1300"; }

std::int32_t UsbTalvioClassicHidDevice::SetLedMode(std::uint32_t dwLedMode) {
  MVK_LOG_FUNCTION("UsbTalvioClassicHidDevice::SetLedMode()");
  MVK_LOG_PARAM("dwLedMode", "%d", dwLedMode);
  if (!IsOpen()) return ERR_DEVICE_NOT_OPEN;
  // The new value replaces the stored one entirely, and the mask keeps an LED change from carrying
  // the command bit.
  return WriteOutputValue(*this, OutputValue(), LedModeOutputValue(dwLedMode) & ~kOutputCommandBit);
}

std::int32_t UsbTalvioClassicHidDevice::SetCommandMode(std::uint32_t dwCommand, std::uint32_t dwMode) {
  MVK_LOG_FUNCTION("UsbTalvioClassicHidDevice::SetCommandMode()");
  MVK_LOG_PARAM("dwCommand", "%d", dwCommand);
  MVK_LOG_PARAM("dwMode", "%d", dwMode);
  if (!IsOpen()) return ERR_DEVICE_NOT_OPEN;
  // The mode alone selects the action; dwCommand is just logged. A closed device is reported
  // first, even for a mode that is not supported.
  if (dwMode != HID_MODE_SEQUENCE_ON && dwMode != HID_MODE_SEQUENCE_OFF) return ERR_NOT_SUPPORTED;
  m_modes.sequenceEnabled = dwMode == HID_MODE_SEQUENCE_ON ? 1 : 0;
  return HID_SUCCESS;
}

void UsbTalvioClassicHidDevice::SaveConfigurationValues(HKEY key) {
  MVK_LOG_FUNCTION("UsbTalvioClassicHidDevice::SaveConfigurationValues()");
  // If the button assignment cannot be saved, the sequence setting is not written either.
  if (!SaveButtonAssignment(key, ButtonMessages(), FirstButton(), LastButton())) return;
  SaveSequenceEnabled(key, m_modes.sequenceEnabled != 0);
}

void UsbTalvioClassicHidDevice::LoadConfigurationValues(HKEY key) {
  MVK_LOG_FUNCTION("UsbTalvioClassicHidDevice::LoadConfigurationValues()");
  // The sequence setting is read even without a button assignment.
  LoadButtonAssignment(key, ButtonMessages(), FirstButton(), LastButton());
  // Loading into a local keeps the current setting when the registry value is missing or
  // unreadable.
  bool enabled = false;
  if (LoadSequenceEnabled(key, enabled)) m_modes.sequenceEnabled = enabled ? 1 : 0;
}

std::uint32_t UsbTalvioClassicHidDevice::MessageOf(USAGE usage) const {
  return usage < kMaxUsages ? ButtonMessages()[usage] : 0;
}

void UsbTalvioClassicHidDevice::SetSlideSwitchFilter() {
  Report().filterSlideSwitch = Report().buttonChanges >= 2 ? 1 : 0;
  MVK_LOG_VARIABLE("m_bFilterSlideSwitch=", "%d", Report().filterSlideSwitch);
}

void UsbTalvioClassicHidDevice::UpdateLastState(std::uint32_t message) {
  Report().lastState = LastStateAfter(Report().lastState, message);
}

void UsbTalvioClassicHidDevice::FilterUsageLists(std::uint32_t usagesCompared) { FilterUsageListsInt(usagesCompared); }

void UsbTalvioClassicHidDevice::FilterUsageListsInt(std::uint32_t usagesCompared) {
  // The first new press whose message is 4 or 2 decides the play state, and later ones in the list
  // are ignored. A report with neither leaves the state as it was.
  for (std::uint32_t i = 0; i < usagesCompared; ++i) {
    if (Report().pressedUsages[i] == 0) continue;
    const std::uint32_t message = MessageOf(Report().pressedUsages[i]);
    if (message == 4 || message == 2) {
      m_bPlayStateActive = message == 4 ? 1 : 0;
      MVK_LOG_COMMENT(m_bPlayStateActive ? "PlayStateActive = TRUE" : "PlayStateActive = FALSE");
      break;
    }
  }
  SetSlideSwitchFilter();
}

std::int32_t UsbTalvioClassicHidDevice::HandleButtonEvent(std::uint32_t usage, bool pressed,
                                                          std::uint32_t* messageValue) {
  std::uint32_t& out = *messageValue;
  if (usage < FirstButton() || usage > LastButton()) {
    out = kNoMessage;
    return 0;
  }
  if (!pressed) {
    // A release is the press message plus one. A button assigned 0 therefore gives 1, which is
    // kNoMessage, and its release is not sent.
    out = ButtonMessages()[usage] + 1;
    // 5 is the release of the message-4 button, which ends the play state that its press began.
    if (out == 5) m_bPlayStateActive = 0;
    if (out != kNoMessage) Send(out);
    return 0;
  }
  out = ButtonMessages()[usage];
  // With the sequence on, a press of 6 during play sends 5, 6, 4, so play is ended and then
  // resumed around it. Otherwise it sends 3, 6, 2. With the sequence off, a plain 6 goes out
  // further down.
  if (out == kSequenceMessage && m_modes.sequenceEnabled) {
    if (m_bPlayStateActive) {
      SendSequence();
    } else {
      for (std::uint32_t message : {3, 6, 2}) Send(message);
    }
    return 0;
  }
  // The filter swallows one press of 2 or 4 and then clears itself, so the second such press of
  // the same report is sent. The caller still gets the swallowed message in messageValue.
  if (Report().filterSlideSwitch && (out == 2 || out == 4)) {
    Report().filterSlideSwitch = 0;
    return 0;
  }
  if (out != kNoMessage) Send(out);
  return 0;
}

void UsbTalvioClassicHidDevice::SendSequence() {
  for (std::uint32_t message : {5, 6, 4}) Send(message);
}

void UsbTalvioClassicHidDevice::SendReleaseFollowUp() { Send(5); }

UsbTalvioClassicUsHidDevice::~UsbTalvioClassicUsHidDevice() = default;

const char* UsbTalvioClassicUsHidDevice::GetDeviceType() { return "M1300_52"; }

void UsbTalvioClassicUsHidDevice::FilterUsageLists(std::uint32_t usagesCompared) { FilterUsageListsUs(usagesCompared); }

void UsbTalvioClassicUsHidDevice::FilterUsageListsUs(std::uint32_t usagesCompared) {
  // Usage 0 marks an empty slot in the list and is skipped.
  const bool holdPressed = std::any_of(Report().pressedUsages, Report().pressedUsages + usagesCompared,
                                       [this](USAGE usage) { return usage != 0 && MessageOf(usage) == kHoldMessage; });
  if (holdPressed) {
    // The base has already made this report's usages the previous ones.
    for (std::uint32_t i = 0; i < usagesCompared; ++i) {
      const std::uint32_t message = MessageOf(Report().previousUsages[i]);
      if (message != 0 && message != kHoldMessage) {
        // The first other button still down is remembered, so that the release of the message-14
        // button can return to it. If there is none, the earlier value stays.
        m_dwRememberedMessage = message;
        break;
      }
    }
  }
  SetSlideSwitchFilter();
}

std::int32_t UsbTalvioClassicUsHidDevice::SetDirectMode(std::uint32_t value) {
  MVK_LOG_FUNCTION("UsbTalvioClassicUsHidDevice::SetDirectMode()");
  MVK_LOG_PARAM("Set", "%d", value);
  m_modes.directMode = value;
  return HID_SUCCESS;
}

std::int32_t UsbTalvioClassicUsHidDevice::GetDirectMode(std::uint32_t* value) {
  MVK_LOG_FUNCTION("UsbTalvioClassicUsHidDevice::GetDirectMode()");
  *value = m_modes.directMode;
  return HID_SUCCESS;
}

std::int32_t UsbTalvioClassicUsHidDevice::HandleButtonEvent(std::uint32_t usage, bool pressed,
                                                            std::uint32_t* messageValue) {
  std::uint32_t& out = *messageValue;
  if (usage < FirstButton() || usage > LastButton()) {
    out = kNoMessage;
    return 0;
  }
  if (pressed) {
    out = ButtonMessages()[usage];
    // While the filter is set, a press of 2, 4 or 6 is swallowed and clears it, but the state
    // number still follows the switch. A 6 swallowed here starts no sequence; other messages are
    // sent and leave the filter set.
    if (Report().filterSlideSwitch) {
      if (out == 2 || out == 4 || out == 6) {
        Report().filterSlideSwitch = 0;
        UpdateLastState(out);
        return 0;
      }
    } else if (out == kSequenceMessage && m_modes.sequenceEnabled) {
      SendSequence();
      UpdateLastState(kSequenceMessage);
      return 0;
    }
  } else {
    out = ButtonMessages()[usage] + 1;
    // The releases of 8, 10, 18 and 22 get no follow-up. The follow-up goes out before the release
    // message itself: after a sequence has set the state to 6, releasing that button sends 6, then
    // 7.
    if (m_modes.sequenceEnabled && !m_modes.directMode && out != 9 && out != 11 && out != 19 && out != 23)
      SendReleaseFollowUp();
    if (out == kHoldMessage + 1) {
      Send(out);
      // After 15, the message of the button held before is sent again, with 2 in place of a
      // remembered 6. With 4 remembered, the release sends 15, then 4.
      out = m_dwRememberedMessage == kSequenceMessage ? 2 : m_dwRememberedMessage;
    }
  }
  // Direct mode shifts just the number sent, for example 4 to 26 and 5 to 27. The state number and
  // messageValue keep the unshifted one, which LastStateAfter needs.
  if (out != kNoMessage) Send(m_modes.directMode && out >= 2 && out <= 7 ? out + 22 : out);
  UpdateLastState(out);
  return 0;
}

void UsbTalvioClassicUsHidDevice::SendSequence() {
  if (m_modes.directMode) {
    // 28 is message 6 plus the direct mode offset of 22, sent alone in place of the sequence.
    Send(28);
    return;
  }
  for (std::uint32_t message : {5, 6, 7, 4, 5}) Send(message);
}

void UsbTalvioClassicUsHidDevice::SendReleaseFollowUp() {
  if (Report().lastState >= 5 && Report().lastState <= 9) Send(6);
}

UsbTalvioClassicBarcodeHidDevice::~UsbTalvioClassicBarcodeHidDevice() = default;

const char* UsbTalvioClassicBarcodeHidDevice::GetDeviceType() { return "M1600"; }

UsbTalvioClassicBarcodeUsHidDevice::~UsbTalvioClassicBarcodeUsHidDevice() = default;

const char* UsbTalvioClassicBarcodeUsHidDevice::GetDeviceType() { return "M1600_52"; }

}  // namespace hestora::mvkusblb
