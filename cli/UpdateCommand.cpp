// `update`: the whole road for one microphone. Switch it into
// firmware-upgrade mode, wait for it there, load the image by the wizard's
// load procedure (download, clear status, read back and compare, reset),
// wait for it back in normal mode and check that it reports the image's
// version.
#include <cstdio>
#include <iostream>
#include <thread>

#include "cli/Commands.h"
#include "cli/DeviceLock.h"
#include "cli/Interrupt.h"
#include "cli/UpdateReporter.h"
#include "platform/core/exit_status.h"
#include "wizard/upgrade/FirmwareLoad.h"
#include "wizard/upgrade/UpgradeMode.h"

namespace hestora::cli {

namespace {

using platform::kExitFailed;
using platform::kExitSuccess;
using Clock = std::chrono::steady_clock;

constexpr auto kPollInterval = std::chrono::milliseconds(50);
constexpr const char* kLoadAgain = "run the update again with --image (or the wizard) to load it";
const std::string kRecovery = std::string("the microphone stays in firmware-upgrade mode; ") + kLoadAgain;

// systemError stays 0 for failures that no device request caused; only the load passes one.
UpdateResult Failed(std::string step, std::string message, std::uint32_t systemError = 0) {
  return {kExitFailed, "failed", std::move(step), std::move(message), systemError};
}

// Adds the recovery advice, so it fits only stops between the switch command and the end of the
// load. WaitAndVerify builds its own result, because by then the image is loaded.
UpdateResult Stopped(std::string step, const std::string& what) {
  return {kExitFailed, "stopped", std::move(step), what + ": " + kRecovery, 0};
}

bool Confirmed(const UpdatePlan& plan) {
  const std::string from = plan.microphone.upgradeMode ? "firmware-upgrade mode" : plan.microphone.firmwareVersion;
  // Asked on stderr, so that stdout carries nothing but JSON when --json is given.
  std::fprintf(stderr, "Update the %s from %s to %s with %s? [y/N] ", MicrophoneName(plan.microphone).c_str(),
               from.c_str(), plan.toVersion.c_str(), plan.image.path.c_str());
  std::fflush(stderr);
  std::string answer;
  if (!std::getline(std::cin, answer)) {
    std::fputc('\n', stderr);  // no answer came: end the prompt's line
    return false;
  }
  // Anything but these three exact answers, an empty line included, means no.
  return answer == "y" || answer == "Y" || answer == "yes";
}

// Polls until `present` holds, the time is up or a stop is asked for.
enum class Wait { Done, TimedOut, Stopped };
template <typename Present>
Wait WaitFor(int timeoutSeconds, Present present) {
  const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  for (;;) {
    // Asked before the stop and the deadline, so a device that appeared during the last sleep
    // still counts, and present runs at least once. The wait may exceed the timeout by a sleep and
    // the time present takes.
    if (present()) return Wait::Done;
    if (StopRequested()) return Wait::Stopped;
    if (Clock::now() >= deadline) return Wait::TimedOut;
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::string SecondsSince(Clock::time_point start) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(Clock::now() - start).count());
  return text;
}

// The load procedure's steps and transfers, told as they happen.
class LoadSteps : public wizard::LoadObserver {
 public:
  LoadSteps(UpdateReporter& reporter, std::uint64_t imageBytes) : m_reporter(reporter), m_bytes(imageBytes) {}

  void StepDone(wizard::LoadStep step) override {
    // Kept for Load, which tells from it which transfer a stop interrupted.
    m_done = step;
    // Downloading and reading back are transfers with a progress display to close; the other two
    // are plain steps with a text of their own.
    if (step == wizard::LoadStep::Downloaded || step == wizard::LoadStep::Checked) m_reporter.TransferEnds(true);
    if (step == wizard::LoadStep::Cleared) m_reporter.StepDone("clear-status", "status cleared");
    if (step == wizard::LoadStep::Reset) m_reporter.StepDone("reset", "device reset");
  }
  // Both directions have the same total, since the check reads the whole image back.
  void TransferStarts(bool download) override { m_reporter.TransferStarts(download ? "download" : "check", m_bytes); }
  void BlockDone(std::uint64_t bytes) override { m_reporter.TransferProgress(bytes); }
  // The qualification is needed: without cli:: the name would find this method and call itself
  // without end.
  bool StopRequested() override { return cli::StopRequested(); }

  std::optional<wizard::LoadStep> LastDone() const { return m_done; }

 private:
  UpdateReporter& m_reporter;
  std::uint64_t m_bytes;
  std::optional<wizard::LoadStep> m_done;
};

const char* FailedLoadStep(int result) {
  switch (result) {
    case wizard::kLoadNoDevice:
      return "find-upgrade-mode";
    case wizard::kLoadDownloadFailed:
      return "download";
    case wizard::kLoadClearStatusFailed:
      return "clear-status";
    default:
      // Load handles success and a stop before it asks, so what arrives here is a failure of the
      // read-back or a code without a name of its own; a new load result needs its own case.
      return "check";
  }
}

std::string Joined(const std::vector<std::string>& messages) {
  std::string text;
  // Copied on purpose, as the text is edited. The messages "a\n" and "b\nc" become "a; b c", which
  // keeps a result on one line.
  for (std::string message : messages) {
    while (!message.empty() && message.back() == '\n') message.pop_back();
    for (char& c : message) c = c == '\n' ? ' ' : c;
    text += (text.empty() ? "" : "; ") + message;
  }
  return text;
}

// Each step of the road returns its failure, or nothing to go on.
using StepResult = std::optional<UpdateResult>;

StepResult SwitchIntoUpgradeMode(const Options& options, const UpdatePlan& plan, mvkusblb::CHidManager& manager,
                                 UpdateReporter& reporter) {
  const std::string& connection = plan.microphone.connection;
  reporter.StepStarts("switch", "Switching the " + MicrophoneName(plan.microphone) + " into firmware-upgrade mode");
  // The device number is valid only while the manager stays open as FindDevices left it, so
  // nothing may close or reopen it before this call.
  const std::int32_t result = wizard::SwitchToUpgradeMode(manager, plan.microphone.deviceNumber);
  // Closed whatever the result, before the wait: the microphone is about to leave the bus, and the
  // poll below does not use the manager.
  manager.Close(0);
  if (result != 0) {
    return Failed("switch", "the command into firmware-upgrade mode failed (HID manager result " +
                                std::to_string(result) + "); the microphone is still in normal mode");
  }
  reporter.StepDone("switch", "command sent");
  reporter.StepStarts("wait-upgrade-mode", "Waiting for the microphone in firmware-upgrade mode");
  const auto start = Clock::now();
  // Matched by connection because a device in firmware-upgrade mode gives no serial number; the
  // physical device is what both modes share.
  const Wait wait = WaitFor(options.timeoutSeconds, [&] { return UpgradeModePresent(connection); });
  if (wait == Wait::Stopped) {
    return Stopped("wait-upgrade-mode", "stopped at your request while waiting for firmware-upgrade mode");
  }
  if (wait == Wait::TimedOut) {
    return Failed("wait-upgrade-mode", "the microphone did not come back in firmware-upgrade mode on " + connection +
                                           " within " + std::to_string(options.timeoutSeconds) + " s");
  }
  reporter.StepDone("wait-upgrade-mode", "in firmware-upgrade mode after " + SecondsSince(start));
  return std::nullopt;
}

StepResult Load(const UpdatePlan& plan, UpdateReporter& reporter) {
  // WaitFor prefers Done to a stop, so a signal that arrives as the microphone appears is caught
  // here. For a microphone that started in firmware-upgrade mode this is the first test of the
  // flag.
  if (StopRequested()) return Stopped("download", "stopped at your request before the download");
  std::vector<std::string> messages;
  // The callback holds a reference to messages, which therefore has to be declared before the
  // device and outlive it.
  wizard::CDfuDevice device([&](const std::string& text) { messages.push_back(text); });
  device.RestrictToParent(plan.microphone.connection);
  reporter.StepStarts("load", "Loading " + plan.image.path);
  LoadSteps steps(reporter, plan.image.bytes);
  const int loaded = wizard::LoadFirmwareImage(device, plan.image.path, steps);
  if (loaded == wizard::kLoadStopped) {
    // Cleared as the last finished step means that the download is complete and the stop hit the
    // read-back. In any other state, including no step done yet, it is reported as a stop of the
    // download.
    const bool checking = steps.LastDone() == wizard::LoadStep::Cleared;
    return Stopped(checking ? "check" : "download", Joined(messages));
  }
  if (loaded != wizard::kLoadOk) {
    return Failed(
        FailedLoadStep(loaded),
        Joined(messages) + "; the device was reset: should the microphone stay in firmware-upgrade mode, " + kLoadAgain,
        device.LastRequestError());
  }
  // A failed reset is told but the load stands; the wait for normal mode
  // shows whether the microphone restarted.
  if (!messages.empty()) reporter.StepDone("reset", Joined(messages));
  return std::nullopt;
}

UpdateResult WaitAndVerify(const Options& options, const UpdatePlan& plan, mvkusblb::CHidManager& manager,
                           UpdateReporter& reporter) {
  const std::string& connection = plan.microphone.connection;
  reporter.StepStarts("wait-normal-mode", "Waiting for the microphone in normal mode");
  const auto start = Clock::now();
  std::optional<DeviceRecord> back;
  // Each poll goes through FindDevices, which reopens the manager and so sees a microphone that
  // returned since the last one. Its failure text is dropped: an enumeration may fail while the
  // device restarts, and the timeout decides in the end.
  const Wait wait = WaitFor(options.timeoutSeconds, [&] {
    std::string failure;
    for (const DeviceRecord& d : FindDevices(manager, failure)) {
      // The mode is tested as well, because until it restarts the same microphone is listed on
      // this connection as a DFU device.
      if (d.IsMicrophone() && !d.upgradeMode && d.connection == connection) back = d;
    }
    return back.has_value();
  });
  // FindDevices leaves the manager open, so it is closed here for all three outcomes of the wait.
  manager.Close(0);
  if (wait == Wait::Stopped) {
    return {kExitFailed, "stopped", "wait-normal-mode",
            "stopped at your request while waiting for the microphone in normal mode; the image is loaded", 0};
  }
  if (wait == Wait::TimedOut) {
    return Failed("wait-normal-mode", "the microphone did not come back in normal mode on " + connection + " within " +
                                          std::to_string(options.timeoutSeconds) +
                                          " s; should it stay in firmware-upgrade mode, " + kLoadAgain);
  }
  reporter.StepDone("wait-normal-mode", "back in normal mode after " + SecondsSince(start));
  // A comparison of texts, so the plan's version must be written in the same form as
  // wizard::VersionText gives.
  if (back->firmwareVersion != plan.toVersion) {
    return Failed("verify", "the microphone reports firmware " + back->firmwareVersion + " after loading " +
                                plan.image.entry.m_strName + ", not " + plan.toVersion);
  }
  return {kExitSuccess, "updated", "", "Updated the " + MicrophoneName(*back) + " to firmware " + plan.toVersion + ".",
          0};
}

UpdateResult RunRoad(const Options& options, const UpdatePlan& plan, mvkusblb::CHidManager& manager,
                     UpdateReporter& reporter) {
  // A microphone already in firmware-upgrade mode, say after an interrupted update, skips the
  // switch and starts at the load.
  if (!plan.microphone.upgradeMode) {
    if (StepResult failed = SwitchIntoUpgradeMode(options, plan, manager, reporter)) return *failed;
  }
  if (StepResult failed = Load(plan, reporter)) return *failed;
  return WaitAndVerify(options, plan, manager, reporter);
}

}  // namespace

int RunUpdate(const Options& options) {
  UpdateReporter reporter(options.json);
  const FirmwareSource source = LoadFirmwareSource(options.firmwareFolder);
  mvkusblb::CHidManager manager;
  std::string failure;
  const std::vector<DeviceRecord> devices = FindDevices(manager, failure);
  // Stricter than `devices`, which still lists what it found: with an incomplete list the wrong
  // microphone could be chosen, or the right one missed.
  if (!failure.empty()) return reporter.Finish(Failed("find", failure), std::nullopt, std::nullopt);

  const PlanResult planned = MakeUpdatePlan(options, source, devices);
  // The chosen microphone is locked before anything else is said of it: while
  // another run updates it, what it shows now is no ground to decide on.
  const std::optional<DeviceRecord>& chosen = planned.plan ? planned.plan->microphone : planned.refusal.microphone;
  // Declared at function level so that the lock object lives through the prompt and the whole
  // update until RunUpdate returns.
  std::optional<DeviceLock> lock;
  if (chosen) {
    std::string lockFailure;
    // The connection is the better key, since it stays the same in both modes while the path
    // belongs to one interface; the path serves only when no connection is known.
    lock = DeviceLock::Take(chosen->connection.empty() ? chosen->path : chosen->connection, lockFailure);
    if (!lock) return reporter.Finish(Failed("lock", lockFailure), chosen, std::nullopt);
  }
  // A refusal is reported only now, with the lock held, so that a microphone in the middle of
  // another run's update is reported as locked and not as, for instance, having nothing to update.
  if (!planned.plan) {
    const NoPlan& no = planned.refusal;
    return reporter.Finish({no.exitCode, no.outcome, no.step, no.message, 0}, no.microphone, std::nullopt);
  }
  const UpdatePlan& plan = *planned.plan;
  reporter.Planned(plan);
  if (!options.yes && !Confirmed(plan)) {
    return reporter.Finish(
        {kExitFailed, "not-confirmed", "confirm", "not updated: not confirmed (answer y, or run with --yes)", 0},
        plan.microphone, plan);
  }
  // From here on a stop waits for the running request; until now nothing
  // was sent and Ctrl+C simply ends the program.
  CatchStopSignals();
  return reporter.Finish(RunRoad(options, plan, manager, reporter), plan.microphone, plan);
}

}  // namespace hestora::cli
