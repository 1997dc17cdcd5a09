// The program's command line: three one-shot options answered in the terminal
// (version, usage, self-test) and three window options handed to the window.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qelmor {

// The desktop's own version, not the model's.
inline constexpr std::string_view kAppVersion = "1.2.0";

// The values of the window options, each absent when its option is absent or
// is the last argument.
struct StartOptions {
  std::optional<std::string> open;
  std::optional<std::string> theme;
  std::optional<std::string> ask;
};

enum class StartAction { Version, Usage, Selftest, Window };

struct CommandLine {
  StartAction action = StartAction::Window;
  StartOptions options;  // read only for the window
};

// Reads the arguments without the program's path. The one-shot options are
// looked for over every argument (values of other options included) in the
// order version, usage, self-test; the first one found decides.
CommandLine parse_command_line(std::span<const std::string> args);

// The texts the program prints, each ending with a line break.
std::string version_line();
std::string usage_line();
std::string window_failure_text(std::string_view error);

}  // namespace qelmor
