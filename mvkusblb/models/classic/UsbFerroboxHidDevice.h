// The Ferrobox transcription control box: three buttons, HID usages 1 to 3.
// It brackets its messages with 3 and 2 by whether the last change of any
// Ferrobox in the process was a press.
#pragma once

#include <atomic>
#include <cstdint>

#include "mvkusblb/device/UsbHidDevice.h"

namespace hestora::mvkusblb {

class UsbFerroboxHidDevice : public UsbHidDevice {
 public:
  UsbFerroboxHidDevice();
  ~UsbFerroboxHidDevice() override;

  const char* GetDeviceType() override;
  void SaveConfigurationValues(platform::HKEY key) override;
  void LoadConfigurationValues(platform::HKEY key) override;
  std::int32_t HandleButtonEvent(std::uint32_t usage, bool pressed, std::uint32_t* messageValue) override;

 protected:
  // Shared by the input report threads of every Ferrobox.
  static std::atomic<bool> s_bLastEventPressed;
};

}  // namespace hestora::mvkusblb
