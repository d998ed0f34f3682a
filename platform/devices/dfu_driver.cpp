#include "platform/devices/dfu_driver.h"

namespace hestora::platform::dfu {

namespace {

struct RequestRow {
  Request request;
  std::uint32_t code;
  const char* name;
};

constexpr RequestRow kRequests[kRequestKinds] = {
    {Request::reset, IOCTL_DFU_RESET, "reset"},
    {Request::download, IOCTL_DFU_DOWNLOAD, "download"},
    {Request::upload, IOCTL_DFU_UPLOAD, "upload"},
    {Request::getStatus, IOCTL_DFU_GETSTATUS, "getstatus"},
    {Request::clrStatus, IOCTL_DFU_CLRSTATUS, "clrstatus"},
};

}  // namespace

const char* StateName(State state) {
  static constexpr const char* kNames[] = {
      "appIDLE",        "appDETACH",        "dfuIDLE",     "dfuDNLOAD-SYNC",         "dfuDNBUSY",
      "dfuDNLOAD-IDLE", "dfuMANIFEST-SYNC", "dfuMANIFEST", "dfuMANIFEST-WAIT-RESET", "dfuUPLOAD-IDLE",
      "dfuERROR",
  };
  const auto index = static_cast<std::size_t>(state);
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
