#include "wizard/dfu/ImageFile.h"

namespace hestora::wizard {

ImageFile::ImageFile(const std::string& path) : m_file(std::fopen(path.c_str(), "rb")) {}

ImageFile::~ImageFile() {
  if (m_file != nullptr) std::fclose(m_file);
}

std::size_t ImageFile::Read(std::uint8_t* data, std::size_t size) {
  return std::fread(data, 1, size, m_file);
}

bool ImageFile::AtEnd() const { return std::feof(m_file) != 0; }

bool ImageFile::Failed() const { return std::ferror(m_file) != 0; }

}  // namespace hestora::wizard
