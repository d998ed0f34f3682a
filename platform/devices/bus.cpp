/*
 * Lets a backend override just the calls its devices serve, by giving the remaining virtual calls
 * of a connection and a bus a harmless answer. Queries and transfers fail with an error code, and
 * a byte count or parent id is reset first so that no stale value is read. Volumes, events and
 * cancelling act as if there were nothing to report.
 */
#include "platform/devices/bus.h"

#include <atomic>

#include "platform/core/last_error.h"

namespace hestora::devices {

// What a connection or bus serves when it does not serve a call.
std::uint32_t DeviceConnection::Control(std::uint32_t, const void*, std::uint32_t, void*, std::uint32_t,
                                        std::uint32_t& returned) {
  returned = 0;
  return platform::ERROR_INVALID_FUNCTION;
}
std::uint32_t DeviceConnection::ReadReport(std::span<std::uint8_t>, std::uint32_t& returned,
                                           std::chrono::milliseconds) {
  returned = 0;
  return platform::ERROR_INVALID_FUNCTION;
}
void DeviceConnection::CancelReads() {}
std::uint32_t DeviceConnection::WriteReport(std::span<const std::uint8_t>) { return platform::ERROR_INVALID_FUNCTION; }
std::uint32_t DeviceConnection::FlushInput() { return platform::ERROR_INVALID_FUNCTION; }
std::uint32_t DeviceConnection::ReportDescriptor(std::vector<std::uint8_t>&) {
  return platform::ERROR_INVALID_FUNCTION;
}
std::size_t DeviceConnection::CollectionIndex() { return 0; }
std::uint32_t DeviceConnection::Attributes(HidAttributes&) { return platform::ERROR_INVALID_FUNCTION; }
std::uint32_t DeviceConnection::SerialNumber(std::u16string&) { return platform::ERROR_INVALID_FUNCTION; }
// This refusal is what sends CollectionOf in device_io.cpp on to ReportDescriptor.
std::uint32_t DeviceConnection::HostCollection(platform::hid::TopLevelCollection&) {
  return platform::ERROR_INVALID_FUNCTION;
}

std::uint32_t Bus::ParentInstance(const std::string&, std::string& parent) {
  parent.clear();
  return platform::ERROR_FILE_NOT_FOUND;
}
std::vector<VolumeInfo> Bus::PresentVolumes() { return {}; }
// The handler is dropped, since no event will come. The counter is shared by the buses that use
// this default, starts at 1 to keep 0 free, and is atomic because threads may subscribe together.
std::uint64_t Bus::Subscribe(EventHandler) {
  static std::atomic<std::uint64_t> next{1};
  return next++;
}
void Bus::Unsubscribe(std::uint64_t) {}
std::unique_ptr<platform::SleepDelay> Bus::DelaySleep(const char*, const char*, std::uint32_t& error) {
  error = platform::ERROR_NOT_SUPPORTED;
  return nullptr;
}

}  // namespace hestora::devices
