/*
 * Opens DFU connections and lets those of one device path share a WinUSB session. The map holds
 * weak pointers by path key, so a session lives as long as its connections do. The mutex covers
 * the whole of Open, so two callers cannot start two sessions on one path.
 */
#include "platform/devices/win32/winusb_dfu.h"

#include "platform/core/win32/wide_text.h"
#include "platform/devices/win32/instance_ids.h"
#include "platform/devices/win32/port_cycle.h"
#include "platform/devices/win32/setup_devices.h"
#include "platform/devices/win32/winusb_session.h"

namespace hestora::devices::win32 {

std::unique_ptr<DeviceConnection> WinusbDfu::Open(const std::string& devicePath, const std::string& instanceId,
                                                  std::uint32_t& error) {
  std::lock_guard lock(m_mutex);
  const std::string key = PathKey(devicePath);
  if (auto session = m_sessions[key].lock(); session && !session->Gone()) return ConnectionOn(std::move(session));
  const HANDLE file = CreateFileW(platform::detail::Widen(devicePath).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return nullptr;
  }
  // The id is captured by value, as the session keeps these functions after Open has returned.
  WinusbDevice device{[instanceId] { return InstancePresent(instanceId); },
                      [instanceId] { return CyclePort(instanceId); }};
  auto session = WinusbSession::Start(file, SystemWinusb(), std::move(device), m_limits, error);
  // Start has taken over `file`: on failure the session's destructor closed it, so it must not be
  // closed here.
  if (!session) return nullptr;
  // Looking up a key with [] adds an empty entry even when opening then fails; such entries and
  // those of ended sessions are cleared here.
  std::erase_if(m_sessions, [](const auto& entry) { return entry.second.expired(); });
  m_sessions[key] = session;
  return ConnectionOn(std::move(session));
}

}  // namespace hestora::devices::win32
