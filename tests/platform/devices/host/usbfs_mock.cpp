/*
 * Emulates USB devices on a umockdev test bed and answers the ioctls made on their nodes. AddNode
 * describes a device to the test bed and, if it has a model, connects its node to OnIoctl, which
 * passes each request to Handle. A submitted control transfer is carried out at once by the model,
 * and its result waits in the node's queue until a reap request collects it. Requests arrive on
 * the test bed's thread while the test calls the public methods, so one mutex guards the queues,
 * the recorded setups, the reset count and the unplugged flag.
 */
#include "usbfs_mock.h"

#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <umockdev.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <deque>
#include <stdexcept>

#include "platform/devices/dfu_driver.h"

namespace hestora::devices::testing {

namespace dfu = platform::dfu;

namespace {

// Two lowercase digits a byte, without separators: 18, 1 becomes "1201".
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  // Two digits and the terminating null.
  char digits[3];
  for (const std::uint8_t b : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", b);
    text += digits;
  }
  return text;
}

// Device descriptor, then one configuration with one interface.
std::vector<std::uint8_t> Descriptors(std::uint16_t vendorId, std::uint16_t productId, std::uint8_t deviceClass,
                                      std::uint8_t interfaceClass, std::uint8_t subclass, std::uint8_t protocol) {
  auto lo = [](std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
  auto hi = [](std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); };
  // USB puts the low byte first, so vendor 0x1D6B is stored as 6B 1D.
  std::vector<std::uint8_t> d = {
      18,   1,    0x00, 0x02, deviceClass, 0, 0, 64, lo(vendorId), hi(vendorId), lo(productId), hi(productId),
      0x00, 0x01, 0,    0,    0,           1};
  // The total length 27 is this descriptor, the interface and the functional descriptor at 9 bytes
  // each; it has to change when one of them grows or another is added.
  const std::vector<std::uint8_t> config = {9, 2, 27, 0, 1, 1, 0, 0x80, 50};
  // No endpoints are declared, so all traffic goes through control transfers on endpoint 0.
  const std::vector<std::uint8_t> interface = {9, 4, 0, 0, 0, interfaceClass, subclass, protocol, 0};
  // DFU functional descriptor: can download and upload, manifestation tolerant, 64-byte transfers.
  const std::vector<std::uint8_t> functional = {9, 0x21, 0x07, 0xFF, 0x00, 64, 0, 0x00, 0x01};
  d.insert(d.end(), config.begin(), config.end());
  d.insert(d.end(), interface.begin(), interface.end());
  d.insert(d.end(), functional.begin(), functional.end());
  return d;
}

// A finished transfer that has not been reaped. It owns one reference to the urb and one to the
// buffer, which either the reap or the destructor of UsbfsMock gives back.
struct Completed {
  UMockdevIoctlData* urb;
  UMockdevIoctlData* buffer;  // kept until the reap writes into it
  int status;
  int actualLength;
  std::vector<std::uint8_t> in;  // data stage of an IN transfer
};

}  // namespace

struct UsbfsMock::Impl {
  struct Node {
    // Set last: the ioctl thread finds the node through glib, whose own
    // hand-over the thread sanitizer cannot see.
    std::atomic<Impl*> owner{nullptr};
    std::shared_ptr<sim::SimDfuDevice> model;
    UMockdevIoctlBase* handler = nullptr;
    std::deque<Completed> completed;
  };

  UMockdevTestbed* testbed = nullptr;
  // Held by pointer, because the signal handler keeps each node's address while this vector grows.
  std::vector<std::unique_ptr<Node>> nodes;
  mutable std::mutex mutex;
  std::vector<SetupPacket> setups;
  int usbResets = 0;
  bool unplugged = false;

  static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
    auto* node = static_cast<Node*>(data);
    // The acquire pairs with the release store in AddNode, so the model set before that store is
    // visible here.
    return node->owner.load(std::memory_order_acquire)->Handle(*node, client);
  }

  // Returns TRUE when the request has been answered and FALSE to leave it to umockdev. The lock is
  // held for the whole request, including the call into the model.
  gboolean Handle(Node& node, UMockdevIoctlClient* client) {
    std::lock_guard lock(mutex);
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    switch (request) {
      case USBDEVFS_GET_CAPABILITIES: {
        UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(guint32), nullptr);
        *reinterpret_cast<guint32*>(caps->data) = USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
        umockdev_ioctl_data_unref(caps);
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
      }
      case USBDEVFS_CLAIMINTERFACE:
      case USBDEVFS_RELEASEINTERFACE:
      case USBDEVFS_DISCONNECT_CLAIM:
      case USBDEVFS_IOCTL:
        // Claims are not tracked: these requests succeed without any effect until Unplug, and then
        // fail with ENODEV.
        umockdev_ioctl_client_complete(client, unplugged ? -1 : 0, unplugged ? ENODEV : 0);
        return TRUE;
      case USBDEVFS_SETINTERFACE: {
        // The one interface has only alternate setting 0.
        UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_setinterface), nullptr);
        const auto* setting = reinterpret_cast<const usbdevfs_setinterface*>(data->data);
        // Worked out before the unref, since setting points into that data.
        const bool known = setting->interface == 0 && setting->altsetting == 0;
        umockdev_ioctl_data_unref(data);
        if (unplugged)
          umockdev_ioctl_client_complete(client, -1, ENODEV);
        else
          umockdev_ioctl_client_complete(client, known ? 0 : -1, known ? 0 : EINVAL);
        return TRUE;
      }
      case USBDEVFS_GETDRIVER:
        // ENODATA is how usbfs says that no kernel driver is bound to the interface.
        umockdev_ioctl_client_complete(client, -1, ENODATA);
        return TRUE;
      case USBDEVFS_RESET: {
        ++usbResets;
        std::uint32_t returned = 0;
        // The model goes through its own reset too, so its DFU state follows the bus.
        node.model->OnRequest({0, dfu::IOCTL_DFU_RESET, {}, {}}, returned);
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
      }
      case USBDEVFS_SUBMITURB:
        return Submit(node, client, arg);
      case USBDEVFS_REAPURB:
      case USBDEVFS_REAPURBNDELAY: {
        // Neither form of reap waits here; an empty queue gives EAGAIN. Results queued before
        // Unplug can still be collected, as only new submissions are refused.
        if (node.completed.empty()) {
          umockdev_ioctl_client_complete(client, -1, EAGAIN);
          return TRUE;
        }
        Completed done = std::move(node.completed.front());
        node.completed.pop_front();
        auto* urb = reinterpret_cast<usbdevfs_urb*>(done.urb->data);
        urb->status = done.status;
        urb->actual_length = done.actualLength;
        // The buffer starts with the 8-byte setup packet, and the data stage follows it.
        if (!done.in.empty()) std::memcpy(static_cast<std::uint8_t*>(urb->buffer) + 8, done.in.data(), done.in.size());
        UMockdevIoctlData* pointer = umockdev_ioctl_data_resolve(arg, 0, sizeof(gpointer), nullptr);
        // A reap hands back the address of the urb that was submitted, by which the caller
        // recognises its transfer.
        umockdev_ioctl_data_set_ptr(pointer, 0, done.urb);
        umockdev_ioctl_client_complete(client, 0, 0);
        umockdev_ioctl_data_unref(pointer);
        // These are the two references that Submit took.
        umockdev_ioctl_data_unref(done.buffer);
        umockdev_ioctl_data_unref(done.urb);
        return TRUE;
      }
      case USBDEVFS_DISCARDURB:
        // Transfers complete at once, so there is never one to discard.
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return TRUE;
      default:
        return FALSE;
    }
  }

  // Queues the outcome of a control transfer. A stall does not fail the submission itself: the
  // ioctl succeeds and the reaped urb carries the error, as with a real device.
  gboolean Submit(Node& node, UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    if (unplugged) {
      umockdev_ioctl_client_complete(client, -1, ENODEV);
      return TRUE;
    }
    UMockdevIoctlData* urbData = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
    auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
    // The setup packet alone takes 8 bytes, and it is read without further checks below.
    if (urb->type != USBDEVFS_URB_TYPE_CONTROL || urb->buffer_length < 8) {
      umockdev_ioctl_data_unref(urbData);
      umockdev_ioctl_client_complete(client, -1, EINVAL);
      return TRUE;
    }
    UMockdevIoctlData* buffer =
        umockdev_ioctl_data_resolve(urbData, offsetof(usbdevfs_urb, buffer), urb->buffer_length, nullptr);
    const std::uint8_t* b = buffer->data;
    // The 16-bit fields are little-endian: a length sent as 40 00 is 64.
    const SetupPacket setup{b[0], b[1], static_cast<std::uint16_t>(b[2] | b[3] << 8),
                            static_cast<std::uint16_t>(b[4] | b[5] << 8), static_cast<std::uint16_t>(b[6] | b[7] << 8)};
    // Recorded before the model answers, so stalled requests are listed as well, but not those
    // refused above.
    setups.push_back(setup);
    Completed done{urbData, buffer, 0, 0, {}};
    if (!Control(node, setup, b + 8, done)) {
      done.status = -EPIPE;  // a stall
      done.actualLength = 0;
      // Drops whatever the model had filled in, so that the reap copies nothing for a stall.
      done.in.clear();
    }
    node.completed.push_back(std::move(done));
    umockdev_ioctl_client_complete(client, 0, 0);
    return TRUE;
  }

  // An OUT transfer moves its whole data stage.
  static bool Control(Node& node, const SetupPacket& setup, const std::uint8_t* out, Completed& done) {
    if (!AnswerDfuClassRequest(*node.model, setup, out, done.in)) return false;
    // The top bit of the request type marks an IN transfer, which may come back short: if 64 bytes
    // are asked for and the model gives 40, the length is 40. An OUT transfer of 64 reports 64.
    done.actualLength = (setup.requestType & 0x80) != 0 ? static_cast<int>(done.in.size()) : setup.length;
    return true;
  }

  // The ioctl handler is attached before the device is added, so a device that shows up in sysfs
  // already answers. Without a model the node gets no handler. Throws when umockdev refuses either
  // step.
  void AddNode(const std::string& sysPath, const std::string& devNode, int busNumber, int deviceNumber,
               const std::vector<std::uint8_t>& descriptors, std::shared_ptr<sim::SimDfuDevice> model) {
    auto node = std::make_unique<Node>();
    node->model = std::move(model);
    node->owner.store(this, std::memory_order_release);
    if (node->model) {
      node->handler = umockdev_ioctl_base_new();
      g_signal_connect_after(node->handler, "handle-ioctl", G_CALLBACK(&Impl::OnIoctl), node.get());
      GError* error = nullptr;
      if (!umockdev_testbed_attach_ioctl(testbed, ("/dev/" + devNode).c_str(), node->handler, &error)) {
        const std::string message = error ? error->message : "unknown";
        g_clear_error(&error);
        throw std::runtime_error("umockdev cannot emulate " + devNode + ": " + message);
      }
    }
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "E: BUSNUM=%03d\nE: DEVNUM=%03d\n", busNumber, deviceNumber);
    // P is the sysfs path, N the node, E a udev property, A a text attribute and H a binary one in
    // hex. The escaped \n belongs to the attribute's value; the real one ends the line.
    const std::string record =
        "P: " + sysPath + "\nN: " + devNode + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n" + "E: DEVNAME=/dev/" +
        devNode + "\n" + numbers + "A: busnum=" + std::to_string(busNumber) + "\\n\n" +
        "A: devnum=" + std::to_string(deviceNumber) + "\\n\n" + "A: bConfigurationValue=1\\n\nA: speed=480\\n\n" +
        "H: descriptors=" + Hex(descriptors) + "\n";
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed, record.c_str(), &error)) {
      const std::string message = error ? error->message : "unknown";
      g_clear_error(&error);
      throw std::runtime_error("umockdev cannot add " + sysPath + ": " + message);
    }
    nodes.push_back(std::move(node));
  }
};

// The root hub has no model and takes address 1. It is added first because the other devices'
// paths lie beneath it.
UsbfsMock::UsbfsMock() : m_impl(std::make_unique<Impl>()) {
  m_impl->testbed = umockdev_testbed_new();
  m_impl->AddNode("/devices/usb1", "bus/usb/001/001", 1, 1, Descriptors(0x1D6B, 0x0002, 9, 9, 0, 0), nullptr);
}

UsbfsMock::~UsbfsMock() {
  {
    // The test bed's thread fills these queues.
    std::lock_guard lock(m_impl->mutex);
    for (auto& node : m_impl->nodes) {
      for (auto& done : node->completed) {
        umockdev_ioctl_data_unref(done.buffer);
        umockdev_ioctl_data_unref(done.urb);
      }
      node->completed.clear();
    }
  }
  // Root hubs have no handler to release.
  for (auto& node : m_impl->nodes)
    if (node->handler) g_object_unref(node->handler);
  g_object_unref(m_impl->testbed);
}

// umockdev tells by where /sys leads, which only the test bed decides.
bool UsbfsMock::Active() const { return umockdev_in_mock_environment(); }

std::shared_ptr<sim::SimDfuDevice> UsbfsMock::AddDfuDevice(int port, std::uint16_t vendorId, std::uint16_t productId,
                                                           std::uint8_t protocol) {
  // Address 1 is the root hub's, so port 4 gets address 5 and the node bus/usb/001/005. Ports
  // therefore start at 1.
  return AddAt(port, port + 1, vendorId, productId, protocol);
}

std::shared_ptr<sim::SimDfuDevice> UsbfsMock::Replug(int port, int deviceNumber, std::uint16_t vendorId,
                                                     std::uint16_t productId) {
  const std::string sysPath = "/sys/devices/usb1/1-" + std::to_string(port);
  // A uevent needs the sysfs entry to exist, so the removal is announced before the entry goes and
  // the arrival after the new one is made.
  umockdev_testbed_uevent(m_impl->testbed, sysPath.c_str(), "remove");
  umockdev_testbed_remove_device(m_impl->testbed, sysPath.c_str());
  // The device comes back in DFU mode, protocol 2, with a new model; the old node stays in the
  // list until the mock is destroyed.
  auto model = AddAt(port, deviceNumber, vendorId, productId, 2);
  umockdev_testbed_uevent(m_impl->testbed, sysPath.c_str(), "add");
  return model;
}

std::shared_ptr<sim::SimDfuDevice> UsbfsMock::AddAt(int port, int deviceNumber, std::uint16_t vendorId,
                                                    std::uint16_t productId, std::uint8_t protocol) {
  // The model starts with empty firmware and is shared between the node and the test.
  auto model = std::make_shared<sim::SimDfuDevice>("usb" + std::to_string(port), std::vector<std::uint8_t>{}, vendorId,
                                                   productId);
  char devNode[32];
  std::snprintf(devNode, sizeof devNode, "bus/usb/001/%03d", deviceNumber);
  m_impl->AddNode("/devices/usb1/1-" + std::to_string(port), devNode, 1, deviceNumber,
                  Descriptors(vendorId, productId, 0, 0xFE, 1, protocol), model);
  return model;
}

void UsbfsMock::Unplug() {
  std::lock_guard lock(m_impl->mutex);
  // One flag serves the whole mock, so this affects every device on it, including those added
  // later.
  m_impl->unplugged = true;
}

std::vector<SetupPacket> UsbfsMock::Setups() const {
  std::lock_guard lock(m_impl->mutex);
  // A copy made under the lock, as the test bed's thread may still be adding to the list.
  return m_impl->setups;
}

int UsbfsMock::UsbResets() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->usbResets;
}

}  // namespace hestora::devices::testing
