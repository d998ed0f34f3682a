/*
 * Plays a device in firmware-upgrade mode as a DFU state machine. OnRequest checks and counts a
 * request, looks for an injected fault, refuses the request while a block is being written, and
 * otherwise hands it to Download, Upload or GetStatus or clears the state itself. Downloaded
 * blocks gather in m_pending and replace m_firmware only at the closing zero-length block. One
 * mutex guards this state: the private helpers that touch it expect it held, while removal from
 * the bus and the reset listener run after it is released.
 */
#include "platform/devices/sim/sim_dfu_device.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/core/last_error.h"
#include "platform/device_ids.h"
#include "platform/devices/sha256.h"
#include "platform/devices/sim/firmware_image.h"
#include "platform/devices/sim/sim_bus.h"

namespace hestora::devices::sim {

namespace dfu = platform::dfu;
using platform::ERROR_DEVICE_NOT_CONNECTED;
using platform::ERROR_GEN_FAILURE;
using platform::ERROR_SUCCESS;

namespace {

// What the driver answers for a code it does not know.

std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t at) {
  // Low byte first: 34 12 gives 0x1234. The caller must make sure that at + 2 bytes exist.
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

}  // namespace

SimDfuDevice::SimDfuDevice(std::string name, std::vector<std::uint8_t> firmware)
    : SimDfuDevice(std::move(name), std::move(firmware), ids::kDfuDriverDevices[0].vendor,
                   ids::kDfuDriverDevices[0].product) {}

SimDfuDevice::SimDfuDevice(std::string name, std::vector<std::uint8_t> firmware, std::uint16_t vendorId,
                           std::uint16_t productId)
    : SimDevice(std::move(name), vendorId, productId), m_firmware(std::move(firmware)) {
  AddInterface(platform::GUID_DEVINTERFACE_DFU);
}

void SimDfuDevice::AddFault(const Fault& fault) {
  std::lock_guard lock(m_mutex);
  m_faults.push_back({fault, fault.times});
}

// A change in mid-download takes effect in two steps: Download copies the number of polls with
// each data block, while GetStatus reads the timeout at each busy answer.
void SimDfuDevice::SetBusy(std::chrono::milliseconds pollTimeout, std::uint32_t polls) {
  if (pollTimeout.count() < 0 || pollTimeout.count() > dfu::kMaxPollTimeoutField)
    throw std::invalid_argument("poll timeout " + std::to_string(pollTimeout.count()) + " ms does not fit 24 bits");
  std::lock_guard lock(m_mutex);
  m_pollTimeout = pollTimeout;
  m_busyPolls = polls;
}

// A device off any bus (one that stands behind emulated USB) runs in real time.
std::chrono::milliseconds SimDfuDevice::Now() const {
  if (Bus() != nullptr) return Bus()->Now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_created);
}

// Needs m_mutex held. A request that comes too early loses the partial image and leaves the device
// in dfuError, so the next request meets that error and is no longer refused as busy.
bool SimDfuDevice::RefusedWhileBusy() {
  if (m_state != dfu::State::dfuDnbusy) return false;
  if (Now() < m_busyUntil) {
    Stall(dfu::Status::errStalledPkt);
    return true;
  }
  // The wait is over, but more busy answers may be due: with SetBusy(10 ms, 2) the first two
  // status requests answer busy and the third reaches dfuDnloadIdle.
  m_state = dfu::State::dfuDnloadSync;
  return false;
}

std::vector<std::uint8_t> SimDfuDevice::Firmware() const {
  std::lock_guard lock(m_mutex);
  return m_firmware;
}

dfu::State SimDfuDevice::State() const {
  std::lock_guard lock(m_mutex);
  return m_state;
}

std::uint32_t SimDfuDevice::RequestCount(dfu::Request request) const {
  std::lock_guard lock(m_mutex);
  return m_counts[static_cast<std::size_t>(request)];
}

std::vector<DfuRequestRecord> SimDfuDevice::Requests() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

std::uint32_t SimDfuDevice::CompletedDownloads() const {
  std::lock_guard lock(m_mutex);
  return m_completedDownloads;
}

bool SimDfuDevice::FirmwareIntact() const {
  std::lock_guard lock(m_mutex);
  return !m_downloadUnfinished;
}

void SimDfuDevice::SetResetListener(std::function<void()> listener) {
  std::lock_guard lock(m_mutex);
  m_resetListener = std::move(listener);
}

// Faults are tried in the order they were added. One with no strikes left stays in the list and is
// passed over, so a later fault for the same request can take its turn; a strike is spent here
// whatever becomes of the request afterwards. The pointer leads into m_faults, so use it only
// while m_mutex is held: AddFault may move the elements.
const Fault* SimDfuDevice::TakeFault(dfu::Request request, std::uint16_t block) {
  for (auto& armed : m_faults) {
    if (armed.fault.request != request) continue;
    if (armed.fault.block && *armed.fault.block != block) continue;
    if (armed.left) {
      if (*armed.left == 0) continue;
      --*armed.left;
    }
    return &armed.fault;
  }
  return nullptr;
}

// Leaves m_state and m_status to the caller. m_downloadUnfinished is kept on purpose of the rule
// behind FirmwareIntact: once a download has begun, only a completed one makes the image whole
// again.
void SimDfuDevice::DropTransfer() {
  m_pending.clear();
  m_nextBlock = 0;
  m_uploadOffset = 0;
  m_busyLeft = 0;
}

void SimDfuDevice::Stall(dfu::Status status) {
  DropTransfer();
  m_state = dfu::State::dfuError;
  m_status = status;
}

std::uint32_t SimDfuDevice::OnRequest(const SimRequest& request, std::uint32_t& returned) {
  returned = 0;
  dfu::Request kind{};
  if (!dfu::RequestFromCode(request.ioControlCode, kind)) return platform::ERROR_INVALID_FUNCTION;
  // A model driven directly (not through a handle) meets the same rule.
  if (const std::uint32_t error = dfu::CheckRequest(request.ioControlCode, request.input.data(),
                                                    static_cast<std::uint32_t>(request.input.size()),
                                                    static_cast<std::uint32_t>(request.output.size()));
      error != ERROR_SUCCESS)
    return error;

  std::unique_lock lock(m_mutex);
  ++m_counts[static_cast<std::size_t>(kind)];
  std::uint16_t block = 0;
  if (kind == dfu::Request::download || kind == dfu::Request::upload) block = ReadU16(request.input, 0);
  // A status request carries no block number, so it is matched by the last accepted download
  // block. That number starts at 0, so a getStatus fault for block 0 also matches before any
  // download.
  const std::uint16_t faultBlock = kind == dfu::Request::getStatus ? m_lastDownloadBlock : block;
  const Fault* fault = TakeFault(kind, faultBlock);
  // A download's length is logged as asked for, also when a fault strikes it.
  std::uint16_t length = kind == dfu::Request::download ? ReadU16(request.input, 2) : 0;

  std::uint32_t result = ERROR_SUCCESS;
  // `fault` must not be read after the unlock below, so this flag carries the decision to the end.
  const bool leaving = fault != nullptr && fault->kind == Fault::Kind::leave;
  if (leaving) {
    DropTransfer();
    result = ERROR_DEVICE_NOT_CONNECTED;
  } else if (fault != nullptr && fault->kind == Fault::Kind::fail) {
    // An injected failure never reaches the state machine: state and partial image stay as they
    // were, and the host can send the same block again. It also comes before the busy check.
    result = fault->error;
  } else if (kind != dfu::Request::reset && RefusedWhileBusy()) {
    result = ERROR_GEN_FAILURE;
  } else {
    switch (kind) {
      case dfu::Request::download:
        result = Download(request, block, length);
        break;
      case dfu::Request::upload:
        result = Upload(request, block, length, returned);
        if (result == ERROR_SUCCESS && fault != nullptr) {
          if (fault->kind == Fault::Kind::wrongByte && fault->offset < returned) request.output[fault->offset] ^= 0xFF;
          if (fault->kind == Fault::Kind::wrongLength) {
            // Only the answer is falsified; the upload's own offset has already moved by the true
            // count. With 10 bytes read and a fault length of 12, bytes 10 and 11 become 0xFF and
            // 12 is returned; a fault length of 4 just cuts the answer.
            const auto wrong =
                static_cast<std::uint32_t>(std::min({fault->length, request.output.size(), dfu::kBlockSize}));
            for (std::uint32_t i = returned; i < wrong; ++i) request.output[i] = 0xFF;
            returned = wrong;
          }
          length = static_cast<std::uint16_t>(returned);
        }
        break;
      case dfu::Request::getStatus:
        result = GetStatus(request, returned);
        break;
      case dfu::Request::clrStatus:
      case dfu::Request::reset:
        DropTransfer();
        m_state = dfu::State::dfuIdle;
        m_status = dfu::Status::ok;
        break;
    }
  }
  if (result != ERROR_SUCCESS) returned = 0;
  if (m_requests.size() < kMaxRecordedRequests) m_requests.push_back({kind, block, length, result});
  // Copied under the lock and called after it, so the listener may call back into this device,
  // whose mutex is not recursive.
  const auto resetListener =
      kind == dfu::Request::reset && result == ERROR_SUCCESS ? m_resetListener : std::function<void()>();
  lock.unlock();

  // Leaving takes the bus's lock, never while holding the device's.
  if (leaving && Bus() != nullptr) Bus()->Remove(*this);
  if (resetListener) resetListener();
  return result;
}

// Does not pass through OnRequest, so an abort is neither counted nor logged and no injected fault
// strikes it.
std::uint32_t SimDfuDevice::Abort() {
  std::lock_guard lock(m_mutex);
  if (RefusedWhileBusy()) return ERROR_GEN_FAILURE;
  if (m_state != dfu::State::dfuIdle && m_state != dfu::State::dfuDnloadIdle && m_state != dfu::State::dfuUploadIdle) {
    Stall(dfu::Status::errStalledPkt);
    return ERROR_GEN_FAILURE;
  }
  DropTransfer();
  m_state = dfu::State::dfuIdle;
  return ERROR_SUCCESS;
}

std::uint32_t SimDfuDevice::GetState(std::uint8_t& state) {
  std::lock_guard lock(m_mutex);
  if (RefusedWhileBusy()) return ERROR_GEN_FAILURE;
  state = static_cast<std::uint8_t>(m_state);
  return ERROR_SUCCESS;
}

// The block number is checked before the length, so the closing empty block needs the next number
// too. An image of 100 bytes in blocks of 64 arrives as block 0 with 64 bytes, block 1 with 36 and
// block 2 with none, with a status request after each.
std::uint32_t SimDfuDevice::Download(const SimRequest& request, std::uint16_t block, std::uint16_t length) {
  const auto data = request.input.subspan(dfu::kTransferHeaderSize, length);

  if (m_state == dfu::State::dfuIdle) {
    // A new download starts at block 0 and carries data.
    if (length == 0) {
      Stall(dfu::Status::errStalledPkt);
      return ERROR_GEN_FAILURE;
    }
    if (block != 0) {
      Stall(dfu::Status::errAddress);
      return ERROR_GEN_FAILURE;
    }
    m_pending.assign(data.begin(), data.end());
    m_downloadUnfinished = true;
  } else if (m_state == dfu::State::dfuDnloadIdle) {
    if (block != m_nextBlock) {
      Stall(dfu::Status::errAddress);
      return ERROR_GEN_FAILURE;
    }
    if (length == 0) {
      // The image is replaced as a whole. DropTransfer then clears m_pending, whose content is
      // unspecified after the move.
      m_firmware = std::move(m_pending);
      ++m_completedDownloads;
      m_downloadUnfinished = false;
      DropTransfer();
      m_lastDownloadBlock = block;
      m_state = dfu::State::dfuManifestSync;
      return ERROR_SUCCESS;
    }
    m_pending.insert(m_pending.end(), data.begin(), data.end());
  } else {
    // Also a block sent before the status request of the previous one.
    Stall(dfu::Status::errStalledPkt);
    return ERROR_GEN_FAILURE;
  }
  m_lastDownloadBlock = block;
  // The number wraps in 16 bits: block 65535 is followed by block 0.
  m_nextBlock = static_cast<std::uint16_t>(block + 1);
  m_state = dfu::State::dfuDnloadSync;
  m_busyLeft = m_busyPolls;
  return ERROR_SUCCESS;
}

std::uint32_t SimDfuDevice::Upload(const SimRequest& request, std::uint16_t block, std::uint16_t& length,
                                   std::uint32_t& returned) {
  const std::uint16_t asked = ReadU16(request.input, 2);

  if (m_state == dfu::State::dfuIdle) {
    if (block != 0) {
      Stall(dfu::Status::errAddress);
      return ERROR_GEN_FAILURE;
    }
    m_uploadOffset = 0;
    m_nextBlock = 0;
    m_state = dfu::State::dfuUploadIdle;
  } else if (m_state != dfu::State::dfuUploadIdle || block != m_nextBlock) {
    Stall(m_state == dfu::State::dfuUploadIdle ? dfu::Status::errAddress : dfu::Status::errStalledPkt);
    return ERROR_GEN_FAILURE;
  }
  // Cannot underflow: m_uploadOffset grows only by what was left, and the firmware changes only
  // when no upload is under way.
  const std::size_t count = std::min<std::size_t>(asked, m_firmware.size() - m_uploadOffset);
  if (count != 0) std::memcpy(request.output.data(), m_firmware.data() + m_uploadOffset, count);
  m_uploadOffset += count;
  m_nextBlock = static_cast<std::uint16_t>(block + 1);
  // A full block never ends the upload. In blocks of 64, 100 bytes take 64 and 36, while 128 bytes
  // take 64, 64 and an empty block.
  if (count < asked) {  // the short block ends the upload
    m_state = dfu::State::dfuIdle;
    m_uploadOffset = 0;
    m_nextBlock = 0;
  }
  returned = static_cast<std::uint32_t>(count);
  length = static_cast<std::uint16_t>(count);
  return ERROR_SUCCESS;
}

// Moves the state first and reports the new one. This is the step that lets a download go on:
// without it the next block finds dfuDnloadSync and stalls. An error is reported unchanged until
// clrStatus or reset. The timeout goes out low byte first, so 1000 ms is E8 03 00.
std::uint32_t SimDfuDevice::GetStatus(const SimRequest& request, std::uint32_t& returned) {
  std::uint32_t pollTimeout = 0;
  if (m_state == dfu::State::dfuDnloadSync && m_busyLeft > 0) {
    --m_busyLeft;
    m_state = dfu::State::dfuDnbusy;
    m_busyUntil = Now() + m_pollTimeout;
    pollTimeout = static_cast<std::uint32_t>(m_pollTimeout.count());
  } else if (m_state == dfu::State::dfuDnloadSync) {
    m_state = dfu::State::dfuDnloadIdle;
  } else if (m_state == dfu::State::dfuManifestSync) {
    m_state = dfu::State::dfuIdle;
  }
  const dfu::DfuStatusRecord record{
      static_cast<std::uint8_t>(m_status),
      {static_cast<std::uint8_t>(pollTimeout), static_cast<std::uint8_t>(pollTimeout >> 8),
       static_cast<std::uint8_t>(pollTimeout >> 16)},
      static_cast<std::uint8_t>(m_state),
      0};
  std::memcpy(request.output.data(), &record, sizeof record);
  returned = sizeof record;
  return ERROR_SUCCESS;
}

nlohmann::json SimDfuDevice::Report() const {
  nlohmann::json report = SimDevice::Report();
  std::lock_guard lock(m_mutex);
  report["firmware"] = {{"length", m_firmware.size()}, {"sha256", Sha256Hex(m_firmware)}};
  if (const auto version = ImageVersion(m_firmware)) report["firmware"]["versionNumber"] = *version;
  report["state"] = dfu::StateName(m_state);
  report["completedDownloads"] = m_completedDownloads;
  nlohmann::json requests = nlohmann::json::object();
  for (std::size_t i = 0; i < dfu::kRequestKinds; ++i)
    requests[dfu::RequestName(static_cast<dfu::Request>(i))] = m_counts[i];
  report["requests"] = std::move(requests);
  nlohmann::json log = nlohmann::json::array();
  const std::size_t logged = std::min(m_requests.size(), kMaxReportedRequests);
  for (std::size_t i = 0; i < logged; ++i) {
    const DfuRequestRecord& record = m_requests[i];
    nlohmann::json entry = {{"request", dfu::RequestName(record.request)}};
    if (record.request == dfu::Request::download || record.request == dfu::Request::upload) {
      entry["block"] = record.block;
      entry["length"] = record.length;
    }
    if (record.result != ERROR_SUCCESS) entry["error"] = record.result;
    log.push_back(std::move(entry));
  }
  report["requestLog"] = std::move(log);
  // The counts go on when the log is full, so the difference is what the list leaves out: 12000
  // requests give 10000 entries and 2000 dropped.
  std::uint64_t total = 0;
  for (const std::uint32_t count : m_counts) total += count;
  report["requestLogDropped"] = total - logged;
  return report;
}

}  // namespace hestora::devices::sim
