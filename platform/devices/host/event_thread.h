// A thread that waits on one file descriptor until it is stopped: the
// common loop of the device monitor and the power watch.
#pragma once

#include <functional>
#include <thread>

namespace hestora::devices::host {

class EventThread {
 public:
  // `fd` ready (or its wait ended) calls `onReady`, which returns the time
  // in milliseconds to wait at most before the next call (-1: no limit).
  EventThread(int fd, std::function<int()> onReady, int firstTimeout);
  ~EventThread();  // stops and joins
  EventThread(const EventThread&) = delete;
  EventThread& operator=(const EventThread&) = delete;

 private:
  void Run(int fd, int firstTimeout);

  std::function<int()> m_onReady;
  int m_stop;
  std::thread m_thread;
};

}  // namespace hestora::devices::host
