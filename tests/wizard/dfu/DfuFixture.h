// A simulated bus with DFU devices, the headless view and a program folder of
// its own for each test of the DFU access and the download page.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/shared_clock.h"
#include "platform/devices/bus.h"
#include "platform/devices/sim/sim_bus.h"
#include "platform/devices/sim/sim_dfu_device.h"
#include "platform/ui/headless.h"
#include "tests/TempFolder.h"
#include "tests/support/registry_sandbox.h"

namespace hestora::tests {

using devices::sim::Fault;
using devices::sim::SimBus;
using devices::sim::SimDfuDevice;
using platform::dfu::Request;

// A DFU device that also keeps the input size of every request, which the
// device itself does not report.
class RecordingDfuDevice : public SimDfuDevice {
 public:
  using SimDfuDevice::SimDfuDevice;
  // The size is kept before the device handles the request, so requests that the device answers
  // with an error are listed too.
  std::uint32_t OnRequest(const devices::sim::SimRequest& request, std::uint32_t& returned) override {
    m_inputSizes.push_back(request.input.size());
    return SimDfuDevice::OnRequest(request, returned);
  }
  const std::vector<std::size_t>& InputSizes() const { return m_inputSizes; }

 private:
  // One element per request, in order of arrival and for all kinds of request, so an index here
  // counts requests, not data blocks.
  std::vector<std::size_t> m_inputSizes;
};

// Counts the connections that are open on the bus it wraps.
class ConnectionCountingBus : public devices::Bus {
 public:
  // Opened connections come back wrapped in Counted, whose lifetime is what is counted. Each
  // wrapper refers to this bus's counter, so the bus must outlive the connections it opened.
  explicit ConnectionCountingBus(std::shared_ptr<devices::Bus> inner) : m_inner(std::move(inner)) {}
  std::vector<devices::InterfaceInfo> PresentInterfaces(const platform::GUID& interfaceClass,
                                                        std::uint32_t& error) override {
    return m_inner->PresentInterfaces(interfaceClass, error);
  }
  std::unique_ptr<devices::DeviceConnection> Open(const std::string& devicePath, std::uint32_t access,
                                                  std::uint32_t share, std::uint32_t& error) override {
    auto connection = m_inner->Open(devicePath, access, share, error);
    // A failed open adds nothing to the count, and the error set by the inner bus reaches the
    // caller unchanged.
    if (!connection) return nullptr;
    return std::make_unique<Counted>(std::move(connection), m_open);
  }
  // Zero after an operation shows that it released each connection it had opened through this bus.
  int OpenConnections() const { return m_open; }

 private:
  class Counted : public devices::DeviceConnection {
   public:
    Counted(std::unique_ptr<devices::DeviceConnection> inner, int& open) : m_inner(std::move(inner)), m_open(open) {
      ++m_open;
    }
    // Destroying the wrapper also closes the inner connection, which it owns.
    ~Counted() override { --m_open; }
    std::uint32_t Control(std::uint32_t code, const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
                          std::uint32_t& returned) override {
      return m_inner->Control(code, in, inSize, out, outSize, returned);
    }

   private:
    std::unique_ptr<devices::DeviceConnection> m_inner;
    int& m_open;
  };
  std::shared_ptr<devices::Bus> m_inner;
  int m_open = 0;
};

// Faults by kind; block none strikes at any block.
inline Fault Fails(Request request, std::optional<std::uint16_t> block = std::nullopt, std::uint32_t times = 1,
                   std::uint32_t error = 31) {
  // The two upload helpers below start from this fault and change only its kind and the matching
  // detail, so they keep the default count of one and the default error.
  Fault fault;
  fault.request = request;
  fault.block = block;
  fault.times = times;
  fault.error = error;
  return fault;
}
// The offset is the wrong byte's place, by default the first.
inline Fault UploadsWrongByte(std::uint16_t block, std::size_t offset = 0) {
  Fault fault = Fails(Request::upload, block);
  fault.kind = Fault::Kind::wrongByte;
  fault.offset = offset;
  return fault;
}
inline Fault UploadsWrongLength(std::uint16_t block, std::size_t length) {
  Fault fault = Fails(Request::upload, block);
  fault.kind = Fault::Kind::wrongLength;
  fault.length = length;
  return fault;
}

// Repeatable test data. The bytes step by 7 and wrap at 256; the term i / 251 keeps the sequence
// from simply repeating every 256 bytes. With first = 4 the data begins 4, 11, 18, and byte 256 is
// 5, not 4 again, so the 64-byte block starting there differs from block 0 and a mix-up of the two
// would show.
inline std::vector<std::uint8_t> Pattern(std::size_t length, std::uint8_t first = 1) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(first + i * 7 + i / 251);
  return bytes;
}

// Missing parent folders are created, and binary mode keeps bytes that equal a line feed from
// being translated on Windows.
inline void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Opened in text mode, so it suits settings and catalogue files rather than firmware images.
inline void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

// The members are built before the constructor body runs, so the folder, registry, view and buses
// already exist when the program path, the clock and the bus are set.
class DfuTest : public ::testing::Test {
 protected:
  DfuTest() {
    // The program lives in the test's folder: its settings and firmware
    // folder are the test's own, as its registry is.
    setenv("HESTORA_PROGRAM_PATH", temp.File("hestora").c_str(), 1);
    // The view pushes its time into the process's clock.
    bus->SetClock(platform::ProcessClock());
    // The counting wrapper is installed, not the simulated bus itself, so that every connection
    // opened through it is counted. The bus it replaces is kept for the destructor.
    m_previousBus = devices::SetBusForTesting(counting);
  }
  // Puts back the bus from before this fixture, even if a derived fixture has installed another
  // one over the counting bus in the meantime.
  ~DfuTest() override { devices::SetBusForTesting(m_previousBus); }

  // The device is returned so that the test can go on setting it up and read its InputSizes. A
  // test with several devices should give each its own name, as the default is the same every
  // time.
  std::shared_ptr<RecordingDfuDevice> Attach(std::vector<std::uint8_t> firmware = {},
                                             const std::string& name = "dfu0") {
    auto device = std::make_shared<RecordingDfuDevice>(name, std::move(firmware));
    bus->Attach(device);
    return device;
  }

  // The texts of the boxes the view has recorded, in its order, so a test can compare them with a
  // list in one step.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : view.Boxes()) texts.push_back(box.text);
    return texts;
  }

  // Declared first and therefore destroyed last: the folder is still there while the registry,
  // view and buses are taken down.
  TempFolder temp;
  RegistrySandbox registry;
  ui::HeadlessView view;
  std::shared_ptr<SimBus> bus = std::make_shared<SimBus>();
  // Must stay below bus, which its initialiser uses.
  std::shared_ptr<ConnectionCountingBus> counting = std::make_shared<ConnectionCountingBus>(bus);

 private:
  std::shared_ptr<devices::Bus> m_previousBus;
};

}  // namespace hestora::tests
