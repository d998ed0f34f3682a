#include "mvkusblb/MvkUsbLbNotify.h"

#include <new>

#include "mvkusblb/DevNotifyThread.h"

namespace hestora::mvkusblb {

CDNHandler* CreateNotificationHandler() { return new (std::nothrow) CDNHandler(); }

platform::HWND StartNotificationHandler(CDNHandler& handler, platform::HINSTANCE hInstance, CHidManager* manager) {
  handler.StartUpThread(hInstance, manager);
  return handler.GetNotificationWindowHandle();
}

void CHidManager::NotificationHandlerDeleter::operator()(CDNHandler* handler) const {
  if (handler == nullptr) return;
  handler->ShutDownThread();
  delete handler;
}

}  // namespace hestora::mvkusblb
