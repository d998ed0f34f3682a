/*
 * Gives device classes shared helpers: turning an LED mode into an output value, writing it,
 * following the last state and keeping button settings in the registry. The registry functions
 * work on a key that the caller opened and still owns, and close only the subkey they open
 * themselves. Failures are logged and returned, and a failed load leaves the caller's values as
 * they were.
 */
#include "mvkusblb/models/KorvaneDeviceSupport.h"

#include <string>

namespace {
constexpr const char* kLogUnit = "mvkusblb\\KorvaneDevices";
}
#include "mvkusblb/Log.h"

namespace hestora::mvkusblb {

using namespace hestora::platform;

namespace {
constexpr const char* kButtonAssignmentKey = "ButtonAssignment";
constexpr std::uint32_t kAllOff = 0x7F;
// The system's code for a value that is not 4 bytes of REG_DWORD.
constexpr LSTATUS kErrorInvalidData = 13;
}  // namespace

// A listed mode clears bits in the all-off value 0x7F: 103 gives 0x7D with bit 1 cleared, 107
// gives 0x77 with bit 3 cleared. An unlisted mode such as 105 gives 0x7F.
std::uint32_t LedModeOutputValue(std::uint32_t ledMode) {
  switch (ledMode) {
    case 102:
      return 0x7C;
    case 103:
      return 0x7D;
    case 104:
      return 0x7E;
    case 106:
      return 0x73;
    case 107:
      return 0x77;
    case 108:
      return 0x7B;
    case 110:
      return 0x4F;
    case 111:
      return 0x5F;
    case 112:
      return 0x6F;
    default:
      return kAllOff;
  }
}

std::int32_t WriteOutputValue(UsbHidDevice& device, std::uint32_t& outputValue, std::uint32_t value) {
  // Stored before the write, which takes no value of its own, and kept when the write fails.
  outputValue = value;
  if (device.WriteToDevice() == 0) {
    MVK_LOG_NUMERR(ERR_WRITE_REPORT, "WriteToDevice() failed");
    return ERR_WRITE_REPORT;
  }
  return HID_SUCCESS;
}

bool SaveButtonAssignment(HKEY key, const std::uint32_t (&messages)[UsbHidDevice::kMaxUsages], std::uint32_t first,
                          std::uint32_t last) {
  HKEY assignment = nullptr;
  const LSTATUS status = RegCreateKeyEx(key, kButtonAssignmentKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                        nullptr, &assignment, nullptr);
  if (status != ERROR_SUCCESS) {
    MVK_LOG_NUMERR(status, "failed to create Registry Path");
    return false;
  }
  // The last usage is included, and the kMaxUsages test keeps a larger one inside the array. The
  // value name is the index in decimal, so messages[3] is stored as "3".
  for (std::uint32_t usage = first; usage <= last && usage < UsbHidDevice::kMaxUsages; ++usage)
    RegSetValueEx(assignment, std::to_string(usage).c_str(), 0, REG_DWORD, &messages[usage], sizeof messages[usage]);
  RegCloseKey(assignment);
  return true;
}

bool LoadButtonAssignment(HKEY key, std::uint32_t (&messages)[UsbHidDevice::kMaxUsages], std::uint32_t first,
                          std::uint32_t last) {
  HKEY assignment = nullptr;
  const LSTATUS status = RegOpenKeyEx(key, kButtonAssignmentKey, 0, KEY_READ, &assignment);
  if (status != ERROR_SUCCESS) {
    MVK_LOG_NUMERR(status, "failed to open Registry Path");
    return false;
  }
  // A missing or mistyped value keeps what the array held, so defaults belong there before the
  // call. True says only that the subkey was opened.
  for (std::uint32_t usage = first; usage <= last && usage < UsbHidDevice::kMaxUsages; ++usage) {
    std::uint32_t message = 0;
    std::uint32_t size = sizeof message;
    std::uint32_t type = REG_NONE;
    // Only a whole 32-bit value replaces the entry.
    if (RegQueryValueEx(assignment, std::to_string(usage).c_str(), nullptr, &type, &message, &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof message)
      messages[usage] = message;
  }
  RegCloseKey(assignment);
  return true;
}

// Messages without a case keep the state: from state 1, message 4 gives 2, and message 5 after it
// leaves 2.
std::uint32_t LastStateAfter(std::uint32_t current, std::uint32_t message) {
  switch (message) {
    case 2:
      return 1;
    case 4:
      return 2;
    case 6:
      return 6;
    case 12:
      return 4;
    case 14:
      return 3;
    default:
      return current;
  }
}

bool SaveSequenceEnabled(HKEY key, bool enabled) {
  const std::uint32_t value = enabled ? 1 : 0;
  const LSTATUS status = RegSetValueEx(key, kSequenceEnabledValue, 0, REG_DWORD, &value, sizeof value);
  if (status == ERROR_SUCCESS) return true;
  MVK_LOG_NUMERR(status, "failed to Set Value from Registry");
  return false;
}

bool LoadSequenceEnabled(HKEY key, bool& enabled) {
  std::uint32_t value = 0;
  std::uint32_t size = sizeof value;
  std::uint32_t type = REG_NONE;
  LSTATUS status = RegQueryValueEx(key, kSequenceEnabledValue, nullptr, &type, &value, &size);
  // A wrong type or size is turned into an error code, so it takes the same exit as a missing
  // value and enabled stays untouched.
  if (status == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof value)) status = kErrorInvalidData;
  if (status != ERROR_SUCCESS) {
    MVK_LOG_NUMERR(status, "failed to Query Value from Registry");
    return false;
  }
  // Any value other than 0 counts as enabled, though saving writes only 0 or 1.
  enabled = value != 0;
  return true;
}

}  // namespace hestora::mvkusblb
