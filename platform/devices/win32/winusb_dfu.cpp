#include "platform/devices/win32/winusb_dfu.h"

#include <windows.h>
#include <winusb.h>

#include "platform/core/win32/wide_text.h"
#include "platform/devices/win32/instance_ids.h"
#include "platform/devices/win32/port_cycle.h"
#include "platform/devices/win32/setup_devices.h"

namespace hestora::devices::win32 {

using platform::detail::Widen;

// One WinUSB session on a DFU-mode interface.
class WinusbSession : private host::DfuPipe {
 public:
  WinusbSession(HANDLE file, WINUSB_INTERFACE_HANDLE usb, std::string instanceId, host::DfuPollLimits limits)
      : m_file(file), m_usb(usb), m_instanceId(std::move(instanceId)), m_limits(limits) {}
  ~WinusbSession() override {
    WinUsb_Free(m_usb);
    CloseHandle(m_file);
  }
  WinusbSession(const WinusbSession&) = delete;
  WinusbSession& operator=(const WinusbSession&) = delete;

  // Checks the device and interface against what the driver serves and
  // makes the session ready; ERROR_SUCCESS or why not.
  std::uint32_t Prepare() {
    USB_DEVICE_DESCRIPTOR device{};
    ULONG length = 0;
    if (!WinUsb_GetDescriptor(m_usb, USB_DEVICE_DESCRIPTOR_TYPE, 0, 0, reinterpret_cast<PUCHAR>(&device), sizeof device,
                              &length) ||
        length != sizeof device)
      return ERROR_FILE_NOT_FOUND;
    USB_INTERFACE_DESCRIPTOR settings{};
    if (!WinUsb_QueryInterfaceSettings(m_usb, 0, &settings)) return ERROR_FILE_NOT_FOUND;
    if (!host::ServedByDfuDriver(device.idVendor, device.idProduct) ||
        !host::IsDfuModeInterface(settings.bInterfaceClass, settings.bInterfaceSubClass, settings.bInterfaceProtocol))
      return ERROR_FILE_NOT_FOUND;
    m_interface = settings.bInterfaceNumber;
    ULONG timeout = host::kDfuTransferTimeoutMs;
    if (!WinUsb_SetPipePolicy(m_usb, 0, PIPE_TRANSFER_TIMEOUT, sizeof timeout, &timeout)) return GetLastError();
    return ERROR_SUCCESS;
  }

  // A session whose device left (or was reset) serves no new handle.
  bool Gone() {
    std::lock_guard lock(m_mutex);
    return m_gone;
  }

  std::uint32_t Control(std::uint32_t code, const std::uint8_t* in, std::uint8_t* out, std::uint32_t& returned) {
    returned = 0;
    std::lock_guard lock(m_mutex);
    if (m_gone) return ERROR_DEVICE_NOT_CONNECTED;
    return host::ServeDfuRequest(*this, m_limits, code, in, out, returned);
  }

 private:
  std::uint32_t Transfer(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint8_t* data,
                         std::uint16_t length, std::uint32_t& returned) override {
    WINUSB_SETUP_PACKET setup{};
    setup.RequestType = requestType;
    setup.Request = request;
    setup.Value = value;
    setup.Index = m_interface;
    setup.Length = length;
    ULONG moved = 0;
    if (!WinUsb_ControlTransfer(m_usb, setup, data, length, &moved, nullptr)) {
      const std::uint32_t error = DeviceErrorOf(GetLastError(), InstancePresent(m_instanceId));
      if (error == ERROR_DEVICE_NOT_CONNECTED) m_gone = true;
      return error;
    }
    returned = moved;
    return ERROR_SUCCESS;
  }

  std::uint32_t ResetPort() override {
    const std::uint32_t error = CyclePort(m_instanceId);
    if (error == ERROR_SUCCESS) m_gone = true;  // it comes back as another device
    return error;
  }

  const HANDLE m_file;
  const WINUSB_INTERFACE_HANDLE m_usb;
  const std::string m_instanceId;
  const host::DfuPollLimits m_limits;
  std::uint16_t m_interface = 0;
  std::mutex m_mutex;
  bool m_gone = false;
};

namespace {

class WinusbConnection : public DeviceConnection {
 public:
  explicit WinusbConnection(std::shared_ptr<WinusbSession> session) : m_session(std::move(session)) {}

  std::uint32_t Control(std::uint32_t code, const void* in, std::uint32_t /*inSize*/, void* out,
                        std::uint32_t /*outSize*/, std::uint32_t& returned) override {
    return m_session->Control(code, static_cast<const std::uint8_t*>(in), static_cast<std::uint8_t*>(out), returned);
  }

 private:
  std::shared_ptr<WinusbSession> m_session;
};

}  // namespace

std::unique_ptr<DeviceConnection> WinusbDfu::Open(const std::string& devicePath, const std::string& instanceId,
                                                  std::uint32_t& error) {
  std::lock_guard lock(m_mutex);
  const std::string key = PathKey(devicePath);
  if (auto session = m_sessions[key].lock(); session && !session->Gone())
    return std::make_unique<WinusbConnection>(std::move(session));
  const HANDLE file =
      CreateFileW(Widen(devicePath).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return nullptr;
  }
  WINUSB_INTERFACE_HANDLE usb = nullptr;
  if (!WinUsb_Initialize(file, &usb)) {
    error = GetLastError();
    CloseHandle(file);
    return nullptr;
  }
  auto session = std::make_shared<WinusbSession>(file, usb, instanceId, m_limits);
  error = session->Prepare();
  if (error != ERROR_SUCCESS) return nullptr;
  std::erase_if(m_sessions, [](const auto& entry) { return entry.second.expired(); });
  m_sessions[key] = session;
  return std::make_unique<WinusbConnection>(std::move(session));
}

}  // namespace hestora::devices::win32
