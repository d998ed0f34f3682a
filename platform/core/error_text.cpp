/*
 * Turns an error code into text for people by searching a fixed table, and falls back to the C
 * library's text for codes that carry an errno above ERROR_UNMAPPED_ERRNO_BASE. The number comes
 * first in each result, so a code without a text can still be looked up.
 */
#include "platform/core/error_text.h"

#include <cstring>

#include "platform/core/errno_error.h"
#include "platform/core/last_error.h"

namespace hestora::platform {
namespace {

struct Meaning {
  std::uint32_t code;
  const char* text;
};

// Searched from the top, so the order matters only if a code stood here twice: the first entry
// would win. A new code needs just a new line.
constexpr Meaning kMeanings[] = {
    {ERROR_SUCCESS, "the operation completed"},
    {ERROR_INVALID_FUNCTION, "the call is not served here"},
    {ERROR_FILE_NOT_FOUND, "the file was not found"},
    {ERROR_PATH_NOT_FOUND, "the folder was not found"},
    {ERROR_TOO_MANY_OPEN_FILES, "too many files are open"},
    {ERROR_ACCESS_DENIED, "access is denied"},
    {ERROR_INVALID_HANDLE, "the handle is invalid"},
    {ERROR_NOT_ENOUGH_MEMORY, "not enough memory"},
    {ERROR_NOT_SAME_DEVICE, "not on the same device"},
    {ERROR_WRITE_PROTECT, "the medium is write-protected"},
    {ERROR_GEN_FAILURE, "the device does not work"},
    {ERROR_SHARING_VIOLATION, "the file is in use"},
    {ERROR_LOCK_VIOLATION, "the file is locked"},
    {ERROR_NOT_SUPPORTED, "not supported"},
    {ERROR_INVALID_PARAMETER, "a parameter is wrong"},
    {ERROR_BROKEN_PIPE, "the other end has closed"},
    {ERROR_DISK_FULL, "the disk is full"},
    {ERROR_CALL_NOT_IMPLEMENTED, "the call is not implemented"},
    {ERROR_SEM_TIMEOUT, "the time limit passed"},
    {ERROR_INSUFFICIENT_BUFFER, "the buffer is too small"},
    {ERROR_MOD_NOT_FOUND, "the module was not found"},
    {ERROR_PROC_NOT_FOUND, "the procedure was not found"},
    {ERROR_DIR_NOT_EMPTY, "the folder is not empty"},
    {ERROR_BUSY, "the resource is busy"},
    {ERROR_ALREADY_EXISTS, "it exists already"},
    {ERROR_FILENAME_EXCED_RANGE, "the name is too long"},
    {ERROR_FILE_TOO_LARGE, "the file is too large"},
    {ERROR_NO_MORE_ITEMS, "no more items"},
    {ERROR_OPERATION_ABORTED, "the operation was aborted"},
    {ERROR_NOACCESS, "the memory cannot be reached"},
    {ERROR_IO_DEVICE, "the device reported an I/O error"},
    {ERROR_DEVICE_NOT_CONNECTED, "the device is not connected"},
    {ERROR_CANT_RESOLVE_FILENAME, "the name cannot be resolved"},
};

}  // namespace

std::string ErrorText(std::uint32_t code) {
  const std::string number = std::to_string(code);
  for (const Meaning& meaning : kMeanings)
    if (meaning.code == code) return number + ": " + meaning.text;
  // The first test keeps the unsigned subtraction from wrapping for smaller codes, the second
  // keeps out differences too large to be an errno. 0x20000005 is 536870917 in decimal and its
  // difference is 5, so the result is that number with the text of errno 5; 0x20000000 itself
  // gives the bare number.
  if (code > ERROR_UNMAPPED_ERRNO_BASE && code - ERROR_UNMAPPED_ERRNO_BASE < 4096)
    return number + ": " + std::strerror(static_cast<int>(code - ERROR_UNMAPPED_ERRNO_BASE));
  return number;
}

}  // namespace hestora::platform
