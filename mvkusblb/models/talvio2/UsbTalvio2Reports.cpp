// The Talvio II's input reports on the input report thread: button reports
// go to the button handling it shares with the later recorders, bar-code
// reports are assembled into one string.
#include <algorithm>

#include "mvkusblb/models/talvio2/UsbTalvio2HidDevice.h"

namespace {
constexpr const char* kLogUnit = "mvkusblb\\KorvaneDevices";
}
#include "mvkusblb/Log.h"

namespace hestora::mvkusblb {

namespace {
enum ReportType : std::uint8_t { kButtonReport = 0x80, kBarcodeReport = 0x85 };
// Both reports are read up to byte 9.
constexpr std::size_t kReportLength = 10;
constexpr std::size_t kBarcodeBytes = 8;
}  // namespace

std::int32_t UsbTalvio2HidDevice::HandleDeviceReport() {
  std::vector<char>& buffer = InputSide().pcReportBuffer;
  const auto* report = reinterpret_cast<const std::uint8_t*>(buffer.data());
  const std::size_t length = std::min<std::size_t>(Report().bytesRead, buffer.size());
  if (length >= 2 && (report[1] == kButtonReport || report[1] == kBarcodeReport)) {
    if (length < kReportLength) {
      MVK_LOG_NUMERR(static_cast<int>(length), "short input report ignored");
      if (report[1] == kBarcodeReport) m_barcode.PieceMissing();
    } else if (report[1] == kButtonReport) {
      m_buttons.HandleButtonReport(report[9], report[8]);
    } else {
      HandleBarcodeEvents(report);
    }
  }
  std::fill(buffer.begin(), buffer.end(), 0);
  return 1;
}

std::int32_t UsbTalvio2HidDevice::HandleButtonEvent(std::uint32_t usage, bool pressed, std::uint32_t* messageValue) {
  m_buttons.HandleButtonEvent(usage, pressed, *messageValue);
  return 1;
}

void UsbTalvio2HidDevice::HandleBarcodeEvents(const std::uint8_t* report) {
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
      SendDeviceDataWithUserData(HID_EVENT_BARCODE, reinterpret_cast<std::uintptr_t>(m_barcode.Code()),
                                 m_barcode.Length());
      return;
  }
}

}  // namespace hestora::mvkusblb
