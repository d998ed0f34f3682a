// The TRX recorders of the earlier generation: buttons read as usages by the
// base, LEDs through the base's output value, and a second HID collection of
// the same USB device (the child interface, attached by the device list)
// that carries commands on the recorder's memory card and their status
// replies. Four subclasses add the international and US button handling and,
// for the TRX3700, the mode that needs no reply.
//
// Threads: commands, LEDs and registry access run on the manager's caller
// inside the manager's lock, which also guards the clock counter shared by
// all recorders of the process; button handling runs on the device's input
// report thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "mvkusblb/device/HidInterface.h"
#include "mvkusblb/device/UsbHidDevice.h"
#include "mvkusblb/models/ButtonModes.h"

namespace hestora::mvkusblb {

class TRXHidDevice : public UsbHidDevice {
 public:
  // Input button capabilities of the recorder's command collection.
  static constexpr std::uint16_t kChildButtonCaps = 8;
  // Mode that starts a clock setting; the six values follow in the modes of
  // the next six calls.
  static constexpr std::uint32_t kModeClock = 214;

  // `productId`: the one the device list recognised, which names the model
  // until the device is open and its attributes are read.
  explicit TRXHidDevice(std::uint16_t productId = 0);
  ~TRXHidDevice() override;

  std::int32_t CloseHidDevice() override;
  const char* GetDeviceType() override;
  std::int32_t SetLedMode(std::uint32_t dwLedMode) override;
  std::int32_t DisplayState(std::uint32_t dwState) override;
  std::int32_t SetCommandMode(std::uint32_t dwParam, std::uint32_t dwMode) override;
  std::int32_t SetDirectMode(std::uint32_t value) override;
  std::int32_t GetDirectMode(std::uint32_t* value) override;
  std::int32_t AddChildInterface(const char* devicePath, const platform::HIDP_CAPS& caps) override;
  std::int32_t AddDeviceInfo(std::uint32_t infoCode) override;
  void SaveConfigurationValues(platform::HKEY key) override;
  void LoadConfigurationValues(platform::HKEY key) override;
  std::int32_t HandleButtonEvent(std::uint32_t usage, bool pressed, std::uint32_t* messageValue) override;

  // The command value of a mode, and whether a status reply follows; false
  // for a mode without one.
  virtual bool MapCommandMode(std::uint32_t dwMode, std::uint32_t* commandValue, bool* bReply);

  bool IsChildInterfaceOpen() const { return m_childInterface.IsOpen(); }

 protected:
  std::uint16_t ProductId() const;
  std::int32_t SendCClockCommand(std::uint32_t dwMode);
  // Writes one command value through the child interface; 0 or 18, logged
  // with `failureText`.
  std::int32_t WriteCommand(std::uint32_t value, const char* failureText);
  // Reads the status reply and maps it to a result.
  std::int32_t ReadStatus();
  // The message a usage has, 0 for one outside the table.
  std::uint32_t MessageOf(std::uint32_t usage) const;

  HidInterface m_childInterface;
  // Set on the manager's caller, read by the button handling.
  std::uint32_t m_bPlayStateActive = 0;
  ButtonModes m_modes;
  std::uint32_t m_dwRememberedMessage = 0;
  const std::uint16_t m_wRecognisedProductId;

  // Values of the clock setting still to send, for every recorder of the
  // process; guarded by the manager's lock.
  static std::int32_t s_nClockBytesLeft;
};

// International handling: sequences 5, 6, 4 in the play state.
class Trx3600IntHidDevice : public TRXHidDevice {
 public:
  using TRXHidDevice::TRXHidDevice;
  const char* GetDeviceType() override;
  void FilterUsageLists(std::uint32_t usagesCompared) override;
  std::int32_t HandleButtonEvent(std::uint32_t usage, bool pressed, std::uint32_t* messageValue) override;
  virtual void SendSequence();
  virtual void SendReleaseFollowUp();
};

// US handling: direct mode, the remembered message, release follow-ups.
class Trx3600UsHidDevice : public TRXHidDevice {
 public:
  using TRXHidDevice::TRXHidDevice;
  const char* GetDeviceType() override;
  void FilterUsageLists(std::uint32_t usagesCompared) override;
  std::int32_t HandleButtonEvent(std::uint32_t usage, bool pressed, std::uint32_t* messageValue) override;
  virtual void SendSequence();
  virtual void SendReleaseFollowUp();

 private:
  void UpdateLastState(std::uint32_t message);
};

class Trx3700IntHidDevice : public Trx3600IntHidDevice {
 public:
  using Trx3600IntHidDevice::Trx3600IntHidDevice;
  const char* GetDeviceType() override;
  bool MapCommandMode(std::uint32_t dwMode, std::uint32_t* commandValue, bool* bReply) override;
};

class Trx3700UsHidDevice : public Trx3600UsHidDevice {
 public:
  using Trx3600UsHidDevice::Trx3600UsHidDevice;
  const char* GetDeviceType() override;
  bool MapCommandMode(std::uint32_t dwMode, std::uint32_t* commandValue, bool* bReply) override;
};

}  // namespace hestora::mvkusblb
