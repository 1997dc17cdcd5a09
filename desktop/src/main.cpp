// The program's entry: answers --version, --help and --selftest in the
// terminal it was started from, or opens the window.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "app/cli.h"
#include "app/window.h"
#include "pysym/install.h"
#include "selftest/selftest.h"

namespace {

// The Windows build has no console of its own: whatever it prints goes to the
// console of the program that started it, if there is one.
void attach_parent_console() {
#ifdef _WIN32
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
  }
#endif
}

void print(std::FILE* to, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}

}  // namespace

int main(int argc, char** argv) {
  dwem::install_symbolic_runtime();
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  qelmor::CommandLine cl = qelmor::parse_command_line(args);
  switch (cl.action) {
    case qelmor::StartAction::Version:
      attach_parent_console();
      print(stdout, qelmor::version_line());
      return 0;
    case qelmor::StartAction::Usage:
      attach_parent_console();
      print(stdout, qelmor::usage_line());
      return 0;
    case qelmor::StartAction::Selftest:
      attach_parent_console();
      return qelmor::run_selftest();
    case qelmor::StartAction::Window:
      break;
  }
  const std::optional<std::string> failure = qelmor::run_window(std::move(cl.options));
  if (failure) {
    attach_parent_console();
    print(stderr, qelmor::window_failure_text(*failure));
  }
  // Computations still running on their threads use the model and its caches:
  // the process ends without destroying them under their feet.
  std::fflush(nullptr);
  std::_Exit(failure ? 1 : 0);
}
