// mvkusb-events: opens the HID manager with a callback, activates every
// device and prints each event as one JSON line on stdout, until the user
// stops it (platform/core/stop_request.h); then the devices are closed and it exits with status 0. What a
// user runs to see that a microphone's buttons reach the system.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "mvkusblb/MvkUsbLb.h"
#include "mvkusblb/MvkUsbLbTypes.h"
#include "platform/core/stop_request.h"
#include "platform/devices/bus.h"
#include "platform/devices/modules.h"

namespace {

using namespace hestora::mvkusblb;

const char* EventName(std::uint32_t type) {
  switch (type) {
    case HID_EVENT_BUTTON:
      return "button";
    case HID_EVENT_ERROR:
      return "error";
    case HID_EVENT_CONNECTION:
      return "connection";
    case HID_EVENT_BARCODE:
      return "barcode";
    case HID_EVENT_DRIVE:
      return "drive";
    default:
      return "unknown";
  }
}

const char* ConnectionName(std::uintptr_t code) {
  switch (code) {
    case HID_CONNECTION_ARRIVED:
      return "arrived";
    case HID_CONNECTION_REMOVED:
      return "removed";
    case HID_CONNECTION_RESUMED:
      return "resumed";
    case HID_CONNECTION_SUSPENDED:
      return "suspended";
    default:
      return "unknown";
  }
}

std::string Hex4(std::uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFFu);
  return text;
}

// A device's text, read no further than `bound` bytes.
std::string TextAt(std::uintptr_t address, std::size_t bound) {
  const auto* text = reinterpret_cast<const char*>(address);
  return text == nullptr ? std::string() : std::string(text, strnlen(text, bound));
}

std::mutex g_output;

// Callbacks from the devices never overlap, but the one for a simulated
// event with no device open may run beside them.
void PrintEvent(std::uint32_t deviceNumber, std::uint32_t vendorProductId, std::uint32_t eventType,
                std::uintptr_t eventData, std::uintptr_t userData) {
  nlohmann::ordered_json line = {{"device", deviceNumber},
                                 {"vendorId", Hex4(vendorProductId)},
                                 {"productId", Hex4(vendorProductId >> 16)},
                                 {"event", eventType},
                                 {"name", EventName(eventType)}};
  if (eventType == HID_EVENT_BARCODE) {
    line["text"] = TextAt(eventData, userData);  // the user data carries its length
  } else if (eventType == HID_EVENT_DRIVE) {
    line["text"] = TextAt(eventData, kMaxPathLength);
  } else {
    line["data"] = eventData;
    if (eventType == HID_EVENT_CONNECTION) line["connection"] = ConnectionName(eventData);
  }
  // A device's text need not be UTF-8.
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::lock_guard lock(g_output);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    std::fprintf(stderr,
                 "usage: %s\n"
                 "Prints every event of the maker's HID devices as one JSON line until interrupted.\n"
                 "HESTORA_BUS=sim:SCENARIO.json runs it against simulated devices.\n",
                 argv[0]);
    return std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
  }
  if (!hestora::devices::StartBusFromEnvironment()) return 2;
  // Before any thread starts, so that only the wait below takes the requests.
  hestora::platform::CatchStopRequests();

  int status = 0;
  {
    CHidManager manager;
    const std::int32_t opened = manager.Open(0, &PrintEvent, hestora::platform::GetModuleHandle(nullptr));
    // A device whose reading cannot start never hides the others.
    if (opened == ERR_START_THREAD_SOME) {
      std::fprintf(stderr, "mvkusb-events: some devices cannot be read (result %d); the others follow\n", opened);
    } else if (opened != HID_SUCCESS) {
      std::fprintf(stderr, "mvkusb-events: opening the HID devices failed with result %d\n", opened);
      return 1;
    }
    const std::int32_t activated = manager.Activate(0, nullptr);
    if (activated != HID_SUCCESS && activated != ERR_FAILED_SOME)
      std::fprintf(stderr, "mvkusb-events: activating the devices failed with result %d\n", activated);
    std::fprintf(stderr, "mvkusb-events: %d device(s) open; events follow, Ctrl+C ends\n", manager.GetNumHidDevices(0));

    hestora::platform::WaitForStopRequest();
    manager.Deactivate(0);
    if (const std::int32_t closed = manager.Close(0); closed != HID_SUCCESS) {
      std::fprintf(stderr, "mvkusb-events: closing the HID devices failed with result %d\n", closed);
      status = 1;
    }
  }
  return status;
}
