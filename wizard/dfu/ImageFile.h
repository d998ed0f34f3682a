// A firmware image file read block by block, with the end-of-file and
// read-error states the transfer loops decide on. Blocks are served from a
// larger read of the file, so that a block costs a copy rather than a call
// into the C library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace hestora::wizard {

class ImageFile {
 public:
  // Opens path for reading as raw bytes; IsOpen() tells whether it worked.
  explicit ImageFile(const std::string& path);
  ~ImageFile();
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  bool IsOpen() const { return m_file != nullptr; }

  // Reads up to size bytes; returns the number read. As with fread, a read
  // that comes short sets AtEnd (the end was reached) or Failed (the file
  // could not be read); reading exactly up to the end sets neither.
  std::size_t Read(std::uint8_t* data, std::size_t size) {
    // Inline while the buffer holds the whole block: the transfer loops call
    // this once per 64-byte block.
    if (m_filled - m_next >= size) {
      std::memcpy(data, m_buffer.data() + m_next, size);
      m_next += size;
      return size;
    }
    return ReadAcrossChunks(data, size);
  }
  bool AtEnd() const { return m_atEnd; }
  bool Failed() const { return m_failed; }

 private:
  std::size_t ReadAcrossChunks(std::uint8_t* data, std::size_t size);

  std::FILE* m_file;
  std::vector<std::uint8_t> m_buffer;
  std::size_t m_next = 0;    // first byte of m_buffer not handed out
  std::size_t m_filled = 0;  // bytes of m_buffer read from the file
  bool m_fileDone = false;   // the last read from the file came short
  bool m_atEnd = false;
  bool m_failed = false;
};

}  // namespace hestora::wizard
