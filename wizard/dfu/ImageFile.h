// A firmware image file read block by block, with the end-of-file and
// read-error states the transfer loops decide on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace hestora::wizard {

class ImageFile {
 public:
  // Opens path for reading as raw bytes; IsOpen() tells whether it worked.
  explicit ImageFile(const std::string& path);
  ~ImageFile();
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  bool IsOpen() const { return m_file != nullptr; }

  // Reads up to size bytes; returns the number read. Fewer than size means
  // the end was reached (AtEnd) or the read failed (Failed).
  std::size_t Read(std::uint8_t* data, std::size_t size);
  bool AtEnd() const;
  bool Failed() const;

 private:
  std::FILE* m_file;
};

}  // namespace hestora::wizard
