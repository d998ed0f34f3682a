/*
 * Writes the state of one transfer as a redrawn terminal line, plain lines or JSON lines. The
 * constructor writes the zero state, Update stores each new count but writes only when the style's
 * interval has passed, and Finish writes regardless of it. All three go through Write, which notes
 * the time that Update measures from.
 */
#include "cli/Progress.h"

#include <cstdio>

#include "cli/Report.h"

namespace hestora::cli {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr auto kLineInterval = std::chrono::seconds(5);
constexpr std::uint64_t kBlockBytes = 64;
constexpr int kBarWidth = 24;

// Rounds up, since a partly filled last block counts as one: 64 bytes are 1 block, 65 are 2 and 0
// are 0.
std::uint64_t Blocks(std::uint64_t bytes) { return (bytes + kBlockBytes - 1) / kBlockBytes; }

std::string Duration(double seconds) {
  // Rounds to the nearest second: 89.6 becomes 90 and is written as "1:30".
  const long whole = static_cast<long>(seconds + 0.5);
  char text[48];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

std::string Rate(double bytesPerSecond) {
  char text[24];
  if (bytesPerSecond >= 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f MiB/s", bytesPerSecond / (1024 * 1024));
  } else {
    std::snprintf(text, sizeof text, "%.1f KiB/s", bytesPerSecond / 1024);
  }
  return text;
}

}  // namespace

Progress::Progress(ProgressStyle style, std::string phase, std::uint64_t totalBytes)
    : m_style(style), m_phase(std::move(phase)), m_total(totalBytes) {
  Write(0, false);
}

void Progress::Update(std::uint64_t bytes) {
  // Stored even when nothing is written, so that Finish(false) can show how far a broken transfer
  // came.
  m_bytes = bytes;
  const auto interval =
      m_style == ProgressStyle::Terminal ? kRedrawInterval : std::chrono::duration_cast<Clock::duration>(kLineInterval);
  if (Clock::now() - m_lastWrite >= interval) Write(bytes, false);
}

void Progress::Finish(bool complete) {
  if (complete) m_bytes = m_total;
  Write(m_bytes, true);
}

void Progress::Write(std::uint64_t bytes, bool last) {
  m_lastWrite = Clock::now();
  const double elapsed = std::chrono::duration<double>(m_lastWrite - m_start).count();
  // The average since the start, not the current speed. It is 0 in the first write, where no bytes
  // have moved, and the time left is then shown as unknown.
  const double rate = elapsed > 0 ? static_cast<double>(bytes) / elapsed : 0;
  // bytes must not exceed m_total: the subtraction is unsigned, and the bar below needs a
  // percentage of at most 100.
  const double left = rate > 0 ? static_cast<double>(m_total - bytes) / rate : 0;
  // Multiplied before dividing to keep the fraction: 32 of 64 bytes give 3200 / 64 = 50. An empty
  // transfer counts as complete, which also avoids dividing by zero.
  const int percent = m_total == 0 ? 100 : static_cast<int>(bytes * 100 / m_total);
  if (m_style == ProgressStyle::Json) {
    WriteJsonLine(Json{{"schemaVersion", kSchemaVersion},
                       {"event", "progress"},
                       {"phase", m_phase},
                       {"bytes", bytes},
                       {"totalBytes", m_total},
                       {"blocks", Blocks(bytes)},
                       {"totalBlocks", Blocks(m_total)},
                       {"percent", percent},
                       {"bytesPerSecond", static_cast<std::uint64_t>(rate)},
                       {"secondsLeft", rate > 0 ? Json(left) : Json(nullptr)}});
    return;
  }
  // Rounds down, so the bar is full only at 100 percent: 50 gives 12 of 24 marks, 99 gives 23.
  const int filled = percent * kBarWidth / 100;
  const std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, '-');
  char line[200];
  std::snprintf(line, sizeof line, "%-12s [%s] %3d%%  %llu/%llu blocks  %s  %s left", m_phase.c_str(), bar.c_str(),
                percent, static_cast<unsigned long long>(Blocks(bytes)),
                static_cast<unsigned long long>(Blocks(m_total)), Rate(rate).c_str(),
                rate > 0 ? Duration(left).c_str() : "-:--");
  if (m_style == ProgressStyle::Terminal) {
    // \033[K clears what a longer line before left behind.
    std::fprintf(stderr, "\r%s\033[K%s", line, last ? "\n" : "");
  } else {
    std::fprintf(stderr, "%s\n", line);
  }
  std::fflush(stderr);
}

}  // namespace hestora::cli
