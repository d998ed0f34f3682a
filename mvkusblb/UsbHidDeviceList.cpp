/*
 * Logs the construction of the device list and leaves its destruction to the members' own
 * destructors.
 */
#include "mvkusblb/UsbHidDeviceList.h"

namespace {
constexpr const char* kLogUnit = "mvkusblb\\UsbHidDeviceList";
}
#include "mvkusblb/Log.h"

namespace hestora::mvkusblb {

UsbHidDeviceList::UsbHidDeviceList() { MVK_LOG_FUNCTION("UsbHidDeviceList::UsbHidDeviceList()"); }
UsbHidDeviceList::~UsbHidDeviceList() = default;

}  // namespace hestora::mvkusblb
