// The command line: which one-shot option wins, and the values of the window
// options.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/naming.h"

namespace qelmor {
namespace {

struct CliCase {
  std::vector<std::string> args;
  StartAction action;
  std::optional<std::string> open, theme, ask;
};

class CommandLineTest : public ::testing::TestWithParam<CliCase> {};

TEST_P(CommandLineTest, ScansInOrderAndTakesTheValueAfterTheFirstOccurrence) {
  const CliCase& c = GetParam();
  const CommandLine cl = parse_command_line(c.args);
  EXPECT_EQ(cl.action, c.action);
  EXPECT_EQ(cl.options.open, c.open);
  EXPECT_EQ(cl.options.theme, c.theme);
  EXPECT_EQ(cl.options.ask, c.ask);
}

using A = StartAction;
const std::nullopt_t none = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        CliCase{{}, A::Window, none, none, none},
        CliCase{{"-V"}, A::Version, none, none, none},
        CliCase{{"--version"}, A::Version, none, none, none},
        CliCase{{"-h"}, A::Usage, none, none, none},
        CliCase{{"--help"}, A::Usage, none, none, none},
        CliCase{{"--selftest"}, A::Selftest, none, none, none},
        // Version before usage before the self-test, wherever they stand.
        CliCase{{"--help", "-V"}, A::Version, none, none, none},
        CliCase{{"--selftest", "--help"}, A::Usage, none, none, none},
        CliCase{{"--open", "human_physiology", "--selftest"}, A::Selftest, none, none, none},
        // A value of another option is an argument like any other.
        CliCase{{"--ask", "-V"}, A::Version, none, none, none},
        CliCase{{"--ask", "--help"}, A::Usage, none, none, none},
        // Near misses are no options: the window opens.
        CliCase{{"-v"}, A::Window, none, none, none},
        CliCase{{"--Version"}, A::Window, none, none, none},
        CliCase{{"-help"}, A::Window, none, none, none},
        CliCase{{"--version=1"}, A::Window, none, none, none},
        CliCase{{"--theme"}, A::Window, none, none, none},
        CliCase{{"--theme", "Dark"}, A::Window, none, "Dark", none},
        CliCase{{"--open", "a", "--open", "b"}, A::Window, "a", none, none},
        CliCase{{"--ask", "--open", "x"}, A::Window, "x", none, "--open"},
        CliCase{{"--ask", ""}, A::Window, none, none, ""},
        CliCase{{"stray", "--theme", "light", "--ask", "  why?  ", "--open", "human_physiology/hp_bmi"}, A::Window,
                "human_physiology/hp_bmi", "light", "  why?  "}));

TEST(CommandLineTexts, AreTheProgramsOwn) {
  EXPECT_EQ(version_line(), "QELMOR Human Physiology 1.2.0 (model human_physiology)\n");
  EXPECT_EQ(usage_line(),
            "usage: qelmor-human-physiology [--open <model>/<capability>] [--theme dark|light] [--ask \"question\"] | "
            "--selftest | --version\n");
  EXPECT_EQ(window_failure_text("no display"), "QELMOR could not open its window: no display\n");
}

TEST(WindowNaming, TitleFallsBackToTheBrandWord) {
  EXPECT_EQ(window_title(), "QELMOR Human Physiology");
  EXPECT_EQ(window_title_for(std::nullopt), "QELMOR");
  EXPECT_EQ(window_title_for("Cell Biology"), "QELMOR Cell Biology");
  EXPECT_EQ(program_name(), "qelmor-human-physiology");
}

}  // namespace
}  // namespace qelmor
