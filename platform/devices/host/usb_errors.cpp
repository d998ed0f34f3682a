/*
 * Turns libusb result codes into the system error codes that callers read through GetLastError,
 * with one stateless switch whose default covers codes without a case.
 */
#include "platform/devices/host/usb_errors.h"

#include <libusb.h>

#include "platform/core/last_error.h"

namespace hestora::devices::host {

// Expects a plain result code: a positive count, such as 8 bytes transferred, would come out as
// ERROR_GEN_FAILURE.
std::uint32_t SystemErrorOf(int libusbError) {
  using namespace hestora::platform;
  switch (libusbError) {
    case LIBUSB_SUCCESS:
      return ERROR_SUCCESS;
    case LIBUSB_ERROR_NO_DEVICE:
      return ERROR_DEVICE_NOT_CONNECTED;
    case LIBUSB_ERROR_NOT_FOUND:
      return ERROR_FILE_NOT_FOUND;
    case LIBUSB_ERROR_ACCESS:
      return ERROR_ACCESS_DENIED;
    case LIBUSB_ERROR_INVALID_PARAM:
      return ERROR_INVALID_PARAMETER;
    case LIBUSB_ERROR_NO_MEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case LIBUSB_ERROR_TIMEOUT:
      return ERROR_SEM_TIMEOUT;  // what a USB transfer that timed out gives
    default:
      return ERROR_GEN_FAILURE;  // stall, I/O, busy, overflow...
  }
}

}  // namespace hestora::devices::host
