// The first-generation Talvio microphone (and its M1500 variant): buttons 2 to
// 8 sent as their messages, LEDs and two command modes through the output
// value, the button assignment kept in the registry. The Talvio II class
// derives from it and replaces all of this.
#pragma once

#include <cstdint>

#include "mvkusblb/device/UsbHidDevice.h"

namespace hestora::mvkusblb {

class UsbTalvioHidDevice : public UsbHidDevice {
 public:
  UsbTalvioHidDevice();
  ~UsbTalvioHidDevice() override;

  const char* GetDeviceType() override;
  std::int32_t SetLedMode(std::uint32_t dwLedMode) override;
  // 200 and 201 write a command value (mode bit cleared or set), 202 and 203
  // are accepted and send nothing.
  std::int32_t SetCommandMode(std::uint32_t dwCommand, std::uint32_t dwMode) override;
  void SaveConfigurationValues(platform::HKEY key) override;
  void LoadConfigurationValues(platform::HKEY key) override;
  std::int32_t GetOptionValue(std::uint32_t* value) override;
  std::int32_t SetOptionValue(std::uint32_t value) override;
  std::int32_t HandleButtonEvent(std::uint32_t usage, bool pressed, std::uint32_t* messageValue) override;
};

class UsbTalvioM1500HidDevice : public UsbTalvioHidDevice {
 public:
  ~UsbTalvioM1500HidDevice() override;
  const char* GetDeviceType() override;
};

}  // namespace hestora::mvkusblb
