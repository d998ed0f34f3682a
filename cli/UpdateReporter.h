// What `update` tells as it goes: each step as it starts and ends (text
// lines on stderr, or JSON lines on stdout), the transfers' progress, and the
// result (a text line on stdout, or the last JSON line).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cli/Progress.h"
#include "cli/Report.h"
#include "cli/UpdatePlan.h"

namespace hestora::cli {

struct UpdateResult {
  int exitCode = 0;
  std::string outcome;  // "updated", "no-device", "up-to-date", "refused", "not-confirmed", "failed", "stopped"
  std::string step;     // the step that failed or was stopped; empty on success
  std::string message;  // what happened, for the user
  std::uint32_t systemError = 0;  // the system error code of the failed request, 0 for none
};

class UpdateReporter {
 public:
  explicit UpdateReporter(bool json);

  void Planned(const UpdatePlan& plan);
  void StepStarts(const std::string& step, const std::string& text);
  void StepDone(const std::string& step, const std::string& text);
  void TransferStarts(const std::string& phase, std::uint64_t totalBytes);
  void TransferProgress(std::uint64_t bytes);
  void TransferEnds(bool complete);
  // The final word; returns result.exitCode.
  int Finish(const UpdateResult& result, const std::optional<DeviceRecord>& microphone,
             const std::optional<UpdatePlan>& plan);

 private:
  bool m_json;
  ProgressStyle m_style;
  std::unique_ptr<Progress> m_progress;
  std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

}  // namespace hestora::cli
