#include "platform/devices/host/dfu_requests.h"

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/core/last_error.h"
#include "platform/device_ids.h"
#include "platform/devices/dfu_driver.h"

namespace hestora::devices::host {

namespace dfu = platform::dfu;
using platform::ERROR_GEN_FAILURE;
using platform::ERROR_SEM_TIMEOUT;
using platform::ERROR_SUCCESS;

namespace {

std::atomic<std::uint64_t> g_controlTransfers{0};

// DFU 1.0 class requests.
constexpr std::uint8_t kDfuDnload = 1;
constexpr std::uint8_t kDfuUpload = 2;
constexpr std::uint8_t kDfuGetStatus = 3;
constexpr std::uint8_t kDfuClrStatus = 4;
constexpr std::uint8_t kToInterface = 0x21;    // host to device, class, interface
constexpr std::uint8_t kFromInterface = 0xA1;  // device to host, class, interface

std::uint16_t Word(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8); }

std::uint32_t Counted(DfuPipe& pipe, std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                      std::uint8_t* data, std::uint16_t length, std::uint32_t& returned) {
  g_controlTransfers.fetch_add(1, std::memory_order_relaxed);
  returned = 0;
  const std::uint32_t error = pipe.Transfer(requestType, request, value, data, length, returned);
  if (error != ERROR_SUCCESS) returned = 0;
  return error;
}

// A device writing a block answers dfuDNBUSY and must not be asked again
// before its poll timeout has passed: a request sent earlier stalls it.
// The wait is made here, as the class driver does, so that callers can send
// their next request right after the status.
std::uint32_t GetStatus(DfuPipe& pipe, const DfuPollLimits& limits, std::uint8_t* out, std::uint32_t& returned) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const std::uint32_t error =
        Counted(pipe, kFromInterface, kDfuGetStatus, 0, out, sizeof(dfu::DfuStatusRecord), returned);
    if (error != ERROR_SUCCESS) return error;
    if (returned != sizeof(dfu::DfuStatusRecord)) return ERROR_GEN_FAILURE;
    dfu::DfuStatusRecord status{};
    std::memcpy(&status, out, sizeof status);
    if (status.bState != static_cast<std::uint8_t>(dfu::State::dfuDnbusy)) return ERROR_SUCCESS;
    const std::chrono::milliseconds wait(dfu::PollTimeoutOf(status));
    if (wait > limits.maxPollTimeout || std::chrono::steady_clock::now() - start + wait > limits.maxBusy)
      return ERROR_SEM_TIMEOUT;
    std::this_thread::sleep_for(wait);
  }
}

}  // namespace

bool ServedByDfuDriver(std::uint16_t vendorId, std::uint16_t productId) {
  for (const auto& id : ids::kDfuDriverDevices)
    if (id.vendor == vendorId && id.product == productId) return true;
  return false;
}

bool IsDfuModeInterface(std::uint8_t interfaceClass, std::uint8_t subclass, std::uint8_t protocol) {
  return interfaceClass == 0xFE && subclass == 1 && protocol == 2;
}

std::uint32_t ServeDfuRequest(DfuPipe& pipe, const DfuPollLimits& limits, std::uint32_t ioControlCode,
                              const std::uint8_t* in, std::uint8_t* out, std::uint32_t& returned) {
  returned = 0;
  dfu::Request request{};
  if (!dfu::RequestFromCode(ioControlCode, request)) return platform::ERROR_INVALID_FUNCTION;
  std::uint32_t moved = 0;
  switch (request) {
    case dfu::Request::download: {
      const std::uint16_t length = Word(in + 2);
      // The stacks do not write through an OUT buffer, but ask for a mutable one.
      std::uint8_t data[dfu::kBlockSize];
      std::memcpy(data, in + dfu::kTransferHeaderSize, length);
      return Counted(pipe, kToInterface, kDfuDnload, Word(in), data, length, moved);
    }
    case dfu::Request::upload:
      return Counted(pipe, kFromInterface, kDfuUpload, Word(in), out, Word(in + 2), returned);
    case dfu::Request::getStatus: {
      const std::uint32_t error = GetStatus(pipe, limits, out, returned);
      if (error != ERROR_SUCCESS) returned = 0;
      return error;
    }
    case dfu::Request::clrStatus:
      return Counted(pipe, kToInterface, kDfuClrStatus, 0, nullptr, 0, moved);
    case dfu::Request::reset:
      return pipe.ResetPort();
  }
  return platform::ERROR_INVALID_FUNCTION;
}

std::uint64_t ControlTransferCount() { return g_controlTransfers.load(std::memory_order_relaxed); }

}  // namespace hestora::devices::host
