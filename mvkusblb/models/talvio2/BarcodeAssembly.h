// A bar code that arrives in pieces, one report after another, up to its
// terminating zero. A code is handed on whole or not at all: one that does
// not fit the buffer, or that lost a piece, is discarded up to its end, since
// a cut code may name another patient's file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace hestora::mvkusblb {

class BarcodeAssembly {
 public:
  // The buffer, terminator included.
  static constexpr std::size_t kCapacity = 255;

  enum class Step {
    More,      // the code goes on in the next report
    Complete,  // Code() and Length() hold it until the next call
    Lost,      // the end of a discarded code; LostLength() and LostCause() tell
  };
  enum class Cause { TooLong, PieceMissing };

  // One report's piece. Bytes after the terminator belong to no code.
  Step Add(std::span<const std::uint8_t> piece);
  // A piece of the code in progress went missing: it is discarded up to the
  // next terminator.
  void PieceMissing();
  // Starts afresh, as after an open: nothing is held or discarded.
  void Reset();

  const char* Code() const { return m_code; }
  std::size_t Length() const { return m_length; }
  // The characters of the last code lost, as far as they came.
  std::size_t LostLength() const { return m_lostLength; }
  Cause LostCause() const { return m_cause; }

 private:
  void Discard(Cause cause);

  char m_code[kCapacity] = {};
  std::size_t m_held = 0;    // characters of the code in progress
  std::size_t m_length = 0;  // of the last code completed
  bool m_discarding = false;
  Cause m_cause = Cause::TooLong;
  std::size_t m_lostLength = 0;
};

}  // namespace hestora::mvkusblb
