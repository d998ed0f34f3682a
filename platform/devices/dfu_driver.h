// The firmware-upgrade (DFU) class driver's device-control interface: its five
// request codes, the transfer buffer they carry and the status record. Shared
// by the simulated DFU device, the host backend and the wizard's DFU code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hestora::platform::dfu {

// Windows control-code layout: device type 0x22, buffered, any access.
constexpr std::uint32_t ControlCode(std::uint32_t function) { return (0x22u << 16) | (function << 2); }

inline constexpr std::uint32_t IOCTL_DFU_RESET = ControlCode(0x801);      // 0x222004
inline constexpr std::uint32_t IOCTL_DFU_DOWNLOAD = ControlCode(0x804);   // 0x222010
inline constexpr std::uint32_t IOCTL_DFU_UPLOAD = ControlCode(0x805);     // 0x222014
inline constexpr std::uint32_t IOCTL_DFU_GETSTATUS = ControlCode(0x806);  // 0x222018
inline constexpr std::uint32_t IOCTL_DFU_CLRSTATUS = ControlCode(0x807);  // 0x22201c
static_assert(IOCTL_DFU_RESET == 0x222004 && IOCTL_DFU_CLRSTATUS == 0x22201c);

inline constexpr std::size_t kBlockSize = 64;

// One transfer: little-endian block number and length, 64 data bytes, and one
// spare byte that a download input of n data bytes (n + 5 bytes) includes.
// Packed: the driver reads exactly these 69 bytes.
#pragma pack(push, 1)
struct DfuTransferBuffer {
  std::uint16_t wBlockNum;
  std::uint16_t wLength;  // download: data bytes in this block; upload: bytes asked for
  std::uint8_t data[kBlockSize];
  std::uint8_t spare;
};
#pragma pack(pop)
static_assert(sizeof(DfuTransferBuffer) == 69);
inline constexpr std::size_t kTransferHeaderSize = offsetof(DfuTransferBuffer, data);  // 4
inline constexpr std::size_t kTransferBufferSize = sizeof(DfuTransferBuffer);          // 69

// Input size of a download request with n data bytes.
constexpr std::uint32_t DownloadInputSize(std::size_t n) {
  return static_cast<std::uint32_t>(kTransferHeaderSize + n + 1);
}

// The DFU_GETSTATUS answer, byte for byte.
struct DfuStatusRecord {
  std::uint8_t bStatus;
  std::uint8_t bwPollTimeout[3];  // milliseconds, little-endian
  std::uint8_t bState;
  std::uint8_t iString;
};
static_assert(sizeof(DfuStatusRecord) == 6);

// DFU 1.0 device states (bState).
enum class State : std::uint8_t {
  appIdle = 0,
  appDetach = 1,
  dfuIdle = 2,
  dfuDnloadSync = 3,
  dfuDnbusy = 4,
  dfuDnloadIdle = 5,
  dfuManifestSync = 6,
  dfuManifest = 7,
  dfuManifestWaitReset = 8,
  dfuUploadIdle = 9,
  dfuError = 10,
};

// DFU 1.0 status codes (bStatus), the ones this system produces.
enum class Status : std::uint8_t {
  ok = 0x00,
  errTarget = 0x01,
  errAddress = 0x08,
  errNotDone = 0x09,
  errUnknown = 0x0E,
  errStalledPkt = 0x0F,
};

const char* StateName(State state);  // "dfuIDLE", "dfuDNLOAD-SYNC", ...

// The buffers of one request checked against the layout above, the same for
// every bus: ERROR_SUCCESS; ERROR_INVALID_PARAMETER for a download input that
// is not 5 + wLength bytes (wLength at most 64), an upload input that is not
// the whole 69-byte buffer, or an upload asking for more than 64 bytes;
// ERROR_INSUFFICIENT_BUFFER for an upload output smaller than wLength or a
// status output smaller than the record. Codes of no DFU request pass.
std::uint32_t CheckRequest(std::uint32_t ioControlCode, const void* in, std::uint32_t inSize, std::uint32_t outSize);

// The five requests by kind, for counting and fault injection.
enum class Request { reset, download, upload, getStatus, clrStatus };
inline constexpr std::size_t kRequestKinds = 5;

// "reset", "download", "upload", "getstatus", "clrstatus".
const char* RequestName(Request request);
// The kind of a control code; false when it is none of the five.
bool RequestFromCode(std::uint32_t ioControlCode, Request& request);
// The kind named by RequestName's text; false when none.
bool RequestFromName(std::string_view name, Request& request);

}  // namespace hestora::platform::dfu
