// The one user-interface thread's message queue, window timers and pending
// paints, shared by both views. Posted messages go before timers, as on the
// original platform: a timer is only due once the queue is empty.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/ui/types.h"

namespace hestora::ui {

class MessageLoop {
 public:
  static MessageLoop& Instance();

  void Post(CWnd* target, UINT message, WPARAM wParam, LPARAM lParam);
  // Delivers every queued message (also those posted meanwhile) and then
  // the pending paints. Returns whether anything was delivered.
  bool ProcessPosted();

  void SetTimer(CWnd* window, UINT_PTR id, UINT elapseMs, std::int64_t nowMs);
  bool KillTimer(CWnd* window, UINT_PTR id);
  // The earliest due time, if any timer runs.
  std::optional<std::int64_t> NextDue() const;
  // Delivers WM_TIMER for the earliest timer due at or before nowMs and
  // reschedules it; false when none is due.
  bool FireOneDue(std::int64_t nowMs);

  void InvalidateWindow(CWnd* window);
  // Drops everything queued for a window that ends.
  void ForgetWindow(CWnd* window);

 private:
  struct Posted {
    CWnd* target;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  struct Timer {
    CWnd* window;
    UINT_PTR id;
    UINT elapse;
    std::int64_t due;
    std::uint64_t order;  // ties fire in the order timers were set
  };
  std::deque<Posted> m_posted;
  std::vector<Timer> m_timers;
  std::vector<CWnd*> m_invalid;
  std::uint64_t m_nextOrder = 0;
};

}  // namespace hestora::ui
