// The HID class driver's types as the library above reads them: status
// codes, report types and the capability records, laid out at the sizes the
// callers allocate (HIDP_CAPS 64 bytes, HIDP_BUTTON_CAPS and HIDP_VALUE_CAPS
// 72 bytes).
//
// Report rule: byte 0 of every input, output and feature report buffer is the
// report id, 0 for a collection without report ids, and every report length
// (the capabilities' *ReportByteLength, the lengths the calls take) counts
// that byte.
#pragma once

#include <cstdint>

namespace hestora::platform {

using NTSTATUS = std::int32_t;
using USAGE = std::uint16_t;

struct HIDP_PREPARSED_DATA;  // opaque to callers
using PHIDP_PREPARSED_DATA = HIDP_PREPARSED_DATA*;

enum HIDP_REPORT_TYPE : std::int32_t { HidP_Input = 0, HidP_Output = 1, HidP_Feature = 2 };

constexpr NTSTATUS HidpStatus(std::uint32_t code) { return static_cast<NTSTATUS>(code); }

inline constexpr NTSTATUS HIDP_STATUS_SUCCESS = HidpStatus(0x00110000u);
inline constexpr NTSTATUS HIDP_STATUS_NULL = HidpStatus(0x80110001u);
inline constexpr NTSTATUS HIDP_STATUS_INVALID_PREPARSED_DATA = HidpStatus(0xC0110001u);
inline constexpr NTSTATUS HIDP_STATUS_INVALID_REPORT_TYPE = HidpStatus(0xC0110002u);
inline constexpr NTSTATUS HIDP_STATUS_INVALID_REPORT_LENGTH = HidpStatus(0xC0110003u);
inline constexpr NTSTATUS HIDP_STATUS_USAGE_NOT_FOUND = HidpStatus(0xC0110004u);
inline constexpr NTSTATUS HIDP_STATUS_VALUE_OUT_OF_RANGE = HidpStatus(0xC0110005u);
inline constexpr NTSTATUS HIDP_STATUS_BAD_LOG_PHY_VALUES = HidpStatus(0xC0110006u);
inline constexpr NTSTATUS HIDP_STATUS_BUFFER_TOO_SMALL = HidpStatus(0xC0110007u);
inline constexpr NTSTATUS HIDP_STATUS_INTERNAL_ERROR = HidpStatus(0xC0110008u);
inline constexpr NTSTATUS HIDP_STATUS_I8042_TRANS_UNKNOWN = HidpStatus(0xC0110009u);
inline constexpr NTSTATUS HIDP_STATUS_INCOMPATIBLE_REPORT_ID = HidpStatus(0xC011000Au);
inline constexpr NTSTATUS HIDP_STATUS_NOT_VALUE_ARRAY = HidpStatus(0xC011000Bu);
inline constexpr NTSTATUS HIDP_STATUS_IS_VALUE_ARRAY = HidpStatus(0xC011000Cu);
inline constexpr NTSTATUS HIDP_STATUS_DATA_INDEX_NOT_FOUND = HidpStatus(0xC011000Du);
inline constexpr NTSTATUS HIDP_STATUS_DATA_INDEX_OUT_OF_RANGE = HidpStatus(0xC011000Eu);
inline constexpr NTSTATUS HIDP_STATUS_BUTTON_NOT_PRESSED = HidpStatus(0xC011000Fu);
inline constexpr NTSTATUS HIDP_STATUS_REPORT_DOES_NOT_EXIST = HidpStatus(0xC0110010u);
inline constexpr NTSTATUS HIDP_STATUS_NOT_IMPLEMENTED = HidpStatus(0xC0110020u);

struct HIDP_CAPS {
  USAGE Usage;
  USAGE UsagePage;
  std::uint16_t InputReportByteLength;
  std::uint16_t OutputReportByteLength;
  std::uint16_t FeatureReportByteLength;
  std::uint16_t Reserved[17];
  std::uint16_t NumberLinkCollectionNodes;
  std::uint16_t NumberInputButtonCaps;
  std::uint16_t NumberInputValueCaps;
  std::uint16_t NumberInputDataIndices;
  std::uint16_t NumberOutputButtonCaps;
  std::uint16_t NumberOutputValueCaps;
  std::uint16_t NumberOutputDataIndices;
  std::uint16_t NumberFeatureButtonCaps;
  std::uint16_t NumberFeatureValueCaps;
  std::uint16_t NumberFeatureDataIndices;
};

// The usages of a capability: a range, or one usage (IsRange false).
struct HIDP_USAGE_RANGE {
  USAGE UsageMin, UsageMax;
  std::uint16_t StringMin, StringMax;
  std::uint16_t DesignatorMin, DesignatorMax;
  std::uint16_t DataIndexMin, DataIndexMax;
};
struct HIDP_USAGE_SINGLE {
  USAGE Usage, Reserved1;
  std::uint16_t StringIndex, Reserved2;
  std::uint16_t DesignatorIndex, Reserved3;
  std::uint16_t DataIndex, Reserved4;
};

struct HIDP_BUTTON_CAPS {
  USAGE UsagePage;
  std::uint8_t ReportID;
  bool IsAlias;
  std::uint16_t BitField;  // the main item's flags
  std::uint16_t LinkCollection;
  USAGE LinkUsage;
  USAGE LinkUsagePage;
  bool IsRange;
  bool IsStringRange;
  bool IsDesignatorRange;
  bool IsAbsolute;
  std::uint16_t ReportCount;
  std::uint16_t Reserved2;
  std::uint32_t Reserved[9];
  union {
    HIDP_USAGE_RANGE Range;
    HIDP_USAGE_SINGLE NotRange;
  };
};

struct HIDP_VALUE_CAPS {
  USAGE UsagePage;
  std::uint8_t ReportID;
  bool IsAlias;
  std::uint16_t BitField;
  std::uint16_t LinkCollection;
  USAGE LinkUsage;
  USAGE LinkUsagePage;
  bool IsRange;
  bool IsStringRange;
  bool IsDesignatorRange;
  bool IsAbsolute;
  bool HasNull;
  std::uint8_t Reserved;
  std::uint16_t BitSize;
  std::uint16_t ReportCount;
  std::uint16_t Reserved2[5];
  std::uint32_t UnitsExp;
  std::uint32_t Units;
  std::int32_t LogicalMin, LogicalMax;
  std::int32_t PhysicalMin, PhysicalMax;
  union {
    HIDP_USAGE_RANGE Range;
    HIDP_USAGE_SINGLE NotRange;
  };
};

// One collection of a top-level collection; node 0 is the top-level one.
// A node's children are chained from FirstChild through NextSibling, the
// child declared last first, as the class driver links them.
struct HIDP_LINK_COLLECTION_NODE {
  USAGE LinkUsage;
  USAGE LinkUsagePage;
  std::uint16_t Parent;
  std::uint16_t NumberOfChildren;
  std::uint16_t NextSibling;
  std::uint16_t FirstChild;
  std::uint32_t CollectionType : 8;  // the Collection item's data: 0 physical, 1 application, 2 logical, ...
  std::uint32_t IsAlias : 1;
  std::uint32_t Reserved : 23;
  void* UserContext;
};

// One control's data in a report, named by its data index: a button's state
// or a value's raw bits.
struct HIDP_DATA {
  std::uint16_t DataIndex;
  std::uint16_t Reserved;
  union {
    std::uint32_t RawValue;
    bool On;
  };
};

struct USAGE_AND_PAGE {
  USAGE Usage;
  USAGE UsagePage;
};

static_assert(sizeof(bool) == 1);
static_assert(sizeof(HIDP_LINK_COLLECTION_NODE) == 16 + sizeof(void*));
static_assert(sizeof(HIDP_DATA) == 8);
static_assert(sizeof(HIDP_CAPS) == 64);
static_assert(sizeof(HIDP_BUTTON_CAPS) == 72);
static_assert(sizeof(HIDP_VALUE_CAPS) == 72);

}  // namespace hestora::platform
