// The program's own trace log, through the logging library as the HID device
// library's: module "HESTCLI", settings file "HESTCLI.INI" in the system
// directory (MVK_SYSTEM_DIR). Steps are logged as comments, failures as
// numbered errors; what is logged never changes what the program does.
#pragma once

#include <string>

namespace hestora::cli {

void InitLog();
void LogStep(const std::string& text);
void LogFailure(int code, const std::string& text);

}  // namespace hestora::cli
