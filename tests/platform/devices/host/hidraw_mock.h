// HID devices emulated under umockdev for the host backend: a USB device,
// its HID device with a report descriptor, ids and unique id, and the hidraw
// node, whose far end the test holds as the device: it reads what the
// program writes and writes the input reports. Uevents reach udev monitors.
// Needs the umockdev preload library (run under umockdev-wrapper).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hestora::devices::testing {

struct EmulatedHid {
  std::string usbDevice;  // its place on the bus, "1-2"
  int address = 2;        // the kernel's device number of this plug-in
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint16_t bcdDevice = 0x0100;
  std::string uniqueId;  // HID_UNIQ
  std::vector<std::uint8_t> descriptor;
};

class HidrawMock {
 public:
  HidrawMock();
  ~HidrawMock();
  HidrawMock(const HidrawMock&) = delete;
  HidrawMock& operator=(const HidrawMock&) = delete;

  bool Active() const;

  // Adds the device with node "hidraw<minor>"; with `announce`, udev
  // monitors hear of the hidraw node.
  void Add(const EmulatedHid& device, int minor, bool announce = false);
  // Takes the device away (with a remove uevent); its open nodes hang up.
  // umockdev cannot give the same node number to a later device.
  void Remove(int minor);

  // Adds another sysfs device to the same test bed, from a umockdev
  // record ("P: /devices/...\nE: SUBSYSTEM=...\n"), e.g. a disk of one of
  // the devices.
  void AddRecord(const std::string& record);

  // From now on the node belongs to root alone (mode 0600), while the rest
  // of the test bed may be read by anyone: a user other than root is
  // refused the node as on a machine without the udev rules. Needs root.
  void RestrictNode(int minor);

  // The device sends one input report (as hidraw gives it: with its id only
  // when the device uses ids).
  void SendInput(int minor, const std::vector<std::uint8_t>& report);
  // From now until the node is removed or the program's last handle of it
  // closes, the device answers (a node that no handle holds open has hung
  // up, so call it after the program's open): each output
  // report of `outputSize` bytes that the program writes goes to `answer`
  // (on a thread of the mock's), and the input reports it returns are sent
  // in order. ReceiveOutput must not be used on that node meanwhile.
  using Answerer = std::function<std::vector<std::vector<std::uint8_t>>(const std::vector<std::uint8_t>& output)>;
  void Answer(int minor, std::size_t outputSize, Answerer answer);

  // What the program wrote, `size` bytes, waiting at most `within`.
  std::vector<std::uint8_t> ReceiveOutput(int minor, std::size_t size,
                                          std::chrono::milliseconds within = std::chrono::milliseconds(500));

  struct Impl;

 private:
  std::unique_ptr<Impl> m_impl;
};

}  // namespace hestora::devices::testing
