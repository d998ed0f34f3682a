/*
 * Answers each manager operation with a constant and ignores its arguments: the device count is 0,
 * closing all devices succeeds, and the rest return ERR_NOT_INITIALIZED (13). No operation reads
 * or changes the manager's state or takes its lock, so calls may come in any order and from either
 * thread.
 */
#include "mvkusblb/MvkUsbLb.h"

#include "mvkusblb/UsbHidDeviceList.h"

namespace {
constexpr const char* kLogUnit = "mvkusblb\\MvkUsbLb";
}
#include "mvkusblb/Log.h"

namespace hestora::mvkusblb {

// Constructor and destructor are defaulted here, not in the header, because the header only
// forward-declares UsbHidDeviceList. The unique_ptr that owns the list needs the complete type to
// delete it, and the include above supplies that.
CHidManager::CHidManager() = default;
CHidManager::~CHidManager() = default;

std::int32_t CHidManager::Open(std::uint32_t, HidDeviceCallback, platform::HINSTANCE) { return ERR_NOT_INITIALIZED; }
std::int32_t CHidManager::Close(std::uint32_t) { return ERR_NOT_INITIALIZED; }
std::int32_t CHidManager::Activate(std::uint32_t, HidDeviceCallback) { return ERR_NOT_INITIALIZED; }
std::int32_t CHidManager::Deactivate(std::uint32_t) { return ERR_NOT_INITIALIZED; }
std::int32_t CHidManager::SetCommandMode(std::uint32_t, std::uint32_t) { return ERR_NOT_INITIALIZED; }
std::int32_t CHidManager::SetLedMode(std::uint32_t, std::uint32_t) { return ERR_NOT_INITIALIZED; }
std::int32_t CHidManager::GetNumHidDevices(std::uint32_t) { return 0; }
std::int32_t CHidManager::GetDeviceInfo(std::uint32_t, HidDeviceInfo*) { return ERR_NOT_INITIALIZED; }
std::int32_t CHidManager::FindKnownHidDevices() { return ERR_NOT_INITIALIZED; }
std::int32_t CHidManager::CloseAllDevices() { return HID_SUCCESS; }
std::int32_t CHidManager::AddDevice(platform::HANDLE, std::uint32_t) { return ERR_NOT_INITIALIZED; }
std::int32_t CHidManager::RemoveDevice(platform::HANDLE, std::uint32_t) { return ERR_NOT_INITIALIZED; }
std::int32_t CHidManager::RegisterDevice(platform::HANDLE) { return ERR_NOT_INITIALIZED; }
std::int32_t CHidManager::SimulateButtonEvent(std::uint32_t, std::uint32_t) { return ERR_NOT_INITIALIZED; }

// Until the notification handler is built, the manager has none: no
// notifications arrive.
void CHidManager::NotificationHandlerDeleter::operator()(CDNHandler*) const {}

}  // namespace hestora::mvkusblb
