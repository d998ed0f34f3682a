/*
 * Compares the button bits of a report with the previous state and turns each difference into
 * button messages. HandleButtonReport unpacks the bits, counts the new presses, then passes
 * releases and after them presses to the international or the US handler, which looks up the
 * button's message and sends it, a sequence, or nothing. Before each event a filter step derives
 * the slide switch flag from that count. The previous state is replaced after the last event,
 * since the handlers still read it. Play state, remembered message and last state carry over from
 * report to report.
 */
#include "mvkusblb/models/talvio2/Talvio2ButtonHandling.h"

#include <algorithm>

#include "mvkusblb/models/KorvaneDeviceSupport.h"
#include "mvkusblb/Log.h"

namespace hestora::mvkusblb {

namespace {
constexpr std::uint32_t kRecordMessage = 2;
constexpr std::uint32_t kPlayMessage = 4;
// A press sends the button's table message and its release that number plus 1, so play is 4 down
// and 5 up.
constexpr std::uint32_t kPlayReleased = kPlayMessage + 1;
constexpr std::uint32_t kSequenceMessage = 6;
constexpr std::uint32_t kHoldMessage = 14;
constexpr std::uint32_t kHoldReleased = kHoldMessage + 1;
constexpr std::uint32_t kUncountedMessage = 22;
constexpr std::uint32_t kDirectSequence = 28;
// In direct mode messages 2 to 7 go out as 24 to 29; kDirectSequence is message 6 moved by the
// same 22.
constexpr std::uint32_t kDirectOffset = 22;

// The two forms differ in their third message: hold here, the sequence button in the US form.
bool IsSlideSwitchInt(std::uint32_t message) {
  return message == kRecordMessage || message == kPlayMessage || message == kHoldMessage;
}
bool IsSlideSwitchUs(std::uint32_t message) {
  return message == kRecordMessage || message == kPlayMessage || message == kSequenceMessage;
}
}  // namespace

void Talvio2ButtonHandling::HandleButtonReport(std::uint8_t low, std::uint8_t high) {
  const char* const kLogUnit = m_owner.logUnit;
  // Unpacking sets entries but clears none, so buttons no longer held have to be zeroed here.
  std::fill(std::begin(m_wButtonState), std::end(m_wButtonState), 0);
  UnpackButtonBits(low, 1, 10);
  UnpackButtonBits(high, 11, 20);
  m_dwChangesInReport = 0;
  for (std::uint32_t index = 0; index < kButtons; ++index)
    if (m_wButtonState[index] == 1 && m_owner.report.previousUsages[index] == 0 &&
        MessageOf(index) != kUncountedMessage)
      ++m_dwChangesInReport;
  MVK_LOG_VARIABLE("m_dwChangesInReport=", "%d", m_dwChangesInReport);

  std::uint32_t out = 0;
  for (std::uint32_t index = 0; index < kButtons; ++index)
    if (m_owner.report.previousUsages[index] == 1 && m_wButtonState[index] == 0) HandleButtonEvent(index, false, out);
  for (std::uint32_t index = 0; index < kButtons; ++index)
    if (m_owner.report.previousUsages[index] == 0 && m_wButtonState[index] == 1) HandleButtonEvent(index, true, out);
  // Has to stay last: both loops find their changes against the old state, and the US filter looks
  // in it for the button held before.
  std::copy(std::begin(m_wButtonState), std::end(m_wButtonState), m_owner.report.previousUsages);
}

void Talvio2ButtonHandling::UnpackButtonBits(std::uint8_t bits, std::uint32_t first, std::uint32_t end) {
  // Widened with its sign: the entry after the eighth repeats bit 7.
  const auto widened = static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<std::int8_t>(bits)));
  // Nine entries come from eight bits: 0x80 with first 1 widens to 0xFF80 and sets indices 8 and
  // 9.
  for (std::uint32_t k = 0; first + k < end; ++k)
    if (widened >> k & 1) m_wButtonState[first + k] = 1;
}

void Talvio2ButtonHandling::HandleButtonEvent(std::uint32_t index, bool pressed, std::uint32_t& out) {
  if (intButtonHandling)
    HandleButtonEventInt(index, pressed, out);
  else
    HandleButtonEventUs(index, pressed, out);
}

void Talvio2ButtonHandling::FilterUsageListsInt() {
  const char* const kLogUnit = m_owner.logUnit;
  // The first held play or record button in index order decides the play state; with neither held
  // it stays as it was.
  for (std::uint32_t index = 0; index < kButtons; ++index) {
    if (m_wButtonState[index] != 1) continue;
    if (MessageOf(index) == kPlayMessage) {
      m_bPlayStateActive = true;
      MVK_LOG_COMMENT("PlayStateActive = TRUE");
      break;
    }
    if (MessageOf(index) == kRecordMessage) {
      m_bPlayStateActive = false;
      MVK_LOG_COMMENT("PlayStateActive = FALSE");
      break;
    }
  }
  // Worked out again for each event, so a flag cleared by one press is armed again for the next
  // event of the same report.
  m_owner.report.filterSlideSwitch = m_dwChangesInReport > 1 ? 1 : 0;
  MVK_LOG_VARIABLE("m_bFilterSlideSwitch=", "%d", m_owner.report.filterSlideSwitch);
}

void Talvio2ButtonHandling::HandleButtonEventInt(std::uint32_t index, bool pressed, std::uint32_t& out) {
  FilterUsageListsInt();
  if (index < m_owner.firstButton || index > m_owner.lastButton) {
    out = kNoMessage;
    return;
  }
  const std::uint32_t message = MessageOf(index);
  if (!pressed) {
    out = message + 1;
    // Comes after the filter step, which may have set the play state from another button still
    // held.
    if (out == kPlayReleased) m_bPlayStateActive = false;
    if (out != kNoMessage) Send(out);
    return;
  }
  out = message;
  if (message == 0) return;
  // With play active, message 6 goes out as 5, 6, 4: play released, the button itself, play
  // pressed again. Otherwise 3, 6, 2 does the same for record.
  const bool sequence = message == kSequenceMessage && modes.sequenceEnabled;
  if (sequence) {
    static constexpr std::uint32_t kPlaySequence[] = {5, 6, 4};
    static constexpr std::uint32_t kRecordSequence[] = {3, 6, 2};
    for (std::uint32_t step : m_bPlayStateActive ? kPlaySequence : kRecordSequence) Send(step);
  }
  // Two buttons newly down in one report hold back the slide switch message; the other button's
  // message is still sent.
  if (m_owner.report.filterSlideSwitch != 0 && IsSlideSwitchInt(out)) {
    m_owner.report.filterSlideSwitch = 0;
    return;
  }
  if (!sequence && out != kNoMessage) Send(out);
}

void Talvio2ButtonHandling::FilterUsageListsUs() {
  bool holdDown = false;
  for (std::uint32_t index = 0; index < kButtons; ++index)
    if (m_wButtonState[index] == 1 && MessageOf(index) == kHoldMessage) holdDown = true;
  if (holdDown) {
    // Remembers what was down before this report, while hold is down, so that its release can
    // bring that message back. If nothing else was down, the earlier memory stays.
    for (std::uint32_t index = 0; index < kButtons; ++index) {
      const std::uint32_t message = MessageOf(index);
      if (m_owner.report.previousUsages[index] == 1 && message != 0 && message != kHoldMessage) {
        m_dwRememberedMessage = message;
        break;
      }
    }
  }
  m_owner.report.filterSlideSwitch = m_dwChangesInReport > 1 ? 1 : 0;
}

void Talvio2ButtonHandling::HandleButtonEventUs(std::uint32_t index, bool pressed, std::uint32_t& out) {
  FilterUsageListsUs();
  if (index < m_owner.firstButton || index > m_owner.lastButton) {
    out = kNoMessage;
    return;
  }
  const std::uint32_t message = MessageOf(index);
  if (pressed) {
    out = message;
    if (message == 0) return;
    if (m_owner.report.filterSlideSwitch != 0) {
      // The message is held back but still moves the last state, on which later releases depend.
      // Message 6 is filtered here too, so it starts no sequence while the flag is set.
      if (IsSlideSwitchUs(message)) {
        m_owner.report.filterSlideSwitch = 0;
        UpdateLastState(message);
        return;
      }
    } else if (message == kSequenceMessage && modes.sequenceEnabled) {
      if (modes.directMode) {
        Send(kDirectSequence);
      } else {
        for (std::uint32_t step : {5, 6, 7, 4, 5}) Send(step);
      }
      UpdateLastState(kSequenceMessage);
      return;
    }
  } else {
    out = message + 1;
    // A release in states 5 to 9 is preceded by message 6: releasing record in state 7 sends 6 and
    // then 3. Releases 9, 11 and those from 22 up are exempt.
    if (modes.sequenceEnabled && !modes.directMode && out != 9 && out != 11 && out < 22 &&
        m_owner.report.lastState >= 5 && m_owner.report.lastState <= 9)
      Send(kSequenceMessage);
    if (out == kHoldReleased) {
      Send(kHoldReleased);
      // After hold's own release the remembered message follows: 4 gives 15, then 4. A remembered
      // 6 is replaced by record, giving 15, then 2.
      out = m_dwRememberedMessage == kSequenceMessage ? kRecordMessage : m_dwRememberedMessage;
    }
  }
  if (out != kNoMessage) Send(modes.directMode && out >= 2 && out <= 7 ? out + kDirectOffset : out);
  UpdateLastState(out);
}

void Talvio2ButtonHandling::UpdateLastState(std::uint32_t message) {
  m_owner.report.lastState = LastStateAfter(m_owner.report.lastState, message);
}

std::int32_t Talvio2ButtonHandling::SetDirectMode(std::uint32_t value) {
  const char* const kLogUnit = m_owner.logUnit;
  MVK_LOG_PARAM("Set", "%d", value);
  modes.directMode = value != 0 ? 1 : 0;
  return HID_SUCCESS;
}

std::int32_t Talvio2ButtonHandling::GetDirectMode(std::uint32_t* value) const {
  *value = modes.directMode != 0 ? 1 : 0;
  return HID_SUCCESS;
}

void Talvio2ButtonHandling::SaveConfigurationValues(platform::HKEY key) const {
  SaveSequenceEnabled(key, modes.sequenceEnabled != 0);
}

void Talvio2ButtonHandling::LoadConfigurationValues(platform::HKEY key) {
  bool enabled = modes.sequenceEnabled != 0;
  // The flag changes when the load reports success; otherwise the current setting stands.
  if (LoadSequenceEnabled(key, enabled)) modes.sequenceEnabled = enabled ? 1 : 0;
}

}  // namespace hestora::mvkusblb
