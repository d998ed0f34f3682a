/*
 * Sends each event of an update to the log and to the user, as JSON lines or as text. The
 * constructor fixes the output style for the whole run. A transfer lives in m_progress from
 * TransferStarts to TransferEnds, and Finish closes one that is still open before it writes the
 * result. Finish also hands back the exit code, so it belongs at the end of the run.
 */
#include "cli/UpdateReporter.h"

#include <cstdio>

#include "cli/Log.h"
#include "platform/core/console.h"
#include "platform/core/exit_status.h"

namespace hestora::cli {

namespace {

Json StepLine(const std::string& step, const char* state, const std::string& text) {
  return Json{
      {"schemaVersion", kSchemaVersion}, {"event", "step"}, {"step", step}, {"state", state}, {"message", text}};
}

}  // namespace

// JSON wins over the terminal test. Otherwise only stderr is asked, so redirecting stdout does not
// change how progress is drawn.
UpdateReporter::UpdateReporter(bool json)
    : m_json(json),
      m_style(json                           ? ProgressStyle::Json
              : platform::IsTerminal(stderr) ? ProgressStyle::Terminal
                                             : ProgressStyle::Plain) {}

void UpdateReporter::Planned(const UpdatePlan& plan) {
  LogStep("update: " + MicrophoneName(plan.microphone) + " with " + plan.image.path);
}

void UpdateReporter::StepStarts(const std::string& step, const std::string& text) {
  LogStep(step + ": " + text);
  if (m_json) {
    WriteJsonLine(StepLine(step, "started", text));
  } else {
    std::fprintf(stderr, "%s...\n", text.c_str());
  }
}

void UpdateReporter::StepDone(const std::string& step, const std::string& text) {
  LogStep(step + ": " + text);
  if (m_json) {
    WriteJsonLine(StepLine(step, "done", text));
  } else {
    std::fprintf(stderr, "  %s\n", text.c_str());
  }
}

// End one transfer before starting the next: the assignment destroys an earlier Progress without
// calling its Finish.
void UpdateReporter::TransferStarts(const std::string& phase, std::uint64_t totalBytes) {
  m_progress = std::make_unique<Progress>(m_style, phase, totalBytes);
}

void UpdateReporter::TransferProgress(std::uint64_t bytes) {
  if (m_progress) m_progress->Update(bytes);
}

// The reset makes a second call do nothing, which Finish relies on.
void UpdateReporter::TransferEnds(bool complete) {
  if (m_progress) m_progress->Finish(complete);
  m_progress.reset();
}

int UpdateReporter::Finish(const UpdateResult& result, const std::optional<DeviceRecord>& microphone,
                           const std::optional<UpdatePlan>& plan) {
  // A transfer still open here did not reach its end, so it is closed as incomplete. After an
  // orderly TransferEnds this has no effect.
  TransferEnds(false);
  if (result.step.empty()) {
    LogStep("update: " + result.outcome + ": " + result.message);
  } else {
    LogFailure(static_cast<int>(result.systemError), result.step + ": " + result.message);
  }
  if (m_json) {
    Json document{{"schemaVersion", kSchemaVersion}, {"event", "result"}, {"command", "update"}};
    document["outcome"] = result.outcome;
    document["exitCode"] = result.exitCode;
    document["message"] = result.message;
    document["device"] = microphone ? DeviceJson(*microphone) : Json(nullptr);
    // A microphone in upgrade mode cannot tell its version, so the field is null just as it is
    // without a microphone.
    document["fromVersion"] =
        microphone && !microphone->upgradeMode ? Json(microphone->firmwareVersion) : Json(nullptr);
    document["toVersion"] = plan ? Json(plan->toVersion) : Json(nullptr);
    document["image"] =
        plan ? Json{{"name", plan->image.entry.m_strName}, {"path", plan->image.path}, {"bytes", plan->image.bytes}}
             : Json(nullptr);
    // Having nothing to do is not a failure: "failure" is then null, though exitCode still tells
    // it from success.
    const bool failed = result.exitCode != platform::kExitSuccess && result.exitCode != platform::kExitNothingToDo;
    document["failure"] =
        !failed ? Json(nullptr)
                : Json{{"step", result.step}, {"message", result.message}, {"systemError", result.systemError}};
    // Counted from the construction of the reporter, on a clock that changes to the system time do
    // not move.
    document["seconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    WriteJsonLine(document);
  } else if (result.exitCode == platform::kExitSuccess || result.exitCode == platform::kExitNothingToDo) {
    std::printf("%s\n", result.message.c_str());
  } else if (result.outcome == "failed") {
    // Only the "failed" outcome names the device, step and system error. With step "switch" and
    // error 5 the line ends in "switch failed: <message> (system error 5)"; with error 0 the
    // bracket is left out.
    const std::string device = microphone ? MicrophoneName(*microphone) + ": " : "";
    const std::string code =
        result.systemError != 0 ? " (system error " + std::to_string(result.systemError) + ")" : "";
    std::fprintf(stderr, "hestora-cli: update: %s%s failed: %s%s\n", device.c_str(), result.step.c_str(),
                 result.message.c_str(), code.c_str());
  } else {
    std::fprintf(stderr, "hestora-cli: update: %s\n", result.message.c_str());
  }
  return result.exitCode;
}

}  // namespace hestora::cli
