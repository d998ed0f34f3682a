// The button handling of the Talvio II, which the later TRX recorders share:
// a button report's two bytes of button bits turned into presses and
// releases by button index, each sent as a button message in the
// international or the US form (sequences for the message-6 button, the
// slide switch filtered when several buttons change at once, direct mode).
//
// It works on the owning device's button table, previous button state,
// filter flag and state number, and sends through the device. Runs on the
// device's input report thread; the flags callers set are atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "mvkusblb/device/UsbHidDevice.h"
#include "mvkusblb/models/ButtonModes.h"
#include "platform/registry/registry.h"

namespace hestora::mvkusblb {

class Talvio2ButtonHandling {
 public:
  static constexpr std::size_t kButtons = UsbHidDevice::kMaxUsages;

  // What of the owning device the handling reads and writes: its button
  // table and its input report state (whose previousUsages hold the
  // previous button state, 0 or 1 per index, not usages), both on the input
  // report thread.
  struct Owner {
    UsbHidDevice& device;
    const std::uint32_t (&messages)[kButtons];
    InputReportState& report;
    std::uint32_t firstButton;
    std::uint32_t lastButton;
    const char* logUnit;  // the owner's unit in the log
  };

  explicit Talvio2ButtonHandling(Owner owner) : m_owner(owner) {}

  // One button report: `low` holds indices 1 to 8, `high` 11 to 18 (bit 0
  // the first); indices 9 and 19 repeat bit 7 of their byte. Releases are
  // handled before presses.
  void HandleButtonReport(std::uint8_t low, std::uint8_t high);
  // One changed index: the international or the US form.
  void HandleButtonEvent(std::uint32_t index, bool pressed, std::uint32_t& out);

  // Buttons newly down in the last report, not counting message 22.
  std::uint32_t ChangesInReport() const { return m_dwChangesInReport; }
  bool PlayStateActive() const { return m_bPlayStateActive; }

  // The direct-mode and sequence operations of both models that share it.
  std::int32_t SetDirectMode(std::uint32_t value);
  std::int32_t GetDirectMode(std::uint32_t* value) const;
  void SaveConfigurationValues(platform::HKEY key) const;
  void LoadConfigurationValues(platform::HKEY key);

  ButtonModes modes;
  // FALSE: the US form. Set once, at the first open, by the model.
  bool intButtonHandling = true;

 private:
  void HandleButtonEventInt(std::uint32_t index, bool pressed, std::uint32_t& out);
  void HandleButtonEventUs(std::uint32_t index, bool pressed, std::uint32_t& out);
  void FilterUsageListsInt();
  void FilterUsageListsUs();
  void UnpackButtonBits(std::uint8_t bits, std::uint32_t first, std::uint32_t end);
  void UpdateLastState(std::uint32_t message);
  void Send(std::uint32_t message) { m_owner.device.SendDeviceData(HID_EVENT_BUTTON, message); }
  std::uint32_t MessageOf(std::uint32_t index) const { return index < kButtons ? m_owner.messages[index] : 0; }

  Owner m_owner;
  std::uint16_t m_wButtonState[kButtons] = {};
  std::uint32_t m_dwChangesInReport = 0;
  bool m_bPlayStateActive = false;
  std::uint32_t m_dwRememberedMessage = 0;
};

}  // namespace hestora::mvkusblb
