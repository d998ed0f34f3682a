// What the device base and the HID interface share: one HID collection opened
// by path, its attributes and capabilities, the report buffers and data
// arrays built from them, and the write of an output value. Both handle a
// collection exactly alike, so the steps live here once; each owner logs them
// under its own class and unit.
#pragma once

#include <cstdint>
#include <vector>

#include "mvkusblb/MvkUsbLbTypes.h"
#include "platform/core/handles.h"
#include "platform/devices/hid/hid_calls.h"
#include "platform/devices/hid/hidsdi.h"

namespace hestora::mvkusblb {

// The buffers of one report type: the report, its data array, its button and
// value capabilities, and the storage the button items' usage lists point into.
struct HidReportSide {
  std::vector<char> pcReportBuffer;
  std::vector<HidData> pData;
  std::vector<platform::HIDP_BUTTON_CAPS> pButtonCaps;
  std::vector<platform::HIDP_VALUE_CAPS> pValueCaps;
  std::vector<platform::USAGE> usageStorage;

  void Free();
};

class HidCollection {
 public:
  // `logUnit` names the owner's unit in the log entries.
  explicit HidCollection(const char* logUnit);
  HidCollection(const HidCollection&) = delete;
  HidCollection& operator=(const HidCollection&) = delete;
  ~HidCollection();

  // Opens `devicePath`; asynchronous: with FILE_FLAG_OVERLAPPED and nothing
  // read. Otherwise copies the path and reads preparsed data, attributes and
  // capabilities (logged); any failure releases what was taken and gives the
  // invalid handle. The caller fills the buffers afterwards (FillSides).
  platform::HANDLE Open(const char* devicePath, bool asynchronous);
  // Builds the input and output buffers and data arrays from the capabilities.
  void FillSides();
  // Closes both handles and frees the preparsed data and every buffer.
  void Release();
  // Whether the output report and its data array exist (what is missing is logged).
  bool HasOutputReport();
  // Sets `value` into the first output item, when that is a value, and writes
  // the output report on the synchronous handle; false when either fails.
  bool WriteOutputValue(std::uint32_t value);

  char m_szDevicePath[kMaxPathLength] = {};
  platform::HANDLE m_hDevice = platform::INVALID_HANDLE_VALUE;
  platform::HANDLE m_hAsyncDevice = platform::INVALID_HANDLE_VALUE;
  platform::PHIDP_PREPARSED_DATA m_pPreparsedData = nullptr;
  platform::HIDP_CAPS m_Caps = {};
  platform::HIDD_ATTRIBUTES m_Attributes = {};
  HidReportSide m_Input;
  HidReportSide m_Output;
  // Declared for the feature reports, never filled; freed with the rest.
  HidReportSide m_Feature;

 private:
  void FillSide(platform::HIDP_REPORT_TYPE type, std::uint16_t reportLength, std::uint16_t buttonCaps,
                std::uint16_t valueCaps, HidReportSide& side);
  void FreePreparsedData();

  const char* const kLogUnit;
};

// The one rule for device paths: every holder keeps a path whole in a field
// of kMaxPathLength bytes, so one that does not fit (259 characters and the
// terminator) is refused wherever it comes in, never cut to another path.
bool DevicePathFits(const char* devicePath);
inline constexpr const char* kDevicePathRefused = "device path missing or longer than 259 characters";

// Copies `text` into a field of `size` bytes, cut so that its terminator fits;
// the bytes after the terminator stay as they were.
void CopyTextField(char* field, std::size_t size, const char* text);

}  // namespace hestora::mvkusblb
