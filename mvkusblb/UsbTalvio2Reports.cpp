// The Talvio II's input reports on the input report thread: button reports
// (with the slide switch) turned into button messages, in the international
// or the US form, and bar-code reports assembled into one string.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "mvkusblb/KorvaneDeviceSupport.h"
#include "mvkusblb/UsbTalvio2HidDevice.h"

namespace {
constexpr const char* kLogUnit = "mvkusblb\\KorvaneDevices";
}
#include "mvkusblb/Log.h"

namespace hestora::mvkusblb {

namespace {
enum ReportType : std::uint8_t { kButtonReport = 0x80, kBarcodeReport = 0x85 };
// Both reports are read up to byte 9.
constexpr std::size_t kReportLength = 10;
// The text part of a bar-code report: bytes 2 to 9, after the report type in byte 1.
constexpr std::size_t kBarcodeBytes = 8;

// Message 0 means a button without a message; its release works out as 0 + 1 = 1, and the handlers
// never send 1.
constexpr std::uint32_t kNoMessage = 1;
// A release is the press message plus one: record 2 and 3, play 4 and 5, sequence 6 and 7, hold 14
// and 15.
constexpr std::uint32_t kRecordMessage = 2;
constexpr std::uint32_t kPlayMessage = 4;
constexpr std::uint32_t kPlayReleased = kPlayMessage + 1;
constexpr std::uint32_t kSequenceMessage = 6;
constexpr std::uint32_t kHoldMessage = 14;
constexpr std::uint32_t kHoldReleased = kHoldMessage + 1;
// A press with this message does not count as a change in the report, so it cannot switch on the
// slide-switch filter by itself.
constexpr std::uint32_t kUncountedMessage = 22;
constexpr std::uint32_t kDirectSequence = 28;
// In direct mode, messages 2 to 7 go out as 24 to 29; the sequence message 6 becomes 28, which is
// kDirectSequence.
constexpr std::uint32_t kDirectOffset = 22;

bool IsSlideSwitchInt(std::uint32_t message) {
  return message == kRecordMessage || message == kPlayMessage || message == kHoldMessage;
}
bool IsSlideSwitchUs(std::uint32_t message) {
  return message == kRecordMessage || message == kPlayMessage || message == kSequenceMessage;
}
}  // namespace

// Dispatches on the report type in byte 1. A button or bar-code report shorter than ten bytes is
// logged and dropped, because the handlers read up to byte 9; other types are passed over
// silently. The usable length is the smaller of the bytes read and the buffer size.
std::int32_t UsbTalvio2HidDevice::HandleDeviceReport() {
  std::vector<char>& buffer = m_Input.pcReportBuffer;
  const auto* report = reinterpret_cast<const std::uint8_t*>(buffer.data());
  const std::size_t length = std::min<std::size_t>(m_dwBytesRead, buffer.size());
  if (length >= 2 && (report[1] == kButtonReport || report[1] == kBarcodeReport)) {
    if (length < kReportLength) {
      MVK_LOG_NUMERR(static_cast<int>(length), "short input report ignored");
    } else if (report[1] == kButtonReport) {
      HandleButtonReport(report);
    } else {
      HandleBarcodeEvents(report);
    }
  }
  // Cleared after each report, handled or not, so that no bytes of this one remain for the next.
  std::fill(buffer.begin(), buffer.end(), 0);
  return 1;
}

// Compares this report's buttons with the previous report's and raises one event for each
// difference. A button held through both reports raises none.
void UsbTalvio2HidDevice::HandleButtonReport(const std::uint8_t* report) {
  std::fill(std::begin(m_wButtonState), std::end(m_wButtonState), 0);
  // Byte 9 fills entries 1 to 9 and byte 8 entries 11 to 19; entries 0 and 10 get no bit and stay
  // 0.
  UnpackButtonBits(report[9], 1, 10);
  UnpackButtonBits(report[8], 11, 20);
  // The count must be complete before the first event, since the filters read it at every event to
  // tell whether several buttons went down together.
  m_dwChangesInReport = 0;
  for (std::uint32_t index = 0; index < kButtons; ++index)
    if (m_wButtonState[index] == 1 && m_previousUsages[index] == 0 && MessageOf(index) != kUncountedMessage)
      ++m_dwChangesInReport;
  MVK_LOG_VARIABLE("m_dwChangesInReport=", "%d", m_dwChangesInReport);

  // Releases go out before presses, so a slide from record to play reports the end of the one
  // before the start of the other.
  std::uint32_t out = 0;
  for (std::uint32_t index = 0; index < kButtons; ++index)
    if (m_previousUsages[index] == 1 && m_wButtonState[index] == 0) HandleButtonEvent(index, false, &out);
  for (std::uint32_t index = 0; index < kButtons; ++index)
    if (m_previousUsages[index] == 0 && m_wButtonState[index] == 1) HandleButtonEvent(index, true, &out);
  // Saved only after the events, because the US filter still looks up the previously pressed
  // buttons while they are handled.
  std::copy(std::begin(m_wButtonState), std::end(m_wButtonState), m_previousUsages);
}

// Sets entries from first up to but not including end, lowest bit first. With bits 0x80 and first
// 1, the widened value is 0xFF80, so bits 7 and 8 set entries 8 and 9.
void UsbTalvio2HidDevice::UnpackButtonBits(std::uint8_t bits, std::uint32_t first, std::uint32_t end) {
  // Widened with its sign: the entry after the eighth repeats bit 7.
  const auto widened = static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<std::int8_t>(bits)));
  for (std::uint32_t k = 0; first + k < end; ++k)
    if (widened >> k & 1) m_wButtonState[first + k] = 1;
}

std::int32_t UsbTalvio2HidDevice::HandleButtonEvent(std::uint32_t usage, bool pressed, std::uint32_t* messageValue) {
  if (m_bIntButtonHandling)
    HandleButtonEventInt(usage, pressed, *messageValue);
  else
    HandleButtonEventUs(usage, pressed, *messageValue);
  return 1;
}

// The first pressed button whose message is play or record decides the play state; with neither
// down, the state stays as it was. The slide-switch filter is worked out afresh at each event from
// the report's count, so it is on when two or more counted buttons went down at once.
void UsbTalvio2HidDevice::Trx3600_FilterUsageListsInt(std::uint32_t buttons) {
  for (std::uint32_t index = 0; index < buttons; ++index) {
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
  m_bFilterSlideSwitch = m_dwChangesInReport > 1 ? 1 : 0;
  MVK_LOG_VARIABLE("m_bFilterSlideSwitch=", "%d", m_bFilterSlideSwitch);
}

// International form. A button outside the first-to-last range sends nothing, and a release sends
// the press message plus one. A press sends its message, unless it starts a sequence or is a
// slide-switch message that the filter holds back.
void UsbTalvio2HidDevice::HandleButtonEventInt(std::uint32_t index, bool pressed, std::uint32_t& out) {
  Trx3600_FilterUsageListsInt(kButtons);
  if (index < m_dwFirstButton || index > m_dwLastButton) {
    out = kNoMessage;
    return;
  }
  const std::uint32_t message = MessageOf(index);
  if (!pressed) {
    out = message + 1;
    if (out == kPlayReleased) m_bPlayStateActive = false;
    if (out != kNoMessage) Send(out);
    return;
  }
  out = message;
  if (message == 0) return;
  const bool sequence = message == kSequenceMessage && m_bSequenceEnabled;
  if (sequence) {
    // The sequence press is wrapped in a release and a new press of the current slide position: 5,
    // 6, 4 from play, 3, 6, 2 from record.
    static constexpr std::uint32_t kFromPlay[] = {5, 6, 4};
    static constexpr std::uint32_t kFromRecord[] = {3, 6, 2};
    for (std::uint32_t step : m_bPlayStateActive ? kFromPlay : kFromRecord) Send(step);
  }
  if (m_bFilterSlideSwitch && IsSlideSwitchInt(out)) {
    m_bFilterSlideSwitch = 0;
    return;
  }
  // A sequence has already sent its 6 among the steps above, so it is not sent again.
  if (!sequence && out != kNoMessage) Send(out);
}

// While hold is down, remembers the first other button that was down in the previous report. The
// release of hold uses that message to restore the position.
void UsbTalvio2HidDevice::FilterUsageListsUs(std::uint32_t buttons) {
  bool holdDown = false;
  for (std::uint32_t index = 0; index < buttons; ++index)
    if (m_wButtonState[index] == 1 && MessageOf(index) == kHoldMessage) holdDown = true;
  if (holdDown) {
    for (std::uint32_t index = 0; index < buttons; ++index) {
      const std::uint32_t message = MessageOf(index);
      if (m_previousUsages[index] == 1 && message != 0 && message != kHoldMessage) {
        m_dwRememberedMessage = message;
        break;
      }
    }
  }
  m_bFilterSlideSwitch = m_dwChangesInReport > 1 ? 1 : 0;
}

// US form. Unlike the international form, it tracks the last state, which decides whether a
// release needs a sequence press before it.
void UsbTalvio2HidDevice::HandleButtonEventUs(std::uint32_t index, bool pressed, std::uint32_t& out) {
  FilterUsageListsUs(kButtons);
  if (index < m_dwFirstButton || index > m_dwLastButton) {
    out = kNoMessage;
    return;
  }
  const std::uint32_t message = MessageOf(index);
  if (pressed) {
    out = message;
    if (message == 0) return;
    // With several buttons down at once, a slide-switch message is only noted as the last state
    // and not sent; other messages go on to the common send below.
    if (m_bFilterSlideSwitch) {
      if (IsSlideSwitchUs(message)) {
        m_bFilterSlideSwitch = 0;
        UpdateLastState(message);
        return;
      }
    } else if (message == kSequenceMessage && m_bSequenceEnabled) {
      if (m_bDirectMode) {
        Send(kDirectSequence);
      } else {
        // Play released, sequence pressed and released, then play pressed and released.
        static constexpr std::uint32_t kSequence[] = {5, 6, 7, 4, 5};
        for (std::uint32_t step : kSequence) Send(step);
      }
      UpdateLastState(kSequenceMessage);
      return;
    }
  } else {
    out = message + 1;
    // Outside direct mode, a release while the last state is 5 to 9 is preceded by a sequence
    // press: with last state 6, releasing the sequence button sends 6, then 7. Results 9, 11 and
    // those from 22 up are exempt.
    if (m_bSequenceEnabled && !m_bDirectMode && out != 9 && out != 11 && out < 22 && m_dwLastState >= 5 &&
        m_dwLastState <= 9)
      Send(kSequenceMessage);
    // Releasing hold sends 15 and then the remembered message as if newly pressed: with 4
    // remembered, 15 and 4, or 15 and 26 in direct mode. A remembered sequence is replaced by
    // record, so 6 gives 2.
    if (out == kHoldReleased) {
      Send(kHoldReleased);
      out = m_dwRememberedMessage == kSequenceMessage ? kRecordMessage : m_dwRememberedMessage;
    }
  }
  if (out != kNoMessage) Send(m_bDirectMode && out >= 2 && out <= 7 ? out + kDirectOffset : out);
  // The state keeps the message without the direct-mode offset, so the range checks on it work on
  // one numbering.
  UpdateLastState(out);
}

void UsbTalvio2HidDevice::UpdateLastState(std::uint32_t message) {
  m_dwLastState = LastStateAfter(m_dwLastState, message);
}

// Collects eight bytes per report until a zero byte ends the text. A ten-character code takes two
// reports: the first has no zero and waits, the second puts it at index 10, which is the length
// sent. An eight-character code also needs a second report for its zero.
void UsbTalvio2HidDevice::HandleBarcodeEvents(const std::uint8_t* report) {
  // The copy below has no other bound, so the buffer must hold kBarcodeRestartLength plus eight
  // bytes. Beyond that length the unfinished text is dropped and collection starts over.
  if (m_nBarcodeLength > kBarcodeRestartLength) m_nBarcodeLength = 0;
  std::memcpy(m_szBarcode + m_nBarcodeLength, report + 2, kBarcodeBytes);
  m_nBarcodeLength += kBarcodeBytes;
  const std::uint8_t* begin = m_szBarcode;
  const std::uint8_t* end = begin + m_nBarcodeLength;
  const std::uint8_t* terminator = std::find(begin, end, std::uint8_t{0});
  if (terminator == end) return;  // more to come

  m_nBarcodeLength = 0;
  MVK_LOG_VARIABLE("BarcodeString=", "%s", reinterpret_cast<std::intptr_t>(m_szBarcode));
  // Without the shared lock no event is made, but the text is still discarded.
  if (m_pCsSharedDataAccess != nullptr) {
    // The length rides on this event only: set and put back under the lock
    // that every callback is made under.
    std::lock_guard lock(*m_pCsSharedDataAccess);
    const std::uintptr_t userData = m_dwUserData;
    m_dwUserData = static_cast<std::uintptr_t>(terminator - begin);
    SendDeviceData(HID_EVENT_BARCODE, reinterpret_cast<std::uintptr_t>(m_szBarcode));
    m_dwUserData = userData;
  }
  // The event carried this buffer's address, so a receiver that wants the text later must copy it
  // during the callback.
  std::fill(std::begin(m_szBarcode), std::end(m_szBarcode), 0);
}

}  // namespace hestora::mvkusblb
