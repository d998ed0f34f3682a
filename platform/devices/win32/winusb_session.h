// One WinUSB session on a device file of the DFU driver's class: the
// driver's requests as control transfers on its DFU-mode interface
// (host/dfu_requests.h). The WinUSB calls and what the session asks of the
// device tree come in from outside, so that a test can answer them.
#pragma once

#include <windows.h>
#include <winusb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/devices/bus.h"
#include "platform/devices/host/dfu_requests.h"

namespace hestora::devices::win32 {

struct WinusbCalls {
  decltype(&WinUsb_Initialize) initialize;
  decltype(&WinUsb_Free) free;
  decltype(&WinUsb_GetDescriptor) getDescriptor;
  decltype(&WinUsb_QueryInterfaceSettings) queryInterfaceSettings;
  decltype(&WinUsb_SetPipePolicy) setPipePolicy;
  decltype(&WinUsb_ControlTransfer) controlTransfer;
};

// winusb.dll's.
const WinusbCalls& SystemWinusb();

// What the session asks of the system beside WinUSB.
struct WinusbDevice {
  std::function<bool()> present;             // whether the device node is still present
  std::function<std::uint32_t()> resetPort;  // ERROR_SUCCESS also when it had left already
};

class WinusbSession : private host::DfuPipe {
 public:
  // Takes `file` (opened overlapped) and starts WinUSB on it; null with
  // `error` set when WinUSB refuses, or ERROR_FILE_NOT_FOUND for a device or
  // interface that the driver does not serve (ids, DFU mode).
  static std::shared_ptr<WinusbSession> Start(HANDLE file, const WinusbCalls& calls, WinusbDevice device,
                                              host::DfuPollLimits limits, std::uint32_t& error);
  WinusbSession(HANDLE file, const WinusbCalls& calls, WinusbDevice device, host::DfuPollLimits limits);
  ~WinusbSession() override;
  WinusbSession(const WinusbSession&) = delete;
  WinusbSession& operator=(const WinusbSession&) = delete;

  // A session whose device left (or was reset) serves no new handle.
  bool Gone();
  std::uint32_t Control(std::uint32_t code, const std::uint8_t* in, std::uint8_t* out, std::uint32_t& returned);

 private:
  std::uint32_t Prepare();
  std::uint32_t Transfer(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint8_t* data,
                         std::uint16_t length, std::uint32_t& returned) override;
  std::uint32_t ResetPort() override;

  const HANDLE m_file;
  const WinusbCalls& m_calls;
  const WinusbDevice m_device;
  const host::DfuPollLimits m_limits;
  WINUSB_INTERFACE_HANDLE m_usb = nullptr;
  std::uint16_t m_interface = 0;
  std::mutex m_mutex;
  bool m_gone = false;
};

// A handle's connection on a session that handles of one path share.
std::unique_ptr<DeviceConnection> ConnectionOn(std::shared_ptr<WinusbSession> session);

}  // namespace hestora::devices::win32
