// What an update is to do, decided before anything is sent: which
// microphone, which image, and which version it must report afterwards.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/Devices.h"
#include "cli/Firmware.h"
#include "cli/Options.h"

namespace hestora::cli {

struct UpdatePlan {
  DeviceRecord microphone;
  CheckedImage image;
  std::string toVersion;  // what the microphone must report afterwards ("1.14")
};

// Why there is no plan: the exit status, the outcome's name and the text.
struct NoPlan {
  int exitCode;
  const char* outcome;  // "no-device", "up-to-date", "refused"
  std::string step;     // "find", "image" or "switch"
  std::string message;
  std::optional<DeviceRecord> microphone;
};

struct PlanResult {
  std::optional<UpdatePlan> plan;
  NoPlan refusal{};
};

PlanResult MakeUpdatePlan(const Options& options, const FirmwareSource& source,
                          const std::vector<DeviceRecord>& devices);

}  // namespace hestora::cli
