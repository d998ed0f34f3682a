/*
 * Opens a hidraw node and carries reports between it and the callers of one collection. The
 * descriptor does not block, so reads and writes wait in poll against a deadline. Readers take
 * turns through m_turns; a cancel is counted there and also written to an eventfd, which wakes the
 * reader that sits in poll. Once an operation finds the device gone, m_gone makes later transfers
 * and flushes fail at once.
 */
#include "platform/devices/host/hidraw_connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>

#include "platform/core/errno_error.h"
#include "platform/core/last_error.h"
#include "platform/devices/host/node_access.h"
#include "platform/devices/reader_turns.h"

namespace hestora::devices::host {

using platform::ERROR_DEVICE_NOT_CONNECTED;
using platform::ERROR_FILE_NOT_FOUND;
using platform::ERROR_GEN_FAILURE;
using platform::ERROR_OPERATION_ABORTED;
using platform::ERROR_SEM_TIMEOUT;
using platform::ERROR_SUCCESS;

namespace {

// How long a write may wait for room on the node.
constexpr std::chrono::seconds kWriteTimeout{5};
// A flush reads at most this many queued reports (the kernel keeps 64).
constexpr int kMaxFlushedReports = 256;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  ~FileDescriptor() {
    if (m_fd >= 0) close(m_fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return m_fd; }

 private:
  int m_fd;
};

class HidrawConnection : public DeviceConnection {
 public:
  // Takes ownership of both descriptors. The collection index must be in range for
  // node.collections; it is not checked here. What is needed of the node is copied, so the node
  // may go away afterwards.
  HidrawConnection(int fd, int cancelFd, const HidrawNode& node, std::size_t collection)
      : m_fd(fd),
        m_cancel(cancelFd),
        m_numbered(node.numberedReports),
        m_descriptor(node.descriptor),
        m_index(collection),
        m_collection(node.collections[collection]),
        m_attributes(node.attributes),
        m_serial(node.serial) {}

  std::uint32_t ReadReport(std::span<std::uint8_t> report, std::uint32_t& returned,
                           std::chrono::milliseconds timeout) override {
    returned = 0;
    // The cancel count is taken before waiting for the turn, so a cancel that arrives during that
    // wait ends this read too. The deadline also starts here, so time spent queueing behind
    // another reader counts against the timeout.
    const std::uint64_t cancels = m_turns.Cancels();
    const TransferDeadline deadline(timeout);
    std::optional<ReaderTurns::Turn> turn;
    if (const auto wait = m_turns.Take(cancels, deadline.At(), turn); wait != ReaderTurns::Wait::Taken)
      return wait == ReaderTurns::Wait::TimedOut ? ERROR_SEM_TIMEOUT : ERROR_OPERATION_ABORTED;
    // Checked after the turn is won, since the reader before may have found the device gone.
    if (m_gone) return ERROR_DEVICE_NOT_CONNECTED;
    // A cancel made while nobody was in poll leaves the eventfd readable, which would wake this
    // read for nothing. The drain can also swallow the wake-up of a cancel meant for this read,
    // hence the check of the count right after it.
    DrainCancel();
    if (m_turns.CancelledSince(cancels)) return ERROR_OPERATION_ABORTED;
    if (report.size() < 2) return platform::ERROR_INVALID_PARAMETER;
    // hidraw leaves out the report id of a device without ids: byte 0 is ours.
    const std::span<std::uint8_t> into = m_numbered ? report : report.subspan(1);
    for (;;) {
      pollfd waits[2] = {{m_fd.Get(), POLLIN, 0}, {m_cancel.Get(), POLLIN, 0}};
      const int ready = poll(waits, 2, static_cast<int>(deadline.MsLeft()));
      if (ready < 0) {
        if (errno == EINTR) continue;
        return platform::SystemErrorFromDeviceErrno(errno);
      }
      if (ready == 0) return ERROR_SEM_TIMEOUT;
      if (waits[1].revents & POLLIN) {
        DrainCancel();
        // A wake-up that belongs to an older cancel changes nothing here, and the loop goes on to
        // look at the node.
        if (m_turns.CancelledSince(cancels)) return ERROR_OPERATION_ABORTED;
      }
      // Input is handled before a hang-up, so a report that is still readable is delivered first.
      if (waits[0].revents & POLLIN) {
        const ssize_t n = read(m_fd.Get(), into.data(), into.size());
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n < 0) return Failed(platform::SystemErrorFromDeviceErrno(errno));
        if (n == 0) return Failed(ERROR_DEVICE_NOT_CONNECTED);  // the node was closed under us
        // A report of another collection is dropped and the wait resumes on the same deadline, so
        // such traffic does not prolong the timeout.
        if (m_numbered && !Routed(report[0])) continue;
        if (!m_numbered) report[0] = 0;
        returned = static_cast<std::uint32_t>(n) + (m_numbered ? 0 : 1);
        return ERROR_SUCCESS;
      }
      if (waits[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return Failed(ERROR_DEVICE_NOT_CONNECTED);
    }
  }

  void CancelReads() override {
    // The count goes up before the wake-up is written. The other way round, a reader could wake,
    // drain the eventfd, see no cancel and go back to sleep.
    m_turns.Cancel();
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(m_cancel.Get(), &one, sizeof one);
  }

  // hidraw takes the report id as byte 0 even from a device without ids,
  // so the buffer goes as it is.
  std::uint32_t WriteReport(std::span<const std::uint8_t> report) override {
    if (m_gone) return ERROR_DEVICE_NOT_CONNECTED;
    const TransferDeadline deadline(kWriteTimeout);
    for (;;) {
      const ssize_t n = write(m_fd.Get(), report.data(), report.size());
      if (n == static_cast<ssize_t>(report.size())) return ERROR_SUCCESS;
      // A report goes out whole or not at all, so a short write is a failure and the rest is not
      // sent after it.
      if (n >= 0) return ERROR_GEN_FAILURE;
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return Failed(platform::SystemErrorFromDeviceErrno(errno));
      pollfd room{m_fd.Get(), POLLOUT, 0};
      const int ready = poll(&room, 1, static_cast<int>(deadline.MsLeft()));
      if (ready == 0) return ERROR_SEM_TIMEOUT;
      if (ready > 0 && (room.revents & (POLLHUP | POLLERR))) return Failed(ERROR_DEVICE_NOT_CONNECTED);
    }
  }

  // The kernel hands each read a whole report, so this needs no turn.
  std::uint32_t FlushInput() override {
    if (m_gone) return ERROR_DEVICE_NOT_CONNECTED;
    // The buffer may be shorter than a report: hidraw drops what does not fit, so one read still
    // removes one report.
    std::uint8_t discard[64];
    // The bound ends the flush even when the device sends as fast as the loop reads. Reports of
    // the node's other collections go as well, as they share this handle's queue.
    for (int i = 0; i < kMaxFlushedReports; ++i) {
      const ssize_t n = read(m_fd.Get(), discard, sizeof discard);
      if (n < 0 && errno == EAGAIN) return ERROR_SUCCESS;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Failed(platform::SystemErrorFromDeviceErrno(errno));
      if (n == 0) return Failed(ERROR_DEVICE_NOT_CONNECTED);
    }
    return ERROR_SUCCESS;
  }

  std::uint32_t ReportDescriptor(std::vector<std::uint8_t>& descriptor) override {
    descriptor = m_descriptor;
    return ERROR_SUCCESS;
  }
  std::size_t CollectionIndex() override { return m_index; }
  std::uint32_t Attributes(HidAttributes& attributes) override {
    attributes = m_attributes;
    return ERROR_SUCCESS;
  }
  std::uint32_t SerialNumber(std::u16string& serial) override {
    serial = m_serial;
    return ERROR_SUCCESS;
  }

 private:
  bool Routed(std::uint8_t reportId) const {
    const auto& ids = m_collection.reportIds;
    return std::find(ids.begin(), ids.end(), reportId) != ids.end();
  }

  std::uint32_t Failed(std::uint32_t error) {
    // Only a lost device is remembered; after another error the handle can be used again.
    if (error == ERROR_DEVICE_NOT_CONNECTED) m_gone = true;
    return error;
  }

  void DrainCancel() {
    std::uint64_t count = 0;
    // One read sets the eventfd's counter back to zero, however many cancels were written to it.
    [[maybe_unused]] const ssize_t n = read(m_cancel.Get(), &count, sizeof count);
  }

  FileDescriptor m_fd;
  FileDescriptor m_cancel;
  const bool m_numbered;
  const std::vector<std::uint8_t> m_descriptor;
  const std::size_t m_index;
  const HidrawCollection m_collection;
  const HidAttributes m_attributes;
  const std::u16string m_serial;
  ReaderTurns m_turns;
  std::atomic<bool> m_gone{false};
};

}  // namespace

std::unique_ptr<DeviceConnection> OpenHidrawCollection(const HidrawNode& node, std::size_t collection,
                                                       std::uint32_t& error) {
  // O_NONBLOCK is what lets FlushInput stop at an empty queue and WriteReport keep to its own time
  // limit.
  const int fd = open(node.devNode.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Kept aside because the report below may change errno.
    const int cause = errno;
    if (cause == EACCES || cause == EPERM) ReportNodeAccessDenied(node.devNode, cause, kHidRule);
    error = platform::SystemErrorFromDeviceErrno(cause);
    return nullptr;
  }
  // The node may have gone and its number been given to another device
  // between the check and the open.
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode) || status.st_rdev != node.number) {
    close(fd);
    error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  // It must not block, since ReadReport drains it even when no cancel is pending.
  const int cancelFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (cancelFd < 0) {
    error = platform::SystemErrorFromDeviceErrno(errno);
    close(fd);
    return nullptr;
  }
  auto connection = std::make_unique<HidrawConnection>(fd, cancelFd, node, collection);
  error = ERROR_SUCCESS;
  return connection;
}

}  // namespace hestora::devices::host
