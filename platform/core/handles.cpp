#include "platform/core/handles.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/core/handle_table.h"
#include "platform/core/kernel_object.h"
#include "platform/core/last_error.h"

namespace hestora::platform {

namespace detail {

namespace {

HandleTable<KernelObject>& Objects() {
  static HandleTable<KernelObject> table;
  return table;
}

}  // namespace

WaitableObject::WaitableObject()
    : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), m_creationErrno(m_fd < 0 ? errno : 0) {}

WaitableObject::~WaitableObject() {
  if (m_fd >= 0) ::close(m_fd);
}

std::mutex& WaitableObject::StateMutex() {
  static std::mutex mutex;
  return mutex;
}

void WaitableObject::Publish() {
  const bool signalled = Signalled();
  if (signalled == m_readable) return;
  // Neither call can fail on a valid non-blocking eventfd whose counter is
  // known: it is 0 before the write and 1 before the read.
  std::uint64_t value = 1;
  if (signalled) {
    [[maybe_unused]] const auto n = ::write(m_fd, &value, sizeof value);
  } else {
    [[maybe_unused]] const auto n = ::read(m_fd, &value, sizeof value);
  }
  m_readable = signalled;
}

HANDLE InsertObject(std::shared_ptr<KernelObject> object) { return Objects().Insert(std::move(object)); }

std::shared_ptr<KernelObject> FindObject(HANDLE handle) { return Objects().Find(handle); }

}  // namespace detail

bool CloseHandle(HANDLE handle) {
  if (!detail::Objects().Remove(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

}  // namespace hestora::platform
