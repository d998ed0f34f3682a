// The progress of a transfer: on a terminal one line on stderr that redraws
// (percent, blocks, rate, time left); elsewhere a plain line at most every
// few seconds; with --json a JSON line on stdout as often as the plain one.
// The first and the last state of a transfer are always written.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace hestora::cli {

enum class ProgressStyle { Terminal, Plain, Json };

class Progress {
 public:
  Progress(ProgressStyle style, std::string phase, std::uint64_t totalBytes);
  void Update(std::uint64_t bytes);
  // The transfer ended: the last state, and a line feed after a redrawn line.
  void Finish(bool complete);

 private:
  void Write(std::uint64_t bytes, bool last);

  using Clock = std::chrono::steady_clock;
  ProgressStyle m_style;
  std::string m_phase;
  std::uint64_t m_total;
  std::uint64_t m_bytes = 0;
  Clock::time_point m_start = Clock::now();
  Clock::time_point m_lastWrite{};
};

}  // namespace hestora::cli
