/*
 * Makes a system event into a signal that threads can wait for, alone or among several. The flag
 * given at construction decides what lowers it again: the wait it ends, or a call of Lower.
 */
#include "platform/core/signal.h"

#include <windows.h>

#include "platform/core/last_error_calls.h"

namespace hestora::platform::detail {

namespace {

HANDLE Event(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

}  // namespace

Signal::Signal(bool takenByWait)
    : m_native(reinterpret_cast<std::intptr_t>(::CreateEventW(nullptr, !takenByWait, FALSE, nullptr))),
      m_loweredByWait(takenByWait) {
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

bool WaitForAnySignal(const Signal* const* signals, std::uint32_t count, int milliseconds, std::uint32_t& woken) {
  HANDLE events[MAXIMUM_WAIT_OBJECTS];
  for (std::uint32_t i = 0; i < count; ++i) events[i] = Event(signals[i]->Native());
  const DWORD limit = milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds);
  const DWORD result = ::WaitForMultipleObjects(count, events, FALSE, limit);
  if (result == WAIT_FAILED) {
    platform::SetLastError(::GetLastError());
    return false;
  }
  // A result of WAIT_OBJECT_0 + 2 gives 2; a time-out (0x102) is not below `count`, so `woken`
  // becomes `count`, meaning that none was raised.
  woken = result - WAIT_OBJECT_0 < count ? result - WAIT_OBJECT_0 : count;
  return true;
}

}  // namespace hestora::platform::detail
