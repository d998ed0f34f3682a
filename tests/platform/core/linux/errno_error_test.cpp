/*
 * Pins down how Linux errno values turn into the layer's Windows-style error codes. Most tests
 * hand fixed errno values to the translation functions; the last makes two file calls fail on
 * purpose and reads the translated code back through GetLastError. An errno without a mapping must
 * land in a number range of its own, so that it can't be mistaken for an unrelated code with the
 * same number.
 */
#include "platform/core/errno_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/core/error_text.h"
#include "platform/core/file.h"
#include "platform/core/last_error.h"

namespace hestora::platform {
namespace {

TEST(ErrnoMapping, EachErrnoBecomesTheCodeItMeans) {
  struct Case {
    int error;
    std::uint32_t code;
  };
  // The first rows are errno values whose own number is a different code.
  for (const Case c :
       {Case{EIO, ERROR_IO_DEVICE}, Case{ENXIO, ERROR_DEVICE_NOT_CONNECTED}, Case{EDQUOT, ERROR_DISK_FULL},
        Case{EAGAIN, ERROR_SEM_TIMEOUT}, Case{ETIMEDOUT, ERROR_SEM_TIMEOUT}, Case{0, ERROR_SUCCESS},
        Case{ENOENT, ERROR_FILE_NOT_FOUND}, Case{EACCES, ERROR_ACCESS_DENIED}, Case{EPERM, ERROR_ACCESS_DENIED},
        Case{EBADF, ERROR_INVALID_HANDLE}, Case{ENOMEM, ERROR_NOT_ENOUGH_MEMORY}, Case{EEXIST, ERROR_ALREADY_EXISTS},
        Case{ENOSPC, ERROR_DISK_FULL}, Case{EINVAL, ERROR_INVALID_PARAMETER}, Case{ENODEV, ERROR_DEVICE_NOT_CONNECTED},
        Case{ENOTTY, ERROR_INVALID_FUNCTION}}) {
    EXPECT_EQ(SystemErrorFromErrno(c.error), c.code) << "errno " << c.error;
  }
}

TEST(ErrnoMapping, UnmappedValuesGetARangeOfTheirOwn) {
  for (const int error : {EDOM, ECHILD, EPROTO}) {
    EXPECT_EQ(SystemErrorFromErrno(error), ERROR_UNMAPPED_ERRNO_BASE + static_cast<std::uint32_t>(error));
  }
  // No errno ever comes back as its bare number unless that number is the
  // code it means.
  for (int error = 1; error < 134; ++error) {
    // ENOENT is 2 on Linux and so is ERROR_FILE_NOT_FOUND, which makes it the one value allowed
    // through unchanged.
    const std::uint32_t code = SystemErrorFromErrno(error);
    if (code == static_cast<std::uint32_t>(error)) {
      EXPECT_EQ(error, ENOENT) << "errno " << error << " passed through";
    }
  }
}

TEST(ErrnoMapping, AnUnmappedValueReadsAsTheSystemsText) {
  EXPECT_EQ(ErrorText(SystemErrorFromErrno(EHOSTDOWN)),
            std::to_string(ERROR_UNMAPPED_ERRNO_BASE + EHOSTDOWN) + ": " + std::strerror(EHOSTDOWN));
}

TEST(ErrnoMapping, AnUnpluggedDeviceNodeIsNotConnected) {
  // For a device node EIO counts as a lost connection, while the general mapping above gives
  // ERROR_IO_DEVICE for it.
  EXPECT_EQ(SystemErrorFromDeviceErrno(EIO), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(SystemErrorFromDeviceErrno(EACCES), ERROR_ACCESS_DENIED);
}

TEST(ErrnoMapping, FileCallsLeaveMappedCodes) {
  EXPECT_FALSE(File::Open("/nonexistent-hestora/x", FileAccess::Read, FileCreation::OpenExisting).IsOpen());
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // The root folder exists already, so creating it has to fail.
  EXPECT_FALSE(CreateFolder("/"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
}

}  // namespace
}  // namespace hestora::platform
