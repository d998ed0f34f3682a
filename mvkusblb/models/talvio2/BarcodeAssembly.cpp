/*
 * Joins report pieces into one zero-terminated code, or drops the whole code. Add appends until a
 * terminator arrives; after Discard it just counts characters up to that terminator, then reports
 * Lost and starts afresh.
 */
#include "mvkusblb/models/talvio2/BarcodeAssembly.h"

#include <algorithm>
#include <cstring>

namespace hestora::mvkusblb {

BarcodeAssembly::Step BarcodeAssembly::Add(std::span<const std::uint8_t> piece) {
  const auto terminator = std::find(piece.begin(), piece.end(), std::uint8_t{0});
  const auto characters = static_cast<std::size_t>(terminator - piece.begin());
  // With 200 characters held, 55 more reach 255 and are refused, so the longest code is 254. The
  // same call then goes on into the discarding branch, which adds this piece to the lost length.
  const bool ends = terminator != piece.end();
  // One place is kept for the terminator.
  if (!m_discarding && m_held + characters >= kCapacity) Discard(Cause::TooLong);
  if (m_discarding) {
    m_lostLength += characters;
    if (!ends) return Step::More;
    m_discarding = false;
    return Step::Lost;
  }
  std::memcpy(m_code + m_held, piece.data(), characters);
  m_held += characters;
  if (!ends) return Step::More;
  m_code[m_held] = '\0';
  m_length = m_held;
  m_held = 0;
  return Step::Complete;
}

void BarcodeAssembly::PieceMissing() {
  // A code already being discarded keeps its first cause and its count.
  if (!m_discarding) Discard(Cause::PieceMissing);
}

void BarcodeAssembly::Reset() {
  m_held = 0;
  m_length = 0;
  m_discarding = false;
  m_code[0] = '\0';
}

void BarcodeAssembly::Discard(Cause cause) {
  m_discarding = true;
  m_cause = cause;
  m_lostLength = m_held;
  m_held = 0;
  std::fill(std::begin(m_code), std::end(m_code), '\0');
}

}  // namespace hestora::mvkusblb
