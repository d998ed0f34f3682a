/*
 * Opens a HID device, reads its attributes and capabilities, and builds the buffers and item
 * tables for its input and output reports. A synchronous Open must succeed first, because
 * FillSides sizes everything from the capabilities and preparsed data it stores. WriteOutputValue
 * then encodes into the output side and writes it to the device. Release closes the stored handles
 * and empties all sides, and the destructor calls it too.
 */
#include "mvkusblb/device/HidCollection.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "mvkusblb/Log.h"
#include "platform/core/last_error.h"
#include "platform/devices/device_io.h"

namespace hestora::mvkusblb {

using namespace hestora::platform;

// Items and usage storage are emptied together, because button items point into that storage.
void HidReportSide::Free() {
  pcReportBuffer = {};
  pData = {};
  pButtonCaps = {};
  pValueCaps = {};
  usageStorage = {};
}

// Cuts the text to fit and always terminates it: "1234567" in a field of 6 becomes "12345". Null
// text gives an empty string, and a field of size 0 is left untouched.
void CopyTextField(char* field, std::size_t size, const char* text) {
  if (size == 0) return;
  const std::size_t length = text == nullptr ? 0 : ::strnlen(text, size - 1);
  std::memcpy(field, text, length);
  field[length] = '\0';
}

// At most 259 characters fit, which leaves room for the terminator in a field of 260.
bool DevicePathFits(const char* devicePath) {
  return devicePath != nullptr && ::strnlen(devicePath, kMaxPathLength) < kMaxPathLength;
}

// The member bears the name the logging macros expect, so lines logged here show the unit of
// whoever created the collection.
HidCollection::HidCollection(const char* logUnit) : kLogUnit(logUnit) {}

HidCollection::~HidCollection() { Release(); }

void HidCollection::FreePreparsedData() {
  if (m_pPreparsedData != nullptr) HidD_FreePreparsedData(m_pPreparsedData);
  m_pPreparsedData = nullptr;
}

// An asynchronous opening returns just the overlapped handle. A synchronous one also stores the
// path, preparsed data, attributes and capabilities; if a step fails, it closes the handle and
// frees the preparsed data. The returned handle is not stored here, so the caller must keep or
// close it.
HANDLE HidCollection::Open(const char* devicePath, bool asynchronous) {
  if (!DevicePathFits(devicePath)) {
    MVK_LOG_NUMERR(ERR_INVALID_PARAMETER, kDevicePathRefused);
    // Set after logging, so the log call cannot overwrite the error the caller will read.
    platform::SetLastError(platform::ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = CreateFile(devicePath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, asynchronous ? FILE_FLAG_OVERLAPPED : 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE || asynchronous) return handle;

  CopyTextField(m_szDevicePath, sizeof m_szDevicePath, devicePath);
  FreePreparsedData();  // of an earlier opening, which this one replaces
  if (!HidD_GetPreparsedData(handle, &m_pPreparsedData)) {
    m_pPreparsedData = nullptr;
    CloseHandle(handle);
    return INVALID_HANDLE_VALUE;
  }
  if (!HidD_GetAttributes(handle, &m_Attributes)) {
    FreePreparsedData();
    CloseHandle(handle);
    return INVALID_HANDLE_VALUE;
  }
  MVK_LOG_VARIABLE("VendorID=", "%d", m_Attributes.VendorID);
  MVK_LOG_VARIABLE("ProductID=", "%d", m_Attributes.ProductID);
  MVK_LOG_VARIABLE("VersionNumber=", "%d", m_Attributes.VersionNumber);

  if (HidP_GetCaps(m_pPreparsedData, &m_Caps) != HIDP_STATUS_SUCCESS) {
    FreePreparsedData();
    CloseHandle(handle);
    return INVALID_HANDLE_VALUE;
  }
  const struct {
    const char* name;
    std::uint16_t value;
  } lines[] = {
      {"HidP_GetCaps: Usage: ", m_Caps.Usage},
      {"InputReportByteLength: ", m_Caps.InputReportByteLength},
      {"OutputReportByteLength: ", m_Caps.OutputReportByteLength},
      {"FeatureReportByteLength: ", m_Caps.FeatureReportByteLength},
      {"NumberLinkCollectionNodes: ", m_Caps.NumberLinkCollectionNodes},
      {"NumberInputButtonCaps: ", m_Caps.NumberInputButtonCaps},
      {"Numberm_pInputValueCaps: ", m_Caps.NumberInputValueCaps},
      {"NumberInputDataIndices: ", m_Caps.NumberInputDataIndices},
      {"NumberOutputButtonCaps: ", m_Caps.NumberOutputButtonCaps},
      {"NumberOutputValueCaps: ", m_Caps.NumberOutputValueCaps},
      {"NumberOutputDataIndices: ", m_Caps.NumberOutputDataIndices},
      {"NumberFeatureButtonCaps: ", m_Caps.NumberFeatureButtonCaps},
      {"NumberFeatureValueCaps: ", m_Caps.NumberFeatureValueCaps},
      {"NumberFeatureDataIndices: ", m_Caps.NumberFeatureDataIndices},
  };
  for (const auto& line : lines) MVK_LOG_VARIABLE(line.name, "%d", line.value);
  return handle;
}

// The feature side is not built here.
void HidCollection::FillSides() {
  FillSide(HidP_Input, m_Caps.InputReportByteLength, m_Caps.NumberInputButtonCaps, m_Caps.NumberInputValueCaps,
           m_Input);
  FillSide(HidP_Output, m_Caps.OutputReportByteLength, m_Caps.NumberOutputButtonCaps, m_Caps.NumberOutputValueCaps,
           m_Output);
}

// Works in two passes: it counts the items and usages, allocates once, then fills. Both passes
// must apply the same rules, or the fill would run past the arrays.
void HidCollection::FillSide(HIDP_REPORT_TYPE type, std::uint16_t reportLength, std::uint16_t buttonCaps,
                             std::uint16_t valueCaps, HidReportSide& side) {
  side.Free();
  side.pcReportBuffer.assign(reportLength, 0);
  side.pButtonCaps.assign(buttonCaps, HIDP_BUTTON_CAPS{});
  side.pValueCaps.assign(valueCaps, HIDP_VALUE_CAPS{});
  // The length goes in as the capacity and comes back as the number delivered; taking the smaller
  // of the two means the vector can only shrink.
  std::uint16_t length = buttonCaps;
  if (length > 0) HidP_GetSpecificButtonCaps(type, 0, 0, 0, side.pButtonCaps.data(), &length, m_pPreparsedData);
  side.pButtonCaps.resize(std::min(length, buttonCaps));
  length = valueCaps;
  if (length > 0) HidP_GetSpecificValueCaps(type, 0, 0, 0, side.pValueCaps.data(), &length, m_pPreparsedData);
  side.pValueCaps.resize(std::min(length, valueCaps));

  // One count for the array and the loop that fills it, wide enough for any
  // range; a reversed range would have no usages to give, so it gives none.
  std::size_t valueUsages = 0;
  for (const HIDP_VALUE_CAPS& caps : side.pValueCaps) {
    if (!caps.IsRange) {
      ++valueUsages;
    } else if (caps.Range.UsageMin > caps.Range.UsageMax) {
      MVK_LOG_NUMERR(caps.Range.UsageMin, "value capability with reversed usage range skipped");
    } else {
      // Both ends are included, so usages 0x30 to 0x32 give 3 items. Computed as size_t because
      // the full range 0 to 0xFFFF gives 65536, too many for 16 bits.
      valueUsages += std::size_t{caps.Range.UsageMax} - caps.Range.UsageMin + 1;
    }
  }
  std::size_t usageEntries = 0;
  for (const HIDP_BUTTON_CAPS& caps : side.pButtonCaps)
    usageEntries += HidP_MaxUsageListLength(type, caps.UsagePage, m_pPreparsedData);
  // Sized in full before any pointer into it is taken; growing it later would leave the items'
  // Usages pointers dangling.
  side.usageStorage.assign(usageEntries, 0);
  side.pData.assign(side.pButtonCaps.size() + valueUsages, HidData{});

  HidData* item = side.pData.data();
  USAGE* usages = side.usageStorage.data();
  for (const HIDP_BUTTON_CAPS& caps : side.pButtonCaps) {
    item->IsButtonData = true;
    item->Status = HIDP_STATUS_SUCCESS;
    item->UsagePage = caps.UsagePage;
    item->ReportID = caps.ReportID;
    item->ButtonData.UsageMin = caps.IsRange ? caps.Range.UsageMin : caps.NotRange.Usage;
    item->ButtonData.UsageMax = caps.IsRange ? caps.Range.UsageMax : caps.NotRange.Usage;
    item->ButtonData.MaxUsageLength = HidP_MaxUsageListLength(type, caps.UsagePage, m_pPreparsedData);
    // Each button item gets its own stretch of the shared storage: with maximum lengths 3 and 5,
    // the second starts at offset 3 of 8.
    item->ButtonData.Usages = usages;
    usages += item->ButtonData.MaxUsageLength;
    ++item;
  }
  for (const HIDP_VALUE_CAPS& caps : side.pValueCaps) {
    // Held in 32 bits so that a range ending at 0xFFFF can end the loop; a 16-bit counter would
    // wrap to 0. A reversed range yields no items, matching the count above.
    const std::uint32_t first = caps.IsRange ? caps.Range.UsageMin : caps.NotRange.Usage;
    const std::uint32_t last = caps.IsRange ? caps.Range.UsageMax : caps.NotRange.Usage;
    for (std::uint32_t usage = first; usage <= last && first <= last; ++usage) {
      item->IsButtonData = false;
      item->Status = HIDP_STATUS_SUCCESS;
      item->UsagePage = caps.UsagePage;
      item->ReportID = caps.ReportID;
      item->ValueData.Usage = static_cast<USAGE>(usage);
      ++item;
    }
  }
}

// Must hold before WriteOutputValue, which takes the first output item without checking that there
// is one.
bool HidCollection::HasOutputReport() {
  if (m_Output.pData.empty()) {
    MVK_LOG_NUMERR(0, "m_pOutputData invalid");
    return false;
  }
  if (m_Output.pcReportBuffer.empty()) {
    MVK_LOG_NUMERR(0, "m_pcOutputReportBuffer invalid");
    return false;
  }
  return true;
}

// Puts the value into the first output item and writes the whole report. If the value cannot be
// encoded, it returns false before anything reaches the device.
bool HidCollection::WriteOutputValue(std::uint32_t value) {
  std::vector<char>& buffer = m_Output.pcReportBuffer;
  // Starts from zeros so that no bits of the previous report are sent along.
  std::fill(buffer.begin(), buffer.end(), 0);
  HidData& first = m_Output.pData.front();
  if (!first.IsButtonData) {
    first.ValueData.Value = value;
    first.Status = HidP_SetUsageValue(HidP_Output, first.UsagePage, 0, first.ValueData.Usage, value, m_pPreparsedData,
                                      buffer.data(), static_cast<std::uint32_t>(buffer.size()));
  }
  if (first.Status != HIDP_STATUS_SUCCESS) return false;
  std::uint32_t written = 0;
  return WriteFile(m_hDevice, buffer.data(), static_cast<std::uint32_t>(buffer.size()), &written, nullptr);
}

// Resetting each handle and pointer makes a second call harmless, such as the destructor's after
// an explicit release. No thread may still be using the input buffer, since it is emptied here.
void HidCollection::Release() {
  if (m_hDevice != INVALID_HANDLE_VALUE) CloseHandle(m_hDevice);
  if (m_hAsyncDevice != INVALID_HANDLE_VALUE) CloseHandle(m_hAsyncDevice);
  m_hDevice = INVALID_HANDLE_VALUE;
  m_hAsyncDevice = INVALID_HANDLE_VALUE;
  FreePreparsedData();
  m_Input.Free();
  m_Output.Free();
  m_Feature.Free();
}

}  // namespace hestora::mvkusblb
