/*
 * Checks SHA-256 digests against known hex strings for whole inputs, then that feeding one hasher
 * in small pieces ends in the same digest as a single update.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/devices/sha256.h"

namespace hestora::devices {
namespace {

std::string HexOf(const std::string& text) {
  return Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(Sha256, KnownVectors) {
  EXPECT_EQ(HexOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(HexOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes: the padding needs a second block.
  EXPECT_EQ(HexOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // A million bytes are exactly 15625 blocks of 64, so the padding takes a block of its own.
  EXPECT_EQ(HexOf(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, PiecewiseUpdatesGiveTheSameDigest) {
  std::vector<std::uint8_t> bytes(1000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  Sha256 whole;
  whole.Update(bytes);
  Sha256 pieces;
  // 13 does not divide the 64-byte block, so pieces straddle block borders. 1000 is 76 * 13 + 12,
  // so the last piece is cut to 12 bytes to stay inside the vector.
  for (std::size_t at = 0; at < bytes.size(); at += 13)
    pieces.Update(std::span(bytes).subspan(at, std::min<std::size_t>(13, bytes.size() - at)));
  EXPECT_EQ(whole.Final(), pieces.Final());
}

}  // namespace
}  // namespace hestora::devices
