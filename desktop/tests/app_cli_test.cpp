// The command line: which one-shot option wins, and the values of the window
// options.
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "app/cli.h"
#include "data/naming.h"

namespace qelmor {
namespace {

// One command line and what parsing it must give. The arguments start with the first real one,
// without the program's name.
struct CliCase {
  const char* name;
  std::vector<std::string> args;
  StartAction action;
  // An empty optional means the option was absent or had no value after it, as in ThemeLast. It is
  // not the same as an empty text, which EmptyAskValue expects to be kept as given.
  std::optional<std::string> open, theme, ask;
};

class CommandLineTest : public ::testing::TestWithParam<CliCase> {};

// All three window options are compared in every case, so a one-shot action must also leave them
// unset: SelftestBeforeWindowOptions passes --open with a value and still expects no open.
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

// The case's name is what the test list and ctest show of it.
void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }
// The last three columns are open, theme and ask, in that order. Each option is looked for over
// the whole list on its own, so one argument can serve twice: in --ask --open x, ask takes
// "--open" as its value, and --open is still found there and takes "x". No name generator is
// passed, so GoogleTest numbers the tests by position and inserting a case renumbers those after
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        CliCase{"NoArguments", {}, A::Window, none, none, none},
        CliCase{"ShortVersion", {"-V"}, A::Version, none, none, none},
        CliCase{"LongVersion", {"--version"}, A::Version, none, none, none},
        CliCase{"ShortHelp", {"-h"}, A::Usage, none, none, none},
        CliCase{"LongHelp", {"--help"}, A::Usage, none, none, none},
        CliCase{"Selftest", {"--selftest"}, A::Selftest, none, none, none},
        // Version before usage before the self-test, wherever they stand.
        CliCase{"VersionBeforeHelp", {"--help", "-V"}, A::Version, none, none, none},
        CliCase{"HelpBeforeSelftest", {"--selftest", "--help"}, A::Usage, none, none, none},
        CliCase{"SelftestBeforeWindowOptions", {"--open", "human_physiology", "--selftest"}, A::Selftest, none, none,
                none},
        // A value of another option is an argument like any other.
        CliCase{"AskValueIsScannedForVersion", {"--ask", "-V"}, A::Version, none, none, none},
        CliCase{"AskValueIsScannedForHelp", {"--ask", "--help"}, A::Usage, none, none, none},
        // Near misses are no options: the window opens.
        CliCase{"LowerCaseV", {"-v"}, A::Window, none, none, none},
        CliCase{"CapitalisedVersion", {"--Version"}, A::Window, none, none, none},
        CliCase{"HelpWithOneDash", {"-help"}, A::Window, none, none, none},
        CliCase{"NoEqualsForms", {"--version=1"}, A::Window, none, none, none},
        CliCase{"ThemeLast", {"--theme"}, A::Window, none, none, none},
        CliCase{"ThemeValueTakenAsGiven", {"--theme", "Dark"}, A::Window, none, "Dark", none},
        CliCase{"OpenTwiceTakesTheFirst", {"--open", "a", "--open", "b"}, A::Window, "a", none, none},
        CliCase{"AskValueMayBeAnOption", {"--ask", "--open", "x"}, A::Window, "x", none, "--open"},
        CliCase{"EmptyAskValue", {"--ask", ""}, A::Window, none, none, ""},
        CliCase{"AllThreeAnyOrder",
                {"stray", "--theme", "light", "--ask", "  why?  ", "--open", "human_physiology/hp_bmi"},
                A::Window, "human_physiology/hp_bmi", "light", "  why?  "}));

// The texts are compared whole, including the newline that ends each of them.
TEST(CommandLineTexts, AreTheProgramsOwn) {
  EXPECT_EQ(version_line(), "QELMOR Human Physiology 1.2.0 (model human_physiology)\n");
  EXPECT_EQ(usage_line(),
            "usage: qelmor-human-physiology [--open <model>/<capability>] [--theme dark|light] [--ask \"question\"] | "
            "--selftest | --version\n");
  EXPECT_EQ(window_failure_text("no display"), "QELMOR could not open its window: no display\n");
}

// Without a model name the title is the brand word alone, with no space after it.
TEST(WindowNaming, TitleFallsBackToTheBrandWord) {
  EXPECT_EQ(window_title(), "QELMOR Human Physiology");
  EXPECT_EQ(window_title_for(std::nullopt), "QELMOR");
  EXPECT_EQ(window_title_for("Cell Biology"), "QELMOR Cell Biology");
  EXPECT_EQ(program_name(), "qelmor-human-physiology");
}

// The edges are where a comma first appears (999 to 1,000), a digit count that divides by three
// and must not start with a comma (100,000), groups of zeros kept in full (1,000,000), and the
// largest 64-bit value, whose 20 digits leave a first group of two.
TEST(GroupThousands, PutsACommaBeforeEveryGroupOfThree) {
  const std::pair<unsigned long long, const char*> cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {3438, "3,438"},
      {100000, "100,000"},
      {1234567, "1,234,567"},
      {1000000, "1,000,000"},
      {18446744073709551615ull, "18,446,744,073,709,551,615"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(group_thousands(n), text);
}

}  // namespace
}  // namespace qelmor
