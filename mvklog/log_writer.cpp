#include "mvklog/log_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mvklog/log_errors.h"
#include "mvklog/log_line.h"
#include "platform/core/environment.h"
#include "platform/core/last_error.h"
#include "platform/core/process.h"
#include "platform/core/random.h"
#include "platform/core/sync.h"

namespace hestora::mvklog {

namespace {

using platform::File;
using platform::FileAccess;
using platform::FileCreation;

// Past this offset a new line would leave 32-bit file offsets.
constexpr std::uint64_t kOffsetLimit = (std::uint64_t{1} << 32) - 161;

constexpr std::uint32_t kRetryBaseMs = 75;
constexpr std::uint32_t kRetrySpreadMs = 50;

struct LogState {
  std::uint32_t wrapPosition = 0;
  std::uint64_t lineCount = 0;
};

// Status of a file with no byte in it: a writer that created it has not
// written its header yet. Not an error code of the library.
constexpr int kEmptyFile = -1;

File openForWriting(const char* path, FileCreation creation) {
  return File::Open(path, FileAccess::ReadWrite, creation, platform::kWriteThrough);
}

int writeLogHeader(File& file, const char* path, std::uint32_t wrapPosition) {
  char header[kHeaderSize + 1];
  FormatLogHeader(header, wrapPosition);
  if (!file.Write(0, header, kHeaderSize)) return ReportLogError(LOG_WRITE_ERROR, path);
  return LOG_OK;
}

// Reads and checks the header and the line count. An unreadable or short
// header, a second line without its label, or a wrap position beyond the last
// line mean a damaged file (*damaged); a failed size query does not.
int readLogState(File& file, const char* path, LogState* state, bool* damaged) {
  *damaged = true;
  char header[kHeaderSize];
  std::size_t got = 0;
  if (!file.Read(0, header, kHeaderSize, &got)) return ReportLogError(LOG_READ_ERROR, path);
  if (got == 0) return kEmptyFile;
  if (got < kHeaderSize || std::memcmp(header + kWrapLabelOffset, kWrapLabel, sizeof kWrapLabel - 1) != 0) {
    return ReportLogError(LOG_DAMAGED_FILE, path);
  }
  std::uint64_t size = 0;
  if (!file.Size(&size)) {
    *damaged = false;
    return ReportLogError(LOG_READ_ERROR, path);
  }
  char number[kWrapNumberWidth + 1] = {};
  std::memcpy(number, header + kWrapNumberOffset, kWrapNumberWidth);
  unsigned long wrap = std::strtoul(number, nullptr, 10);
  state->lineCount = (size - kHeaderSize) / kLineSize;
  if (wrap > state->lineCount) return ReportLogError(LOG_DAMAGED_FILE, path);
  state->wrapPosition = static_cast<std::uint32_t>(wrap);
  return LOG_OK;
}

// Empties the file and writes a fresh header through a handle of its own.
// The caller keeps holding the header lock on its handle all along, so no
// other writer can come between the check and the new start.
int recreateLogFile(const char* path) {
  File file = openForWriting(path, FileCreation::TruncateExisting);
  if (!file.IsOpen()) file = openForWriting(path, FileCreation::CreateNew);
  if (!file.IsOpen()) return ReportLogError(LOG_OPEN_FAILED, path);
  return writeLogHeader(file, path, 0);
}

int lockLogHeader(const LogModule& module, File& file, const char* path) {
  std::uint32_t left = module.nTimeout.load(std::memory_order_relaxed);
  while (!file.TryLock(0, kHeaderSize)) {
    if (left == 0) {
      file.Close();
      return ReportLogError(LOG_LOCK_TIMEOUT, path);
    }
    std::uint32_t nap = std::min(kRetryBaseMs + platform::RandomBelow(kRetrySpreadMs), left);
    platform::Sleep(nap);
    left -= nap;
  }
  return LOG_OK;
}

struct LinePlan {
  std::uint64_t line;
  std::uint32_t newWrapPosition;
  bool marker;
};

LinePlan planLine(const LogModule& module, const LogState& state) {
  if (state.wrapPosition > 0) {
    std::uint32_t w = state.wrapPosition;
    if (w == state.lineCount) return {w, 0, false};
    return {w, w + 1, true};
  }
  std::uint32_t maxLines = module.nMaxLines.load(std::memory_order_relaxed);
  bool full = module.bWrapAtMax.load(std::memory_order_relaxed) != 0 && maxLines != 0 && state.lineCount == maxLines;
  bool atOffsetLimit = kHeaderSize + kLineSize * state.lineCount >= kOffsetLimit;
  if (!full && !atOffsetLimit) return {state.lineCount + 1, 0, false};
  // A file wrapped for its size keeps a marker too, or it would overwrite
  // line 1 for ever.
  std::uint64_t capacity = full ? maxLines : state.lineCount;
  if (capacity > 1) return {1, 2, true};
  return {1, 0, false};
}

// Lines that lie one after the other in the file, written in one go.
struct Run {
  std::uint64_t firstLine;
  std::string bytes;
  std::vector<std::string> debugTexts;  // each line with its marker, if any
  std::uint32_t wrapAfter;              // the wrap position once the run is written
  bool endsInMarker;
};

// Places the lines one by one as single writes would, keeping the file's
// state in memory between them, and joins neighbours into runs. In a wrapped
// file each line takes the place of the marker before it, so the run drops
// that marker and goes on.
std::vector<Run> planRuns(const LogModule& module, LogState state,
                          const std::vector<std::array<char, kLineSize + 1>>& lines) {
  std::vector<Run> runs;
  for (const auto& text : lines) {
    const LinePlan plan = planLine(module, state);
    std::string bytes(text.data(), kLineSize);
    if (plan.marker) {
      char marker[kLineSize + 1];
      FormatWrapMarker(marker);
      bytes.append(marker, kLineSize);
    }
    Run* last = runs.empty() ? nullptr : &runs.back();
    if (last != nullptr && last->endsInMarker && last->firstLine + last->bytes.size() / kLineSize == plan.line + 1) {
      last->bytes.resize(last->bytes.size() - kLineSize);
    }
    if (last == nullptr || last->firstLine + last->bytes.size() / kLineSize != plan.line) {
      last = &runs.emplace_back(Run{plan.line, {}, {}, 0, false});
    }
    last->bytes += bytes;
    last->debugTexts.push_back(bytes);
    last->wrapAfter = plan.newWrapPosition;
    last->endsInMarker = plan.marker;
    state.wrapPosition = plan.newWrapPosition;
    state.lineCount = std::max<std::uint64_t>(state.lineCount, plan.line + (plan.marker ? 1 : 0));
  }
  return runs;
}

}  // namespace

void CreateLogFolders(const char* path) {
  if (path == nullptr || path[0] == '\0' || path[1] == '\0' || path[0] == '.') return;
  std::string folder(path);
  std::size_t last = folder.find_last_of(platform::kPathSeparators);
  if (last == std::string::npos || last == 0) return;
  folder.resize(last + 1);
  for (std::size_t at = folder.find_first_of(platform::kPathSeparators, 1); at != std::string::npos;
       at = folder.find_first_of(platform::kPathSeparators, at + 1)) {
    std::string part = folder.substr(0, at);
    if (!platform::CreateFolder(part.c_str()) && platform::GetLastError() != platform::ERROR_ALREADY_EXISTS) return;
  }
}

int OpenLogFile(const LogModule& module, File* file) {
  const char* path = ModuleText(module.pszFile);
  *file = openForWriting(path, FileCreation::OpenExisting);
  if (file->IsOpen()) return LOG_OK;
  CreateLogFolders(path);
  *file = openForWriting(path, FileCreation::CreateNew);
  if (!file->IsOpen() && platform::GetLastError() == platform::ERROR_ALREADY_EXISTS) {
    *file = openForWriting(path, FileCreation::OpenExisting);  // another writer created it meanwhile
    if (file->IsOpen()) return LOG_OK;
  }
  if (!file->IsOpen()) return ReportLogError(LOG_OPEN_FAILED, path);
  // The header goes in under the lock. A writer that holds the lock now
  // writes the header itself when it finds the file empty.
  if (!file->TryLock(0, kHeaderSize)) return LOG_OK;
  int result = writeLogHeader(*file, path, 0);
  file->Unlock(0, kHeaderSize);
  return result;
}

int WriteLogLines(const LogModule& module, const char* source, int line, std::span<const std::string_view> texts,
                  bool first) {
  const char* path = ModuleText(module.pszFile);
  if (texts.empty()) return LOG_OK;
  std::vector<std::array<char, kLineSize + 1>> lines(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i == 0 && first) {
      char binary[kColumnWidth + 1], sourceColumn[kColumnWidth + 1];
      FormatNameColumn(binary, module.szModule, true);
      FormatNameColumn(sourceColumn, source, false);
      const char* process = ProcessColumn();
      if (std::strcmp(binary, process) == 0) std::memset(binary, ' ', kColumnWidth);
      LogLinePrefix prefix{process, binary, sourceColumn, platform::GetCurrentProcessId(), line};
      FormatLogLine(lines[i].data(), &prefix, texts[i]);
    } else {
      FormatLogLine(lines[i].data(), nullptr, texts[i]);
    }
  }

  File file;
  if (int result = OpenLogFile(module, &file); result != LOG_OK) return result;
  if (int result = lockLogHeader(module, file, path); result != LOG_OK) return result;

  LogState state;
  bool damaged = false;
  int result = readLogState(file, path, &state, &damaged);
  if (result == kEmptyFile) {
    result = writeLogHeader(file, path, 0);
  } else if (result != LOG_OK && damaged) {
    result = recreateLogFile(path);
    if (result == LOG_OK) result = readLogState(file, path, &state, &damaged);
    if (result == kEmptyFile) result = ReportLogError(LOG_DAMAGED_FILE, path);
  }

  if (result == LOG_OK) {
    const std::uint32_t headerWrap = state.wrapPosition;
    std::vector<Run> runs = planRuns(module, state, lines);
    std::uint32_t writtenWrap = headerWrap;
    for (const Run& run : runs) {
      if (!file.Write(LineOffset(run.firstLine), run.bytes.data(), run.bytes.size())) {
        result = ReportLogError(LOG_WRITE_ERROR, path);
        break;
      }
      if (module.bUseOutputDebug.load(std::memory_order_relaxed) != 0) {
        for (const std::string& text : run.debugTexts) platform::OutputDebugString(text.c_str());
      }
      writtenWrap = run.wrapAfter;
    }
    // The header follows the lines that made it to the file.
    if (writtenWrap != headerWrap) {
      if (int written = writeLogHeader(file, path, writtenWrap); result == LOG_OK) result = written;
    }
  }
  file.Unlock(0, kHeaderSize);
  return result;
}

}  // namespace hestora::mvklog
