/*
 * Maps the argument list to one start action, with option values for the window, and builds the
 * texts printed in the terminal. Nothing is validated here: unknown arguments are ignored and
 * values are passed on as typed.
 */
#include "app/cli.h"

#include <algorithm>
#include <initializer_list>

#include "data/naming.h"
#include "lib.h"

namespace qelmor {

namespace {

// Compares whole arguments, so "--version=1" does not count as "--version".
bool any_of(std::span<const std::string> args, std::initializer_list<std::string_view> names) {
  return std::any_of(args.begin(), args.end(), [&](const std::string& a) {
    return std::find(names.begin(), names.end(), a) != names.end();
  });
}

// The argument after the first occurrence of `name`, taken as it is.
std::optional<std::string> value_of(std::span<const std::string> args, std::string_view name) {
  auto it = std::find(args.begin(), args.end(), name);
  // An option in last place has no value and counts as absent. The next argument is taken even if
  // it looks like an option: "--open --theme dark" gives "--theme" for open and "dark" for theme.
  if (it == args.end() || it + 1 == args.end()) return std::nullopt;
  return *(it + 1);
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string> args) {
  CommandLine cl;
  if (any_of(args, {"-V", "--version"})) {
    cl.action = StartAction::Version;
  } else if (any_of(args, {"-h", "--help"})) {
    cl.action = StartAction::Usage;
  } else if (any_of(args, {"--selftest"})) {
    cl.action = StartAction::Selftest;
  } else {
    cl.options.open = value_of(args, "--open");
    cl.options.theme = value_of(args, "--theme");
    cl.options.ask = value_of(args, "--ask");
  }
  return cl;
}

std::string version_line() {
  return window_title() + " " + std::string(kAppVersion) + " (model " + std::string(hp::kModelId) + ")\n";
}

std::string usage_line() {
  return "usage: " + program_name() +
         " [--open <model>/<capability>] [--theme dark|light] [--ask \"question\"] | --selftest | --version\n";
}

std::string window_failure_text(std::string_view error) {
  return "QELMOR could not open its window: " + std::string(error) + "\n";
}

}  // namespace qelmor
