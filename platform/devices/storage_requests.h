// The storage requests' buffers, checked once above the buses, and their
// answers, built alike by every bus from what a storage device tells about
// itself (its SCSI inquiry identification and removable flag).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/devices/storage.h"

namespace hestora::platform::storage {

// Length of SCSI standard inquiry data without vendor-specific bytes.
inline constexpr std::size_t kInquiryLength = 36;

// ERROR_SUCCESS for buffers a storage request may carry (and for any other
// request): ERROR_INVALID_PARAMETER for a property query input of the wrong
// length or kind, ERROR_INSUFFICIENT_BUFFER for output room too small for
// the descriptor's first 8 bytes or the whole device number.
std::uint32_t CheckRequest(std::uint32_t ioControlCode, const void* in, std::uint32_t inSize, std::uint32_t outSize);

// Standard inquiry data naming vendor (8 bytes), product (16) and revision
// (4), each padded with blanks and cut to its field.
std::vector<std::uint8_t> InquiryData(std::string_view vendor, std::string_view product, std::string_view revision,
                                      bool removable);

// The answer to a storage request (its buffers checked) on a disk or volume:
// the storage device descriptor with `inquiry` as raw properties, or the
// device number, cut to `out`; `returned` gets the bytes written.
// ERROR_INVALID_FUNCTION for any other request.
std::uint32_t AnswerRequest(std::uint32_t ioControlCode, std::span<const std::uint8_t> inquiry, bool removable,
                            std::uint32_t deviceNumber, std::uint32_t partitionNumber, std::span<std::uint8_t> out,
                            std::uint32_t& returned);

}  // namespace hestora::platform::storage
