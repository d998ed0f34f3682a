/*
 * Blocks SIGINT and SIGTERM so that sigwait can take them. CatchStopRequests must come before
 * other threads start: they inherit the mask, and an unblocked thread would receive the signal
 * instead.
 */
#include "platform/core/stop_request.h"

#include <pthread.h>
#include <signal.h>

namespace hestora::platform {

namespace {

sigset_t StopSignals() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  return stop;
}

}  // namespace

void CatchStopRequests() {
  const sigset_t stop = StopSignals();
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
}

void WaitForStopRequest() {
  const sigset_t stop = StopSignals();
  int signal = 0;
  sigwait(&stop, &signal);
}

}  // namespace hestora::platform
