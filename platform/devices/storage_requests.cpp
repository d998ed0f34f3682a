/*
 * Forms the answers to two storage device-control requests as raw bytes. CheckRequest judges a
 * request's parameters and buffer sizes; AnswerRequest builds the whole record and copies what
 * fits. AnswerRequest does not repeat the checks, so calling CheckRequest first is what turns a
 * buffer that is too small into an error. InquiryData lays out an inquiry record at the same field
 * positions from which the descriptor answer takes its texts.
 */
#include "platform/devices/storage_requests.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/core/last_error.h"

namespace hestora::platform::storage {

namespace {

constexpr std::size_t kDescriptorHeader = 8;  // Version and Size
// Positions within the inquiry data, not the descriptor. The three fields adjoin: 8 + 8 = 16, 16 +
// 16 = 32, and the revision ends at 36.
constexpr std::size_t kVendorAt = 8, kVendorLength = 8;
constexpr std::size_t kProductAt = 16, kProductLength = 16;
constexpr std::size_t kRevisionAt = 32, kRevisionLength = 4;

// Writes in the machine's byte order, as a caller reading the struct expects. The four bytes must
// already exist in the vector.
void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

// Spaces go in first, so a short text stays padded: "ABC" in 8 bytes is followed by five spaces. A
// longer text is cut, and no terminator is written.
void PutField(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t length, std::string_view text) {
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), length, ' ');
  std::copy_n(text.begin(), std::min(length, text.size()), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// Appends one inquiry field as NUL-terminated text without its padding;
// returns its offset.
std::uint32_t AppendText(std::vector<std::uint8_t>& bytes, std::span<const std::uint8_t> inquiry, std::size_t at,
                         std::size_t length) {
  // Inquiry data too short for the field gives 0, the mark for a text not given. A real text
  // cannot start at 0, as the record's fixed part comes first.
  if (inquiry.size() < at + length) return 0;
  // A field of 8 bytes holding "ABC" and spaces is appended as 4 bytes with its NUL. A field of
  // spaces alone becomes an empty text with a valid offset.
  std::size_t end = at + length;
  while (end > at && inquiry[end - 1] == ' ') --end;
  const auto offset = static_cast<std::uint32_t>(bytes.size());
  bytes.insert(bytes.end(), inquiry.begin() + static_cast<std::ptrdiff_t>(at),
               inquiry.begin() + static_cast<std::ptrdiff_t>(end));
  bytes.push_back(0);
  return offset;
}

void CopyCut(const std::vector<std::uint8_t>& answer, std::span<std::uint8_t> out, std::uint32_t& returned) {
  const std::size_t length = std::min(answer.size(), out.size());
  std::copy_n(answer.begin(), length, out.begin());
  returned = static_cast<std::uint32_t>(length);
}

void AnswerDeviceDescriptor(std::span<const std::uint8_t> inquiry, bool removable, std::span<std::uint8_t> out,
                            std::uint32_t& returned) {
  // The raw data starts at the member's offset, not at the struct's size, which also counts that
  // member and any padding after it.
  constexpr std::size_t kRawAt = offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties);
  std::vector<std::uint8_t> answer(kRawAt, 0);
  // The raw data must come directly after the fixed part, with the texts behind it. With 36 bytes
  // of each, the vendor text starts at 72.
  answer.insert(answer.end(), inquiry.begin(), inquiry.end());
  const std::uint32_t vendor = AppendText(answer, inquiry, kVendorAt, kVendorLength);
  const std::uint32_t product = AppendText(answer, inquiry, kProductAt, kProductLength);
  const std::uint32_t revision = AppendText(answer, inquiry, kRevisionAt, kRevisionLength);
  Put32(answer, offsetof(STORAGE_DEVICE_DESCRIPTOR, Version), sizeof(STORAGE_DEVICE_DESCRIPTOR));
  // Taken after the texts are appended, so it gives the full length even when the copy is cut. A
  // caller with room for the first 8 bytes learns how much to provide.
  Put32(answer, offsetof(STORAGE_DEVICE_DESCRIPTOR, Size), static_cast<std::uint32_t>(answer.size()));
  answer[offsetof(STORAGE_DEVICE_DESCRIPTOR, RemovableMedia)] = removable ? 1 : 0;
  Put32(answer, offsetof(STORAGE_DEVICE_DESCRIPTOR, VendorIdOffset), vendor);
  Put32(answer, offsetof(STORAGE_DEVICE_DESCRIPTOR, ProductIdOffset), product);
  Put32(answer, offsetof(STORAGE_DEVICE_DESCRIPTOR, ProductRevisionOffset), revision);
  // SerialNumberOffset keeps its initial 0, so no serial number is given.
  Put32(answer, offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType), BusTypeUsb);
  Put32(answer, offsetof(STORAGE_DEVICE_DESCRIPTOR, RawPropertiesLength), static_cast<std::uint32_t>(inquiry.size()));
  CopyCut(answer, out, returned);
}

void AnswerDeviceNumber(std::uint32_t deviceNumber, std::uint32_t partitionNumber, std::span<std::uint8_t> out,
                        std::uint32_t& returned) {
  const STORAGE_DEVICE_NUMBER number{FILE_DEVICE_DISK, deviceNumber, partitionNumber};
  std::vector<std::uint8_t> answer(sizeof number);
  std::memcpy(answer.data(), &number, sizeof number);
  CopyCut(answer, out, returned);
}

}  // namespace

std::uint32_t CheckRequest(std::uint32_t ioControlCode, const void* in, std::uint32_t inSize, std::uint32_t outSize) {
  if (ioControlCode == IOCTL_STORAGE_QUERY_PROPERTY) {
    constexpr std::uint32_t kQueryHead = offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters);
    // The query's trailing parameter byte is not required; the two leading fields are enough.
    if (in == nullptr || inSize < kQueryHead) return ERROR_INVALID_PARAMETER;
    STORAGE_PROPERTY_QUERY query{};
    // Copying avoids any demand on the alignment of the caller's buffer.
    std::memcpy(&query, in, kQueryHead);
    if (query.PropertyId != StorageDeviceProperty || query.QueryType != PropertyStandardQuery)
      return ERROR_INVALID_PARAMETER;
    if (outSize < kDescriptorHeader) return ERROR_INSUFFICIENT_BUFFER;
  } else if (ioControlCode == IOCTL_STORAGE_GET_DEVICE_NUMBER) {
    // Unlike the descriptor, this record has to fit whole.
    if (outSize < sizeof(STORAGE_DEVICE_NUMBER)) return ERROR_INSUFFICIENT_BUFFER;
  }
  // Other control codes pass here too; AnswerRequest refuses them with ERROR_INVALID_FUNCTION.
  return ERROR_SUCCESS;
}

std::vector<std::uint8_t> InquiryData(std::string_view vendor, std::string_view product, std::string_view revision,
                                      bool removable) {
  std::vector<std::uint8_t> inquiry(kInquiryLength, 0);
  inquiry[1] = removable ? 0x80 : 0x00;  // RMB
  inquiry[2] = 0x02;                     // SCSI-2
  inquiry[3] = 0x02;                     // response data format
  // Counts the bytes that follow byte 4, hence the total less 5.
  inquiry[4] = kInquiryLength - 5;       // additional length
  PutField(inquiry, kVendorAt, kVendorLength, vendor);
  PutField(inquiry, kProductAt, kProductLength, product);
  PutField(inquiry, kRevisionAt, kRevisionLength, revision);
  return inquiry;
}

std::uint32_t AnswerRequest(std::uint32_t ioControlCode, std::span<const std::uint8_t> inquiry, bool removable,
                            std::uint32_t deviceNumber, std::uint32_t partitionNumber, std::span<std::uint8_t> out,
                            std::uint32_t& returned) {
  // Set first, so a refused code also reports 0 bytes.
  returned = 0;
  switch (ioControlCode) {
    case IOCTL_STORAGE_QUERY_PROPERTY:
      AnswerDeviceDescriptor(inquiry, removable, out, returned);
      return ERROR_SUCCESS;
    case IOCTL_STORAGE_GET_DEVICE_NUMBER:
      AnswerDeviceNumber(deviceNumber, partitionNumber, out, returned);
      return ERROR_SUCCESS;
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

}  // namespace hestora::platform::storage
