// What a log line and an event round trip cost on the Windows build against
// the bare system calls they make, measured in turn inside the same rounds so
// that both see the same machine (and the same Wine). Prints one ratio per
// measurement; the goal is 1.3 or less.
//   hestora-windows-bench [ROUNDS]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/win32/layer_events.h"
#include "mvklog/mvklog.h"

namespace {

namespace layer = hestora::bench;
using Clock = std::chrono::steady_clock;

constexpr DWORD kHeaderSize = 800;
constexpr DWORD kLineSize = 160;

// The writer's calls for one line: open (write-through), lock the header,
// read it, size the file, write the line at the end, unlock, close. The lock
// lies where the library takes it, far beyond the data.
void BareLine(const std::wstring& path, const char* line) {
  const HANDLE file =
      ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
  OVERLAPPED lock{};
  lock.OffsetHigh = 1u << 30;
  if (file == INVALID_HANDLE_VALUE ||
      !::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, kHeaderSize, 0, &lock)) {
    std::abort();
  }
  char header[kHeaderSize];
  OVERLAPPED at{};
  DWORD done = 0;
  if (!::ReadFile(file, header, kHeaderSize, &done, &at) || done != kHeaderSize) std::abort();
  LARGE_INTEGER size{};
  ::GetFileSizeEx(file, &size);
  at.Offset = static_cast<DWORD>(size.QuadPart);
  at.OffsetHigh = static_cast<DWORD>(size.QuadPart >> 32);
  if (!::WriteFile(file, line, kLineSize, &done, &at) || done != kLineSize) std::abort();
  ::UnlockFileEx(file, 0, kHeaderSize, 0, &lock);
  ::CloseHandle(file);
}

template <class F>
Clock::duration Timed(F&& pass) {
  const auto start = Clock::now();
  pass();
  return Clock::now() - start;
}

double Ratio(Clock::duration measured, Clock::duration floor) {
  return std::chrono::duration<double>(measured) / std::chrono::duration<double>(floor);
}

double Microseconds(Clock::duration total, int count) {
  return std::chrono::duration<double, std::micro>(total).count() / count;
}

void MeasureLogLine(const std::filesystem::path& folder, int rounds) {
  const auto logPath = folder / "bench.log";
  const auto barePath = folder / "bare.log";
  std::ofstream(folder / "BENCH.INI") << "[LOGInitSettings]\nEnable=yes\nFile=" << logPath.string()
                                      << "\nUseOutputDebug=no\n";
  _putenv_s("MVK_WINDOWS_DIR", folder.string().c_str());
  if (fnLOGInit("BENCH", "bench.cpp", 1, "BENCH.INI") != 0) std::abort();
  // The bare file starts as the log does: a header, then lines.
  std::ofstream(barePath, std::ios::binary) << std::string(kHeaderSize, ' ');
  const std::string line(kLineSize, 'x');
  const std::wstring bare = barePath.wstring();
  constexpr int kLinesPerRound = 50;
  Clock::duration logged{}, floor{};
  for (int round = 0; round < rounds; ++round) {
    logged += Timed([&] {
      for (int i = 0; i < kLinesPerRound; ++i) fnLOGComment("BENCH", "bench.cpp", 2, "a comment of one line");
    });
    floor += Timed([&] {
      for (int i = 0; i < kLinesPerRound; ++i) BareLine(bare, line.c_str());
    });
  }
  const int lines = rounds * kLinesPerRound;
  std::printf("log line:          %8.2f us   bare calls: %8.2f us   ratio %.2f\n", Microseconds(logged, lines),
              Microseconds(floor, lines), Ratio(logged, floor));
}

// One thread sets the first event and waits for the second, the other the
// other way round: a round trip is two wake-ups.
template <class Set, class Wait>
Clock::duration PingPong(void* ping, void* pong, int trips, Set set, Wait wait) {
  std::thread partner([&] {
    for (int i = 0; i < trips; ++i) {
      wait(ping);
      set(pong);
    }
  });
  const auto took = Timed([&] {
    for (int i = 0; i < trips; ++i) {
      set(ping);
      wait(pong);
    }
  });
  partner.join();
  return took;
}

void MeasureEventRoundTrip(int rounds) {
  constexpr int kTripsPerRound = 200;
  void* ping = layer::MakeLayerEvent();
  void* pong = layer::MakeLayerEvent();
  const HANDLE barePing = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const HANDLE barePong = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  Clock::duration layered{}, floor{};
  for (int round = 0; round < rounds; ++round) {
    layered += PingPong(
        ping, pong, kTripsPerRound, [](void* e) { layer::SetLayerEvent(e); },
        [](void* e) { layer::WaitForLayerEvent(e); });
    floor += PingPong(
        barePing, barePong, kTripsPerRound, [](void* e) { ::SetEvent(e); },
        [](void* e) { ::WaitForSingleObject(e, INFINITE); });
  }
  const int trips = rounds * kTripsPerRound;
  std::printf("event round trip:  %8.2f us   bare calls: %8.2f us   ratio %.2f\n", Microseconds(layered, trips),
              Microseconds(floor, trips), Ratio(layered, floor));
  layer::CloseLayerEvent(ping);
  layer::CloseLayerEvent(pong);
  ::CloseHandle(barePing);
  ::CloseHandle(barePong);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const auto folder =
      std::filesystem::temp_directory_path() / ("hestora-bench-" + std::to_string(::GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  MeasureLogLine(folder, rounds);
  MeasureEventRoundTrip(rounds);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
