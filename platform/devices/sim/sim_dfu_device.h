// A simulated device in firmware-upgrade mode behind the DFU class driver's
// five requests (dfu_driver.h), following the DFU 1.0 download and upload
// procedures:
// - download: numbered blocks from 0, each followed by a status request; a
//   zero-length block after a complete sequence ends it, and only then does
//   the image become the device's firmware. A block out of sequence, a block
//   without a status request before it, or a zero-length block with nothing
//   downloaded stalls (dfuERROR) and discards the partial image.
// - upload: the firmware in blocks of the size asked for (at most 64), then
//   one short block (possibly empty), which ends the upload.
// - clear status: back to dfuIDLE from any state, partial transfers dropped.
// - reset: back to dfuIDLE, partial transfers dropped; the device stays,
//   unless the device it belongs to restarts (SetResetListener).
// - abort and get-state, which only a host on the USB bus sends (Abort).
// - busy (SetBusy): after each data block the status answers dfuDNBUSY with a
//   poll timeout; until it has passed on the bus's clock, any request but a
//   reset stalls.
// Faults can be injected per request kind and block (Fault).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/devices/dfu_driver.h"
#include "platform/devices/sim/sim_device.h"

namespace hestora::devices::sim {

struct Fault {
  enum class Kind {
    fail,         // the request fails with `error`
    wrongByte,    // an uploaded block comes back with byte `offset` inverted
    wrongLength,  // an uploaded block comes back with `length` bytes
    leave,        // the device leaves the bus at this request
  };
  Kind kind = Kind::fail;
  platform::dfu::Request request = platform::dfu::Request::download;
  // Block the fault applies to (download/upload: wBlockNum; getstatus: the
  // last downloaded block); none: every block.
  std::optional<std::uint16_t> block;
  // How many times it strikes; none: every time.
  std::optional<std::uint32_t> times = 1;
  std::uint32_t error = 31;  // ERROR_GEN_FAILURE
  std::size_t offset = 0;    // wrongByte
  std::size_t length = 0;    // wrongLength
};

// One request as the device saw it, for tests that check the sequence.
struct DfuRequestRecord {
  platform::dfu::Request request;
  std::uint16_t block;   // download/upload: wBlockNum; otherwise 0
  std::uint16_t length;  // download: wLength; upload: bytes returned; otherwise 0
  std::uint32_t result;  // ERROR_SUCCESS or the error given
};

class SimDfuDevice : public SimDevice {
 public:
  // Defaults: the DFU ids of platform/device_ids.h.
  SimDfuDevice(std::string name, std::vector<std::uint8_t> firmware);
  SimDfuDevice(std::string name, std::vector<std::uint8_t> firmware, std::uint16_t vendorId, std::uint16_t productId);

  void AddFault(const Fault& fault);
  // After each downloaded data block, the next `polls` status answers say
  // dfuDNBUSY and ask the host to wait `pollTimeout` (at most 0xFFFFFF ms).
  void SetBusy(std::chrono::milliseconds pollTimeout, std::uint32_t polls);

  std::vector<std::uint8_t> Firmware() const;
  platform::dfu::State State() const;
  std::uint32_t RequestCount(platform::dfu::Request request) const;
  // The first kMaxRecordedRequests requests (the counts go on beyond).
  std::vector<DfuRequestRecord> Requests() const;
  static constexpr std::size_t kMaxRecordedRequests = std::size_t{1} << 20;
  // The report lists the first this many in order (the file stays readable).
  static constexpr std::size_t kMaxReportedRequests = 10000;
  // Downloads that ended properly and replaced the firmware.
  std::uint32_t CompletedDownloads() const;
  // Whether every download begun has ended properly: a download cut short
  // has written part of the flash, which then holds no whole image.
  bool FirmwareIntact() const;
  // Called after each reset the device answered, from the requesting thread
  // with no lock of the device held.
  void SetResetListener(std::function<void()> listener);

  std::uint32_t OnRequest(const SimRequest& request, std::uint32_t& returned) override;
  // The two DFU 1.0 requests that the driver's interface does not carry, for
  // hosts that reach the device itself (emulated USB). Abort ends a transfer
  // from dfuIDLE, dfuDNLOAD-IDLE or dfuUPLOAD-IDLE and stalls elsewhere;
  // GetState answers bState without changing it. ERROR_GEN_FAILURE: stalled.
  std::uint32_t Abort();
  std::uint32_t GetState(std::uint8_t& state);
  // + firmware {length, sha256, versionNumber if the image names one}, state, requests, requestLog
  nlohmann::json Report() const override;
  const char* Type() const override { return "dfu"; }
  const char* Mode() const override { return "dfu"; }

 private:
  std::uint32_t Download(const SimRequest& request, std::uint16_t block, std::uint16_t length);
  std::uint32_t Upload(const SimRequest& request, std::uint16_t block, std::uint16_t& length, std::uint32_t& returned);
  std::uint32_t GetStatus(const SimRequest& request, std::uint32_t& returned);
  void Stall(platform::dfu::Status status);
  // Whether the device is still writing a block (and has stalled now);
  // otherwise a finished write has taken it back to dfuDNLOAD-SYNC.
  bool RefusedWhileBusy();
  std::chrono::milliseconds Now() const;
  void DropTransfer();
  // The first armed fault for this request and block (consuming one strike), or null.
  const Fault* TakeFault(platform::dfu::Request request, std::uint16_t block);

  mutable std::mutex m_mutex;
  std::vector<std::uint8_t> m_firmware;
  std::vector<std::uint8_t> m_pending;  // image being downloaded
  std::uint16_t m_nextBlock = 0;        // of the download or upload under way
  std::uint16_t m_lastDownloadBlock = 0;
  std::size_t m_uploadOffset = 0;
  platform::dfu::State m_state = platform::dfu::State::dfuIdle;
  platform::dfu::Status m_status = platform::dfu::Status::ok;
  struct ArmedFault {
    Fault fault;
    std::optional<std::uint32_t> left;
  };
  std::vector<ArmedFault> m_faults;
  std::array<std::uint32_t, platform::dfu::kRequestKinds> m_counts{};
  std::vector<DfuRequestRecord> m_requests;
  std::uint32_t m_completedDownloads = 0;
  bool m_downloadUnfinished = false;
  std::function<void()> m_resetListener;
  std::chrono::milliseconds m_pollTimeout{0};
  std::uint32_t m_busyPolls = 0;
  std::uint32_t m_busyLeft = 0;  // busy answers still to come for this block
  std::chrono::milliseconds m_busyUntil{0};
  std::chrono::steady_clock::time_point m_created = std::chrono::steady_clock::now();
};

}  // namespace hestora::devices::sim
