// The load procedure of an image into a device in firmware-upgrade mode:
// find the device, download, clear the status (tried twice), read back and
// compare, reset. Every failed step resets the device too, so that it is
// left where a new attempt can start. The wizard's download page and the
// command-line program run it alike; what each shows between the steps is
// its observer's business.
#pragma once

#include <string>

#include "wizard/dfu/DfuDevice.h"

namespace hestora::wizard {

// Results of the procedure.
inline constexpr int kLoadOk = 0;
inline constexpr int kLoadNoDevice = 200;
inline constexpr int kLoadDownloadFailed = 201;
inline constexpr int kLoadClearStatusFailed = 202;
inline constexpr int kLoadCheckFailed = 203;
inline constexpr int kLoadNotTried = 204;
// The observer asked to stop (it is asked after each block and before each
// transfer): the device is left idle in firmware-upgrade mode, without a reset.
inline constexpr int kLoadStopped = 205;

enum class LoadStep { Found, Downloaded, Cleared, Checked, Reset };

class LoadObserver : public TransferObserver {
 public:
  // A step has succeeded; the next one starts now.
  virtual void StepDone(LoadStep step) = 0;
  // The transfer loop of the download (true) or of the check starts.
  virtual void TransferStarts(bool download) { (void)download; }
  void BlockDone(std::uint64_t bytes) override { (void)bytes; }
};

int LoadFirmwareImage(CDfuDevice& device, const std::string& imagePath, LoadObserver& observer);

}  // namespace hestora::wizard
