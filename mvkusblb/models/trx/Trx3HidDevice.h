// The later TRX recorder: its model (QMX number), serial number and firmware
// version read over its command interface at the first open, the model as
// its device identifier and device-type key, its buttons (the Talvio II's
// handling) and bar codes turned into callback events, its LEDs, command
// modes, clock, settings blocks and extended commands, and the drive of its
// mass-storage volume, reported with event 5 after registration.
//
// Threads: everything that uses the command interface, and registration,
// runs on the manager's caller or the notification thread, inside the
// manager's lock; report handling runs on the input report thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "mvkusblb/models/talvio2/Talvio2ButtonHandling.h"
#include "mvkusblb/models/trx/Trx3CommandInterface.h"
#include "mvkusblb/device/UsbHidDevice.h"

namespace hestora::mvkusblb {

class Trx3HidDevice : public UsbHidDevice {
 public:
  static constexpr std::uint32_t kFirstButton = 1;
  static constexpr std::uint32_t kLastButton = 15;

  // Drive searches per registration, and the pause after each that fails.
  static constexpr int kDriveSearches = 5;
  static constexpr std::uint32_t kDriveSearchPauseMs = 100;
  // Registrations re-posted before the device is given up as driveless.
  static constexpr std::uint32_t kMaxDriveAttempts = 100;
  // What each re-posted registration stands for in the log.
  static constexpr std::uint32_t kMsPerDriveAttempt = 500;

  Trx3HidDevice();
  ~Trx3HidDevice() override;

  std::int32_t OpenHidDevice(const char* devicePath, platform::DEVINST devInst, bool openAsync) override;
  std::int32_t CloseHidDevice() override;
  // QMX number × 65536 + vendor id.
  std::uint32_t GetVendorProductId() override;
  const char* GetDeviceType() override;
  std::int32_t SetLedMode(std::uint32_t dwLedMode) override;
  std::int32_t DisplayState(std::uint32_t dwState) override;
  std::int32_t SetCommandMode(std::uint32_t dwParam, std::uint32_t dwMode) override;
  std::int32_t AssignButtonToMessage(std::uint32_t button, std::uint32_t message, std::uint32_t third) override;
  void SaveConfigurationValues(platform::HKEY key) override;
  void LoadConfigurationValues(platform::HKEY key) override;
  std::int32_t SetDirectMode(std::uint32_t value) override;
  std::int32_t GetDirectMode(std::uint32_t* value) override;
  std::int32_t AddDeviceInfo(std::uint32_t infoCode) override;
  std::int32_t GetQMXNumber(std::uint16_t* number) override;
  std::int32_t SetQMXNumber(std::uint16_t number) override;
  std::int32_t GetSerialNumber(std::string* text) override;
  std::int32_t SetSerialNumber(const std::string& text) override;
  std::int32_t GetProductString(std::string* text) override;
  std::int32_t SetProductString(const std::string& text) override;
  std::int32_t GetFeatureIdentifier(std::uint32_t* value) override;
  std::int32_t SetFeatureIdentifier(std::uint32_t value) override;
  std::int32_t SetLED(std::uint32_t led, std::uint32_t bank, std::uint32_t value) override;
  // 0x20 when byte 52 of the settings block is set; `value` stays otherwise.
  std::int32_t GetOptionValue(std::uint32_t* value) override;
  std::int32_t SetOptionValue(std::uint32_t value) override;
  std::int32_t SetEntry(std::uint32_t a, std::uint32_t b, std::uint32_t c) override;
  std::int32_t QueryEntry(std::uint16_t* key, std::uint16_t* value, std::uint8_t* third) override;
  // `block` holds 64 bytes.
  std::int32_t TransferSettings(std::uint32_t settingsId, std::uint8_t* block) override;
  // The texts read come back terminated: 1104 needs 17 bytes in `first` and
  // 5 in `second`, 1100 and 1102 5 in `first`; 1105 sends 16 bytes of each,
  // 1106 16 of `second`, 1101 4 of `first`, 1103 4 of each, 1107 12 of
  // `first`; 1108 answers in the first byte of `first`.
  std::int32_t SetCommandModeEx(std::uint32_t id, std::uint8_t* first, std::uint8_t* second) override;
  std::int32_t HandleButtonEvent(std::uint32_t usage, bool pressed, std::uint32_t* messageValue) override;
  std::int32_t RegisterHidDevice(platform::HWND notifyWindow) override;
  std::int32_t HandleDeviceReport() override;

  // Reads the identity block, applies the model and looks for the drive
  // (without event 5); 0 when the command interface cannot be opened.
  virtual std::int32_t OpenCommandInterface();

  // Up to kDriveSearches searches for the drive, into m_szDrivePath; with
  // `sendEvent`, a found drive is reported as event 5.
  bool FindRecorderDrive(bool sendEvent);

  // Tests shorten the pause between drive searches.
  static void SetDriveSearchPause(std::uint32_t milliseconds) { s_drivePauseMs = milliseconds; }

 private:
  static constexpr std::size_t kBarcodeBuffer = 255;

  bool IsModel(std::uint16_t qmx);
  void HandleBarcodeReport(const std::uint8_t* report);

  Trx3CommandInterface m_commandInterface;
  // Read by the input report thread for every event's identifier.
  std::atomic<std::uint16_t> m_wQMXNumber{0};
  char m_szSerialNumber[Trx3CommandInterface::kMaxSerialDigits + 1] = {};
  bool m_bFirstOpen = true;
  std::uint8_t m_szBarcode[kBarcodeBuffer] = {};
  Talvio2ButtonHandling m_buttons{
      {*this, ButtonMessages(), Report(), kFirstButton, kLastButton, "mvkusblb\\TrxDevices"}};

  // Registrations of this recorder that looked for its drive.
  std::uint32_t m_nDriveAttempts = 1;

  // Process-wide, shared by every recorder of this class, and guarded by the
  // manager's lock that every call comes in under.
  static std::int32_t s_nClockCounter;
  static std::atomic<std::uint32_t> s_drivePauseMs;
};

}  // namespace hestora::mvkusblb
