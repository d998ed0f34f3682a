/*
 * Builds a std::mutex in StateLock's own raw bytes and forwards locking to it; the destructor has
 * to end it by hand.
 */
#include "platform/core/state_lock.h"

#include <mutex>
#include <new>

namespace hestora::platform::detail {

// Placement new does not check that the mutex fits, so its size is bounded here.
static_assert(sizeof(std::mutex) <= 64);

namespace {

std::mutex& mutexIn(unsigned char* storage) { return *std::launder(reinterpret_cast<std::mutex*>(storage)); }

}  // namespace

StateLock::StateLock() { new (m_storage) std::mutex; }

StateLock::~StateLock() { mutexIn(m_storage).~mutex(); }

void StateLock::lock() { mutexIn(m_storage).lock(); }

void StateLock::unlock() { mutexIn(m_storage).unlock(); }

}  // namespace hestora::platform::detail
