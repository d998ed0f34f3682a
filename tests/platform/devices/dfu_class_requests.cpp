/*
 * Answers USB control requests of the DFU class with a simulated device. Request type, request
 * number and length pick one branch, which passes the request on as a driver control code or a
 * direct device call. The result is false both for a request that no branch accepts and for one
 * the device fails, and in is empty in either case.
 */
#include "tests/platform/devices/dfu_class_requests.h"

#include <cstring>
#include <span>

#include "platform/devices/dfu_driver.h"

namespace hestora::devices::testing {

namespace dfu = platform::dfu;

bool AnswerDfuClassRequest(sim::SimDfuDevice& device, const SetupPacket& setup, const std::uint8_t* out,
                           std::vector<std::uint8_t>& in) {
  in.clear();
  if (setup.index != 0) return false;
  dfu::DfuTransferBuffer transfer{};
  transfer.wBlockNum = setup.value;
  transfer.wLength = setup.length;
  std::uint32_t returned = 0;
  std::uint32_t error = 0;
  // For a download, out must hold setup.length bytes; the length is checked before they are
  // copied.
  if (setup.requestType == 0x21 && setup.request == 1 && setup.length <= dfu::kBlockSize) {
    std::memcpy(transfer.data, out, setup.length);
    error = device.OnRequest(
        {0,
         dfu::IOCTL_DFU_DOWNLOAD,
         std::span(reinterpret_cast<const std::uint8_t*>(&transfer), dfu::DownloadInputSize(setup.length)),
         {}},
        returned);
  } else if (setup.requestType == 0xA1 && setup.request == 2 && setup.length <= dfu::kBlockSize) {
    // Input and output share one buffer: the block number is read from its header, and the
    // device's answer goes into its data part.
    error = device.OnRequest({0, dfu::IOCTL_DFU_UPLOAD,
                              std::span(reinterpret_cast<const std::uint8_t*>(&transfer), dfu::kTransferBufferSize),
                              std::span(transfer.data, setup.length)},
                             returned);
    in.assign(transfer.data, transfer.data + returned);
  } else if (setup.requestType == 0xA1 && setup.request == 3 && setup.length == 6) {
    std::uint8_t status[6];
    error = device.OnRequest({0, dfu::IOCTL_DFU_GETSTATUS, {}, std::span(status)}, returned);
    in.assign(status, status + returned);
  } else if (setup.requestType == 0x21 && setup.request == 4 && setup.length == 0) {
    error = device.OnRequest({0, dfu::IOCTL_DFU_CLRSTATUS, {}, {}}, returned);
  } else if (setup.requestType == 0xA1 && setup.request == 5 && setup.length == 1) {
    std::uint8_t state = 0;
    error = device.GetState(state);
    if (error == 0) in.assign(1, state);
  } else if (setup.requestType == 0x21 && setup.request == 6 && setup.length == 0) {
    error = device.Abort();
  } else {
    return false;
  }
  // The upload and status branches fill in before the error is looked at, so it is emptied again
  // here.
  if (error != 0) in.clear();
  return error == 0;
}

}  // namespace hestora::devices::testing
