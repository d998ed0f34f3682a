/*
 * Runs DFU requests over one WinUSB handle on behalf of several connections. Start builds a
 * session and has Prepare check the device and its interface; connections then call Control, which
 * passes the session as a pipe to ServeDfuRequest, and that works through Transfer and ResetPort.
 * The mutex makes requests of different connections take turns. Once the device has left or its
 * port was reset, m_gone stays set and the session answers nothing but ERROR_DEVICE_NOT_CONNECTED.
 */
#include "platform/devices/win32/winusb_session.h"

#include "platform/devices/win32/instance_ids.h"

namespace hestora::devices::win32 {

const WinusbCalls& SystemWinusb() {
  static const WinusbCalls calls{&WinUsb_Initialize,    &WinUsb_Free,
                                 &WinUsb_GetDescriptor, &WinUsb_QueryInterfaceSettings,
                                 &WinUsb_SetPipePolicy, &WinUsb_ControlTransfer};
  return calls;
}

std::shared_ptr<WinusbSession> WinusbSession::Start(HANDLE file, const WinusbCalls& calls, WinusbDevice device,
                                                    host::DfuPollLimits limits, std::uint32_t& error) {
  // The session owns `file` from here on, so when Prepare fails, dropping the session frees WinUSB
  // and closes the file.
  auto session = std::make_shared<WinusbSession>(file, calls, std::move(device), limits);
  error = session->Prepare();
  return error == ERROR_SUCCESS ? session : nullptr;
}

WinusbSession::WinusbSession(HANDLE file, const WinusbCalls& calls, WinusbDevice device, host::DfuPollLimits limits)
    : m_file(file), m_calls(calls), m_device(std::move(device)), m_limits(limits) {}

WinusbSession::~WinusbSession() {
  // WinUSB was started on the file, so its handle goes first. It is null when Prepare failed to
  // initialize.
  if (m_usb != nullptr) m_calls.free(m_usb);
  CloseHandle(m_file);
}

std::uint32_t WinusbSession::Prepare() {
  if (!m_calls.initialize(m_file, &m_usb)) {
    m_usb = nullptr;
    return GetLastError();
  }
  USB_DEVICE_DESCRIPTOR device{};
  ULONG length = 0;
  if (!m_calls.getDescriptor(m_usb, USB_DEVICE_DESCRIPTOR_TYPE, 0, 0, reinterpret_cast<PUCHAR>(&device), sizeof device,
                             &length) ||
      length != sizeof device)
    return ERROR_FILE_NOT_FOUND;
  USB_INTERFACE_DESCRIPTOR settings{};
  if (!m_calls.queryInterfaceSettings(m_usb, 0, &settings)) return ERROR_FILE_NOT_FOUND;
  if (!host::ServedByDfuDriver(device.idVendor, device.idProduct) ||
      !host::IsDfuModeInterface(settings.bInterfaceClass, settings.bInterfaceSubClass, settings.bInterfaceProtocol))
    return ERROR_FILE_NOT_FOUND;
  // Kept for Transfer, which puts it in the index field of its setup packets.
  m_interface = settings.bInterfaceNumber;
  ULONG timeout = host::kDfuTransferTimeoutMs;
  // Pipe 0 is the control pipe. The timeout bounds a transfer that the device does not answer,
  // during which Control holds the mutex and other connections wait.
  if (!m_calls.setPipePolicy(m_usb, 0, PIPE_TRANSFER_TIMEOUT, sizeof timeout, &timeout)) return GetLastError();
  return ERROR_SUCCESS;
}

bool WinusbSession::Gone() {
  std::lock_guard lock(m_mutex);
  return m_gone;
}

std::uint32_t WinusbSession::Control(std::uint32_t code, const std::uint8_t* in, std::uint8_t* out,
                                     std::uint32_t& returned) {
  returned = 0;
  // Held for the whole request, so that the several transfers of one request are not mixed with
  // another's. Transfer and ResetPort run under it and set m_gone directly; locking again there
  // would deadlock, as the mutex is not recursive.
  std::lock_guard lock(m_mutex);
  if (m_gone) return ERROR_DEVICE_NOT_CONNECTED;
  return host::ServeDfuRequest(*this, m_limits, code, in, out, returned);
}

std::uint32_t WinusbSession::Transfer(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                                      std::uint8_t* data, std::uint16_t length, std::uint32_t& returned) {
  WINUSB_SETUP_PACKET setup{};
  setup.RequestType = requestType;
  setup.Request = request;
  setup.Value = value;
  setup.Index = m_interface;
  setup.Length = length;
  ULONG moved = 0;
  if (!m_calls.controlTransfer(m_usb, setup, data, length, &moved, nullptr)) {
    const std::uint32_t error = DeviceErrorOf(GetLastError(), m_device.present());
    // Further requests now stop in Control, and WinusbDfu::Open starts a new session instead of
    // sharing this one.
    if (error == ERROR_DEVICE_NOT_CONNECTED) m_gone = true;
    return error;
  }
  returned = moved;
  return ERROR_SUCCESS;
}

std::uint32_t WinusbSession::ResetPort() {
  const std::uint32_t error = m_device.resetPort();
  if (error == ERROR_SUCCESS) m_gone = true;  // it comes back as another device
  return error;
}

namespace {

class WinusbConnection : public DeviceConnection {
 public:
  explicit WinusbConnection(std::shared_ptr<WinusbSession> session) : m_session(std::move(session)) {}

  std::uint32_t Control(std::uint32_t code, const void* in, std::uint32_t /*inSize*/, void* out,
                        std::uint32_t /*outSize*/, std::uint32_t& returned) override {
    return m_session->Control(code, static_cast<const std::uint8_t*>(in), static_cast<std::uint8_t*>(out), returned);
  }

 private:
  // A share in the session: when the last connection goes, the session ends and closes the device
  // file.
  std::shared_ptr<WinusbSession> m_session;
};

}  // namespace

std::unique_ptr<DeviceConnection> ConnectionOn(std::shared_ptr<WinusbSession> session) {
  return std::make_unique<WinusbConnection>(std::move(session));
}

}  // namespace hestora::devices::win32
