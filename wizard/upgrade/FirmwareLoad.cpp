#include "wizard/upgrade/FirmwareLoad.h"

namespace hestora::wizard {

namespace {

// A stopped transfer drops what it sent, so the device is idle for the next
// attempt; a reset now would restart it with an incomplete image.
int Stopped(CDfuDevice& device) {
  device.ClearStatus();
  return kLoadStopped;
}

}  // namespace

int LoadFirmwareImage(CDfuDevice& device, const std::string& imagePath, LoadObserver& observer) {
  if (!device.Find()) {
    device.Tell("Could not find DFU device.");
    device.Reset();
    return kLoadNoDevice;
  }
  observer.StepDone(LoadStep::Found);
  // Between the steps as between the blocks: nothing more is sent once a
  // stop was asked for, and nothing is left to undo here.
  if (observer.StopRequested()) {
    device.Tell("Download stopped at the user's request before its first block");
    return kLoadStopped;
  }
  observer.TransferStarts(true);
  if (!device.Download(imagePath, &observer)) {
    if (device.Stopped()) return Stopped(device);
    device.Reset();
    return kLoadDownloadFailed;
  }
  observer.StepDone(LoadStep::Downloaded);
  if (!device.ClearStatus() && !device.ClearStatus()) {
    device.Tell("Clear status call failed.");
    device.Reset();
    return kLoadClearStatusFailed;
  }
  observer.StepDone(LoadStep::Cleared);
  if (observer.StopRequested()) {
    device.Tell("Check stopped at the user's request before its first block");
    return kLoadStopped;
  }
  observer.TransferStarts(false);
  if (!device.Check(imagePath, &observer)) {
    if (device.Stopped()) return Stopped(device);
    device.Reset();
    return kLoadCheckFailed;
  }
  observer.StepDone(LoadStep::Checked);
  device.Reset();  // its failure is told but does not fail the load
  observer.StepDone(LoadStep::Reset);
  return kLoadOk;
}

}  // namespace hestora::wizard
