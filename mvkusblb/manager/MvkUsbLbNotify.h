// Where the manager meets its notification handler: creating it, starting its
// thread and stopping it (in the deleter of the manager's handler pointer).
#pragma once

#include "mvkusblb/MvkUsbLb.h"
#include "platform/devices/notify/messages.h"

namespace hestora::mvkusblb {

// A new handler with its thread not started, or null when none can be made.
CDNHandler* CreateNotificationHandler();

// Starts the handler's thread for `manager` (a running thread stays as it
// is) and answers its notification window, null when it has none.
platform::HWND StartNotificationHandler(CDNHandler& handler, platform::HINSTANCE hInstance, CHidManager* manager);

}  // namespace hestora::mvkusblb
