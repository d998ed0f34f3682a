// One tick of the device status page (count the DFU devices, close the HID
// manager, open it, count the microphones) on the headless view, with 0, 1,
// 8 and 29 simulated Talvio II microphones, each count on a bus of its own.
// The benchmark and the round program of both builds time it through this.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace hestora::bench {

inline constexpr int kTickDeviceCounts[] = {0, 1, 8, 29};

class StatusPageTicks {
 public:
  // The wizard on its status page, on the bus without devices.
  StatusPageTicks();
  ~StatusPageTicks();
  StatusPageTicks(const StatusPageTicks&) = delete;
  StatusPageTicks& operator=(const StatusPageTicks&) = delete;

  // One timed tick on the bus of kTickDeviceCounts[index], after the untimed
  // tick that sees the new total; error names what the page showed instead
  // of that count (empty when it showed it).
  std::chrono::steady_clock::duration Tick(std::size_t index, std::string& error);

 private:
  struct Wizard;
  std::unique_ptr<Wizard> m_wizard;
};

}  // namespace hestora::bench
