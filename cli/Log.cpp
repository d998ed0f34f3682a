/*
 * Passes the program's steps and failures to the logging library under one module and unit name;
 * InitLog names the settings file, built from the system directory.
 */
#include "cli/Log.h"

#include "mvklog/mvklog.h"
#include "platform/core/environment.h"

namespace hestora::cli {

namespace {
constexpr const char* kModule = "HESTCLI";
constexpr const char* kUnit = "cli\\hestora-cli";
}  // namespace

void InitLog() {
  const std::string settings = platform::GetSystemDirectory() + "/HESTCLI.INI";
  fnLOGInit(kModule, kUnit, __LINE__, settings.c_str());
}

void LogStep(const std::string& text) { fnLOGComment(kModule, kUnit, __LINE__, text.c_str()); }

void LogFailure(int code, const std::string& text) { fnLOGNumErr(kModule, kUnit, __LINE__, code, text.c_str()); }

}  // namespace hestora::cli
