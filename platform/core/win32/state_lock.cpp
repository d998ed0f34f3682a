/*
 * Keeps a slim reader/writer lock, taken only exclusively, in the object's own storage. The system
 * needs no call to dispose of such a lock, hence the defaulted destructor.
 */
#include "platform/core/state_lock.h"

#include <windows.h>

#include <new>

namespace hestora::platform::detail {

static_assert(sizeof(SRWLOCK) <= 64);

namespace {

SRWLOCK* lockIn(unsigned char* storage) { return std::launder(reinterpret_cast<SRWLOCK*>(storage)); }

}  // namespace

StateLock::StateLock() { ::InitializeSRWLock(new (m_storage) SRWLOCK); }

StateLock::~StateLock() = default;

void StateLock::lock() { ::AcquireSRWLockExclusive(lockIn(m_storage)); }

void StateLock::unlock() { ::ReleaseSRWLockExclusive(lockIn(m_storage)); }

}  // namespace hestora::platform::detail
