/*
 * Builds emulated USB devices with hidraw nodes in a umockdev test bed and plays the device's end
 * of each node. Add writes the sysfs records from the USB device down to the node and remembers
 * their paths under the hidraw number; Remove uses them to take the device away again. SendInput,
 * ReceiveOutput and the thread behind Answer work on the one descriptor that the test bed holds
 * for a node, so a node must be added first and its thread stopped before that descriptor changes
 * or goes.
 */
#include "hidraw_mock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <umockdev.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <thread>

namespace hestora::devices::testing {

namespace {

std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

}  // namespace

// The device's side of one node that answers: a thread reading its end
// until told to stop through an eventfd.
class Answering {
 public:
  Answering(int fd, std::size_t outputSize, HidrawMock::Answerer answer)
      : m_stop(eventfd(0, EFD_CLOEXEC)), m_thread([=, this] { Run(fd, outputSize, answer); }) {}
  ~Answering() {
    const std::uint64_t one = 1;
    // The write makes the eventfd readable, which wakes poll. The thread sees it only there, so
    // join also waits for an answer still being worked out, and the eventfd is closed after the
    // thread has stopped using it.
    if (write(m_stop, &one, sizeof one) != sizeof one) std::perror("stopping the emulated device");
    m_thread.join();
    close(m_stop);
  }

 private:
  void Run(int fd, std::size_t outputSize, const HidrawMock::Answerer& answer) {
    std::vector<std::uint8_t> pending;
    for (;;) {
      pollfd waits[] = {{fd, POLLIN, 0}, {m_stop, POLLIN, 0}};
      if (poll(waits, 2, -1) < 0 || waits[1].revents != 0) return;
      std::uint8_t chunk[256];
      const ssize_t n = read(fd, chunk, sizeof chunk);
      // Also the end when the program has closed its last handle: the thread does not wait for a
      // new open.
      if (n <= 0) return;
      pending.insert(pending.end(), chunk, chunk + n);
      // The node delivers a byte stream without report borders, so reports are cut by size: with
      // outputSize 64, 100 bytes give one report and leave 36 for the next. outputSize must be
      // above 0, or the loop would not end.
      while (pending.size() >= outputSize) {
        const std::vector<std::uint8_t> output(pending.begin(), pending.begin() + outputSize);
        pending.erase(pending.begin(), pending.begin() + outputSize);
        for (const auto& input : answer(output))
          if (write(fd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) return;
      }
    }
  }

  // Declared before m_thread, since members are initialized in this order and the thread polls it
  // from its start.
  int m_stop;
  std::thread m_thread;
};

struct HidrawMock::Impl {
  UMockdevTestbed* testbed = nullptr;
  std::map<int, std::vector<std::string>> added;  // sysfs paths by hidraw number, parents first
  std::map<int, std::unique_ptr<Answering>> answering;

  void AddRecord(const std::string& record) {
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed, record.c_str(), &error)) {
      const std::string message = error ? error->message : "unknown";
      g_clear_error(&error);
      throw std::runtime_error("umockdev cannot add a device: " + message + "\n" + record);
    }
  }

  // The descriptor stays the test bed's: callers use it and do not close it.
  int DeviceFd(int minor) const {
    const int fd = umockdev_testbed_get_dev_fd(testbed, ("/dev/hidraw" + std::to_string(minor)).c_str());
    if (fd < 0) throw std::runtime_error("no emulated node hidraw" + std::to_string(minor));
    return fd;
  }
};

HidrawMock::HidrawMock() : m_impl(std::make_unique<Impl>()) {
  m_impl->testbed = umockdev_testbed_new();
  // The root hub under which Add places its devices, so it must be there first. In a record the
  // escaped \\n is part of the attribute's value, the plain one ends the line.
  m_impl->AddRecord("P: /devices/usb1\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: busnum=1\\n\nA: devnum=1\\n\n");
}

HidrawMock::~HidrawMock() {
  // The threads still read the test bed's descriptors; without this they would run on until m_impl
  // is destroyed, after the test bed is given back.
  m_impl->answering.clear();
  g_object_unref(m_impl->testbed);
}

bool HidrawMock::Active() const { return umockdev_in_mock_environment(); }

void HidrawMock::Add(const EmulatedHid& device, int minor, bool announce) {
  const std::string usb = "/devices/usb1/" + device.usbDevice;
  const std::string interface = usb + "/" + device.usbDevice + ":1.0";
  char hidName[32];
  std::snprintf(hidName, sizeof hidName, "0003:%04X:%04X.%04X", device.vendorId, device.productId, minor + 1);
  const std::string hid = interface + "/" + hidName;
  const std::string name = "hidraw" + std::to_string(minor);
  const std::string hidraw = hid + "/hidraw/" + name;
  m_impl->AddRecord("P: " + usb + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: busnum=1\\n\nA: devnum=" +
                    std::to_string(device.address) + "\\n\nA: idVendor=" + Hex4(device.vendorId) +
                    "\\n\nA: idProduct=" + Hex4(device.productId) + "\\n\nA: bcdDevice=" + Hex4(device.bcdDevice) +
                    "\\n\n");
  m_impl->AddRecord("P: " + interface + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nA: bInterfaceClass=03\\n\n");
  char hidId[64];
  std::snprintf(hidId, sizeof hidId, "0003:%08X:%08X", device.vendorId, device.productId);
  m_impl->AddRecord("P: " + hid + "\nE: SUBSYSTEM=hid\nE: HID_ID=" + hidId + "\nE: HID_UNIQ=" + device.uniqueId + "\n");
  m_impl->AddRecord("P: " + hidraw + "\nN: " + name + "\nE: SUBSYSTEM=hidraw\nE: DEVNAME=/dev/" + name + "\n");
  // umockdev's node is a terminal of its own: its number is what an open
  // node shows, so that is the number the hidraw device must have.
  struct stat status {};
  const int fd = open(("/dev/" + name).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 || fstat(fd, &status) != 0) throw std::runtime_error("umockdev's node /dev/" + name + " cannot be opened");
  close(fd);
  // Followed by a parenthesis, major and minor are the macros of sys/sysmacros.h, not the
  // variables of the same name; minor itself remains the hidraw number.
  const std::string major = std::to_string(major(status.st_rdev));
  const std::string minorNumber = std::to_string(minor(status.st_rdev));
  umockdev_testbed_set_property(m_impl->testbed, ("/sys" + hidraw).c_str(), "MAJOR", major.c_str());
  umockdev_testbed_set_property(m_impl->testbed, ("/sys" + hidraw).c_str(), "MINOR", minorNumber.c_str());
  umockdev_testbed_set_attribute(m_impl->testbed, ("/sys" + hidraw).c_str(), "dev",
                                 (major + ":" + minorNumber + "\n").c_str());
  // Last: a node without its descriptor is not listed, so the uevents that
  // adding the records made announce nothing that cannot be opened yet.
  umockdev_testbed_set_attribute_binary(m_impl->testbed, ("/sys" + hid).c_str(), "report_descriptor",
                                        const_cast<guint8*>(device.descriptor.data()),
                                        static_cast<gint>(device.descriptor.size()));
  m_impl->added[minor] = {"/sys" + usb, "/sys" + interface, "/sys" + hid, "/sys" + hidraw};
  if (announce) umockdev_testbed_uevent(m_impl->testbed, ("/sys" + hidraw).c_str(), "add");
}

void HidrawMock::RestrictNode(int minor) {
  gchar* const rootDir = umockdev_testbed_get_root_dir(m_impl->testbed);  // ours to free
  const std::string root = rootDir;
  g_free(rootDir);
  const std::string node = root + "/dev/hidraw" + std::to_string(minor);
  if (chmod(root.c_str(), 0755) != 0 || chown(node.c_str(), 0, 0) != 0 || chmod(node.c_str(), 0600) != 0)
    throw std::runtime_error("the emulated node " + node + " cannot be given to root alone");
  // The preload reaches its ioctl emulation through this socket, also on
  // an open that fails; without access to it the process ends.
  const std::string ioctl = root + "/ioctl";
  if (chmod(ioctl.c_str(), 0755) != 0 || chmod((ioctl + "/_default").c_str(), 0666) != 0)
    throw std::runtime_error("umockdev's ioctl socket in " + ioctl + " cannot be opened to all");
}

void HidrawMock::Remove(int minor) {
  const auto found = m_impl->added.find(minor);
  if (found == m_impl->added.end()) throw std::runtime_error("no emulated hidraw" + std::to_string(minor));
  // First, so that no thread reads the descriptor while it is replaced below.
  m_impl->answering.erase(minor);
  // umockdev keeps its end of the node: put another file in its place, so
  // the node hangs up as a hidraw node of an unplugged device does.
  const int placeholder = eventfd(0, EFD_CLOEXEC);
  // dup2 closes the old end and keeps its number in use, so the number umockdev holds still names
  // an open file.
  if (placeholder < 0 || dup2(placeholder, m_impl->DeviceFd(minor)) < 0)
    throw std::runtime_error("the emulated hidraw" + std::to_string(minor) + " cannot hang up");
  close(placeholder);
  // Sent while the device is still in the test bed; then its paths go from the node up to the USB
  // device, children before parents.
  umockdev_testbed_uevent(m_impl->testbed, found->second.back().c_str(), "remove");
  for (auto path = found->second.rbegin(); path != found->second.rend(); ++path)
    umockdev_testbed_remove_device(m_impl->testbed, path->c_str());
  m_impl->added.erase(found);
}

void HidrawMock::Answer(int minor, std::size_t outputSize, Answerer answer) {
  // The right side runs first, so a missing node throws before a thread starts or an entry is
  // made.
  m_impl->answering[minor] = std::make_unique<Answering>(m_impl->DeviceFd(minor), outputSize, std::move(answer));
}
void HidrawMock::AddRecord(const std::string& record) { m_impl->AddRecord(record); }

void HidrawMock::SendInput(int minor, const std::vector<std::uint8_t>& report) {
  if (write(m_impl->DeviceFd(minor), report.data(), report.size()) != static_cast<ssize_t>(report.size()))
    throw std::runtime_error("the emulated device cannot send a report");
}

std::vector<std::uint8_t> HidrawMock::ReceiveOutput(int minor, std::size_t size, std::chrono::milliseconds within) {
  std::vector<std::uint8_t> received(size);
  std::size_t have = 0;
  const int fd = m_impl->DeviceFd(minor);
  while (have < size) {
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, static_cast<int>(within.count())) <= 0) break;
    // Asks for no more than is missing, so bytes of a following report stay for the next call.
    const ssize_t n = read(fd, received.data() + have, size - have);
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  // After a timeout or a hang-up this is shorter than size, possibly empty, and no error is
  // raised.
  received.resize(have);
  return received;
}

}  // namespace hestora::devices::testing
