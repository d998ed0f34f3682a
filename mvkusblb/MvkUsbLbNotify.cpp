#include "mvkusblb/MvkUsbLbNotify.h"

namespace hestora::mvkusblb {

// Without the notification handler no notifications arrive; the manager works
// on as the caller drives it.
CDNHandler* CreateNotificationHandler() { return nullptr; }

platform::HWND StartNotificationHandler(CDNHandler&, platform::HINSTANCE, CHidManager*) { return nullptr; }

void CHidManager::NotificationHandlerDeleter::operator()(CDNHandler*) const {}

}  // namespace hestora::mvkusblb
