#include "platform/core/stop_request.h"

#include <windows.h>

namespace hestora::platform {

namespace {

HANDLE StopEvent() {
  static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

// Called on a thread of the system's own; returning TRUE keeps the process
// alive until the waiting thread has closed down in order. For the console
// closing the system ends the process anyway a few seconds later.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  ::SetEvent(StopEvent());
  return TRUE;
}

}  // namespace

void CatchStopRequests() {
  StopEvent();
  ::SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}

void WaitForStopRequest() { ::WaitForSingleObject(StopEvent(), INFINITE); }

}  // namespace hestora::platform
