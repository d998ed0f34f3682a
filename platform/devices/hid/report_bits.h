// Fields in a report buffer: packed from the byte after the report id on,
// least significant bit first, as the class lays them out.
#pragma once

#include <cstdint>

namespace hestora::platform::hid {

inline std::uint32_t ReadBits(const std::uint8_t* data, std::uint32_t bitOffset, std::uint32_t bitCount) {
  std::uint32_t value = 0;
  for (std::uint32_t done = 0; done < bitCount;) {
    const std::uint32_t bit = (bitOffset + done) % 8;
    const std::uint32_t take = bitCount - done < 8 - bit ? bitCount - done : 8 - bit;
    const std::uint32_t chunk = (data[(bitOffset + done) / 8] >> bit) & ((1u << take) - 1);
    value |= chunk << done;
    done += take;
  }
  return value;
}

inline void WriteBits(std::uint8_t* data, std::uint32_t bitOffset, std::uint32_t bitCount, std::uint32_t value) {
  for (std::uint32_t done = 0; done < bitCount;) {
    const std::uint32_t bit = (bitOffset + done) % 8;
    const std::uint32_t take = bitCount - done < 8 - bit ? bitCount - done : 8 - bit;
    const auto mask = static_cast<std::uint8_t>(((1u << take) - 1) << bit);
    std::uint8_t& byte = data[(bitOffset + done) / 8];
    byte = static_cast<std::uint8_t>((byte & ~mask) | (((value >> done) << bit) & mask));
    done += take;
  }
}

}  // namespace hestora::platform::hid
