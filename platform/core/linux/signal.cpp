#include "platform/core/signal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "platform/core/errno_error.h"
#include "platform/core/waits.h"

namespace hestora::platform::detail {

// poll leaves an eventfd as it is, whatever its object.
Signal::Signal(bool /*takenByWait*/) : m_native(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), m_loweredByWait(false) {
  if (m_native < 0) {
    m_creationError = SystemErrorFromErrno(errno);
    m_native = kNone;
  }
}

Signal::~Signal() {
  if (Valid()) ::close(static_cast<int>(m_native));
}

// Neither call can fail on a valid non-blocking eventfd whose counter is
// known: it is 0 before the write and 1 before the read.
void Signal::Raise() {
  std::uint64_t value = 1;
  [[maybe_unused]] const auto n = ::write(static_cast<int>(m_native), &value, sizeof value);
}

void Signal::Lower() {
  std::uint64_t value = 0;
  [[maybe_unused]] const auto n = ::read(static_cast<int>(m_native), &value, sizeof value);
}

bool WaitForAnySignal(const Signal* const* signals, std::uint32_t count, int milliseconds, std::uint32_t& woken) {
  // A fixed array: a wait allocates nothing.
  std::array<pollfd, MAXIMUM_WAIT_OBJECTS> watch;
  for (std::uint32_t i = 0; i < count; ++i) watch[i] = pollfd{static_cast<int>(signals[i]->Native()), POLLIN, 0};
  woken = count;
  if (::poll(watch.data(), count, milliseconds < 0 ? -1 : milliseconds) < 0) {
    if (errno == EINTR) return true;
    SetLastErrorFromErrno(errno);
    return false;
  }
  for (std::uint32_t i = 0; i < count && woken == count; ++i) {
    if ((watch[i].revents & POLLIN) != 0) woken = i;
  }
  return true;
}

}  // namespace hestora::platform::detail
