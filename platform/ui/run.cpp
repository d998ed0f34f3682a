/*
 * Runs the application once in a given view, with automation set up from the environment. The
 * transcript is opened and the script parsed before the view becomes current, so an unusable file
 * ends the run before InitInstance. Afterwards the previous view is restored, and a script failure
 * takes precedence over the application's own exit code.
 */
#include "platform/ui/run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "platform/core/environment.h"
#include "platform/core/exit_status.h"
#include "platform/core/private_files.h"
#include "platform/ui/script.h"
#include "platform/ui/script_runner.h"
#include "platform/ui/transcript.h"

namespace hestora::ui {
namespace {

constexpr int kScriptFailed = platform::kExitFailed;
constexpr int kAutomationUnusable = platform::kExitUsage;
constexpr int kProgramError = platform::kExitProgramError;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string Environment(const char* name) {
  const char* value = platform::EnvironmentSetting(name);
  return value ? value : "";
}

}  // namespace

int RunApplicationInView(CWinApp& app, int argc, char** argv, View& view) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
  app.SetCommandLine(commandLine);

  // Declared before transcript and therefore destroyed after it, so the file is still open when
  // the Transcript that was given it goes away.
  std::unique_ptr<std::FILE, FileCloser> transcriptFile;
  std::unique_ptr<Transcript> transcript;
  if (std::string path = Environment("HESTORA_UI_TRANSCRIPT"); !path.empty()) {
    const int fd = platform::OpenForWriting(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) transcriptFile.reset(::fdopen(fd, "w"));
    if (!transcriptFile) {
      // fdopen takes over the descriptor only when it succeeds; after a failure it still has to be
      // closed here.
      if (fd >= 0) ::close(fd);
      std::fprintf(stderr, "%s: cannot write the transcript %s\n", app.m_pszAppName.c_str(), path.c_str());
      return kAutomationUnusable;
    }
    transcript = std::make_unique<Transcript>(transcriptFile.get());
  }

  // Borrowed from the view, which must keep the runner alive until the checks at the end.
  ScriptRunner* runner = nullptr;
  if (std::string path = Environment("HESTORA_UI_SCRIPT"); !path.empty()) {
    ScriptParseResult parsed = ParseScriptFile(path);
    if (!parsed.script) {
      std::fprintf(stderr, "%s: %s\n", app.m_pszAppName.c_str(), parsed.error.c_str());
      return kAutomationUnusable;
    }
    runner = view.StartScript(std::move(*parsed.script));
  }

  View* previous = SetCurrentView(&view);
  int exitCode = 0;
  try {
    app.InitInstance();
    exitCode = app.ExitInstance();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", app.m_pszAppName.c_str(), e.what());
    exitCode = kProgramError;
  }
  SetCurrentView(previous);

  // Steps left over count as a failure even if the wizard ended normally. This also applies after
  // a caught exception, so kScriptFailed then replaces kProgramError.
  if (runner && !runner->Failed() && !runner->AtEnd()) runner->Fail("the wizard closed before the script was done");
  if (runner && runner->Failed()) {
    std::fprintf(stderr, "%s: automation failed: %s\n", app.m_pszAppName.c_str(), runner->Failure().c_str());
    if (transcript) transcript->ScriptFailed(runner->FailureLine(), runner->Failure());
    return kScriptFailed;
  }
  return exitCode;
}

}  // namespace hestora::ui
