// The report descriptor parser: a HID report descriptor split into its
// top-level collections, one device interface each on both buses, with the
// capabilities of each. Bounded: it reads nothing past its input, and refuses
// (never repairs) a descriptor that breaks the class rules or the limits
// below. Report lengths follow the rule in hid_types.h: they count the
// report-id byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/devices/hid/hid_types.h"

namespace hestora::platform::hid {

struct PreparsedData;  // preparsed_data.h

// One top-level collection of a report descriptor.
struct TopLevelCollection {
  std::uint16_t usagePage = 0, usage = 0;
  std::vector<std::uint8_t> reportIds;  // the ids its reports use, ascending; empty when the descriptor has none
  std::uint16_t inputReportLength = 0, outputReportLength = 0, featureReportLength = 0;  // bytes, counting the id byte
  std::shared_ptr<const PreparsedData> preparsed;  // what HidD_GetPreparsedData hands out a copy of
};

// Limits. A descriptor as long as the Linux hidraw maximum, which bounds the
// items to as many; deeper nesting, longer reports or wider fields than these
// serve no device of ours.
inline constexpr std::size_t kMaxDescriptorBytes = 4096;
inline constexpr std::size_t kMaxCollectionDepth = 16;
inline constexpr std::size_t kMaxPushDepth = 8;
inline constexpr std::size_t kMaxReportBytes = 4096;  // counting the id byte
inline constexpr std::uint32_t kMaxFieldBits = 32;    // Report Size of one field

// Why a descriptor was refused (the HID parser's own status range).
inline constexpr NTSTATUS HID_PARSE_TOO_LONG = HidpStatus(0xC0111001u);          // over kMaxDescriptorBytes
inline constexpr NTSTATUS HID_PARSE_TRUNCATED_ITEM = HidpStatus(0xC0111002u);    // item data past the end
inline constexpr NTSTATUS HID_PARSE_LONG_ITEM = HidpStatus(0xC0111003u);         // no long item is defined
inline constexpr NTSTATUS HID_PARSE_RESERVED_ITEM = HidpStatus(0xC0111004u);     // a tag the class reserves
inline constexpr NTSTATUS HID_PARSE_DELIMITER = HidpStatus(0xC0111005u);         // alternative usages
inline constexpr NTSTATUS HID_PARSE_BAD_VALUE = HidpStatus(0xC0111006u);         // item data out of its range
inline constexpr NTSTATUS HID_PARSE_USAGE_RANGE = HidpStatus(0xC0111007u);       // unpaired or reversed range
inline constexpr NTSTATUS HID_PARSE_COLLECTION_DEPTH = HidpStatus(0xC0111008u);  // over kMaxCollectionDepth
inline constexpr NTSTATUS HID_PARSE_UNBALANCED = HidpStatus(0xC0111009u);        // End Collection unmatched or missing
inline constexpr NTSTATUS HID_PARSE_PUSH_POP = HidpStatus(0xC011100Au);  // Pop without Push, or over kMaxPushDepth
inline constexpr NTSTATUS HID_PARSE_OUTSIDE_COLLECTION = HidpStatus(0xC011100Bu);  // report item at top level
inline constexpr NTSTATUS HID_PARSE_REPORT_TOO_LONG = HidpStatus(0xC011100Cu);     // over kMaxReportBytes
inline constexpr NTSTATUS HID_PARSE_REPORT_ID =
    HidpStatus(0xC011100Du);  // reports with and without ids, or one id in two collections
inline constexpr NTSTATUS HID_PARSE_NO_COLLECTION = HidpStatus(0xC011100Eu);  // nothing to serve

// Where and why parsing stopped, for the log.
struct ParseFault {
  std::size_t offset = 0;  // of the item that was refused
  std::string message;     // names the item and the value
};

// HIDP_STATUS_SUCCESS and `collections` in descriptor order, or the status of
// the first fault found, `collections` empty and `fault` (may be null) filled.
NTSTATUS ParseReportDescriptor(std::span<const std::uint8_t> descriptor, std::vector<TopLevelCollection>& collections,
                               ParseFault* fault = nullptr);

}  // namespace hestora::platform::hid
