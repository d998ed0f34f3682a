#include "platform/core/signal.h"

#include <windows.h>

#include "platform/core/last_error_calls.h"

namespace hestora::platform::detail {

namespace {

HANDLE Event(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

}  // namespace

Signal::Signal() : m_native(reinterpret_cast<std::intptr_t>(::CreateEventW(nullptr, TRUE, FALSE, nullptr))) {
  if (m_native == 0) {
    m_creationError = ::GetLastError();
    m_native = kNone;
  }
}

Signal::~Signal() {
  if (Valid()) ::CloseHandle(Event(m_native));
}

void Signal::Raise() { ::SetEvent(Event(m_native)); }

void Signal::Lower() { ::ResetEvent(Event(m_native)); }

bool WaitForAnySignal(const Signal* const* signals, std::uint32_t count, int milliseconds) {
  HANDLE events[MAXIMUM_WAIT_OBJECTS];
  for (std::uint32_t i = 0; i < count; ++i) events[i] = Event(signals[i]->Native());
  const DWORD limit = milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds);
  if (::WaitForMultipleObjects(count, events, FALSE, limit) == WAIT_FAILED) {
    platform::SetLastError(::GetLastError());
    return false;
  }
  return true;
}

}  // namespace hestora::platform::detail
