// The turns of the reads of one host HID connection: one read at a time
// takes reports off the device, a second waits its turn, and a cancel ends
// every read that was waiting or under way when it came. With the bound of
// a transfer.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace hestora::devices {

// When a read or a write gives up: a timeout this long or longer is a wait
// without end.
class TransferDeadline {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::hours kForever{24};

  explicit TransferDeadline(std::chrono::milliseconds timeout)
      : m_forever(timeout >= kForever), m_at(Clock::now() + (m_forever ? kForever : timeout)) {}

  Clock::time_point At() const { return m_at; }
  // Milliseconds left, rounded up and at least 0; -1 without end.
  std::int64_t MsLeft() const {
    if (m_forever) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_at - Clock::now()).count();
    return left > 0 ? left : 0;
  }

 private:
  bool m_forever;
  Clock::time_point m_at;
};

class ReaderTurns {
 public:
  using Clock = std::chrono::steady_clock;

  // Held while a read has its turn.
  class Turn {
   public:
    explicit Turn(ReaderTurns& turns) : m_turns(&turns) {}
    Turn(Turn&& other) noexcept : m_turns(other.m_turns) { other.m_turns = nullptr; }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    Turn& operator=(Turn&&) = delete;
    ~Turn() {
      if (m_turns != nullptr) m_turns->Release();
    }

   private:
    ReaderTurns* m_turns;
  };

  // What a read notes as it starts: a cancel after it ends it.
  std::uint64_t Cancels() const { return m_cancels.load(); }
  bool CancelledSince(std::uint64_t cancels) const { return m_cancels.load() != cancels; }

  enum class Wait { Taken, TimedOut, Cancelled };

  // Waits for the turn until `deadline`; `turn` is set when it is taken.
  Wait Take(std::uint64_t cancels, Clock::time_point deadline, std::optional<Turn>& turn) {
    std::unique_lock lock(m_mutex);
    if (!m_free.wait_until(lock, deadline, [&] { return !m_busy || CancelledSince(cancels); })) return Wait::TimedOut;
    if (CancelledSince(cancels)) return Wait::Cancelled;
    m_busy = true;
    turn.emplace(*this);
    return Wait::Taken;
  }

  // Ends the waits for a turn; the caller wakes the read under way itself.
  void Cancel() {
    {
      std::lock_guard lock(m_mutex);
      m_cancels.fetch_add(1);
    }
    m_free.notify_all();
  }

 private:
  void Release() {
    {
      std::lock_guard lock(m_mutex);
      m_busy = false;
    }
    m_free.notify_one();
  }

  std::mutex m_mutex;
  std::condition_variable m_free;
  bool m_busy = false;
  std::atomic<std::uint64_t> m_cancels{0};
};

}  // namespace hestora::devices
