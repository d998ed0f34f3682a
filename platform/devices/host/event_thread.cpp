/*
 * Runs a callback on a thread of its own when a descriptor wakes or a timeout passes, until the
 * destructor writes to an eventfd that the same poll watches. The callback returns the next
 * timeout, so it sets the pace of the loop.
 */
#include "platform/devices/host/event_thread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>

namespace hestora::devices::host {

EventThread::EventThread(int fd, std::function<int()> onReady, int firstTimeout)
    : m_onReady(std::move(onReady)), m_stop(eventfd(0, EFD_CLOEXEC)) {
  if (m_stop < 0) throw std::system_error(errno, std::generic_category(), "eventfd for a device event thread");
  m_thread = std::thread([this, fd, firstTimeout] { Run(fd, firstTimeout); });
}

EventThread::~EventThread() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(m_stop, &one, sizeof one);
  // The thread polls m_stop until it ends, so the join has to come before the close.
  m_thread.join();
  close(m_stop);
}

void EventThread::Run(int fd, int firstTimeout) {
  int timeout = firstTimeout;
  for (;;) {
    pollfd waits[2] = {{fd, POLLIN, 0}, {m_stop, POLLIN, 0}};
    const int ready = poll(waits, 2, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (waits[1].revents & POLLIN)) return;
    timeout = m_onReady();
  }
}

}  // namespace hestora::devices::host
