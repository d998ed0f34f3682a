#include "platform/devices/overlapped_reader.h"

#include "platform/core/events.h"
#include "platform/core/last_error.h"

namespace hestora::platform {

namespace {

// A wait with no end is a long one that starts again: a device read always
// has a bound.
constexpr std::chrono::hours kReadSlice{24};
// How often a cancellation is repeated until the read has seen it: a read
// entering its wait just after a cancel would otherwise miss it.
constexpr std::chrono::milliseconds kCancelRepeat{1};

}  // namespace

OverlappedReader::OverlappedReader(devices::DeviceConnection& connection) : m_connection(connection) {
  m_thread = std::thread([this] { Serve(); });
}

OverlappedReader::~OverlappedReader() {
  {
    std::unique_lock lock(m_mutex);
    m_stop = true;
    if (m_pending) CancelAndWait(lock, m_pending->number);
  }
  m_work.notify_all();
  m_thread.join();
}

std::uint32_t OverlappedReader::Start(std::span<std::uint8_t> report, OVERLAPPED* overlapped, std::uint32_t& returned) {
  returned = 0;
  std::lock_guard lock(m_mutex);
  if (m_pending) return ERROR_BUSY;
  // A report already queued completes the read at once; taken under the lock,
  // so that it cannot pass a read still pending.
  const std::uint32_t error = m_connection.ReadReport(report, returned, std::chrono::milliseconds(0));
  if (error != ERROR_SEM_TIMEOUT) {
    if (error != ERROR_SUCCESS) return error;
    overlapped->Internal = ERROR_SUCCESS;
    overlapped->InternalHigh = returned;
    if (overlapped->hEvent != nullptr) SetEvent(overlapped->hEvent);
    return ERROR_SUCCESS;
  }
  overlapped->Internal = STATUS_PENDING;
  overlapped->InternalHigh = 0;
  if (overlapped->hEvent != nullptr) ResetEvent(overlapped->hEvent);
  m_pending = Request{report, overlapped, overlapped->hEvent, ++m_started};
  m_work.notify_all();
  return ERROR_IO_PENDING;
}

void OverlappedReader::Cancel() {
  std::unique_lock lock(m_mutex);
  if (m_pending) CancelAndWait(lock, m_pending->number);
}

void OverlappedReader::CancelAndWait(std::unique_lock<std::mutex>& lock, std::uint64_t number) {
  auto stillPending = [&] { return m_pending && m_pending->number == number; };
  m_pending->cancelled = true;
  m_work.notify_all();
  while (stillPending()) {
    if (m_pending->reading) m_connection.CancelReads();
    m_done.wait_for(lock, kCancelRepeat, [&] { return !stillPending(); });
  }
}

std::uint32_t OverlappedReader::Result(const OVERLAPPED* overlapped, bool wait, std::uint32_t& transferred) {
  std::unique_lock lock(m_mutex);
  auto pending = [&] { return m_pending && m_pending->overlapped == overlapped; };
  if (pending() && !wait) {
    transferred = 0;
    return ERROR_IO_INCOMPLETE;
  }
  m_done.wait(lock, [&] { return !pending(); });
  transferred = static_cast<std::uint32_t>(overlapped->InternalHigh);
  return static_cast<std::uint32_t>(overlapped->Internal);
}

void OverlappedReader::Complete(std::uint32_t error, std::uint32_t returned) {
  const Request request = *m_pending;
  m_pending.reset();
  request.overlapped->InternalHigh = error == ERROR_SUCCESS ? returned : 0;
  request.overlapped->Internal = error;
  // Signalled with the lock held, so that a read started after this one
  // cannot have its event set by this completion.
  if (request.event != nullptr) SetEvent(request.event);
  m_done.notify_all();
}

void OverlappedReader::Serve() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_work.wait(lock, [&] { return m_stop || (m_pending && !m_pending->reading); });
    if (!m_pending) return;  // stopping with nothing pending
    if (m_pending->cancelled) {
      Complete(ERROR_OPERATION_ABORTED, 0);
      continue;
    }
    m_pending->reading = true;
    const std::span<std::uint8_t> report = m_pending->report;
    lock.unlock();
    std::uint32_t returned = 0;
    std::uint32_t error = m_connection.ReadReport(report, returned, kReadSlice);
    lock.lock();
    m_pending->reading = false;
    if (error == ERROR_SEM_TIMEOUT) {
      if (!m_pending->cancelled) continue;
      error = ERROR_OPERATION_ABORTED;
    }
    Complete(error, returned);
  }
}

}  // namespace hestora::platform
