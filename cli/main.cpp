// hestora-cli: lists the maker's devices, checks the microphones against the
// firmware catalogue and updates one microphone, for scripts and
// configuration management as much as for a person at a terminal.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Log.h"
#include "cli/Options.h"
#include "platform/core/exit_status.h"
#include "platform/devices/bus.h"

int main(int argc, char** argv) {
  using namespace hestora::cli;
  const ParsedOptions parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.options) {
    std::fprintf(stderr, "hestora-cli: %s\n%s", parsed.error.c_str(), UsageText());
    return hestora::platform::kExitUsage;
  }
  const Options& options = *parsed.options;
  if (options.command == Command::Help) {
    std::fputs(UsageText(), stdout);
    return hestora::platform::kExitSuccess;
  }
  // Bad device settings are told and refused before anything is looked at.
  if (!hestora::devices::StartBusFromEnvironment()) return hestora::platform::kExitUsage;
  InitLog();
  try {
    switch (options.command) {
      case Command::Devices:
        return RunDevices(options);
      case Command::Check:
        return RunCheck(options);
      default:
        return RunUpdate(options);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hestora-cli: %s\n", e.what());
    return hestora::platform::kExitProgramError;
  }
}
