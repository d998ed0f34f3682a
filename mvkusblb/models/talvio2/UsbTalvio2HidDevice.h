// The Talvio II dictation microphone, the model the wizard upgrades: its
// model (QMX number) and serial number read over its command interface at
// the first open, the model as its device identifier and device-type key,
// the switch into firmware-upgrade mode (command mode 220), its LEDs, the
// parameter, option and entry commands, and its button, slide-switch and
// bar-code reports turned into callback events.
//
// Threads: everything that uses the command interface runs on the manager's
// caller, inside the manager's lock; report handling runs on the input
// report thread. The flags both sides touch are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "mvkusblb/models/talvio2/BarcodeAssembly.h"
#include "mvkusblb/models/talvio2/CommandInterface.h"
#include "mvkusblb/models/talvio2/Talvio2ButtonHandling.h"
#include "mvkusblb/models/classic/UsbTalvioHidDevice.h"

namespace hestora::mvkusblb {

class UsbTalvio2HidDevice : public UsbTalvioHidDevice {
 public:
  static constexpr std::uint32_t kFirstButton = 1;
  static constexpr std::uint32_t kLastButton = 17;

  UsbTalvio2HidDevice();
  ~UsbTalvio2HidDevice() override;

  std::int32_t OpenHidDevice(const char* devicePath, platform::DEVINST devInst, bool openAsync) override;
  std::int32_t CloseHidDevice() override;
  // QMX number × 65536 + vendor id.
  std::uint32_t GetVendorProductId() override;
  const char* GetDeviceType() override;
  std::int32_t SetLedMode(std::uint32_t dwLedMode) override;
  std::int32_t DisplayState(std::uint32_t dwState) override;
  // 202 and 203 set whether sequences are sent, 220 restarts the microphone
  // in firmware-upgrade mode.
  std::int32_t SetCommandMode(std::uint32_t dwCommand, std::uint32_t dwMode) override;
  std::int32_t AssignButtonToMessage(std::uint32_t button, std::uint32_t message, std::uint32_t third) override;
  void SaveConfigurationValues(platform::HKEY key) override;
  void LoadConfigurationValues(platform::HKEY key) override;
  std::int32_t SetDirectMode(std::uint32_t value) override;
  std::int32_t GetDirectMode(std::uint32_t* value) override;
  // As read at open, without asking the microphone.
  std::int32_t GetQMXNumber(std::uint16_t* number) override;
  std::int32_t SetQMXNumber(std::uint16_t number) override;
  // Asks the microphone each time; `text` is left as it was on failure.
  std::int32_t GetSerialNumber(std::string* text) override;
  std::int32_t SetSerialNumber(const std::string& text) override;
  std::int32_t SetLED(std::uint32_t led, std::uint32_t bank, std::uint32_t value) override;
  std::int32_t SetParameterValue(std::uint32_t index, std::uint32_t value) override;
  std::int32_t GetParameterValue(std::uint32_t index, std::uint32_t* value) override;
  std::int32_t SetParameterFlag(std::uint32_t index, std::uint32_t flag) override;
  std::int32_t GetParameterFlag(std::uint32_t index, std::uint32_t* flag) override;
  std::int32_t GetOptionValue(std::uint32_t* value) override;
  std::int32_t SetOptionValue(std::uint32_t value) override;
  std::int32_t SetOptionMode(std::uint32_t mode) override;
  std::int32_t GetOptionMode(std::uint32_t* mode) override;
  std::int32_t SetEntry(std::uint32_t a, std::uint32_t b, std::uint32_t c) override;
  std::int32_t QueryEntry(std::uint16_t* key, std::uint16_t* value, std::uint8_t* third) override;
  // `usage` is the button index (0 to 19) here.
  std::int32_t HandleButtonEvent(std::uint32_t usage, bool pressed, std::uint32_t* messageValue) override;
  std::int32_t HandleDeviceReport() override;

  // Reads model and serial number and applies the model's settings; 0 when
  // the command interface cannot be opened.
  virtual std::int32_t OpenCommandInterface();

 protected:
  // Whether the device identifier is that of the model with `qmx`.
  bool IsModel(std::uint16_t qmx);

 private:
  void ApplyModelSettings();
  void HandleBarcodeEvents(const std::uint8_t* report);

  CommandInterface m_commandInterface;
  // Read by the input report thread for every event's identifier.
  std::atomic<std::uint16_t> m_wQMXNumber{0};
  char m_szSerialNumber[CommandInterface::kSerialLength + 2] = {};
  bool m_bFirstOpen = true;
  BarcodeAssembly m_barcode;
  // Button state, play state, sequences, direct mode and the form of handling.
  Talvio2ButtonHandling m_buttons{
      {*this, ButtonMessages(), Report(), kFirstButton, kLastButton, "mvkusblb\\KorvaneDevices"}};
};

// The bar-code variant: only its device-type keys differ.
class UsbTalvio2BarcodeHidDevice : public UsbTalvio2HidDevice {
 public:
  ~UsbTalvio2BarcodeHidDevice() override;
  const char* GetDeviceType() override;
};

}  // namespace hestora::mvkusblb
