// The overlapped reads of one device handle: one read pending at a time,
// served by a thread of the handle's own, so that a caller's thread waits on
// the OVERLAPPED's event together with its other objects. Nothing allocates
// per read.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "platform/devices/bus.h"
#include "platform/devices/device_io.h"

namespace hestora::platform {

class OverlappedReader {
 public:
  explicit OverlappedReader(devices::DeviceConnection& connection);
  // A read still pending completes with ERROR_OPERATION_ABORTED.
  ~OverlappedReader();
  OverlappedReader(const OverlappedReader&) = delete;
  OverlappedReader& operator=(const OverlappedReader&) = delete;

  // A read into `report` that completes into `overlapped` and its event:
  // ERROR_SUCCESS when a report was queued (`returned` its length, the event
  // set), ERROR_IO_PENDING when it completes later, ERROR_BUSY while another
  // read is pending, or the connection's error. Does not block.
  std::uint32_t Start(std::span<std::uint8_t> report, OVERLAPPED* overlapped, std::uint32_t& returned);
  // Ends the pending read with ERROR_OPERATION_ABORTED; returns once it has
  // completed (at once for a read that is waiting for a report).
  void Cancel();
  // The outcome of the read of `overlapped`: its code (ERROR_IO_INCOMPLETE
  // while pending and not `wait`), with the bytes read in `transferred`.
  std::uint32_t Result(const OVERLAPPED* overlapped, bool wait, std::uint32_t& transferred);

 private:
  struct Request {
    std::span<std::uint8_t> report;
    OVERLAPPED* overlapped;
    HANDLE event;
    std::uint64_t number;
    bool cancelled = false;
    bool reading = false;
  };
  void Serve();
  // With m_mutex held: fills in the OVERLAPPED, then signals its event.
  void Complete(std::uint32_t error, std::uint32_t returned);
  // With the lock held: ends the request numbered `number` and waits until it has completed.
  void CancelAndWait(std::unique_lock<std::mutex>& lock, std::uint64_t number);

  devices::DeviceConnection& m_connection;
  std::mutex m_mutex;
  std::condition_variable m_work;
  std::condition_variable m_done;
  std::optional<Request> m_pending;
  std::uint64_t m_started = 0;
  bool m_stop = false;
  std::thread m_thread;
};

}  // namespace hestora::platform
