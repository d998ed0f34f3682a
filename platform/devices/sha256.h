// SHA-256 (FIPS 180-4), for naming firmware images by content in reports.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace hestora::devices {

class Sha256 {
 public:
  Sha256();
  void Update(std::span<const std::uint8_t> bytes);
  std::array<std::uint8_t, 32> Final();  // the object is spent afterwards

 private:
  void Compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> m_state;
  std::array<std::uint8_t, 64> m_block;
  std::size_t m_blockFill = 0;
  std::uint64_t m_totalBytes = 0;
};

// Lower-case hex digest of `bytes`.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace hestora::devices
