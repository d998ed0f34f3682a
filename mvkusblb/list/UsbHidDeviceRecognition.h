// The recognition table of the device list: which vendor and product ids are
// the maker's devices, under which condition a collection becomes a device
// object, the text logged for it and the class created.
#pragma once

#include <cstdint>
#include <memory>

#include "mvkusblb/device/UsbHidDevice.h"

namespace hestora::mvkusblb {

enum class RecognitionRule : std::uint8_t {
  Always,
  // Caps UsagePage 0xFFA0, Usage 1: the Talvio II's command collection.
  VendorCollection,
  // Caps UsagePage 0x000C, Usage 1: the older Talvio's consumer collection.
  ConsumerCollection,
  // The TRX interface rule: the main collection (16 input button caps) makes
  // the object, the command interface (8) waits in the child table.
  TrxInterface,
  // Rule A: a 4-byte input report is a bar-code scanner, anything else the
  // recorder.
  BarcodeA,
  // Rule B: the TRX interface rule, then the bar-code check.
  BarcodeB,
};

// Null for a recognised model whose class does not exist yet: its collections
// are recognised and logged and create nothing.
using DeviceFactory = UsbHidDevicePtr (*)(std::uint16_t productId);

struct RecognitionRow {
  std::uint16_t vendorId;
  std::uint16_t productId;
  RecognitionRule rule;
  const char* logText;  // null: nothing logged
  DeviceFactory create;
};

// The row of a vendor and product id, or null for every other device.
const RecognitionRow* FindRecognitionRow(std::uint16_t vendorId, std::uint16_t productId);

}  // namespace hestora::mvkusblb
