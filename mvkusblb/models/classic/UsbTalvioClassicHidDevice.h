// The Talvio Classic microphones: the international and US variants and
// their bar-code models. Buttons are HID usages 1 to 9; the international
// handling follows a play position set by the slide switch, the US handling
// remembers the button held while the message-14 button goes down and can
// send messages 2 to 7 as 24 to 29 (direct mode). Whether the message-6
// button sends a sequence is kept in the registry as "SequenceEnabled".
//
// Threads: the button handling runs on the input report thread, LED and
// command modes and the registry on the manager's caller; the two flags that
// both touch are atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "mvkusblb/device/UsbHidDevice.h"
#include "mvkusblb/models/ButtonModes.h"

namespace hestora::mvkusblb {

class UsbTalvioClassicHidDevice : public UsbHidDevice {
 public:
  UsbTalvioClassicHidDevice();
  ~UsbTalvioClassicHidDevice() override;

  const char* GetDeviceType() override;
  std::int32_t SetLedMode(std::uint32_t dwLedMode) override;
  // 202 and 203 switch the sequence on and off; nothing is sent.
  std::int32_t SetCommandMode(std::uint32_t dwCommand, std::uint32_t dwMode) override;
  void SaveConfigurationValues(platform::HKEY key) override;
  void LoadConfigurationValues(platform::HKEY key) override;
  void FilterUsageLists(std::uint32_t usagesCompared) override;
  std::int32_t HandleButtonEvent(std::uint32_t usage, bool pressed, std::uint32_t* messageValue) override;

  // Sent for a press of the message-6 button, and after a release.
  virtual void SendSequence();
  virtual void SendReleaseFollowUp();

 protected:
  bool IsOpen() const { return GetDeviceHandle() != platform::INVALID_HANDLE_VALUE; }
  // The message of a usage, 0 for a usage beyond the table.
  std::uint32_t MessageOf(platform::USAGE usage) const;
  void Send(std::uint32_t message) { SendDeviceData(HID_EVENT_BUTTON, message); }
  void FilterUsageListsInt(std::uint32_t usagesCompared);
  // A report with two or more new presses moved the slide switch.
  void SetSlideSwitchFilter();
  void UpdateLastState(std::uint32_t message);

  std::uint32_t m_bPlayStateActive = 0;
  ButtonModes m_modes;
};

class UsbTalvioClassicUsHidDevice : public UsbTalvioClassicHidDevice {
 public:
  ~UsbTalvioClassicUsHidDevice() override;

  const char* GetDeviceType() override;
  void FilterUsageLists(std::uint32_t usagesCompared) override;
  std::int32_t SetDirectMode(std::uint32_t value) override;
  std::int32_t GetDirectMode(std::uint32_t* value) override;
  std::int32_t HandleButtonEvent(std::uint32_t usage, bool pressed, std::uint32_t* messageValue) override;
  void SendSequence() override;
  void SendReleaseFollowUp() override;

 protected:
  void FilterUsageListsUs(std::uint32_t usagesCompared);

  std::uint32_t m_dwRememberedMessage = 0;
};

class UsbTalvioClassicBarcodeHidDevice : public UsbTalvioClassicHidDevice {
 public:
  ~UsbTalvioClassicBarcodeHidDevice() override;
  const char* GetDeviceType() override;
};

class UsbTalvioClassicBarcodeUsHidDevice : public UsbTalvioClassicUsHidDevice {
 public:
  ~UsbTalvioClassicBarcodeUsHidDevice() override;
  const char* GetDeviceType() override;
};

}  // namespace hestora::mvkusblb
