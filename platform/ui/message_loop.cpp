/*
 * Holds the posted messages, timers and pending paints of all windows and delivers them through
 * OnWndMsg. New work wakes the current view, whose loop can drain the queue, ask for the next due
 * time and fire timers against the clock value it passes in. Entries hold plain window pointers,
 * so ForgetWindow has to run before a window object goes away.
 */
#include "platform/ui/message_loop.h"

#include <algorithm>

#include "platform/ui/view.h"
#include "platform/ui/window.h"
#include "platform/ui/window_state.h"

namespace hestora::ui {

MessageLoop& MessageLoop::Instance() {
  static MessageLoop loop;
  return loop;
}

void MessageLoop::Post(CWnd* target, UINT message, WPARAM wParam, LPARAM lParam) {
  m_posted.push_back({target, message, wParam, lParam});
  CurrentView().Wake();
}

bool MessageLoop::ProcessPosted() {
  bool delivered = false;
  while (!m_posted.empty() || !m_invalid.empty()) {
    if (!m_posted.empty()) {
      // The entry is copied and removed before delivery, because the handler may post more or
      // forget windows and so change the queue.
      Posted p = m_posted.front();
      m_posted.pop_front();
      LRESULT result = 0;
      p.target->OnWndMsg(p.message, p.wParam, p.lParam, &result);
      delivered = true;
      continue;
    }
    // One paint is taken at a time, so messages posted by a paint go before the next one. Entry
    // and flag are cleared first, which lets the handler invalidate the window again.
    CWnd* window = m_invalid.front();
    m_invalid.erase(m_invalid.begin());
    if (window->State()) window->State()->invalid = false;
    LRESULT result = 0;
    window->OnWndMsg(WM_PAINT, 0, 0, &result);
    delivered = true;
  }
  return delivered;
}

void MessageLoop::SetTimer(CWnd* window, UINT_PTR id, UINT elapseMs, std::int64_t nowMs) {
  // As on the original platform, shorter periods are raised to the minimum.
  constexpr UINT kMinimumElapse = 10;
  elapseMs = std::max(elapseMs, kMinimumElapse);
  // Setting a running timer again replaces it and restarts its period.
  KillTimer(window, id);
  m_timers.push_back({window, id, elapseMs, nowMs + elapseMs, m_nextOrder++});
  CurrentView().Wake();
}

bool MessageLoop::KillTimer(CWnd* window, UINT_PTR id) {
  auto it =
      std::find_if(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.window == window && t.id == id; });
  if (it == m_timers.end()) return false;
  m_timers.erase(it);
  CurrentView().Wake();
  return true;
}

std::optional<std::int64_t> MessageLoop::NextDue() const {
  std::optional<std::int64_t> due;
  for (const Timer& t : m_timers)
    if (!due || t.due < *due) due = t.due;
  return due;
}

bool MessageLoop::FireOneDue(std::int64_t nowMs) {
  auto best = m_timers.end();
  for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
    if (it->due > nowMs) continue;
    if (best == m_timers.end() || it->due < best->due || (it->due == best->due && it->order < best->order)) best = it;
  }
  if (best == m_timers.end()) return false;
  // Window and id are copied because the handler may set or kill timers, after which best is no
  // longer valid.
  CWnd* window = best->window;
  UINT_PTR id = best->id;
  // A timer that fell behind (the loop was busy) fires once, then keeps its period from now.
  best->due += best->elapse;
  // With a period of 100 and a due time of 1000, firing at 1050 gives 1100 next, but firing at
  // 1250 gives 1350.
  if (best->due <= nowMs) best->due = nowMs + best->elapse;
  // A fresh number puts this timer behind others due at the same time, so they take turns.
  best->order = m_nextOrder++;
  LRESULT result = 0;
  window->OnWndMsg(WM_TIMER, id, 0, &result);
  return true;
}

void MessageLoop::InvalidateWindow(CWnd* window) {
  if (std::find(m_invalid.begin(), m_invalid.end(), window) == m_invalid.end()) {
    m_invalid.push_back(window);
    CurrentView().Wake();
  }
}

void MessageLoop::ForgetWindow(CWnd* window) {
  std::erase_if(m_posted, [&](const Posted& p) { return p.target == window; });
  std::erase_if(m_timers, [&](const Timer& t) { return t.window == window; });
  std::erase(m_invalid, window);
}

}  // namespace hestora::ui
