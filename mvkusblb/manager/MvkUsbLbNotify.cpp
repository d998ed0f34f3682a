/*
 * Creates, starts and deletes the handler that connects system notifications to the manager; the
 * thread is started before its window is asked for, and a failed allocation gives null.
 */
#include "mvkusblb/manager/MvkUsbLbNotify.h"

#include <new>

#include "mvkusblb/notify/CDNHandler.h"

namespace hestora::mvkusblb {

CDNHandler* CreateNotificationHandler() { return new (std::nothrow) CDNHandler(); }

platform::HWND StartNotificationHandler(CDNHandler& handler, platform::HINSTANCE hInstance, CHidManager* manager) {
  handler.StartUpThread(hInstance, manager);
  return handler.GetNotificationWindowHandle();
}

// Its destructor ends the thread.
void CHidManager::NotificationHandlerDeleter::operator()(CDNHandler* handler) const { delete handler; }

}  // namespace hestora::mvkusblb
