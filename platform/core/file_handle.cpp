/*
 * Passes a native handle from one File to another, leaving kClosed behind so that only the new
 * owner closes it.
 */
#include "platform/core/file.h"

namespace hestora::platform {

File::File(File&& other) noexcept : m_native(other.m_native) { other.m_native = kClosed; }

File& File::operator=(File&& other) noexcept {
  // Without this test a move onto itself would close the handle and lose it.
  if (this != &other) {
    Close();
    m_native = other.m_native;
    other.m_native = kClosed;
  }
  return *this;
}

File::~File() { Close(); }

}  // namespace hestora::platform
