/*
 * Serves small reads from a 16 KB buffer and refills it from the file when it runs empty, so one
 * block may be pieced together from two refills.
 */
#include "wizard/dfu/ImageFile.h"

#include <algorithm>
#include <cstring>

namespace hestora::wizard {

namespace {
constexpr std::size_t kChunk = 16 * 1024;
}  // namespace

ImageFile::ImageFile(const std::string& path) : m_file(std::fopen(path.c_str(), "rb")) {
  if (m_file != nullptr) m_buffer.resize(kChunk);
}

ImageFile::~ImageFile() {
  if (m_file != nullptr) std::fclose(m_file);
}

std::size_t ImageFile::ReadAcrossChunks(std::uint8_t* data, std::size_t size) {
  std::size_t copied = 0;
  while (copied < size) {
    if (m_next == m_filled) {
      if (m_fileDone) break;
      m_filled = std::fread(m_buffer.data(), 1, m_buffer.size(), m_file);
      m_next = 0;
      // A short refill is the last one, but the end or error is published only when a caller's
      // read comes short, after the buffered bytes are handed out.
      m_fileDone = m_filled < m_buffer.size();
      if (m_filled == 0) break;
    }
    const std::size_t n = std::min(size - copied, m_filled - m_next);
    std::memcpy(data + copied, m_buffer.data() + m_next, n);
    m_next += n;
    copied += n;
  }
  if (copied < size) {
    m_atEnd = std::feof(m_file) != 0;
    m_failed = std::ferror(m_file) != 0;
  }
  return copied;
}

}  // namespace hestora::wizard
