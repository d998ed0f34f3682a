/*
 * Turns the first stop signal into a flag that the update polls, and restores the default action
 * so that the next one ends the program.
 */
#include "cli/Interrupt.h"

#include <atomic>
#include <csignal>

namespace hestora::cli {

namespace {

std::atomic<bool> g_stop{false};

extern "C" void OnStopSignal(int signal) {
  g_stop.store(true);
  std::signal(signal, SIG_DFL);
}

}  // namespace

void CatchStopSignals() {
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
}

bool StopRequested() { return g_stop.load(); }

}  // namespace hestora::cli
