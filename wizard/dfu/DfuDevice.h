// One device in firmware-upgrade mode, reached through the DFU driver: the
// lookup among present DFU interfaces, the driver's requests and the two
// transfer loops. The wizard's download page and the command-line program
// both load through it; each tells the user what failed in its own way,
// through the message sink, which gets the same texts in the same order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/devices/device_io.h"
#include "platform/devices/dfu_driver.h"
#include "platform/devices/setupapi.h"

namespace hestora::wizard {

// Watches a transfer loop block by block.
class TransferObserver {
 public:
  virtual ~TransferObserver() = default;
  // After each block: the image bytes sent or read back so far.
  virtual void BlockDone(std::uint64_t bytes) = 0;
  // Asked after each block's requests: true ends the loop there, with
  // nothing more sent.
  virtual bool StopRequested() { return false; }
};

class CDfuDevice {
 public:
  using MessageSink = std::function<void(const std::string&)>;

  explicit CDfuDevice(MessageSink sink);
  ~CDfuDevice();  // closes the handle
  CDfuDevice(const CDfuDevice&) = delete;
  CDfuDevice& operator=(const CDfuDevice&) = delete;

  // From now on only DFU interfaces of this physical device (their parent's
  // instance id) are looked at; empty: the first present one, whichever.
  void RestrictToParent(std::string parentInstanceId) { m_parent = std::move(parentInstanceId); }

  // Opens the first present DFU interface (of the chosen device), closing the
  // handle held before; true when a handle is open.
  bool Find();
  void Close();
  bool IsOpen() const { return m_hDevice != platform::INVALID_HANDLE_VALUE; }

  // Each tells its failure (ClearStatus tells none). GetStatus gives the
  // status record to `status` when one is given.
  bool GetStatus(platform::dfu::DfuStatusRecord* status = nullptr);
  bool ClearStatus();
  bool Reset();
  // Sends the image in numbered 64-byte blocks, a status request after each,
  // and a final zero-length block. A file that cannot be read to its end
  // fails the download with a message naming it, before the final block.
  bool Download(const std::string& imagePath, TransferObserver* observer = nullptr);
  // Reads the image back and compares it with the file; a differing block
  // fails the check, which still reads on to the end.
  bool Check(const std::string& imagePath, TransferObserver* observer = nullptr);

  // Whether the last loop ended because its observer asked it to.
  bool Stopped() const { return m_bStopped; }
  // The system error code of the last request that failed (0: none yet).
  std::uint32_t LastRequestError() const { return m_dwLastError; }

  // A message of the caller's own, through the same sink.
  void Tell(const std::string& text) const { m_sink(text); }

 private:
  platform::HANDLE OpenInterface(platform::HDEVINFO deviceInfoSet, platform::SP_DEVICE_INTERFACE_DATA* interfaceData);
  bool Control(std::uint32_t code, const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
               std::uint32_t* returned = nullptr);
  // The transfer loops; each returns the message that ends it in failure, or
  // an empty text.
  std::string SendImage(const std::string& imagePath, TransferObserver* observer);
  std::string CompareImage(const std::string& imagePath, TransferObserver* observer);

  MessageSink m_sink;
  std::string m_parent;
  platform::HANDLE m_hDevice = platform::INVALID_HANDLE_VALUE;
  bool m_bStopped = false;
  std::uint32_t m_dwLastError = 0;
};

// Counts the present DFU interfaces into count. On an enumeration failure
// tells "Error trying to find the DFU interface.", sets count to 0 and
// returns false.
bool CountDfuDevices(int& count, const CDfuDevice::MessageSink& sink);

// The instance id of the physical device that the device node of an
// interface belongs to (its parent), or empty.
std::string ParentInstanceOf(platform::DEVINST devInst);

}  // namespace hestora::wizard
