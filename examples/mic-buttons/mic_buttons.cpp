// Lists the Talvio II microphones that are plugged in and prints their button
// presses and releases until `count` events have come (default 4) or ten
// seconds have passed. Built against an installed hestora-dev:
//   cmake -S . -B build && cmake --build build
//   HESTORA_BUS=sim:talvio2-buttons.json build/mic-buttons
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <mvkusblb/MvkUsbLb.h>

using namespace hestora::mvkusblb;

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
int g_events = 0;

// Runs on a device's input report thread, never two at once. It must not
// call Open, Close, Activate or Deactivate (they answer 13 from here), and it
// returns quickly: the device's next report waits for it.
void OnEvent(std::uint32_t deviceNumber, std::uint32_t vendorProductId, std::uint32_t eventType,
             std::uintptr_t eventData, std::uintptr_t /*userData*/) {
  if (eventType != HID_EVENT_BUTTON) return;
  std::printf("device %u (0x%08X): button message %lu\n", deviceNumber, vendorProductId,
              static_cast<unsigned long>(eventData));
  std::fflush(stdout);
  std::lock_guard lock(g_mutex);
  ++g_events;
  g_changed.notify_all();
}

}  // namespace

int main(int argc, char** argv) {
  const int wanted = argc > 1 ? std::atoi(argv[1]) : 4;
  CHidManager manager;
  // A callback starts every device's input report thread; without a module
  // instance (0) no notification thread follows arrivals and removals.
  if (const std::int32_t result = manager.Open(0, &OnEvent, 0); result != HID_SUCCESS) {
    std::fprintf(stderr, "mic-buttons: Open failed with result %d\n", result);
    return 1;
  }
  const std::int32_t microphones = manager.GetNumHidDevices(HID_CATEGORY_TALVIO2);
  std::printf("%d Talvio II microphone(s)\n", microphones);
  for (std::int32_t index = 0; index < manager.GetNumHidDevices(0); ++index) {
    HidDeviceInfo info{};
    if (manager.GetDeviceInfo(static_cast<std::uint32_t>(index), &info) != HID_SUCCESS) continue;
    if (info.dwDeviceCategory != HID_CATEGORY_TALVIO2) continue;
    // The version number's two bytes read as hex digits: 0x0113 is 1.13.
    std::printf("device %u: %s, version %X.%02X\n", info.dwDeviceNumber, info.szDeviceType,
                unsigned{info.wVersionNumber} >> 8, unsigned{info.wVersionNumber} & 0xFFu);
  }
  // Events flow once the devices are activated.
  manager.Activate(HID_CATEGORY_TALVIO2, nullptr);
  {
    std::unique_lock lock(g_mutex);
    g_changed.wait_for(lock, std::chrono::seconds(10), [&] { return g_events >= wanted; });
  }
  manager.Deactivate(0);
  manager.Close(0);
  return g_events >= wanted ? 0 : 1;
}
