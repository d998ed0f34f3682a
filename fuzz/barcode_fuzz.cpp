// The bar-code assembly against any run of pieces: what it hands on is
// exactly the characters sent since the last terminator, whole, and only
// when no piece of them went missing; the rest it reports lost.
//
// Input: pieces of 8 bytes, as the microphone's reports carry them. A piece
// whose first byte is 0xFF stands for a report that went missing.
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "mvkusblb/models/talvio2/BarcodeAssembly.h"

using hestora::fuzz::FuzzCheck;
using hestora::mvkusblb::BarcodeAssembly;

namespace {
constexpr std::size_t kPiece = 8;
constexpr std::uint8_t kMissing = 0xFF;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  BarcodeAssembly assembly;
  std::string sent;  // the characters since the last terminator
  bool whole = true;
  for (std::size_t at = 0; at + kPiece <= size; at += kPiece) {
    const std::uint8_t* piece = data + at;
    if (piece[0] == kMissing) {
      assembly.PieceMissing();
      whole = false;
      continue;
    }
    const std::size_t characters = ::strnlen(reinterpret_cast<const char*>(piece), kPiece);
    sent.append(reinterpret_cast<const char*>(piece), characters);
    const BarcodeAssembly::Step step = assembly.Add({piece, kPiece});
    const bool ends = characters < kPiece;
    FuzzCheck((step == BarcodeAssembly::Step::More) == !ends,
              "a code ended without its terminator, or went on past it");
    if (step == BarcodeAssembly::Step::Complete) {
      FuzzCheck(whole, "a code with a piece missing was handed on");
      FuzzCheck(assembly.Length() == sent.size() && sent.size() < BarcodeAssembly::kCapacity,
                "a code handed on with another length than sent");
      FuzzCheck(std::memcmp(assembly.Code(), sent.data(), sent.size()) == 0 && assembly.Code()[sent.size()] == '\0',
                "a code handed on differs from what was sent");
    } else if (step == BarcodeAssembly::Step::Lost) {
      FuzzCheck(!whole || sent.size() >= BarcodeAssembly::kCapacity, "a whole code that fits was lost");
      FuzzCheck(assembly.LostLength() <= sent.size(), "more lost than was sent");
    }
    if (ends) {
      sent.clear();
      whole = true;
    }
  }
  return 0;
}
