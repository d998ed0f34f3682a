// A plain, synchronous access object for one more HID collection of a device:
// raw writes and reads of whole reports, no thread, no callback. One thread
// at a time uses it (the manager's caller, under the manager's lock); reads
// block until the device sends a report or the platform's read limit passes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mvkusblb/device/HidCollection.h"

namespace hestora::mvkusblb {

class HidInterface {
 public:
  HidInterface();
  HidInterface(const HidInterface&) = delete;
  HidInterface& operator=(const HidInterface&) = delete;

  virtual ~HidInterface();
  virtual std::int32_t OpenHidDevice(const char* devicePath, bool openAsync);
  virtual std::int32_t FillDeviceInfo();
  // 1 when nothing was open, 0 after closing.
  virtual std::int32_t CloseHidDevice();
  virtual std::int32_t WriteToDevice(std::uint32_t value);
  // Sends `data` as the report after its id byte. The caller's frame holds
  // `dataLength` bytes: at most that many are copied, the rest of the report
  // is zero. Non-zero when the whole report was written.
  virtual std::int32_t WriteCustomData(const std::uint8_t* data, std::size_t dataLength);
  // Byte 0 times 256 plus byte 1 of the next report; on a failed read the
  // value is the last error.
  virtual std::int32_t ReadFromDevice(std::uint32_t ignored, std::uint32_t* value);
  // The next whole report without its id byte into the caller's frame of
  // `bufferLength` bytes, cut to fit it. 1 when a whole report was read.
  virtual std::int32_t ReadCustomData(std::uint8_t* buffer, std::size_t bufferLength);
  virtual platform::HANDLE OpenAndFillDeviceInfo(const char* devicePath, bool openAsync);

  const platform::HIDP_CAPS& Caps() const { return m_collection.m_Caps; }
  bool IsOpen() const { return m_collection.m_hDevice != platform::INVALID_HANDLE_VALUE; }

 protected:
  HidCollection m_collection{"mvkusblb\\HidInterface"};
};

}  // namespace hestora::mvkusblb
