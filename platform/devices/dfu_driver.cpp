/*
 * Checks the buffer sizes of firmware-upgrade control requests and translates between control
 * codes, request kinds and text names. One constant table serves the three lookups, and
 * CheckRequest begins with the code lookup so that it can leave foreign codes alone. Nothing here
 * keeps state or touches a device.
 */
#include "platform/devices/dfu_driver.h"

#include "platform/core/last_error.h"

namespace hestora::platform::dfu {

namespace {

struct RequestRow {
  Request request;
  std::uint32_t code;
  const char* name;
};

// A kind left out would leave a zeroed row whose null name RequestFromName cannot compare.
constexpr RequestRow kRequests[kRequestKinds] = {
    {Request::reset, IOCTL_DFU_RESET, "reset"},
    {Request::download, IOCTL_DFU_DOWNLOAD, "download"},
    {Request::upload, IOCTL_DFU_UPLOAD, "upload"},
    {Request::getStatus, IOCTL_DFU_GETSTATUS, "getstatus"},
    {Request::clrStatus, IOCTL_DFU_CLRSTATUS, "clrstatus"},
};

}  // namespace

std::uint32_t CheckRequest(std::uint32_t ioControlCode, const void* in, std::uint32_t inSize, std::uint32_t outSize) {
  Request request{};
  // Codes of other drivers pass unchecked, since their buffer layouts are not known here.
  if (!RequestFromCode(ioControlCode, request)) return ERROR_SUCCESS;
  const auto* bytes = static_cast<const std::uint8_t*>(in);
  switch (request) {
    case Request::download:
    case Request::upload: {
      if (bytes == nullptr || inSize < kTransferHeaderSize) return ERROR_INVALID_PARAMETER;
      // The header size is checked first because bytes 2 and 3 are read here; 40 00 gives 64.
      const std::uint16_t length = static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8);
      if (length > kBlockSize) return ERROR_INVALID_PARAMETER;
      if (request == Request::download)
        return inSize == DownloadInputSize(length) ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
      // An upload passes the whole 69-byte buffer in, even when wLength asks for only 16 bytes;
      // the output then needs just those 16.
      if (inSize != kTransferBufferSize) return ERROR_INVALID_PARAMETER;
      return outSize >= length ? ERROR_SUCCESS : ERROR_INSUFFICIENT_BUFFER;
    }
    case Request::getStatus:
      return outSize >= sizeof(DfuStatusRecord) ? ERROR_SUCCESS : ERROR_INSUFFICIENT_BUFFER;
    case Request::reset:
    case Request::clrStatus:
      return ERROR_SUCCESS;
  }
  return ERROR_SUCCESS;
}

const char* StateName(State state) {
  static constexpr const char* kNames[] = {
      "appIDLE",        "appDETACH",        "dfuIDLE",     "dfuDNLOAD-SYNC",         "dfuDNBUSY",
      "dfuDNLOAD-IDLE", "dfuMANIFEST-SYNC", "dfuMANIFEST", "dfuMANIFEST-WAIT-RESET", "dfuUPLOAD-IDLE",
      "dfuERROR",
  };
  const auto index = static_cast<std::size_t>(state);
  // The state may come from a raw status byte, so 11 and above must not index the table.
  return index < std::size(kNames) ? kNames[index] : "unknown";
}

const char* RequestName(Request request) {
  for (const auto& row : kRequests)
    if (row.request == request) return row.name;
  return "unknown";
}

bool RequestFromCode(std::uint32_t ioControlCode, Request& request) {
  for (const auto& row : kRequests) {
    if (row.code == ioControlCode) {
      request = row.request;
      return true;
    }
  }
  return false;
}

bool RequestFromName(std::string_view name, Request& request) {
  for (const auto& row : kRequests) {
    if (name == row.name) {
      request = row.request;
      return true;
    }
  }
  return false;
}

}  // namespace hestora::platform::dfu
