// The library's logging convention: every call names the module "MVKUSBLB",
// the unit of the calling file (kLogUnit, defined by each .cpp before it
// includes this header) and the line.
#pragma once

#include <cstdint>

#include "mvklog/mvklog.h"

namespace hestora::mvkusblb {
inline constexpr const char* kLogModule = "MVKUSBLB";
}

#define MVK_LOG_FUNCTION(name) fnLOGFunction(::hestora::mvkusblb::kLogModule, kLogUnit, __LINE__, name)
#define MVK_LOG_PARAM(name, format, value) \
  fnLOGFunctionParam(::hestora::mvkusblb::kLogModule, kLogUnit, __LINE__, name, format, static_cast<intptr_t>(value))
#define MVK_LOG_VARIABLE(name, format, value) \
  fnLOGVariable(::hestora::mvkusblb::kLogModule, kLogUnit, __LINE__, name, format, static_cast<intptr_t>(value))
#define MVK_LOG_TEXT_PARAM(name, text) \
  fnLOGFunctionParam(::hestora::mvkusblb::kLogModule, kLogUnit, __LINE__, name, "%s", reinterpret_cast<intptr_t>(text))
#define MVK_LOG_COMMENT(text) fnLOGComment(::hestora::mvkusblb::kLogModule, kLogUnit, __LINE__, text)
#define MVK_LOG_NUMERR(number, text) \
  fnLOGNumErr(::hestora::mvkusblb::kLogModule, kLogUnit, __LINE__, static_cast<int>(number), text)
#define MVK_LOG_ERR(code, text) fnLOGErr(::hestora::mvkusblb::kLogModule, kLogUnit, __LINE__, code, text)
