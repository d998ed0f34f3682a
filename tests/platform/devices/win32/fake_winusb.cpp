/*
 * Answers a WinUSB session's calls from one process-wide state, so that the session runs without a
 * device. OpenFakeWinusb refills that state, then gives the session a table of the functions here,
 * together with device-tree callbacks that use the same state. Control transfers are logged first
 * and then answered by the simulated device, until UnplugFakeWinusb makes them fail. The log stays
 * readable until the next open empties it.
 */
#include "tests/platform/devices/win32/fake_winusb.h"

#include "platform/devices/win32/winusb_session.h"

namespace hestora::devices::testing {

namespace {

struct Fake {
  std::shared_ptr<sim::SimDfuDevice> model;
  FakeWinusbDevice device;
  FakeWinusbLog log;
  bool unplugged = false;
};
// The calls ignore the handle they get and use this one object, so a second open takes over the
// state of a connection still in use.
Fake g_fake;

BOOL WINAPI Initialize(HANDLE, PWINUSB_INTERFACE_HANDLE usb) {
  *usb = &g_fake;
  return TRUE;
}

BOOL WINAPI Free(WINUSB_INTERFACE_HANDLE) {
  ++g_fake.log.frees;
  return TRUE;
}

BOOL WINAPI GetDescriptor(WINUSB_INTERFACE_HANDLE, UCHAR type, UCHAR, USHORT, PUCHAR buffer, ULONG length,
                          PULONG transferred) {
  USB_DEVICE_DESCRIPTOR descriptor{};
  if (type != USB_DEVICE_DESCRIPTOR_TYPE || length < sizeof descriptor) return FALSE;
  descriptor.bLength = sizeof descriptor;
  descriptor.bDescriptorType = USB_DEVICE_DESCRIPTOR_TYPE;
  descriptor.idVendor = g_fake.device.vendorId;
  descriptor.idProduct = g_fake.device.productId;
  *reinterpret_cast<USB_DEVICE_DESCRIPTOR*>(buffer) = descriptor;
  *transferred = sizeof descriptor;
  return TRUE;
}

BOOL WINAPI QueryInterfaceSettings(WINUSB_INTERFACE_HANDLE, UCHAR alternate, PUSB_INTERFACE_DESCRIPTOR settings) {
  // Alternate setting 0 is the sole one; a caller that counts upwards gets FALSE at 1.
  if (alternate != 0) return FALSE;
  *settings = {};
  settings->bInterfaceNumber = g_fake.device.interfaceNumber;
  settings->bInterfaceClass = g_fake.device.interfaceClass;
  settings->bInterfaceSubClass = g_fake.device.subclass;
  settings->bInterfaceProtocol = g_fake.device.protocol;
  return TRUE;
}

BOOL WINAPI SetPipePolicy(WINUSB_INTERFACE_HANDLE, UCHAR pipe, ULONG policy, ULONG length, PVOID value) {
  // Pipe 0 is the control pipe. Other policies are accepted too, but leave no trace in the log.
  if (pipe == 0 && policy == PIPE_TRANSFER_TIMEOUT && length == sizeof(ULONG))
    g_fake.log.pipeTimeoutMs = *static_cast<ULONG*>(value);
  return TRUE;
}

// The interface's requests reach the model as requests to its interface 0.
BOOL WINAPI ControlTransfer(WINUSB_INTERFACE_HANDLE, WINUSB_SETUP_PACKET packet, PUCHAR buffer, ULONG length,
                            PULONG transferred, LPOVERLAPPED) {
  const SetupPacket setup{packet.RequestType, packet.Request, packet.Value, packet.Index, packet.Length};
  // Logged before the unplugged check, so a test can tell a request that failed from one that was
  // never sent.
  g_fake.log.setups.push_back(setup);
  *transferred = 0;
  if (g_fake.unplugged) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  SetupPacket toModel = setup;
  // With interface number 3, index 3 becomes 0 and index 0 becomes 0xFFFF, so a request to the
  // wrong interface cannot pass for one to the model's interface 0.
  toModel.index = setup.index == g_fake.device.interfaceNumber ? 0 : 0xFFFF;
  std::vector<std::uint8_t> in;
  // A buffer shorter than the setup's length is refused before the model sees the request.
  if (length < setup.length || !AnswerDfuClassRequest(*g_fake.model, toModel, buffer, in)) {
    SetLastError(ERROR_GEN_FAILURE);  // what WinUSB gives for a stall
    return FALSE;
  }
  // Bit 7 set means device to host: the count is then the size of the model's answer, not the
  // length asked for.
  if ((setup.requestType & 0x80) != 0) {
    std::copy(in.begin(), in.end(), buffer);
    *transferred = static_cast<ULONG>(in.size());
  } else {
    *transferred = setup.length;
  }
  return TRUE;
}

// Filled by position, so the order here has to follow the members of WinusbCalls.
const win32::WinusbCalls kFakeCalls{&Initialize,    &Free,           &GetDescriptor, &QueryInterfaceSettings,
                                    &SetPipePolicy, &ControlTransfer};

}  // namespace

std::unique_ptr<DeviceConnection> OpenFakeWinusb(std::shared_ptr<sim::SimDfuDevice> model, FakeWinusbDevice device,
                                                 host::DfuPollLimits limits, std::uint32_t& error) {
  // Has to come before Start, whose calls already read the device and write the log.
  g_fake = {std::move(model), device, {}, false};
  // Any handle that CloseHandle takes: the session owns its file.
  const HANDLE file = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Reads the flag at each call, so a later UnplugFakeWinusb shows without a new open. The reset
  // below is just counted; the model is not touched.
  win32::WinusbDevice tree{[] { return g_fake.device.present; },
                           [] {
                             ++g_fake.log.resets;
                             return static_cast<std::uint32_t>(ERROR_SUCCESS);
                           }};
  auto session = win32::WinusbSession::Start(file, kFakeCalls, std::move(tree), limits, error);
  return session ? win32::ConnectionOn(std::move(session)) : nullptr;
}

void UnplugFakeWinusb(bool nodeStillPresent) {
  g_fake.unplugged = true;
  g_fake.device.present = nodeStillPresent;
}

// Refers to the live log: a reference taken before further requests shows them as well.
const FakeWinusbLog& FakeWinusbRecord() { return g_fake.log; }

}  // namespace hestora::devices::testing
