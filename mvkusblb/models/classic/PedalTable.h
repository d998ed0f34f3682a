// The three pedals or buttons (HID usages 1 to 3) of the foot switches and
// the Ferrobox: their messages and priorities, and the messages that bracket
// a change.
#pragma once

#include <cstdint>

#include "mvkusblb/device/InputReportThread.h"
#include "mvkusblb/models/KorvaneDeviceSupport.h"

namespace hestora::mvkusblb {

inline constexpr std::uint32_t kPedalStartMessage = 3;
inline constexpr std::uint32_t kPedalEndMessage = 2;
inline constexpr std::uint32_t kFirstPedal = 1;
inline constexpr std::uint32_t kLastPedal = 3;

// Message and priority of each of the three pedals, usages 1 to 3.
struct PedalTable {
  std::uint32_t message[3];
  std::uint32_t priority[3];
};

// Pedals are usages 1 to 3; message and priority per usage.
inline void SetPedals(const PedalTable& pedals, std::uint32_t (&messages)[kMaxUsages],
                      std::uint32_t (&priorities)[kMaxUsages]) {
  for (std::uint32_t usage = kFirstPedal; usage <= kLastPedal; ++usage) {
    messages[usage] = pedals.message[usage - kFirstPedal];
    priorities[usage] = pedals.priority[usage - kFirstPedal];
  }
}

// The message of a pedal's change, or kNoMessage for a usage that is no pedal.
inline std::uint32_t PedalMessage(const std::uint32_t (&messages)[kMaxUsages], std::uint32_t usage, bool pressed) {
  if (usage < kFirstPedal || usage > kLastPedal) return kNoMessage;
  return pressed ? messages[usage] : messages[usage] + 1;
}

}  // namespace hestora::mvkusblb
