// The DFU class driver's five requests as DFU 1.0 class requests on one
// claimed USB interface, the same whatever carries the control transfers
// (libusb on Linux, WinUSB on Windows): which interfaces the driver serves,
// how each request is sent, and how a busy device is waited out.
#pragma once

#include <chrono>
#include <cstdint>

namespace hestora::devices::host {

// A device busy writing a block (dfuDNBUSY) asks to be polled again after its
// bwPollTimeout; the status request waits and asks again, within these bounds,
// and otherwise fails with ERROR_SEM_TIMEOUT.
struct DfuPollLimits {
  std::chrono::milliseconds maxPollTimeout{5000};  // one answer's wait
  std::chrono::milliseconds maxBusy{15000};        // from the first answer of one status request
};

// The time limit of one control transfer.
inline constexpr unsigned kDfuTransferTimeoutMs = 5000;

// Only the devices of ids::kDfuDriverDevices, so nothing else is ever written to.
bool ServedByDfuDriver(std::uint16_t vendorId, std::uint16_t productId);
// An interface in DFU mode (class 0xFE, subclass 1, protocol 2), not the DFU
// runtime interface of a normal device.
bool IsDfuModeInterface(std::uint8_t interfaceClass, std::uint8_t subclass, std::uint8_t protocol);

// The claimed interface's control pipe, as a USB stack gives it.
class DfuPipe {
 public:
  virtual ~DfuPipe() = default;
  // One control transfer with the interface number as wIndex; `returned` the
  // bytes moved. ERROR_SUCCESS or a system error code (ERROR_GEN_FAILURE for
  // a stall, ERROR_SEM_TIMEOUT, ERROR_DEVICE_NOT_CONNECTED).
  virtual std::uint32_t Transfer(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                                 std::uint8_t* data, std::uint16_t length, std::uint32_t& returned) = 0;
  // A USB port reset; ERROR_SUCCESS also when the device left the bus as a
  // result (it came back as its new firmware).
  virtual std::uint32_t ResetPort() = 0;
};

// Serves one request of the driver (dfu_driver.h) on `pipe`, with buffers
// already checked by dfu::CheckRequest. Blocks until the device has
// answered; the status request gives back the first answer that is not
// busy. ERROR_INVALID_FUNCTION for a code of none of the five.
std::uint32_t ServeDfuRequest(DfuPipe& pipe, const DfuPollLimits& limits, std::uint32_t ioControlCode,
                              const std::uint8_t* in, std::uint8_t* out, std::uint32_t& returned);

// USB control transfers made by every host bus of the process so far.
std::uint64_t ControlTransferCount();

}  // namespace hestora::devices::host
