// The lock of the waitable objects' state (kernel_object.h): a std::mutex on
// Linux, a slim reader/writer lock of the system's on Windows, where the
// thread library's mutex must not be taken by a thread that is ending (its
// objects are signalled from there) and is slower under contention.
#pragma once

namespace hestora::platform::detail {

class StateLock {
 public:
  StateLock();
  ~StateLock();
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

  void lock();
  void unlock();

 private:
  alignas(void*) unsigned char m_storage[64];
};

}  // namespace hestora::platform::detail
