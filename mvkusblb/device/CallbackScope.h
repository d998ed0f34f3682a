// Marks the thread as running an application callback. A callback may call
// back into the manager; the manager must then never wait for its own lock,
// whose holder may be waiting for this very thread (an input report thread
// being shut down) or for the shared lock the callback is made under.
#pragma once

namespace hestora::mvkusblb {

class CallbackScope {
 public:
  CallbackScope();
  ~CallbackScope();
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;

  // Whether the calling thread is inside a callback now.
  static bool Inside();
};

}  // namespace hestora::mvkusblb
