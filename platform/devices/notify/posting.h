// What the notification layer needs from the message layer beyond its public
// calls.
#pragma once

#include <memory>

#include "platform/devices/notify/messages.h"

namespace hestora::platform::detail {

// PostMessage with data that lParam points into: `keep` is held until the
// message has been dispatched, or dropped with its queue or window.
bool PostMessageKeeping(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam,
                        std::shared_ptr<const void> keep);

// The device and power broadcasts of one top-level window for as long as it
// lives, from the bus that was current when it was made. Made and destroyed on
// the window's thread; destruction waits for a broadcast being posted.
class BroadcastSubscription {
 public:
  explicit BroadcastSubscription(HWND window);
  ~BroadcastSubscription();
  BroadcastSubscription(const BroadcastSubscription&) = delete;
  BroadcastSubscription& operator=(const BroadcastSubscription&) = delete;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace hestora::platform::detail
