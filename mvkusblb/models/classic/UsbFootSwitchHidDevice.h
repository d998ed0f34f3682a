// The foot switches (the maker's and the VEC/DVI one): three pedals, HID
// usages 1 to 3.
//
// A foot switch ranks its pedals: a pedal of higher priority (1 is the
// highest) takes over from a lower one that is down, ending its message
// (message + 1) at the press and giving it back at the release.
#pragma once

#include <cstdint>

#include "mvkusblb/device/UsbHidDevice.h"
#include "mvkusblb/models/classic/PedalTable.h"

namespace hestora::mvkusblb {

class UsbFootSwitchHidDevice : public UsbHidDevice {
 public:
  UsbFootSwitchHidDevice();
  ~UsbFootSwitchHidDevice() override;

  const char* GetDeviceType() override;
  void SaveConfigurationValues(platform::HKEY key) override;
  void LoadConfigurationValues(platform::HKEY key) override;
  std::int32_t HandleButtonEvent(std::uint32_t usage, bool pressed, std::uint32_t* messageValue) override;

  // Whether a pedal of a priority above `priority` is down.
  virtual bool HigherPriorityActive(std::uint32_t priority);
  // The message of the first pedal down below `priority`, or 0.
  virtual std::uint32_t LowerPriorityMessage(std::uint32_t priority);

 protected:
  explicit UsbFootSwitchHidDevice(const PedalTable& pedals);
};

class UsbVecFootSwitchHidDevice : public UsbFootSwitchHidDevice {
 public:
  UsbVecFootSwitchHidDevice();
  ~UsbVecFootSwitchHidDevice() override;
  const char* GetDeviceType() override;
};

}  // namespace hestora::mvkusblb
