// System error codes with their meanings, as messages show them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/core/errno_error.h"
#include "platform/core/error_text.h"
#include "platform/core/last_error.h"

namespace hestora::platform {
namespace {

TEST(ErrorText, GivesTheNumberWithItsMeaning) {
  const struct {
    std::uint32_t code;
    std::string text;
  } cases[] = {
      {ERROR_WRITE_PROTECT, "19: the medium is write-protected"},
      {ERROR_ACCESS_DENIED, "5: access is denied"},
      {ERROR_PATH_NOT_FOUND, "3: the folder was not found"},
      {ERROR_DEVICE_NOT_CONNECTED, "1167: the device is not connected"},
      {4242, "4242"},  // no meaning known: the number alone
      {SystemErrorFromErrno(EHOSTDOWN),
       std::to_string(ERROR_UNMAPPED_ERRNO_BASE + EHOSTDOWN) + ": " + std::strerror(EHOSTDOWN)},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorText(c.code), c.text);
}

}  // namespace
}  // namespace hestora::platform
