// Regular expressions (search, match, fullmatch, successive matches, split,
// substitution, match objects) against CPython's answers, and the method
// families of patterns, matches and expressions.
#include <gtest/gtest.h>

#include <cstdio>
#include <chrono>
#include <random>
#include <span>
#include <tuple>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "py/regex/regex.h"
#include "py/regex/engine.h"
#include "py/regex/instrument.h"
#include "py/regex/linear.h"
#include "py/regex/meter.h"
#include "py/regex/translate.h"
#include "py/text.h"
#include "base/utf8.h"
#include "test_data.h"

namespace dwem {
namespace {

PyValue compile(std::string_view source) {
  PyResult p = re_compile(source);
  EXPECT_TRUE(p.ok()) << source.substr(0, 200);
  return p.ok() ? *p : py_none();
}

std::string error_text(const PyError& e) { return error_kind_name(e.kind) + (": " + e.message()); }

// A result as Python's repr, or the error; any re.error reads "re.error".
std::string outcome(const PyResult& r) {
  if (r.ok()) return py_repr(*r);
  if (r.error().kind == ErrorKind::Other && r.error().message().starts_with("re.error: ")) return "re.error";
  return error_text(r.error());
}

PyResult call(const PyValue& match, std::string_view name, std::vector<PyValue> args = {}) {
  return re_match_method(match, name, args);
}

// (span, group(), groups(), span of each group, (name, group, start) of each named group)
PyResult match_summary(const PyValue& m) {
  const ReMatch& match = m.payload<ReMatch>();
  std::vector<PyValue> spans, named;
  for (std::size_t g = 1; g < match.spans.size(); ++g) {
    DWEM_ASSIGN(PyValue span, call(m, "span", {py_int_new(static_cast<std::int64_t>(g))}));
    spans.push_back(span);
  }
  for (const auto& [name, g] : match.group_names) {
    DWEM_ASSIGN(PyValue group, call(m, "group", {py_str_new(name)}));
    DWEM_ASSIGN(PyValue start, call(m, "start", {py_str_new(name)}));
    named.push_back(py_tuple_new({py_str_new(name), group, start}));
  }
  DWEM_ASSIGN(PyValue span, call(m, "span"));
  DWEM_ASSIGN(PyValue whole, call(m, "group"));
  DWEM_ASSIGN(PyValue groups, call(m, "groups"));
  return py_tuple_new({span, whole, groups, py_tuple_new(spans), py_tuple_new(named)});
}

// [((start, end), groups), ...] of every successive match, in code points.
PyResult find_all_summary(const PyValue& pattern, const PyValue& text) {
  DWEM_ASSIGN(std::vector<MatchRecord> records, re_find_all(pattern, text));
  std::string_view s = text.as_str();
  auto index = [&](std::size_t byte) { return py_int_new(static_cast<std::int64_t>(utf8_length(s.substr(0, byte)))); };
  std::vector<PyValue> items;
  for (const MatchRecord& r : records) {
    EXPECT_TRUE(r.text.same_object(text));
    std::vector<PyValue> groups;
    for (std::size_t g = 1; g < r.spans.size(); ++g)
      groups.push_back(r.spans[g] ? py_str_new(s.substr(r.spans[g]->first, r.spans[g]->second - r.spans[g]->first))
                                  : py_none());
    items.push_back(py_tuple_new({py_tuple_new({index(r.spans[0]->first), index(r.spans[0]->second)}),
                                  py_tuple_new(std::move(groups))}));
  }
  return py_list_new(std::move(items));
}

std::string run_case(const std::string& op, const std::string& pattern, const PyValue& text, const JsonValue& arg) {
  PyResult compiled = re_compile(pattern);
  if (!compiled.ok()) return outcome(compiled);
  const PyValue& p = *compiled;
  auto integer = [&] { return std::stoll(arg.number_text()); };
  if (op == "findall") return outcome(find_all_summary(p, text));
  if (op == "split") return outcome(re_split(p, text, integer()));
  if (op == "sub") return outcome(re_sub(p, py_str_new(arg.as_string()), text));
  ReMode mode = op == "search" ? ReMode::Search : op == "match" ? ReMode::Match : ReMode::Fullmatch;
  PyResult m = re_match(p, mode, text, integer());
  if (!m.ok() || m->is_none()) return outcome(m);
  return outcome(match_summary(*m));
}

void expect_cpython_cases() {
  auto lines = testing::data_lines("regex_cases.txt");
  ASSERT_GT(lines.size(), 5000u);
  for (const std::string& line : lines) {
    JsonParseResult parsed = parse_json(line);
    ASSERT_TRUE(parsed.ok()) << line;
    const JsonValue::Array& f = parsed.value().items();
    ASSERT_EQ(f.size(), 6u) << line;
    EXPECT_EQ(run_case(f[0].as_string(), f[1].as_string(), py_str_new(f[2].as_string()), f[3]), f[4].as_string())
        << line;
  }
}

TEST(RegexCases, AgreeWithCPython) { expect_cpython_cases(); }

// The same cases on PCRE2's interpreter alone, literal patterns included:
// the paths that the JIT and text search stand in for.
TEST(RegexCases, AgreeWithCPythonWithoutTheFastPaths) {
  re_set_fast_paths(false);
  expect_cpython_cases();
  re_set_fast_paths(true);
}

TEST(RegexCompile, ErrorsAreReErrors) {
  using namespace std::string_view_literals;
  const std::pair<std::string_view, const char*> cases[] = {
      {"ab\\", "re.error: bad escape (end of pattern)"},
      {"[a\\", "re.error: bad escape (end of pattern)"},
      {"(", "re.error: missing closing parenthesis"},
      {"a{2,1}", "re.error: numbers out of order in {} quantifier"},
      {"(a)?+?", "re.error: quantifier does not follow a repeatable item"},
      {"(a){2}+*", "re.error: quantifier does not follow a repeatable item"},
      {"a(?#", "re.error: missing ) after (?# comment"},
      {"a(?#x)(?#y", "re.error: missing ) after (?# comment"},
      {"\\N{NOPE}", "re.error: undefined character name 'NOPE'"},
      {"[\\N{LATIN SMALL LETTER NOPE}]", "re.error: undefined character name 'LATIN SMALL LETTER NOPE'"},
      // The name as Python's repr writes it, whole.
      {"\\N{LATIN SMALL LETTER A\0}"sv, "re.error: undefined character name 'LATIN SMALL LETTER A\\x00'"},
      {"\\N{A'B}", "re.error: undefined character name \"A'B\""},
      {"\\N{}", "re.error: missing character name"},
      {"\\N{abc", "re.error: missing }, unterminated name"},
      {"a\\X", "re.error: bad escape \\X"},
      {"(*sr:a+)b", "re.error: script runs are not supported"},
      {"(*atomic_script_run:a)", "re.error: script runs are not supported"},
  };
  for (auto [source, message] : cases) {
    PyResult p = re_compile(source);
    ASSERT_FALSE(p.ok()) << source;
    EXPECT_EQ(p.error(), PyError::other(message)) << source;
  }
}

TEST(RegexCompile, SameTextGivesTheCachedPattern) {
  PyValue a = compile("(?P<k>x)+");
  PyValue b = compile("(?P<k>x)+");
  EXPECT_TRUE(a.same_object(b));
  EXPECT_FALSE(a.same_object(compile("(?P<k>x)*")));
  EXPECT_EQ(py_repr(a), "re.compile('(?P<k>x)+')");
}

// The cache keeps the 512 patterns compiled last; an older one is compiled
// again, and a value that holds it still matches with it.
TEST(RegexCompile, CacheKeepsTheLastPatterns) {
  PyValue first = compile("(first)\\d+");
  for (int k = 0; k < 511; ++k) compile(("(p" + std::to_string(k) + ")+").c_str());
  EXPECT_TRUE(first.same_object(compile("(first)\\d+")));
  for (int k = 0; k < 512; ++k) compile(("(q" + std::to_string(k) + ")+").c_str());
  EXPECT_FALSE(first.same_object(compile("(first)\\d+")));
  EXPECT_TRUE(compile("(q511)+").same_object(compile("(q511)+")));
  PyResult m = re_match(first, ReMode::Search, py_str_new("a first12"), 0);
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(outcome(match_summary(*m)), "((2, 9), 'first12', ('first',), ((2, 7),), ())");
}

TEST(RegexCompile, GroupCountAndNamesInGroupOrder) {
  PyValue pattern = compile("(?P<zeta>a)(b)(?:c)(?P<alpha>d)");
  const RePattern& p = pattern.payload<RePattern>();
  EXPECT_EQ(p.group_count, 3u);
  EXPECT_EQ(p.group_names, (GroupNames{{"zeta", 1}, {"alpha", 3}}));
}

std::string search_span(const char* pattern, const char* text) {
  PyResult m = re_match(compile(pattern), ReMode::Search, py_str_new(text), 0);
  return m.ok() && !m->is_none() ? outcome(call(*m, "span")) : outcome(m);
}

// Rewrites of Python's syntax, each where it shows.
TEST(RegexTranslation, PythonSyntaxMeansWhatItMeansInPython) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"a\\Z", "a\n", "None"},          {"a\\Z", "ba", "(1, 2)"},        {"a$", "a\n", "(0, 1)"},
      {"a$", "a\n\n", "None"},          {"$", "a\n", "(1, 1)"},          {"[$]", "a$", "(1, 2)"},
      {"x{2}", "xxx", "(0, 2)"},        {"x{,2}", "xxx", "(0, 2)"},       {"x{,}", "xxxx", "(0, 4)"},
      {"x{}", "xx{}", "(1, 4)"},        {"x{a}", "x{a}", "(0, 4)"},       {"x{1, 2}", "x{1, 2}", "(0, 7)"},
      {"x{2", "xx{2", "(1, 4)"},        {"}", "a}", "(1, 2)"},            {"x{2}}", "xx}", "(0, 3)"},
      {"[]a]+", "b]a]", "(1, 4)"},      {"[^]]+", "]ab]", "(1, 3)"},      {"[[a]+", "b[a", "(1, 3)"},
      {"[[:alpha:]]+", "b:]", "(1, 3)"}, {"[{}]+", "a{}", "(1, 3)"},     {"a\\{2}", "a{2}", "(0, 4)"},
  };
  for (auto [pattern, text, span] : cases) EXPECT_EQ(search_span(pattern, text), span) << pattern << " on " << str_repr(text);
}

// PCRE2's own syntax, which Python lacks, reads as PCRE2 reads it: quoted
// text never lengthens an escape before it, and \c takes the code point
// after it, whatever it is.
TEST(RegexTranslation, QuotesAndEscapesReadAsPcre2ReadsThem) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"(a)\\1\\Q0\\E", "aa0", "(0, 3)"},      {"(a)\\1\\Q\\E0", "aa0", "(0, 3)"},
      {"\\01\\Q1\\E", "\x01" "1", "(0, 2)"},    {"\\x4\\Q1\\E", "\x04" "1", "(0, 2)"},
      {"\\x4\\Qa\\E", "\x04" "a", "(0, 2)"},    {"\\Qab\\E{2}", "abb", "(0, 3)"},
      {"a\\Q\\E{2}", "aa", "(0, 2)"},          {"[\\Q]\\E]+", "a]]", "(1, 3)"},
      {"\\c\\Q1\\E", "\x1c" "Q1", "(0, 3)"},   {"\\c[a", "\x1b" "a", "(0, 2)"},
  };
  for (auto [pattern, text, span] : cases) EXPECT_EQ(search_span(pattern, text), span) << pattern;
}

TEST(RegexMatch, PositionsCountCodePoints) {
  PyValue b = compile("b");
  PyValue ab = py_str_new("ab");
  auto span = [](const PyResult& m) { return m.ok() && !m->is_none() ? py_repr(*call(*m, "span")) : outcome(m); };
  EXPECT_EQ(span(re_match(b, ReMode::Match, ab, 1)), "(1, 2)");
  EXPECT_EQ(span(re_match(b, ReMode::Match, ab, 0)), "None");
  EXPECT_EQ(span(re_match(b, ReMode::Fullmatch, ab, 1)), "(1, 2)");
  EXPECT_EQ(span(re_match(compile("^b"), ReMode::Search, ab, 1)), "None");
  EXPECT_EQ(span(re_match(compile("(?<=a)b"), ReMode::Match, ab, 1)), "(1, 2)");
  // pos and the spans count code points of a 2-, 3- and 4-byte text.
  PyValue text = py_str_new("é日😀b");
  EXPECT_EQ(span(re_match(b, ReMode::Search, text, 0)), "(3, 4)");
  EXPECT_EQ(span(re_match(b, ReMode::Match, text, 3)), "(3, 4)");
  EXPECT_EQ(span(re_match(compile("."), ReMode::Match, text, 2)), "(2, 3)");
  EXPECT_EQ(span(re_match(b, ReMode::Search, text, 99)), "None");
  EXPECT_EQ(span(re_match(compile("$"), ReMode::Search, text, 99)), "(4, 4)");
  EXPECT_EQ(span(re_match(b, ReMode::Match, text, -5)), "None");
}

TEST(RegexMatch, TextThatIsNotUtf8IsAReError) {
  EXPECT_EQ(outcome(re_match(compile("a"), ReMode::Search, py_str_new("a\xff"), 0)), "re.error");
  // A literal pattern, found without the engine, checks the text as the engine does.
  const PyValue bad = py_str_new("ab\xed\xa0\x80");
  for (ReMode mode : {ReMode::Search, ReMode::Match, ReMode::Fullmatch})
    EXPECT_EQ(error_text(re_match(compile("ab"), mode, bad, 0).error()),
              error_text(re_match(compile("(ab)"), mode, bad, 0).error()));
  EXPECT_EQ(error_text(re_sub(compile("ab"), py_str_new("-"), bad).error()),
            error_text(re_sub(compile("a(b)"), py_str_new("-"), bad).error()));
}

// Literal patterns anchored at a later position, against CPython's spans.
TEST(RegexMatch, LiteralPatternsAtAPosition) {
  const std::tuple<ReMode, const char*, const char*, std::int64_t, const char*> cases[] = {
      {ReMode::Match, "ab", "xab", 1, "(1, 3)"},     {ReMode::Match, "ab", "xaab", 1, "None"},
      {ReMode::Fullmatch, "ab", "xab", 1, "(1, 3)"}, {ReMode::Fullmatch, "ab", "xabc", 1, "None"},
      {ReMode::Search, "ab", "abxab", 1, "(3, 5)"},  {ReMode::Search, "日b", "日b日b", 1, "(2, 4)"},
      {ReMode::Match, "", "ab", 2, "(2, 2)"},        {ReMode::Fullmatch, "", "ab", 1, "None"},
      {ReMode::Search, "b", "ab", 5, "None"},
  };
  auto span = [](const PyResult& m) { return m.ok() && !m->is_none() ? py_repr(*call(*m, "span")) : outcome(m); };
  for (const auto& [mode, pattern, text, pos, expected] : cases)
    EXPECT_EQ(span(re_match(compile(pattern), mode, py_str_new(text), pos)), expected) << pattern << " " << text;
}

// A call of the whole pattern ((?R), (?0), \g<0>, \g'0') calls the pattern
// alone in match and fullmatch too, not the anchors around it: the answers
// of PCRE2 with the pattern anchored where the match starts (and ends), on
// the JIT and on the interpreter. Python has no such calls.
TEST(RegexMatch, WholePatternCallsInAnchoredModes) {
  const std::tuple<ReMode, const char*, const char*, std::int64_t, const char*> cases[] = {
      {ReMode::Match, "\\((?R)?\\)", "(())x", 0, "(0, 4)"},
      {ReMode::Fullmatch, "\\((?R)?\\)", "(())", 0, "(0, 4)"},
      {ReMode::Fullmatch, "\\((?R)?\\)", "(())x", 0, "None"},
      {ReMode::Fullmatch, "\\((?R)?\\)", "x(())", 1, "(1, 5)"},
      {ReMode::Fullmatch, "\\((?R)?\\)", "x(())x", 1, "None"},
      {ReMode::Fullmatch, "\\d+(?:,(?R))?", "1,22,333", 0, "(0, 8)"},
      {ReMode::Fullmatch, "\\d+(?:,(?R))?", "1,22,", 0, "None"},
      {ReMode::Fullmatch, "\\((?0)?\\)", "(())", 0, "(0, 4)"},
      {ReMode::Fullmatch, "\\((?00)?\\)", "(())", 0, "(0, 4)"},
      {ReMode::Fullmatch, "\\((?:\\g<0>)?\\)", "(())", 0, "(0, 4)"},
      {ReMode::Fullmatch, "\\((?:\\g'0')?\\)", "(())", 0, "(0, 4)"},
      // Groups named R and R0 are tested as groups, not as recursion.
      {ReMode::Fullmatch, "(?P<R>)\\((?R)?\\)", "(())", 0, "(0, 4)"},
      {ReMode::Fullmatch, "(?P<R>)(?P<R0>)\\((?R)?\\)", "(())x", 0, "None"},
      // A first code unit from a look-ahead, and (*SKIP) on the JIT, where
      // PCRE2's own anchoring would part from the pattern's.
      {ReMode::Match, "(?=b)x*b(?R)?", "bb", 0, "(0, 2)"},
      {ReMode::Match, "(?:ab|a)(*SKIP)(?:x(?R))?$", "aab", 0, "None"},
  };
  auto span = [](const PyResult& m) { return m.ok() && !m->is_none() ? py_repr(*call(*m, "span")) : outcome(m); };
  for (bool fast : {true, false}) {
    re_set_fast_paths(fast);
    for (const auto& [mode, pattern, text, pos, expected] : cases)
      EXPECT_EQ(span(re_match(compile(pattern), mode, py_str_new(text), pos)), expected)
          << pattern << " on " << text << " at " << pos << (fast ? "" : " without the fast paths");
  }
  re_set_fast_paths(true);
}

// (a+)+$ on a run of a's and a final b backtracks exponentially: the engine's
// limit turns it into an error long before it would finish.
TEST(RegexMatch, CatastrophicBacktrackingMeetsTheMatchLimit) {
  auto started = std::chrono::steady_clock::now();
  PyResult m = re_match(compile("(a+)+$"), ReMode::Search, py_str_new(std::string(40, 'a') + "b"), 0);
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error(), PyError::other("re.error: match limit exceeded"));
  // An iteration that meets it returns the error too.
  PyResult sub = re_sub(compile("(a|aa)+$"), py_str_new("-"), py_str_new("b" + std::string(60, 'a') + "b"));
  ASSERT_FALSE(sub.ok());
  EXPECT_EQ(sub.error(), PyError::other("re.error: match limit exceeded"));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t k = 0; k < times; ++k) out += piece;
  return out;
}

// The clock's ceiling is the operation's CPU time, so an answer near it
// depends on the machine's speed. Every answer a test expects keeps a
// margin of 4x either way (DWEM_REGEX_CLOCK_SCALE at 0.25 and 4 checks it):
// work expected refused at the clock runs at a hundredth of the ceiling,
// where it costs hundreds of times what it is allowed and is refused in
// milliseconds, and work expected answered that costs more than a tenth of
// its ceiling runs at four times it.
constexpr double kRefusedAtTheClock = 0.01;
constexpr double kAnsweredNearTheClock = 4;

// Scales the clock's ceiling of this thread's operations for its scope.
class ClockScale {
 public:
  explicit ClockScale(double times) { re_set_clock_scale(times); }
  ~ClockScale() { re_set_clock_scale(1); }
  ClockScale(const ClockScale&) = delete;
  ClockScale& operator=(const ClockScale&) = delete;
};

// The outcome of one operation by name: search, findall (the number of
// matches), split (the number of pieces) or sub with "-".
std::string run_operation(std::string_view op, const char* pattern, const std::string& text) {
  PyValue p = compile(pattern);
  PyValue t = py_str_new(text);
  if (op == "search") {
    PyResult m = re_match(p, ReMode::Search, t, 0);
    if (!m.ok()) return error_text(m.error());
    return m->is_none() ? "None" : outcome(call(*m, "span"));
  }
  if (op == "findall") {
    Result<std::vector<MatchRecord>> records = re_find_all(p, t);
    return records.ok() ? std::to_string(records->size()) : error_text(records.error());
  }
  PyResult r = op == "split" ? re_split(p, t, 0) : re_sub(p, py_str_new("-"), t);
  if (!r.ok()) return error_text(r.error());
  return op == "split" ? std::to_string(r->payload<ListObject>().items.size()) : std::to_string(r->as_str().size());
}

// Work that is small at each start position or in each match but grows
// faster than the text over all of them: one budget for the whole operation
// refuses it with the engine's limit error, each case within a few seconds
// (CPython takes from seconds to hours on these).
// The step meter holds the work of what runs on PCRE2. Many of these
// patterns need no backtracking and run on the linear-time engine: here
// they run on PCRE2, as those that need it do.
class RegexBudget : public ::testing::Test {
 protected:
  void SetUp() override { re_set_linear_engine(LinearUse::Never); }
  void TearDown() override { re_set_linear_engine(LinearUse::AsChosen); }
};

TEST_F(RegexBudget, WorkBeyondLinearMeetsTheMatchLimit) {
  const std::string pairs = repeated("ab", 50'000);
  const std::string backtracking = repeated("aaaaaaaaaaaaaaaaaaaaaaaaaaaab", 1000);
  const std::string forty_a_b = std::string(40, 'a') + "b";
  const std::string words = repeated("ab ", 300'000);
  const std::string commas_a = std::string(40, ',') + "a";
  const std::string a_run_b = std::string(3000, 'a') + "b";
  const std::string forty_a_blank_b = std::string(40, 'a') + " b";
  const ClockScale scale(kRefusedAtTheClock);
  const std::tuple<const char*, const char*, const std::string&> cases[] = {
      // Below a group's least count no way ends the repetition: 2^40 ways,
      // none reaching a callout after it.
      {"search", "(?>(?:a|a){41})", forty_a_b},
      {"search", "(?:a|a){41}", forty_a_b},
      // Lazy repetitions whose callouts stand before them.
      {"search", "(?s)a.*?.*?.*?b(?!$)", a_run_b},
      // Runs of words that only the callout after each loop sees, every
      // start reading to the text's end: refused at the clock's ceiling.
      {"search", "(?:\\w+\\s)*+zebra", words},
      // Tempered tokens called out once before their runs, inside a loop
      // whose passes split a run of commas in every way.
      {"search", "(?:(?:(?!x).)*,)*$", commas_a},
      // A reference to a group of one code point carries no callout; the
      // loop around it does.
      {"search", "(?:(a)\\1|a|aa)*$", forty_a_b},
      // Each way of the group reaches the reference, whose callout charges
      // the blanks given back before it too.
      {"search", "(a|aa)+\\s+\\1$", forty_a_blank_b},
      {"search", "(?:a|b)*[cd]", pairs},        // every start scans the rest of the text, and back
      {"split", "(?:a|b)*[cd]", pairs},
      {"findall", "(a|aa)+c|b", backtracking},  // every match backtracks a little
      {"sub", "(a|aa)+c|b", backtracking},
      {"sub", "(a|aa)+c|b+", backtracking},  // b+ ends the match, and carries no callout
  };
  for (const auto& [op, pattern, text] : cases) {
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run_operation(op, pattern, text), "Other: re.error: match limit exceeded") << op << " " << pattern;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60)) << op << " " << pattern;
  }
}

// Linear work over long texts stays within the budget, whatever the number
// of matches.
TEST_F(RegexBudget, LinearWorkOnLongTextsIsAnswered) {
  // A search for every byte of 1 MB takes a sixth of the ceiling under the
  // sanitizers.
  const ClockScale scale(kAnsweredNearTheClock);
  const std::string words = repeated("word ", 200'000);
  const std::string commas = repeated("word, ", 200'000);
  const std::string pairs = repeated("ab", 500'000);
  const std::string a_run_b = std::string(3'000'000, 'a') + "b";
  const std::string a_run(100'000, 'a');
  const std::string runs = repeated("de", 500'000);
  const std::string letters = repeated("abcdefghij", 100'000);
  const std::string prose = repeated("the cat sat on the mat ", 20'000) + "end end";
  const std::tuple<const char*, const char*, const std::string&, const char*> cases[] = {
      {"findall", "\\w+", words, "200000"},
      {"findall", "(?:a|b)", pairs, "1000000"},
      {"findall", "", pairs, "1000001"},
      {"split", ",\\s*", commas, "200001"},
      {"sub", "(a)|b", pairs, "1000000"},
      {"sub", "(\\w)\\1*", pairs, "1000000"},
      {"sub", "(\\w)\\1", a_run, "50000"},
      {"search", "\\b(\\w+)\\s+\\1\\b", prose, "(460000, 460007)"},
      {"sub", "a+|b+|c+|d+|e+", runs, "1000000"},  // a search for every byte
      {"search", ".{0,3}z", letters, "None"},
      {"search", "a*b", a_run_b, "(0, 3000001)"},
      {"search", "(a)\\1*b", a_run_b, "(0, 3000001)"},
      // No start can match once a scan of a's has failed: the engine skips them.
      {"search", "a*[bc]", a_run, "None"},
      {"split", "a*[bc]", a_run, "1"},
  };
  for (const auto& [op, pattern, text, expected] : cases)
    EXPECT_EQ(run_operation(op, pattern, text), expected) << op << " " << pattern;
}

// Linear work whose every start position reads a line, a field or a run
// of words ahead costs more than the budget's few passes a byte; each start
// is granted what it reads ahead, so it is answered (CPython's answers).
TEST_F(RegexBudget, ReadingFarAheadFromEveryStartIsAnswered) {
  const std::string line = std::string(("lorem ipsum dolor sit amet " + repeated("lorem ipsum dolor sit amet ", 39)), 0, 999) + "\n";
  const std::string log = repeated("2026-12-16 INFO worker handled request in 12 ms\n", 20) +
                          "2026-12-16 ERROR worker failed: disk full\n";
  const std::string sentences = repeated("the heart beats and the blood flows on. ", 20'000);
  const std::string pairs = repeated(repeated("alpha beta gamma delta ", 40) + "\n", 300);
  const std::tuple<const char*, const char*, std::string, const char*> cases[] = {
      {"sub", "(?=.*zebra).*", repeated(line, 300), "300000"},  // a scan to the line's end, given back
      {"sub", "\\w+(?=.*ERROR)", repeated(log, 200), "199400"},
      {"findall", "(?:(?!ERROR).)*ERROR", repeated(log, 200), "200"},  // a tempered token
      {"sub", "(?:\\w+\\s)*+zebra", sentences, "800000"},
      {"search", "(?:\\w+?\\s)*+zebra", sentences, "None"},
      {"findall", "(?>\\w+\\s)*?heart", sentences, "20000"},
      {"findall", "\\b(\\w+)\\b(?=.*\\b\\1\\b)", pairs, "46800"},
      {"findall", "(?<=: )\\w+", repeated("key: value, other: thing\n", 20'000), "40000"},
      {"search", "(?:[^\\n])++b", repeated("ab", 2000), "None"},
      {"split", "(?<=,)[^,]*(?=,)", repeated("a,bb,ccc,", 30'000), "90000"},
  };
  for (const auto& [op, pattern, text, expected] : cases)
    EXPECT_EQ(run_operation(op, pattern, text), expected) << op << " " << pattern;
}

// What reading ahead earns does not pay for work that grows faster than
// the text: every start reading to the text's end, and one start reading
// its words in exponentially many ways, with scans inside the loop.
TEST_F(RegexBudget, ReadingAheadDoesNotPayForBlowUps) {
  const ClockScale scale(kRefusedAtTheClock);
  const std::tuple<const char*, const char*, std::string> cases[] = {
      {"sub", "(?s)(?=.*zebra).", repeated("the heart beats and the blood flows on. ", 5000)},
      {"search", "(\\w+\\s?)+$", repeated("word ", 20'000) + "word."},
      {"search", "(?:[^,]*,?)+x\\Z", "x" + repeated("aaaa,", 25)},
  };
  for (const auto& [op, pattern, text] : cases)
    EXPECT_EQ(run_operation(op, pattern, text), "Other: re.error: match limit exceeded") << op << " " << pattern;
}

// A scan charges for the bytes its repetition may read, found with the
// bytes of its item: a superset of every code point the item matches, or
// work would go unseen. Each item is matched against ASCII and code points
// of two, three and four bytes, case folded or not.
TEST(RegexScans, ReadBytesHoldEveryCodePointTheItemMatches) {
  const char* items[] = {".", "a", "\\.", "\\w", "\\W", "\\d", "\\D", "\\s", "\\S", "[a-f]", "[^a-f]", "[^,\\n]",
                         "[^\\w]", "[\\W\\d]", "[_\\-x]", "[^\"\\\\]", "[é,]", "[^é,]", "[A-Z0-9]", "[]a]"};
  std::vector<std::string> code_points;
  for (char32_t c = 0; c < 0x80; ++c) code_points.push_back(std::string(1, static_cast<char>(c)));
  for (const char* wide : {"\u00e9", "\u00c9", "\u4e00", "\U0001F600", "\u212a"}) code_points.emplace_back(wide);
  // The bytes that the last item of a pattern scans.
  auto scanned = [](const std::string& pattern) -> std::optional<std::bitset<256>> {
    Result<Translation> read = translate(pattern);
    if (!read.ok() || read->items.empty()) return std::nullopt;
    return scanned_bytes(read->items.back());
  };
  for (const char* item : items) {
    for (const char* flags : {"", "(?i)", "(?s)"}) {
      const std::optional<std::bitset<256>> bytes = scanned(std::string(flags) + item + "*");
      ASSERT_TRUE(bytes.has_value()) << item;
      const PyValue pattern = compile((std::string(flags) + item).c_str());
      for (const std::string& c : code_points) {
        PyResult m = re_match(pattern, ReMode::Fullmatch, py_str_new(c), 0);
        ASSERT_TRUE(m.ok());
        if (m->is_none()) continue;
        for (unsigned char b : c) EXPECT_TRUE((*bytes)[b]) << flags << item << " matches U+" << std::hex << static_cast<int>(b);
      }
    }
  }
  // Only greedy repetitions from zero without an upper count scan, of items
  // this reading knows.
  for (const char* other : {"a*?", "a+?", "a*+", "a{2,5}", "a?", "a+", "[^,]{2,}", "\\1*", "(?:ab)*", "\\p{L}*",
                            "é*", "\\xe9*", "(?U)a*"})
    EXPECT_FALSE(scanned(other).has_value()) << other;
  for (const char* scan : {"[^,]{0,}", ".*", "\\w{00,}"}) EXPECT_TRUE(scanned(scan).has_value()) << scan;
}

// A pattern too large to compile with a callout before each of its items is
// still counted by item: it matches, and a blow-up within it is refused.
TEST_F(RegexBudget, PatternTooLargeForPcre2sReadingIsCountedByItem) {
  const std::string pattern = "(?:" + std::string(12'000, 'a') + ")b";
  EXPECT_EQ(run_operation("search", pattern.c_str(), "x" + std::string(12'000, 'a') + "b"), "(1, 12002)");
  std::string words = "(a|aa)+c";
  for (int k = 0; k < 3000; ++k) words += "|w" + std::to_string(10'000 + k);
  EXPECT_EQ(run_operation("search", words.c_str(), "xw10042"), "(1, 7)");
  EXPECT_EQ(run_operation("search", words.c_str(), std::string(40, 'a') + "b"),
            "Other: re.error: match limit exceeded");
}

// Work that a count of callouts alone would miss: a long tail run again
// after each give-back, group calls that never return, a pattern read by
// this module's own reader (too large for PCRE2's) or holding \Q beside a
// blow-up, a nested loop beside a large alternation. Each is refused;
// CPython takes from seconds to hours on them, or has no group calls.
TEST_F(RegexBudget, WorkBetweenCalloutsAndInCallsIsRefused) {
  std::string words;
  for (int k = 0; k < 1500; ++k) words += "w" + std::to_string(10'000 + k) + "|";
  const std::string tail = "(a*)+" + std::string(500, 'a') + "[bc]";
  const std::string words_beside_backtracking = words + "(a|aa)+c|b";
  const std::string words_beside_nested_loop = words + "(a+)+$";
  const std::string a_run(3000, 'a'), long_a_run(20'000, 'a');
  const std::string blocks = repeated("aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", 300);
  const std::string a_run_b = std::string(40, 'a') + "b";
  // a(?R) over 20,000 a's runs its whole course in under 3 s on a fast
  // machine.
  const ClockScale scale(kRefusedAtTheClock);
  const std::tuple<const char*, std::string, const std::string&> cases[] = {
      {"search", tail, a_run},
      {"search", "a(?R)", long_a_run},
      {"search", "(a(?1))", long_a_run},
      {"search", "(a(?-1))", long_a_run},
      {"search", "(?<n>a(?&n))", long_a_run},
      {"search", "(?P<n>a(?P>n))", long_a_run},
      {"search", "(a\\g<1>)", long_a_run},
      {"search", "(a\\g'1')", long_a_run},
      {"search", "(?:(?R)|a)", a_run},  // a recursion that never moves on
      {"sub", "(a|aa)+c|b\\Q\\E", blocks},
      {"sub", words_beside_backtracking, blocks},
      {"search", words_beside_nested_loop, a_run_b},
  };
  for (const auto& [op, pattern, text] : cases)
    EXPECT_EQ(run_operation(op, pattern.c_str(), text), "Other: re.error: match limit exceeded")
        << op << " " << pattern.substr(0, 80);
}

// Work that no callout sees: a literal of 30,000 a's tried character by
// character at each position, a list of 5,000 words, a class of 10,000 code
// points beyond U+00FF walked member by member, each over 200 KB, is linear
// in the pattern's size and the text's, and answered: the ceiling grows
// with the pattern (the list takes a fifth of it, so it runs at four times
// it here). A list weighed by its counted repetitions beside a blow-up,
// every start of a long word, a back reference compared without regard to
// case from every start, and a list too large for callouts beside a
// blow-up grow faster than the text, and are refused (CPython answers the
// first two in seconds to minutes, the others in hours).
TEST_F(RegexBudget, WorkThatNoCalloutSeesIsCountedByThePatternsSize) {
  std::string words, numbered;
  for (int k = 0; k < 5000; ++k) words += (k ? "|w" : "w") + std::to_string(10'000 + k).substr(1);
  for (int k = 0; k < 3000; ++k) numbered += "w" + std::to_string(10'000 + k) + "\\d*|";
  std::string wide_class = "[", between;
  for (char32_t c = 0x4E00; c < 0x4E00 + 20'000; c += 2) {
    utf8_append(wide_class, c);
    utf8_append(between, c + 1);
  }
  wide_class += ']';
  const std::string long_literal = std::string(30'000, 'a') + "[bc]";
  const std::string weighed = "(a|aa)+c|" + repeated("x{65535}", 5000);
  const std::string numbered_beside_blow_up = numbered + "(a|aa)+c";
  const std::string refused = "Other: re.error: match limit exceeded";
  const std::tuple<const char*, std::string, std::string, std::string, double> cases[] = {
      {"search", long_literal, std::string(200'000, 'a'), "None", 1},
      {"search", words, std::string(200'000, 'w'), "None", kAnsweredNearTheClock},
      {"search", wide_class, repeated(between, 70), "None", 1},
      {"search", weighed, std::string(44, 'a'), refused, kRefusedAtTheClock},
      {"search", "(\\w+) zzz", std::string(400'000, 'a') + " zz", refused, kRefusedAtTheClock},
      // Each byte compared without case.
      {"search", "(?i)(a+)\\1b", std::string(300'000, 'A') + " b", refused, kRefusedAtTheClock},
      {"sub", numbered_beside_blow_up, repeated(std::string(25, 'a') + "b", 1000), refused, kRefusedAtTheClock},
  };
  for (const auto& [op, pattern, text, expected, times] : cases) {
    const ClockScale scale(times);
    EXPECT_EQ(run_operation(op, pattern.c_str(), text), expected) << op << " " << pattern.substr(0, 80);
  }
}

// A pattern that neither reader can read by item (here a verb of PCRE2's in
// a list too large for PCRE2's reading) is counted at its start positions,
// each held to a share of the operation's steps: it still matches, and a
// blow-up within it is refused.
TEST_F(RegexBudget, PatternReadByNeitherReaderCountsItsStarts) {
  std::string words;
  for (int k = 0; k < 1500; ++k) words += "w" + std::to_string(10'000 + k) + "|";
  const std::string pattern = words + "(*:m)(a|aa)+c";
  EXPECT_EQ(run_operation("search", pattern.c_str(), "xxw10042"), "(2, 8)");
  EXPECT_EQ(run_operation("search", pattern.c_str(), std::string(40, 'a') + "b"),
            "Other: re.error: match limit exceeded");
}

// A long pattern tried where it can begin: PCRE2 passes over the positions
// that its first code unit, a line start or an anchor rule out, and they
// cost no steps. A heading of 990 code points before a number, over 40 MB of
// prose in which its first letter is rare, is answered however it is
// anchored, by a search, a substitution or a split that goes on past where
// the steps would have run out had every position been tried.
TEST_F(RegexBudget, PositionsThatPcre2PassesOverCostNothing) {
  const std::string heading = repeated("Heading of the notes on renal clearance measured in spring; ", 17).substr(0, 990);
  const std::string prose = repeated("the quick brown fox jumps over the lazy dog, 3.14 and 2.71.\n", 660'000);
  const std::string found = "(" + heading + ")(\\d+)";
  const std::string at_start = "\\A" + found, at_line_start = "(?m)^" + found;
  const std::string at_end = prose + heading + "42";
  const std::string three = prose + heading + "1 " + prose.substr(0, 1000) + heading + "2 " + heading + "3";
  const std::string end_span = "(" + std::to_string(prose.size()) + ", " + std::to_string(at_end.size()) + ")";
  const std::tuple<const char*, std::string, const std::string&, std::string> cases[] = {
      {"search", found, at_end, end_span},
      {"search", at_start, prose, "None"},
      {"search", at_line_start, at_end, end_span},
      {"findall", found, three, "3"},
      {"split", found, three, "10"},
      {"sub", found, three, std::to_string(three.size() - 3 * (heading.size() + 1) + 3)},
  };
  for (const auto& [op, pattern, text, expected] : cases)
    EXPECT_EQ(run_operation(op, pattern.c_str(), text), expected) << op << " " << pattern.substr(0, 20);
}

// The start positions a search tries, counted by their first code unit in
// one case or two, eight bytes at a time: every offset and length, and
// bytes with the high bit set, count as one at a time would.
TEST(RegexStartPositions, FirstCodeUnitsAreCountedAsOneAtATime) {
  std::string text;
  std::mt19937 random(7);
  for (int k = 0; k < 300; ++k) text += "aAz\x80\xff\x00"[random() % 6];
  const std::pair<char, char> units[] = {{'a', 'a'}, {'a', 'A'}, {'\x80', '\x80'}, {'\xff', '\x00'}, {'q', 'q'}};
  for (const auto& [a, b] : units) {
    StartPositions starts;
    starts.kind = StartPositions::Kind::ByByte;
    starts.units = std::pair{a, b};
    for (std::size_t from = 0; from < 20; ++from)
      for (std::size_t to = from; to <= text.size(); to += 7) {
        std::size_t expected = 0;
        for (std::size_t i = from; i < to; ++i) expected += text[i] == a || text[i] == b;
        ASSERT_EQ(starts.tried(text, from, to), expected) << int(a) << " " << from << " " << to;
      }
  }
  // More than 255 words of one byte, which the counts of eight lanes hold
  // in turns.
  StartPositions starts;
  starts.kind = StartPositions::Kind::ByByte;
  starts.units = std::pair{'e', 'e'};
  EXPECT_EQ(starts.tried(std::string(100'003, 'e'), 0, 100'003), 100'003u);
}

// Work whose cost grows with something that items alone do not count: the
// capture groups that the JIT copies out at every callout, the frames of
// the interpreter that hold every group's offsets, and the pieces of a
// template expanded at every match. Each is refused within seconds (the
// first ran for minutes, the others for tens of seconds; CPython answers the
// second and third in seconds): by the steps, or, where a single match would
// copy and fault in a gigabyte of frames, by the heap.
TEST_F(RegexBudget, WorkThatGrowsWithGroupsAndTemplatesIsRefused) {
  const std::string copied_groups = ".?" + repeated("(b?)", 500) + "x";
  const std::string interpreted_groups = "b" + repeated("()", 3000);
  const std::string many_groups = repeated("(a)", 2800);
  const std::string steps = "Other: re.error: match limit exceeded", heap = "Other: re.error: heap limit exceeded";
  // The heap's refusals come before the clock's, which would name the
  // match limit.
  const std::tuple<const char*, std::string, std::string, const std::string&, double> cases[] = {
      {"search", copied_groups, std::string(100'000, 'a') + "x", steps, kRefusedAtTheClock},
      {"sub", interpreted_groups, std::string(100'000, 'b'), heap, 1},
      {"search", many_groups, std::string(2000, 'a'), heap, 1},
  };
  for (const auto& [op, pattern, text, expected, times] : cases) {
    const ClockScale scale(times);
    EXPECT_EQ(run_operation(op, pattern.c_str(), text), expected) << op << " " << pattern.substr(0, 40);
  }
  PyResult sub = re_sub(compile("(x?)"), py_str_new(repeated("\\1", 1'000'000)), py_str_new(std::string(3000, 'a')));
  ASSERT_FALSE(sub.ok());
  EXPECT_EQ(sub.error(), PyError::other("re.error: match limit exceeded"));
}

// A single match longer than PCRE2's own limit at one start position is
// answered when its work is linear: the operation's budget holds it.
TEST_F(RegexBudget, OneLongLinearMatchIsAnswered) {
  // The lazy match calls out at each of its 12 million bytes: a fifth of
  // the ceiling.
  const ClockScale scale(kAnsweredNearTheClock);
  const std::string quoted = "\"" + repeated("ab", 6'000'000) + "\"";
  EXPECT_EQ(run_operation("search", "\"(.*?)\"", quoted), "(0, 12000002)");
  EXPECT_EQ(run_operation("search", "(?:(a)|b)*?c", repeated("ab", 6'000'000) + "c"), "(0, 12000001)");
  // Calls nested a hundred thousand deep, each at a position of its own.
  const std::string nested = std::string(100'000, '(') + std::string(100'000, ')');
  EXPECT_EQ(run_operation("search", "\\((?:[^()]|(?R))*\\)", nested), "(0, 200000)");
}

// A counted repetition of one item tries what follows it once for each
// count at every start position: work bounded at each position, which the
// pattern's text understates ([^\n]{0,50} is 9 bytes for 50 passes), and
// which the operation's budget alone refused from about 200 KB of text on
// (here 100 KB, so that the answers stay well within the clock's ceiling on
// a slow machine; the steps' budget grows with the text). It is answered, in a group repeated a counted number of times too. Nested
// in a repetition that is not counted, or beside a blow-up, it grows faster
// than the text and is still refused. Within about 500 KB of a text's end
// the JIT fails a search at once where a literal that every match needs is
// absent: the text ends with the literals the patterns look for, so that
// every position does its work.
TEST_F(RegexBudget, CountedRepetitionsOfOneItemAreAnsweredAtEveryStart) {
  const std::string prose =
      repeated("In the spring of 1887, Dr. Eleanor Whitfield published her notes on the colour of arterial blood.\n",
               1000) +
      "xyz Q";
  const std::string refused = "Other: re.error: match limit exceeded";
  const std::string a_run_b = std::string(40, 'a') + "b";
  const std::tuple<const char*, const char*, const std::string&, std::string> cases[] = {
      {"sub", "(?i)[^\\n]{0,50}xyz", prose, "98003"},
      {"sub", "[^\\n]{0,50}(?=xyz)", prose, "98006"},
      {"sub", "[\\s\\S]{0,50}xyz", prose, "97953"},
      {"search", "\\w[\\s\\S]{0,200}?Q", prose, "(97804, 98005)"},
      {"sub", "(?:[^\\n]{0,40}[xyz]){2} Q", prose, "98001"},
      {"search", "(?:[^\\n]{0,50})*z", prose, refused},
      {"search", "(?:[^\\n]{0,50}){0,1000}z", prose, refused},
      {"search", "[^\\n]{0,50}(a|aa)+$", a_run_b, refused},
      // Where RE2 cannot take the operation, the passes run without
      // callouts of their own, a callout at each start looking at the clock.
      {"search", "(?i).{0,1000}zebra", prose, "None"},
      {"sub", "(?i)(?>[^\\n]{0,60}?q)", prose, "98001"},
      {"sub", "TATA[ACGT]{2,9}GG|CCAAT[ACGT]{2,8}GGC|\\bDr\\.[^\\n]{0,20}?field", prose, "78005"},
      {"search", "(?i)[^\\n]{0,50}(a|aa)+$", a_run_b, refused},
      // Not where the ways through them multiply past a few thousand.
      {"search", "(?i).{0,100}.{0,100}.{0,100}zebra", prose, refused},
  };
  for (const auto& [op, pattern, text, expected] : cases)
    EXPECT_EQ(run_operation(op, pattern, text), expected) << op << " " << pattern;
  // Linear, but past the clock's ceiling: a thousand passes at every byte
  // of 10 MB.
  const ClockScale scale(kRefusedAtTheClock);
  EXPECT_EQ(run_operation("search", "(?i)(?>.{0,1000}zebra)", std::string(10'000'000, 'a')), refused);
}

// Linear work that costs many steps a byte is answered: the steps only tell
// one start position reading its bytes in many ways, and the ceiling is the
// operation's CPU time. Lazy fields in an atomic group read a byte at a time
// with a callout each, two fields from every start (the budget's four passes
// a byte refused them past about 500 KB); a dotall scan jumps to the text's
// end and gives back only to the last zebra, where it was charged the whole
// text at every start (refused at any size past a few hundred KB).
TEST_F(RegexBudget, HeavyLinearWorkIsAnsweredUpToTheClock) {
  std::string rows;
  for (int i = 0; i < 7000; ++i) {
    char field[32];
    std::snprintf(field, sizeof field, "f%02d_name_field_here,", i);
    rows += repeated(field, 6) + (i % 2 != 0 ? "active\n" : "closed\n");
  }
  const std::string zebras = repeated("a zebra runs here and there\n", 40'000);
  const std::string prose =
      repeated("The quick brown fox jumps over the lazy dog, 3.14 and 2.71; lorem ipsum dolor sit amet. ", 10'000);
  const std::string log = repeated(repeated("2026-12-16 04:00:00 INFO worker-3 handled request 4711 in 12 ms\n", 20) +
                                       "2026-12-16 04:00:01 ERROR worker-3 failed\n",
                                   500);
  const std::tuple<const char*, const char*, const std::string&, std::string> cases[] = {
      {"sub", "(?>(?:.+?,){2})active", rows, "792500"},
      {"sub", "(?s)(?=.*zebra)\\w+", zebras, "480012"},
      // Lazy scans after a comma, each called out once before it.
      {"search", ",(?>.*?zebra)", rows, "None"},
      {"sub", ",(?>.*?_here,)", rows, "507700"},
      // Runs of words from every start, called out where each loop ends.
      {"sub", "(?:\\w+\\s)*+zebra", prose, "880000"},
      {"sub", "(?>\\w+\\s)*?dog", prose, "460000"},
      // A tempered token from every start to the line's end, called out once
      // before its run.
      {"sub", "(?:(?!ERROR).)*ERROR", log, "649000"},
  };
  for (const auto& [op, pattern, text, expected] : cases)
    EXPECT_EQ(run_operation(op, pattern, text), expected) << op << " " << pattern;
}

// The module's own reading of a pattern, used where PCRE2's is too large,
// finds the items that PCRE2 finds, wherever both read the pattern.
// Which patterns run on the linear-time engine: those that need no
// backtracking and that RE2 reads as PCRE2 does; the rest stay on PCRE2.
TEST(RegexLinearEngine, TakesWhatRunsWithPcre2sAnswers) {
  const std::pair<const char*, bool> cases[] = {
      {"(?P<NAME>[A-Za-z_]\\w*)|(?P<NUM>\\d+)|(?P<WS>[ \\t]+)|(?P<OTHER>.)", true},
      {"(?m)^(\\d+),(\\d+)$", true},
      {"(?s:a.b)|(?-s:.)|\\bx\\b|\\Ay\\Z", true},
      {"[^\\s\\d]+|\\S|[\\x00-\\x{10FFFF}]", true},
      {"(?:(a)|b)+?c{2,5}d{3}e?", true},
      {"(a|)b|(?:x?)?", true},
      {"a{1000}", true},
      {"[\\s\\S]{0,50}x|[^\\S]|[a-c\\Sd]|[\\h\\H\\V]", true},  // sets in a class, as ranges
      {"a{1001}", false},           // past RE2's counts
      {"(a|)+", false},             // a loop over what may match nothing
      {"(?:a*)*b", false},
      {"(a?){2}", false},
      {"a$", false},                // before a final newline: a look-ahead
      {"(?i)select", false},        // case folding
      {"(?x) a b", false},          // verbose
      {"(\\w)\\1", false},          // back reference
      {"a(?=b)|(?<!c)d", false},    // look-around
      {"(?>a+)b|a++", false},       // atomic and possessive
      {"(a(?1)?b)", false},         // a call
      {"\\h", false},               // a set RE2 has no word for
      {"a\\Bb", false},             // \B, which never matches in an empty text, with a look-ahead
      {"(?<n\u00e9>a)", false},     // a name RE2 does not take
      {"a\\Kb|\\Ga", false},
  };
  for (const auto& [pattern, linear] : cases) EXPECT_EQ(re_runs_linear(compile(pattern)), linear) << pattern;
}

// Every operation's outcome on both engines.
std::vector<std::string> outcomes_of(const char* pattern, const std::string& text) {
  PyValue p = compile(pattern);
  PyValue t = py_str_new(text);
  std::vector<std::string> out;
  for (ReMode mode : {ReMode::Search, ReMode::Match, ReMode::Fullmatch}) {
    for (std::int64_t pos : {0, 2}) {
      PyResult m = re_match(p, mode, t, pos);
      out.push_back(!m.ok() || m->is_none() ? outcome(m) : outcome(match_summary(*m)));
    }
  }
  out.push_back(outcome(find_all_summary(p, t)));
  out.push_back(outcome(re_split(p, t, 0)));
  std::string every;
  for (std::size_t g = 0; g <= p.payload<RePattern>().group_count; ++g) every += "<\\g<" + std::to_string(g) + ">>";
  out.push_back(outcome(re_sub(p, py_str_new(every), t)));
  out.push_back(outcome(re_sub(p, py_str_new("[\\g<0>]"), t)));
  return out;
}

// The outcomes on one engine (Always: RE2, Never: PCRE2).
std::vector<std::string> outcomes_on(LinearUse use, const char* pattern, const std::string& text) {
  re_set_linear_engine(use);
  std::vector<std::string> out = outcomes_of(pattern, text);
  re_set_linear_engine(LinearUse::AsChosen);
  return out;
}

// Where RE2 and a backtracking engine could part: which alternative and
// which repetition wins, groups set in earlier passes of a loop, lazy
// repetitions, anchors and word boundaries at a position, classes of
// escapes and ranges, a long literal that begins every match.
TEST(RegexLinearEngine, AnswersAsPcre2) {
  const std::string long_a(40, 'a');
  const std::pair<const char*, std::string> cases[] = {
      {"(a|ab)(c|bcd)(d*)", "abcd abcd"},
      {"(a*?)(a*)|b", "aaab"},
      {"(?:(a)|b)+c?", "abab ba ac"},
      {"((a)|(b))+", "abba"},
      {"x{2,3}?y{0,2}|z{3}", "xxxyy xxy zzzz"},
      {"x{002,0003}y|z{01}", "xxxxy xxy zz"},  // counts with leading zeros
      {"(x)|y|", "xyzx"},
      // Alternatives that end in the same item, which RE2 is given once.
      {"(a)x\\d*|(b)y\\d*|z\\d*|w", "ax12 by3 z4 w x"},
      {"a(b)?|c(b)?|d", "ab cb c d"},
      {"ab*?|b*?|cb*?c", "abbb bb cbbc"},
      {"\\d+x|y\\d+x|x|(?:q|x)\\b", "1x y2x x qx q"},
      {"(a)?(b)?(c)?", "bc ac"},
      {"(?m)^(\\d+),(\\d+)$|^$", "1,2\n\n34,5\n6,7"},
      {"(?m)$|^", "ab\ncd\n"},
      {"(?s).|(?-s:.)", "a\nb"},
      {"\\Aab|cd\\z|x\\b|\\bc", "abxcdx cd"},
      {"[^\\s\\d]+|\\s", "ab 12\x0b" "cd\x0c\xc3\xa9\xe4\xb8\x80"},
      {"[\\x00-\\x1f\\]\\[\\\\-]|[\\d-]", "a]b[c\\d-e\x01" "9"},
      // \S and the other sets of spaces in a class, negated or beside
      // ranges, over ASCII spaces and those beyond ASCII that PCRE2's \s
      // leaves out.
      {"[\\s\\S]{2,3}?x|[^\\S]+|[\\Sa-c]b|[^a-c\\S\\d-]",
       "ab\t\x0b\x0c\r\n x\xc2\xa0" "b\xe2\x80\xa8-9 \xf0\x9f\x98\x80" "c"},
      {"[\\h]+|[\\H\\d]{2}|[^\\V]",
       "a\t \xc2\xa0\xe1\x9a\x80\xe1\xa0\x8e\xe2\x80\x80\xe2\x80\x8a\xe2\x80\xaf\xe2\x81\x9f\xe3\x80\x80"
       "b\n\x0b\x0c\r\xc2\x85\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\x8b" "1\xf0\x9f\x98\x80"},
      {"\xc3\xa9+|[\xe4\xb8\x80-\xe4\xb8\x8f]{2}|\\x{1F600}", "\xc3\xa9\xc3\xa9\xe4\xb8\x80\xe4\xb8\x81\xf0\x9f\x98\x80"},
      {"(?P<NAME>[A-Za-z_]\\w*)|(?P<NUM>\\d+(?:\\.\\d*)?)|(?P<WS>[ \\t]+)|(?P<OTHER>.)", "x = 3.5*(y+1)\nz_2"},
      {"\\bSELECT\\b|\\bFROM\\b|(?P<id>\\w+)|\\s+|.", "SELECT a FROM SELECTED\tFROMx"},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa[bc](\\d*)", long_a + "ab12" + long_a + "aac" + long_a},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa(\\d*)", long_a + long_a},
      {"abababababababababababababababababababab\\b", "abababababababababababababababababababababab ab"},
      {"(a*)[bc]x", "aab aacx b aabx"},  // a byte that every match holds
      // Groups found by PCRE2 within a match RE2 found: a repetition that
      // could read past the match's end, "$" and \b just after it, and a
      // way to the match that backtracks past its limit, where RE2 finds them.
      {"(a)(?:(\\w*)!)?(b)?", "aa!ab aaa"},
      {"(?m)(\\w+)$|(\\w)(\\w)\\b", "ab cd\nef"},
      {"((a|aa)+)(?:\\d|x)|(a+)(c)", std::string(25, 'a') + "c" + std::string(24, 'a') + "x"},
  };
  for (const auto& [pattern, text] : cases) {
    ASSERT_TRUE(re_runs_linear(compile(pattern))) << pattern;
    EXPECT_EQ(outcomes_on(LinearUse::Always, pattern, text), outcomes_on(LinearUse::Never, pattern, text)) << pattern;
  }
}

// After a long literal the rest of the pattern is matched where the literal
// ends: an assertion that may come first reads the literal's last code
// point, not the start of the text (\b after a word character needs a
// character that is not one).
TEST(RegexLinearEngine, AssertionsAfterALongLiteral) {
  const std::string word(40, 'a'), line = std::string(39, 'a') + "\n", wide = std::string(38, 'a') + "\xc3\xa9";
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {word, "\\b(?:-|x)", "-"},
      {word, "\\b(?:,|and)", ", and"},
      {word, "\\b[-x]", "-"},
      {word, "\\b\\s*(?:,|x)", " ,"},
      {word, "\\b(x)?(-)", "-"},
      {word, "(?:\\b-|z)", "-"},
      {word, "\\b(?:\xc3\xa9|x)", "\xc3\xa9"},
      {word, "\\b(?:x|)", ""},
      {word, "\\d{0,1}\\b[\\Da-c]*", "-c"},
      {wide, "\\b(?:-|x)", "x-"},
      {line, "(?m:^)(?:x|-)", "-"},
      {line, "(?m:$)|x", "\n"},
      {word, "(?:-|\\Z)", ""},
  };
  for (const auto& [literal, rest, tail] : cases) {
    const std::string pattern = literal + rest;
    ASSERT_TRUE(re_runs_linear(compile(pattern.c_str()))) << rest;
    for (const std::string& text : {literal + tail, "-" + literal + tail + literal})
      EXPECT_EQ(outcomes_on(LinearUse::Always, pattern.c_str(), text),
                outcomes_on(LinearUse::Never, pattern.c_str(), text))
          << rest << " over " << text;
  }
  EXPECT_EQ(run_operation("search", (std::string(300, 'a') + "\\b(?:-|x)").c_str(), std::string(300, 'a') + "-"),
            "(0, 301)");
}

// Anchors before a long literal are checked where the literal is found:
// the start of the text, or of a line in multi-line mode (after a final
// line feed too).
TEST(RegexLinearEngine, AnchorsBeforeALongLiteral) {
  const std::string word = "abababababababababababababababababababab";
  const std::string texts[] = {
      word + "1\n" + word + "2\nx" + word + "3\n" + word,
      "x" + word + "1\n\n" + word + "\n" + word + "22",
  };
  for (const char* anchors : {"(?m)^", "^", "\\A", "(?m)^^", "(?s)(?m)^", "\\A(?m)^"}) {
    const std::string pattern = anchors + word + "(\\d*)";
    ASSERT_TRUE(re_runs_linear(compile(pattern.c_str()))) << pattern;
    for (const std::string& text : texts)
      EXPECT_EQ(outcomes_on(LinearUse::Always, pattern.c_str(), text),
                outcomes_on(LinearUse::Never, pattern.c_str(), text))
          << anchors << " over " << text;
  }
}

// Every shortcut of the path after a long literal (the bytes that may begin
// the rest, the anchors before the literal) must hold for any assertion
// the match may meet at the literal's end, whatever character ends the
// literal and follows it in the text: built as a table of the literal's
// last character x the assertion x how it is reached x what follows it,
// over texts with each next character, with and without an anchor before
// the literal. RE2's answers must be PCRE2's.
TEST(RegexLinearEngine, AssertionsAtTheEndOfALongLiteral) {
  const std::string base(32, 'a');
  // The last character as the pattern writes it, and as the text holds it.
  const std::pair<const char*, const char*> lasts[] = {
      {"a", "a"}, {"1", "1"}, {"-", "-"}, {"\\.", "."}, {",", ","}, {" ", " "}, {"\\n", "\n"},
      {"\xc3\xa9", "\xc3\xa9"}, {"\xe4\xb8\xad", "\xe4\xb8\xad"}, {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
  };
  const char* assertions[] = {"\\b", "\\B", "$", "(?m:$)", "(?m:^)", "\\Z", ""};
  const char* reaches[] = {"%", "(?:x|%)", "x?%", "(y|)%"};
  const char* rests[] = {"", "[a-c]*", "(?:x|)", "x", "-", "\\s*", "(?:-|\\w+)"};
  const char* nexts[] = {"", "a", "1", "-", "\n", "\xc3\xa9", " "};
  const char* anchors[] = {"", "\\A", "(?m)^"};
  // search, sub and split, on each engine.
  auto outcomes = [](LinearUse use, const PyValue& p, const PyValue& t) {
    re_set_linear_engine(use);
    std::string out = outcome(re_match(p, ReMode::Search, t, 0)) + " | " +
                      outcome(re_sub(p, py_str_new("<\\g<0>>"), t)) + " | " + outcome(re_split(p, t, 0));
    re_set_linear_engine(LinearUse::AsChosen);
    return out;
  };
  std::size_t linear = 0;
  for (const auto& [last, last_text] : lasts) {
    for (const char* assertion : assertions) {
      for (const char* reach : reaches) {
        std::string reached = reach;
        reached.replace(reached.find('%'), 1, assertion);
        for (const char* rest : rests) {
          for (const char* anchor : anchors) {
            const std::string pattern = anchor + base + last + reached + rest;
            const PyValue p = compile(pattern);
            if (!re_runs_linear(p)) continue;
            ++linear;
            for (const char* next : nexts) {
              const std::string literal = base + last_text;
              for (const std::string& text : {literal + next, "z\n" + literal + next + literal + next}) {
                const PyValue t = py_str_new(text);
                EXPECT_EQ(outcomes(LinearUse::Always, p, t), outcomes(LinearUse::Never, p, t))
                    << pattern << " over " << text;
              }
            }
          }
        }
      }
    }
  }
  // Most of the table runs on RE2: all but "$" outside multi-line mode and \B.
  EXPECT_GT(linear, 3000u);
}

// Work in which each item is tried a bounded number of times at each byte
// is answered, however large the pattern: what PCRE2 tries member by member
// or character by character at every position, and what it backtracks
// into at every start.
TEST(RegexLinearEngine, LinearWorkOfLargePatternsIsAnswered) {
  // PCRE2's part of it takes up to a tenth of the ceiling.
  const ClockScale scale(kAnsweredNearTheClock);
  std::string wide_class = "[";
  std::string between;
  for (char32_t k = 0; k < 10'000; ++k) {
    utf8_append(wide_class, 0x4E00 + 2 * k);
    utf8_append(between, 0x4E01 + 2 * k);
  }
  wide_class += "]";
  std::string words, keys, pairs;
  for (int k = 0; k < 5000; ++k) words += (k ? "|w" : "w") + std::to_string(10'000 + k).substr(1);
  for (int k = 0; k < 300; ++k) keys += (k ? "|(?P<k" : "(?P<k") + std::to_string(k) + ">key" + std::to_string(k) + "=\\d+)";
  for (int k = 0; k < 30'000; ++k) pairs += "key" + std::to_string(k % 400) + "=" + std::to_string(k) + " ";
  const std::string literal = std::string(30'000, 'a') + "[bc]";
  const std::tuple<const char*, std::string, std::string, const char*> cases[] = {
      {"search", literal, std::string(10'000'000, 'a'), "None"},
      {"search", literal, std::string(1'000'000, 'a') + "c", "(970000, 1000001)"},
      {"search", wide_class, repeated(between, 30) + "\xe4\xb8\x80", "(300000, 300001)"},
      {"search", words, std::string(10'000'000, 'w'), "None"},
      {"sub", keys, pairs, "139800"},
      {"sub", "(a|aa)+c|b", repeated("aaaaaaaaaaaaaaaaaaaaaaaaaaaab", 1000), "29000"},
      {"search", "(?:a|b)*[cd]", repeated("ab", 50'000), "None"},
      // A DFA state for each length of the run of a's before a letter that
      // every match holds, and that the text does not.
      {"search", "(a*)" + std::string(5000, 'a') + "[bc]", std::string(30'000, 'a'), "None"},
      {"search", "(a*)" + std::string(5000, 'a') + "[bc]", std::string(6000, 'a') + "c", "(0, 6001)"},
  };
  for (const auto& [op, pattern, text, expected] : cases) {
    ASSERT_TRUE(re_runs_linear(compile(pattern))) << op;
    EXPECT_EQ(run_operation(op, pattern.c_str(), text), expected) << op << " " << pattern.substr(0, 40);
  }
}

// RE2 reads past a match while a way that comes first could still match,
// and each later search reads those bytes again: what the searches of an
// operation may have read is counted. Linear work is answered, also where
// ways from earlier starts run past a match. Once RE2 has read all it may,
// PCRE2 takes the operation under its meter: it answers where it passes
// over that work (a repetition it cannot give back, after each place of a
// long literal), and refuses what grows faster than the text on it too.
TEST(RegexLinearEngine, ReadingPastMatchesIsCounted) {
  const std::string limit = "Other: re.error: match limit exceeded";
  const std::string quoted = repeated("\"" + std::string(1000, 'x') + "\" ", 2000);
  const std::string runs = repeated(std::string(1000, 'a') + "b ", 1000);
  const std::string after_literal = std::string(40, 'a') + "(?:\\w*!|\\d)";
  const char* strings = "(\"(?:[^\"\\\\]|\\\\.)*\")|(.)";
  const std::tuple<const char*, std::string, std::string, std::string, double> cases[] = {
      {"sub", strings, quoted, "4000", 1},
      {"sub", "a\\w*!|b", runs, "1002000", 1},
      {"findall", "(a)(?:\\w*!)?", std::string(3000, 'a'), "3000", 1},
      {"search", after_literal, std::string(3000, 'a') + "1", "(2960, 3001)", 1},
      {"sub", "(a)(?:\\w*!)?", std::string(300'000, 'a'), limit, kRefusedAtTheClock},
      {"search", after_literal, std::string(300'000, 'a'), "None", kAnsweredNearTheClock},
      {"sub", strings, repeated("\\\"", 150'000), limit, kRefusedAtTheClock},
  };
  re_set_linear_engine(LinearUse::Always);
  for (const auto& [op, pattern, text, expected, times] : cases) {
    const ClockScale scale(times);
    EXPECT_EQ(run_operation(op, pattern.c_str(), text), expected) << op << " " << pattern;
  }
  re_set_linear_engine(LinearUse::AsChosen);
}

// A pattern that PCRE2 runs first hands the operation to RE2, within a
// search, once PCRE2's work passes what RE2 would cost (a bounded gap tried
// at every start position); RE2 hands it back where it has read all it may,
// and PCRE2 goes on under the meter it left. Every answer is PCRE2's own,
// wherever the operation changes engines.
TEST(RegexLinearEngine, CostlyWorkOnPcre2MovesToRe2WithTheSameAnswers) {
  const std::string bangs = repeated("one line of prose! ", 1000);
  const std::string filler = repeated("no mark here, lorem ipsum dolor sit ", 3000);
  const std::string limit = "Other: re.error: match limit exceeded";
  // The answer, and whether PCRE2 alone gives it (where it does, within a
  // fifth of the ceiling).
  const std::tuple<const char*, const char*, std::string, std::string, bool> cases[] = {
      {"sub", "[^\\n]{0,100}!", bangs + filler + "!", "108102", true},
      {"findall", "([^\\n]{0,60})(amet|!)", bangs + filler + "amet" + bangs, "669", true},
      {"split", "(.{0,3})z", filler + "z" + filler + "zz", "7", true},
      {"search", "[^\\n]{0,300}!", filler + "!", "(107700, 108001)", true},
      // A count after an optional group: its DFA keeps its states over the
      // text ahead.
      {"search", "(x)?[^\\n]{0,300}!", filler + "!", "(107700, 108001)", true},
      {"sub", "(?:x|)[^\\n]{0,100}!", bangs + filler + "!", "108102", true},
      {"findall", "(a)(?:\\w*!)?", std::string(3000, 'a'), "3000", true},
      {"sub", "(a)(?:\\w*!)?", std::string(300'000, 'a'), limit, true},
  };
  for (const auto& [op, pattern, text, expected, on_pcre2] : cases) {
    const ClockScale scale(expected == limit ? kRefusedAtTheClock : kAnsweredNearTheClock);
    EXPECT_EQ(run_operation(op, pattern, text), expected) << op << " " << pattern;
    re_set_linear_engine(LinearUse::Never);
    EXPECT_EQ(run_operation(op, pattern, text) == expected, on_pcre2) << op << " " << pattern << " on PCRE2";
    re_set_linear_engine(LinearUse::AsChosen);
  }
}

// The engine of a pattern that RE2 runs.
const LinearEngine& linear_engine_of(const PyValue& pattern) {
  return *pattern.payload<RePattern>().forms->linear_engine;
}

// Random letters of `alphabet` with `every`-th one `mark`: RE2's DFA meets
// a new state at nearly every byte of such a text where a gap follows a
// letter that recurs at irregular places.
std::string random_text(std::string_view alphabet, std::size_t size, std::size_t every, char mark) {
  std::minstd_rand random(1887);
  std::string out;
  for (std::size_t k = 1; k <= size; ++k) out += k % every == 0 ? mark : alphabet[random() % alphabet.size()];
  return out;
}

// The byte spans of every successive match (each group's too, "-" for an
// unset one) of a pattern that RE2 runs, each search reading windows of
// `window` bytes first; "spent" where RE2 read all it may. With `reads`,
// the operation may read that many bytes, and what it has left follows.
std::string windowed_spans(const PyValue& pattern, const std::string& text, std::size_t window,
                           std::optional<LinearReads> reads = std::nullopt) {
  const LinearEngine& engine = linear_engine_of(pattern);
  const std::size_t wanted = pattern.payload<RePattern>().group_count + 1;
  std::size_t last_required = LinearEngine::kUnread;
  std::vector<std::size_t> offsets;
  std::optional<std::size_t> last_end;
  std::string out;
  for (std::size_t from = 0; from <= text.size();) {
    LinearReads search_reads = reads.value_or(LinearReads{UINT64_MAX});
    search_reads.window = window;
    search_reads.windows = true;
    const LinearFound found = engine.find(text, from, LinearAnchor::None, wanted, offsets, last_required, search_reads);
    if (reads) reads->left = search_reads.left;
    if (found == LinearFound::Spent) return reads ? out + "spent" : "spent";
    if (found == LinearFound::None) break;
    const std::size_t start = offsets[0], end = offsets[1];
    if (start != end || last_end != end) {
      for (std::size_t g = 0; g < wanted; ++g)
        out += offsets[2 * g] == SIZE_MAX ? "-" : std::to_string(offsets[2 * g]) + "," + std::to_string(offsets[2 * g + 1]);
      out += ";";
    }
    last_end = end;
    from = start != end ? end : end < text.size() ? end + utf8_width(text, end) : text.size() + 1;
  }
  return reads ? out + std::to_string(reads->left) : out;
}

// The same spans as PCRE2 finds them.
std::string backtracking_spans(const PyValue& pattern, const std::string& text) {
  re_set_linear_engine(LinearUse::Never);
  Result<std::vector<MatchRecord>> records = re_find_all(pattern, py_str_new(text));
  re_set_linear_engine(LinearUse::AsChosen);
  if (!records.ok()) return "error";
  std::string out;
  for (const MatchRecord& r : *records) {
    for (const ByteSpan& span : r.spans)
      out += span ? std::to_string(span->first) + "," + std::to_string(span->second) : "-";
    out += ";";
  }
  return out;
}

// A search that reads a window of the text at a time finds the match of
// the whole text: a way under way at a window's end, in any item of the
// pattern (a repetition, lazy or greedy, an alternative, a count, a group,
// an assertion that looks past it), is read on in a longer window, and a
// match that ends before a window's end stands. Built as a table of what
// comes before, the body and what follows, over random texts, with windows
// of 1 to 16 bytes: every boundary of a window falls inside some match or
// some way that fails. The spans are PCRE2's, and the reads charged those of
// searching every window from anywhere, one after the other.
TEST(RegexLinearEngine, SearchesInWindowsFindTheMatchesOfTheWholeText) {
  // PCRE2's spans of the longest texts take a sixth of the ceiling.
  const ClockScale scale(kAnsweredNearTheClock);
  const char* befores[] = {"", "x?", "\\b", "(?m)^", "\\A", "(?s)"};
  const char* bodies[] = {"a+", "a*?b", "(?s:.)*?b", "[^b]{0,3}b", "a|ab", "(a|ab)(c|bcd)", "(?:ab)+?",
                          "[a-c\\xe9]{2,}", "(x)?a", "\\xe9+|[^a]"};
  const char* afters[] = {"", "\\b", "(?m:$)", "c", "(?:c|\\Z)", "(b)?"};
  std::minstd_rand random(70);
  const std::string letters[] = {"a", "b", "c", "x", " ", "\n", "\xc3\xa9"};
  std::vector<std::string> texts = {"", "ab", "aab abcd xa\n", "\xc3\xa9\xc3\xa9" "a\xc3\xa9" "b"};
  for (int k = 0; k < 10; ++k) {
    std::string text;
    for (std::size_t i = random() % 40; i > 0; --i) text += letters[random() % std::size(letters)];
    texts.push_back(text);
  }
  // Ways that outlast windows of hundreds of bytes, which are then searched
  // from where the way began, and of thousands, whose later windows are
  // looked ahead over: ways that fail before a match that begins inside
  // them, and ways of every kind over longer random texts.
  for (std::size_t run : {300, 3000}) {
    texts.push_back(std::string(run, 'a') + "b\xc3\xa9" "aac " + std::string(run - 20, 'a') + "\n" +
                    std::string(run / 2, 'a') + "bcd");
    std::string long_text;
    for (std::size_t i = 0; i < 2 * run; ++i) long_text += letters[random() % 5 == 0 ? random() % std::size(letters) : 0];
    texts.push_back(long_text);
  }
  std::size_t linear = 0;
  for (const char* before : befores) {
    for (const char* body : bodies) {
      for (const char* after : afters) {
        const std::string source = std::string(before) + "(?:" + body + ")" + after;
        const PyValue pattern = compile(source);
        if (!re_runs_linear(pattern)) continue;
        ++linear;
        for (const std::string& text : texts) {
          // Where PCRE2 refuses (a lazy way tried from each of thousands of
          // bytes), the spans of a search of the whole text at once.
          std::string expected = backtracking_spans(pattern, text);
          if (expected == "error") expected = windowed_spans(pattern, text, SIZE_MAX);
          for (std::size_t window : {1, 2, 3, 5, 16}) {
            EXPECT_EQ(windowed_spans(pattern, text, window), expected) << source << " over " << text << " in "
                                                                        << window;
            // Ways of hundreds of bytes are searched from where they begin,
            // and later windows passed over, but charged the same, so an
            // operation is refused where it would be otherwise.
            if (text.size() < 1000) continue;
            for (std::uint64_t may_read : {UINT64_MAX, std::uint64_t{20'000}}) {
              LinearReads plain{may_read};
              plain.plain = true;
              EXPECT_EQ(windowed_spans(pattern, text, window, LinearReads{may_read}),
                        windowed_spans(pattern, text, window, plain))
                  << source << " over " << text.size() << " bytes in " << window << ", " << may_read;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(linear, 250u);
}

// Where RE2's DFA would outgrow its memory, throwing its states away and
// building them again at a microsecond a byte, the pattern runs on PCRE2's
// JIT: read off counted repetitions that expand to many copies of anything
// but one code point after an item of the match, or learnt once the DFA has
// thrown its states away in a search, after which the rest of the operation
// moves to PCRE2. The answers are the same. A count that only a match's
// start may begin is under way at every count up to the run of its members
// before: a state for each, which RE2 holds over any text.
TEST(RegexLinearEngine, PatternsThatOutgrowTheDfaRunOnPcre2) {
  // PCRE2's answers over 400 KB take a quarter of the ceiling.
  const ClockScale scale(kAnsweredNearTheClock);
  const std::pair<const char*, bool> counted[] = {
      {"a[ab]{20}c", true},
      {"a[ab]{15}c", false},
      {"a[ab]{16,}c", true},
      {"x[ab]{8}y|z[cd]{8}w", true},   // copies add up
      {"y(?:[ab]{4}x){4}", true},      // and multiply when nested
      {"(?:[ab]{2}x){4}[ab]{20}", true},  // a second pass begins after the first
      {"y(?:ab){0,20}", true},
      {"\\w[\\s\\S]{0,200}?Q", true},
      {"a{30}", false},                // one code point: a state for each length of a run
      {"[rRbBfFuU]{0,2}\"\\d{4}-\\d{2}", false},
      // Only where a match begins.
      {"[ab]{0,40}c", false},
      {"(?:[ab]{4}x){4}", false},
      {"(?:ab){0,20}", false},
      {"(?:(?:[ab]{1,20})*c)|x", false},
      {"\\A[ab]{20}c", false},
      // A boundary or a line's start holds at irregular places too.
      {"\\b(?:[^\\n]{0,300}!)|y", true},
      {"(?m)^[^\\n]{0,300}!", true},
  };
  for (const auto& [pattern, outgrows] : counted)
    EXPECT_EQ(linear_engine_of(compile(pattern)).dfa_may_outgrow(), outgrows) << pattern;
  // Where the reading says a count may begin only where a match does, RE2's
  // DFA keeps its states over 400 KB of random members (where it throws
  // them away for a[ab]{20}c).
  const std::string texts[] = {random_text("ab", 400'000, 1000, 'c'), random_text("abx!\n", 400'000, 1000, 'c')};
  for (const auto& [pattern, outgrows] : counted) {
    if (outgrows && pattern != std::string_view("a[ab]{20}c")) continue;
    re_set_linear_engine(LinearUse::Always);
    const PyValue p = compile(pattern);
    for (const std::string& text : texts) run_operation("sub", pattern, text);
    re_set_linear_engine(LinearUse::AsChosen);
    EXPECT_EQ(linear_engine_of(p).dfa_outgrown(), outgrows) << pattern;
  }

  // Twenty gaps written out, which no count shows: RE2 starts, and its
  // DFA's memory fills within the first hundred thousand bytes.
  std::string written_out = "a";
  for (int k = 0; k < 20; ++k) written_out += "[ab]";
  written_out += "c|" + std::string(256, '~');
  const PyValue pattern = compile(written_out.c_str());
  ASSERT_FALSE(linear_engine_of(pattern).dfa_may_outgrow());
  const std::string text = random_text("ab", 400'000, 97, 'c');
  re_set_linear_engine(LinearUse::Never);
  const std::string backtracking = run_operation("sub", written_out.c_str(), text);
  re_set_linear_engine(LinearUse::AsChosen);
  EXPECT_EQ(run_operation("sub", written_out.c_str(), text), backtracking);
  EXPECT_TRUE(linear_engine_of(pattern).dfa_may_outgrow());
}

// A count in a shape built from parts: what comes before it, its item, its
// count, how it is grouped (at the "%" of a wrap) and what follows.
struct CountShape {
  std::string before, body, after;
  std::string pattern() const { return before + body + after; }
};
std::vector<CountShape> count_shapes(std::span<const char* const> befores, std::span<const char* const> afters) {
  const char* counted[] = {"[ab]", "[^\\n]", "(?:ab)", "[\\s\\S]", "(?:a|bb)"};
  const char* counts[] = {"{0,40}", "{20}", "{1,20}"};
  const char* wraps[] = {"%", "(?:%)*", "(?:%c)+", "(?:%)|y", "(?:y|%)"};
  std::vector<CountShape> out;
  for (const char* before : befores)
    for (const char* item : counted)
      for (const char* count : counts)
        for (const char* wrap : wraps)
          for (const char* after : afters) {
            std::string body = wrap;
            body.replace(body.find('%'), 1, std::string(item) + count);
            out.push_back({before, std::move(body), after});
          }
  return out;
}

// The reading of where a count may begin, proven on shapes built from
// parts: wherever it says RE2's DFA keeps its states (a count only a
// match's start begins), RE2 runs the pattern over random members without
// throwing them away; and a count after an item or an assertion that holds
// at irregular places is read as one that may outgrow it (\b[\s\S]{20}c
// does).
TEST(RegexLinearEngine, WhereACountMayBeginIsReadForEveryShape) {
  // PCRE2's answers over 400 KB take a ninth of the ceiling under the
  // sanitizers.
  const ClockScale scale(kAnsweredNearTheClock);
  const char* befores[] = {"", "\\A", "(?s)", "a", "\\w", "(?:ab)+", "\\b", "(?m)^"};
  const char* afters[] = {"c", "!"};
  const std::string texts[] = {random_text("ab", 400'000, 1000, 'c'), random_text("abx!\n", 400'000, 1000, 'c')};
  std::size_t kept = 0;
  for (const CountShape& shape : count_shapes(befores, afters)) {
    const std::string pattern = shape.pattern();
    const PyValue p = compile(pattern);
    if (!re_runs_linear(p)) continue;  // a repetition of what may match nothing
    if (shape.before != "" && shape.before != "\\A" && shape.before != "(?s)") {
      EXPECT_TRUE(linear_engine_of(p).dfa_may_outgrow()) << pattern;
      continue;
    }
    if (linear_engine_of(p).dfa_may_outgrow()) continue;
    ++kept;
    re_set_linear_engine(LinearUse::Always);
    for (const std::string& text : texts) run_operation("sub", pattern.c_str(), text);
    re_set_linear_engine(LinearUse::AsChosen);
    EXPECT_FALSE(linear_engine_of(p).dfa_outgrown()) << pattern;
  }
  EXPECT_GT(kept, 40u);
}

// After items that may match nothing (x?, an optional group, capturing or
// not, x*, a count from none, an alternative that is empty), a count may
// begin where the match does or after their code points, and whether RE2's
// DFA keeps its states depends on where the text holds those: the reading
// leaves such a count unsure, as the same count without them reads
// otherwise, and RE2 takes the pattern only where its DFA keeps its states
// over the text ahead. Over random a's, b's and x's it does for
// (x)?[ab]{0,40}c, where an x ends a run, and not for (?:x)?[abx]{0,40}c,
// whose x's within a run order the counts under way.
TEST(RegexLinearEngine, ACountAfterWhatMayMatchNothingIsMeasuredOnTheText) {
  // PCRE2's answers over 400 KB take a sixth of the ceiling.
  const ClockScale scale(kAnsweredNearTheClock);
  const char* befores[] = {"x?", "(x)?", "(?:x)?", "(?:ab)?", "x*", "x??", "(?:x){0,3}", "(?:x|)", "(?:|x)", "(?P<n>x|)"};
  const char* afters[] = {"c"};
  std::size_t unsure = 0;
  for (const CountShape& shape : count_shapes(befores, afters)) {
    const std::string pattern = shape.pattern();
    const PyValue p = compile(pattern);
    if (!re_runs_linear(p)) continue;
    const bool bare_outgrows = linear_engine_of(compile(shape.body + shape.after)).dfa_may_outgrow();
    EXPECT_EQ(linear_engine_of(p).dfa_may_outgrow(), bare_outgrows) << pattern;
    if (bare_outgrows) continue;
    EXPECT_TRUE(linear_engine_of(p).dfa_unsure()) << pattern;
    ++unsure;
  }
  EXPECT_GT(unsure, 100u);

  const std::string abx = random_text("abx", 400'000, 400'000, 'c');
  const std::string prose = repeated("the next box holds twenty zebras, ", 12'000) + "zebraQ";
  const std::tuple<const char*, const std::string*, bool> measured[] = {
      {"(x)?[ab]{0,40}c", &abx, true},
      {"(?:x)?[abx]{0,40}c", &abx, false},
      {"x*[abx]{0,20}c", &abx, false},
      {"(x)?[^\\n]{0,20}zebraQ", &prose, true},
      {"(?:x|)[^\\n]{0,60}zebraQ", &prose, true},
  };
  for (const auto& [pattern, text, holds] : measured) {
    const PyValue p = compile(pattern);
    ASSERT_TRUE(linear_engine_of(p).dfa_unsure()) << pattern;
    // Past the last byte that every match holds, nothing is read.
    EXPECT_TRUE(linear_engine_of(p).dfa_holds(*text, text->size())) << pattern;
    re_set_linear_engine(LinearUse::Never);
    const std::string backtracking = run_operation("search", pattern, *text);
    re_set_linear_engine(LinearUse::AsChosen);
    EXPECT_EQ(run_operation("search", pattern, *text), backtracking) << pattern;
    EXPECT_EQ(linear_engine_of(p).dfa_holds(*text, 0), holds) << pattern;
    EXPECT_EQ(linear_engine_of(p).dfa_unsure(), holds) << pattern;
    EXPECT_EQ(linear_engine_of(p).dfa_may_outgrow(), !holds) << pattern;
  }
}

// A thread keeps the programs of a bounded number of patterns; one whose
// programs were dropped compiles them again and answers as before.
TEST(RegexLinearEngine, ProgramsDroppedFromTheCacheAreCompiledAgain) {
  std::vector<std::string> patterns;
  for (int k = 0; k < 40; ++k) patterns.push_back("(x" + std::to_string(k) + ")|y(\\d+)");
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < 40; ++k) {
      const std::string text = "ay12 x" + std::to_string(k) + " z";
      EXPECT_EQ(run_operation("search", patterns[k].c_str(), text), "(1, 4)") << patterns[k];
      EXPECT_EQ(run_operation("findall", patterns[k].c_str(), text), "2") << patterns[k];
    }
  }
}

// The watch of PCRE2's cost looks again at the next callout where a
// template's expansion, which never hands an operation over, passed what
// it allows: it does not stop watching.
TEST(RegexCounting, TheWatchLooksAgainAfterATemplatePassesIt) {
  const PyValue p = compile("[^\\n]{0,100}!");
  const CompiledForms& forms = *p.payload<RePattern>().forms;
  WorkClock clock(1'000'000'000, forms.size);
  StepMeter meter(forms, 1'000'000'000, false, clock);
  meter.watch(0, 0);
  ASSERT_TRUE(meter.charge_template(1'000'000));  // three million steps, past the base
  EXPECT_FALSE(meter.handing_over());
  pcre2_callout_block block{};
  block.callout_number = 1;  // after an item, a step's charge
  block.subject_length = 1'000'000'000;
  EXPECT_EQ(StepMeter::callout_for(forms)(&block, &meter), PCRE2_ERROR_CALLOUT);
  EXPECT_TRUE(meter.handing_over());
}

// The place of the scan of y*, where the pattern holds one.
std::size_t y_scan_of(const CompiledForms& forms) {
  std::size_t y_scan = 0;
  for (const ScanCharge& scan : forms.scans)
    if ((scan.bytes['y'] & ScanCharge::kRuns) != 0) y_scan = scan.at;
  return y_scan;
}

// A callout's block over `text`, with `groups` groups set in `offsets`.
pcre2_callout_block callout_block(const std::string& text, std::vector<PCRE2_SIZE>& offsets, std::uint32_t groups) {
  pcre2_callout_block block{};
  block.subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  block.subject_length = text.size();
  block.offset_vector = offsets.data();
  block.capture_top = groups;
  return block;
}

// While the watch looks, PCRE2 calls a callout that passes over the grants,
// which the watch closes: it charges what the meter's other callouts would,
// to the eighth of a step, and hands over at the same callout. Patterns
// with counted repetitions and without, callouts of every kind but a long
// charge, start positions new and repeated, the match moving both ways, a
// scan's over runs of one byte, high ones among them.
TEST(RegexCounting, TheWatchedCalloutChargesAsTheOthers) {
  const std::string text = std::string(300, 'y') + std::string(3000, '\xC3') + std::string(3000, 'z');
  for (const char* pattern : {"(?:[ab]{1,20})*c", "(?s)<p\\b[^>]*>(y*)(.*?)</p>", "(\\w+) \\1"}) {
    const PyValue p = compile(pattern);
    const CompiledForms& forms = *p.payload<RePattern>().forms;
    WorkClock clock_a(text.size(), forms.size), clock_b(text.size(), forms.size);
    StepMeter a(forms, text.size(), false, clock_a), b(forms, text.size(), false, clock_b);
    // Room for the whole run before the watch hands over.
    a.watch(0, 1'000'000'000);
    b.watch(0, 1'000'000'000);
    ASSERT_NE(b.callout_function(), StepMeter::callout_for(forms)) << pattern;
    const std::size_t y_scan = y_scan_of(forms);
    std::vector<PCRE2_SIZE> offsets = {0, 4, 10, 30};
    pcre2_callout_block block = callout_block(text, offsets, 2);
    std::mt19937 random(7);
    std::size_t start = 0, at = 0;
    bool handed_over = false;
    int k = 0;
    for (; k < 200'000 && !handed_over; ++k) {
      if (random() % 8 == 0) start = at = std::min<std::size_t>(start + random() % 5, text.size() - 1);
      at = std::clamp<std::size_t>(at + random() % 7 - 2, start, text.size());
      const std::uint32_t kind = std::array<std::uint32_t, 6>{0, 0, 0, 1, 2, 5}[random() % 6];
      block.callout_number = kind << 5 | static_cast<std::uint32_t>(random() % 31);
      block.pattern_position = kind == 5 ? y_scan : 0;
      block.start_match = start;
      block.current_position = at;
      const int from_a = StepMeter::callout_for(forms)(&block, &a);
      const int from_b = b.callout_function()(&block, &b);
      ASSERT_EQ(from_a, from_b) << pattern << " at callout " << k;
      ASSERT_EQ(a.charged_steps(), b.charged_steps()) << pattern << " at callout " << k;
      handed_over = a.handing_over();
    }
    EXPECT_GT(k, 100'000) << pattern;
    EXPECT_GT(start, 3300u) << pattern;  // past the high bytes
  }
}

// A scan counts toward the clock's next look what it may read: up to a byte
// ahead that no scan of the pattern reads (a line break, a blank, a letter
// after \s*), what the watch read of it, or else all the text after it.
// Over short lines, or words, the clock is looked at about as often as at
// other callouts (every 256); where a scan may read every byte, or a run of
// the bytes it reads is longer than the meter looks ahead for its end, it
// is looked at at every scan while the text after it passes the room (4 MB).
TEST(RegexCounting, AScanCountsWhatItMayReadTowardTheClock) {
  std::string lines;
  while (lines.size() < 8'000'000) lines += "2026-12-16 04:00:00 INFO worker-3 handled request 4711 in 12 ms\n";
  std::string paragraphs;
  while (paragraphs.size() < 8'000'000) paragraphs += "lorem ipsum dolo<p>yyyyyyyyzzzzzzzz</p>";
  const std::string one_line(8'000'000, 'w');
  const std::string blanks(8'000'000, ' ');
  const std::string words = repeated("the heart beats and the blood flows ", 8'000'000 / 36);
  std::string fields;
  while (fields.size() < 8'000'000) fields += "alpha beta gamma delta epsilon zeta eta theta iota,";
  struct Case {
    const char* pattern;
    const std::string* text;
    bool watched;
    bool line_stops;   // no scan reads a line break
    bool blank_stops;  // nor a blank
    bool rare;
  };
  const Case cases[] = {
      {"\\w+(?=.*ERROR)", &lines, false, true, false, true},
      {"\\w+(?=(?s:.*)ERROR)", &lines, false, false, false, false},
      {"\\w+(?=.*ERROR)", &one_line, false, true, false, false},
      {"\\w+(?=.*ERROR)", &words, false, true, false, false},
      {"\\w+(?=\\w*Q)", &words, false, true, true, true},
      {"\\w+(?=\\w*Q)", &one_line, false, true, true, false},
      {"(?s)<p\\b[^>]*>(y*)(.*?)</p>", &paragraphs, true, true, true, true},
      // Scans that read blanks and line breaks stop at any other byte.
      {"(?m)(?<=\\s)\\w+(?=\\s*$)", &lines, false, false, false, true},
      {"(?m)(?<=\\s)\\w+(?=\\s*$)", &words, false, false, false, true},
      {"(?m)(?<=\\s)\\w+(?=\\s*$)", &blanks, false, false, false, false},
      {"\\w+(?=[^,]*Q)", &fields, false, false, false, true},
  };
  for (const Case& c : cases) {
    const PyValue p = compile(c.pattern);
    const CompiledForms& forms = *p.payload<RePattern>().forms;
    EXPECT_EQ(forms.scan_stops['\n'], c.line_stops) << c.pattern;
    EXPECT_EQ(forms.scan_stops[' '], c.blank_stops) << c.pattern;
    ASSERT_FALSE(forms.scans.empty()) << c.pattern;
    const std::string& text = *c.text;
    WorkClock clock(text.size(), forms.size);
    StepMeter meter(forms, text.size(), false, clock);
    if (c.watched) meter.watch(0, 1'000'000'000);
    std::vector<PCRE2_SIZE> offsets = {0, 0, 0, 0};
    pcre2_callout_block block = callout_block(text, offsets, 1);
    block.callout_number = 5u << 5 | 1;  // before a scan that later start positions read again
    block.pattern_position = c.watched ? y_scan_of(forms) : forms.scans.front().at;
    // Start positions move on, and bytes are given back to a scan before
    // them.
    std::mt19937 random(11);
    constexpr int kScans = 20'000;
    std::size_t on = 100;
    for (int k = 0; k < kScans; ++k) {
      on += random() % 200;
      std::size_t at = on - random() % 100;
      if (c.watched) at = text.find("<p>", at) + 3;  // before the run of y
      block.start_match = block.current_position = at;
      ASSERT_EQ(meter.callout_function()(&block, &meter), 0) << c.pattern << " at scan " << k;
    }
    if (c.rare)
      EXPECT_LT(clock.looks(), 2u * kScans / 256) << c.pattern;
    else
      EXPECT_GT(clock.looks(), kScans / 2u) << c.pattern;
  }
}

// The watch weighs what each engine would spend: PCRE2's steps and its
// callouts, each of which costs it far more than the steps it charges, and
// RE2's reading of every match, found or under way, forward and back. Over
// 100-byte matches, a few callouts every 20 bytes (a count under a
// repetition, which PCRE2's JIT runs in its own loops) keep PCRE2; they
// were handed over after a few hundred kilobytes, where RE2 took twice
// PCRE2's time. The same work where no match is found, or callouts at every
// byte (a lazy match), are handed over.
TEST(RegexCounting, TheWatchWeighsCalloutsAndEveryByteOfTheMatches) {
  const PyValue p = compile("(?:[ab]{1,20})*c");
  const CompiledForms& forms = *p.payload<RePattern>().forms;
  constexpr std::size_t kMatch = 100, kText = 4'000'000;
  // Whether the watch hands over within the text, for `passes` callouts of
  // 30 steps every `every` bytes; each search finds its match, or none.
  auto hands_over = [&](std::size_t every, int passes, bool found) {
    WorkClock clock(kText, forms.size);
    StepMeter meter(forms, kText, false, clock);
    meter.watch(0, 0);
    pcre2_callout_block block{};
    block.callout_number = 30;  // after an item
    block.subject_length = kText;
    for (std::size_t m = 0; m + kMatch <= kText; m += kMatch) {
      block.start_match = m;
      for (std::size_t at = m + every; at <= m + kMatch; at += every) {
        block.current_position = at;
        for (int pass = 0; pass < passes; ++pass)
          if (StepMeter::callout_for(forms)(&block, &meter) != 0) return meter.handing_over();
      }
      if (!meter.charge_search(found ? 1 : kMatch, found ? m : m + kMatch, m + kMatch)) return false;
    }
    return false;
  };
  EXPECT_FALSE(hands_over(20, 4, true));
  EXPECT_TRUE(hands_over(20, 4, false));
  EXPECT_TRUE(hands_over(1, 3, true));
}

// The items that the translation writes are those PCRE2 itself reads in T,
// with a callout before each: the meter places its callouts among them and
// charges what lies between, so a construct read as one item where PCRE2
// reads several would run unseen.
TEST(RegexCounting, TreeItemsArePcre2sOwn) {
  std::vector<std::string> patterns = {
      "a(?R)b*",       "(a(?1))",         "(?'n'a)\\k<n>",      "(?P<n>x)(?P=n)+",    "(?(1)a|b)",
      "(a)(?(1)a|b)",  "(?(?=a)ab|cd)",   "(?<=ab)c(?<!x)",     "\\x{41}\\p{L}+\\pL", "[\\]a-]+?x{2,3}+",
      "(?x) a  b #c\n d*", "(?i:a|b)(?-i)c",  "(?|a|b)(?>c+)",      "\\g{1}(a)\\g-1",     "a\\cAb\\N{U+41}",
      "(?#hi)a",       "(?:ab|cd)*?e",    "\\123\\0\\o{101}",     "(a)(?-1)(?+1)(b)",   "\\Qa.b\\E+",
      "(?x) a + \n b",  "(?x)(a) * + b",   "(?x)a {2} ? b",      "(?x)a #c\n *b",     "@(?)",
      "(?^)",          "(?^i)a",          "a\\0121(b)\\1\\12\\81", "a(?#c)*b(?#d)+?",    "\"(?#[^\"\\(?][^\\\"\\.)*",
      "@(?#(?i)L",       "a*(?#x)?b|(?#y)c", "((?#x)a)(?#y)",    "x\\c\\{-1\\}",     "a{2,}?b{3}c{4,5}+",
      // A "]" after "\E" or "^" at the start of a class is a member.
      "[\\E]^]][]]][aZa][]];'", "[^\\E]]a]",      "[\\E^]]a]",         "[\\E\\E]x]",
      // "\c" in a class takes the "]" after it; "(?<*" opens no named group.
      "(=:[!\"\\c]fa-z])b", "(?P<a>n+(?<*N>)w)G", "a(?*b)+c",
      // A condition written as PCRE2's assertion; verbs, callouts, and
      // settings of flags that change none, which are no items.
      "(?(*pla:(a|a)+b)c)", "(?(?<=a)b|c)", "a(*SKIP)b(*MARK:x)(?C1)c", "a(?i)b(?i)c(?-i)", "(?i:(?i)a)(?s)",
      // Groups repeated no times, possessive groups and escapes kept apart.
      "(?:a|(?=b)){0}c", "(a){0}\\1", "(?:a|b)++c", "(?:[^x])*+y", "(a)\\1(?#c)0", "\\B\\ud800*$",
      "\\x(?u)E{w?", "\\xA(?a)B", "\\1(?u)0(a)",
      "[\\E]^]][\xed\xed\xed\xed\xed\xed\xed\xed\xf0\xed\xed\xed\xed+\xed\xed" "00^]][\xed\xed\xed\xed\xed\xed]]]",
      "[\\]]E][^\xed\xed\xed\xed\xed\xed\xed\xed\xed\xed\xed\xed]+(?x)]", "[^\\ud800]+x",
      // PCRE2's (?x) after (?xx) changes a flag: an item of its own.
      "(?xx)Y+(?x)#", "(?xx)Y(?-x)a",
  };
  for (const std::string& line : testing::data_lines("regex_cases.txt")) {
    JsonParseResult parsed = parse_json(line);
    if (parsed.ok()) patterns.push_back(parsed.value().items()[1].as_string());
  }
  std::size_t compared = 0;
  auto texts = [](std::string_view t, auto items) {
    std::vector<std::string_view> out;
    for (const auto& item : items) out.push_back(t.substr(item.at, item.size));
    return out;
  };
  for (const std::string& pattern : patterns) {
    Result<Translation> read = translate(pattern);
    if (!read.ok()) continue;
    std::optional<std::vector<Item>> engine = engine_items(read->text);
    if (!engine) continue;
    EXPECT_EQ(texts(read->text, read->items), texts(read->text, *engine)) << pattern;
    ++compared;
  }
  EXPECT_GT(compared, 1000u);
}

// A pattern without metacharacters finds its later matches without the
// engine; CPython's answers, on texts of several UTF-8 widths.
TEST(RegexSub, LiteralPatterns) {
  const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
      {"", "-", "é日😀", "'-é-日-😀-'"},
      {"aa", "<\\g<0>>", "aaaaa", "'<aa><aa>a'"},
      {"日", "\\\\", "é日日b日", "'é\\\\\\\\b\\\\'"},
      {"", "", "ab", "'ab'"},
      {"ab", "", "", "''"},
  };
  for (auto [pattern, repl, text, expected] : cases)
    EXPECT_EQ(outcome(re_sub(compile(pattern), py_str_new(repl), py_str_new(text))), expected) << pattern;
  EXPECT_EQ(outcome(re_split(compile(""), py_str_new("é日"), 0)), "['', 'é', '日', '']");
  EXPECT_EQ(outcome(re_split(compile("日"), py_str_new("é日日b日"), 0)), "['é', '', 'b', '']");
  EXPECT_EQ(outcome(find_all_summary(compile("aa"), py_str_new("aaaaa"))), "[((0, 2), ()), ((2, 4), ())]");
}

TEST(RegexSplit, EmptyMatchesGroupsAndMaxsplit) {
  struct Case {
    const char* pattern;
    const char* text;
    std::int64_t maxsplit;
    const char* expected;
  };
  const Case cases[] = {
      {",*", "a,b", 0, "['', 'a', 'b', '']"},  // no empty match where the comma's match ended
      {"(,)", "a,b", 0, "['a', ',', 'b']"},
      {",", "a,b,c", 1, "['a', 'b,c']"},
      {",", "a,b,c", -1, "['a', 'b', 'c']"},
      {"(,)|(;)", "a;b", 0, "['a', None, ';', 'b']"},
      {",", "", 0, "['']"},
      // Groups that lie after the match's end or before its start.
      {",(?=(\\w+))", "a,bc,d", 0, "['a', 'bc', 'bc', 'd', 'd']"},
      {"(?<=(\\w)),|(;)", "ab,c;d", 0, "['ab', 'b', None, 'c', None, ';', 'd']"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(outcome(re_split(compile(c.pattern), py_str_new(c.text), c.maxsplit)), c.expected) << c.pattern;
}

// Pieces of every length, over many chunks of the split's own store: each
// comes back where it was.
TEST(RegexSplit, LongAndManyPieces) {
  std::string text;
  std::vector<std::string> pieces;
  for (std::size_t i = 0; i < 50'000; ++i) {
    const std::size_t length = i % 1000 == 7 ? 20'000 + i : i % 300;
    pieces.push_back(std::string(length, static_cast<char>('a' + i % 26)));
    text += pieces.back() + (i % 2 == 0 ? ";" : ",");
  }
  PyResult split = re_split(compile("(;)|,"), py_str_new(text), 0);
  ASSERT_TRUE(split.ok());
  const auto& items = split->payload<ListObject>().items;
  ASSERT_EQ(items.size(), 2 * pieces.size() + 1);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    ASSERT_EQ(items[2 * i].as_str(), pieces[i]) << i;
    if (i % 2 == 0) {
      ASSERT_EQ(items[2 * i + 1].as_str(), ";") << i;
    } else {
      ASSERT_TRUE(items[2 * i + 1].is_none()) << i;
    }
  }
  EXPECT_EQ(items.back().as_str(), "");
}

TEST(RegexSub, Templates) {
  struct Case {
    const char* pattern;
    const char* repl;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"(b)", "<\\1>", "abc", "'a<b>c'"},
      {"(b)", "<\\g<1>>", "abc", "'a<b>c'"},
      {"(b)", "<\\g<+01>>", "abc", "'a<b>c'"},
      {"(?P<n>b)", "<\\g<n>>", "abc", "'a<b>c'"},
      {"b", "<\\0>", "abc", "'a<b>c'"},  // \0 is the whole match
      {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "\\10\\1", "abcdefghij", "'ja'"},
      {"b", "\\-", "abc", "'a\\\\-c'"},
      {"b", "x\\", "abc", "'ax\\\\c'"},
      {"b", "\\\\|\\a\\f\\n\\r\\t\\v|é\\é", "b", "'\\\\|\\x07\\x0c\\n\\r\\t\\x0b|é\\\\é'"},
      {"(a)|(b)", "[\\1\\2]", "ab", "'[a][b]'"},  // a group that did not take part expands to nothing
      {"x*", "-", "abxd", "'-a-b-d-'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(outcome(re_sub(compile(c.pattern), py_str_new(c.repl), py_str_new(c.text))), c.expected)
        << c.pattern << " " << c.repl;
}

TEST(RegexSub, TemplateErrors) {
  const std::pair<const char*, const char*> cases[] = {
      {"\\g<1", "re.error: missing >"},
      {"\\g<n>>", "re.error: unknown group name 'n'"},
      {"\\g<>", "re.error: unknown group name ''"},
      {"\\g<+>", "re.error: unknown group name '+'"},
      {"\\2", "re.error: invalid group reference 2"},
      {"\\g<2>", "re.error: invalid group reference 2"},
      {"\\g<123456789012345678901234>", "re.error: invalid group reference 123456789012345678901234"},
      {"\\q", "re.error: bad escape \\q"},
      {"\\G", "re.error: bad escape \\G"},
      // "<" must follow the g directly, and is looked for before ">".
      {"\\g>", "re.error: missing <"},
      {"\\g", "re.error: missing <"},
      {"x\\g", "re.error: missing <"},
      {"\\gx1>", "re.error: missing <"},
      {"\\g1", "re.error: missing <"},
      {"\\gé1>", "re.error: missing <"},
      {"\\g\\g<1>", "re.error: missing <"},
      {"\\g <1>", "re.error: missing <"},
  };
  for (auto [repl, message] : cases) {
    PyResult r = re_sub(compile("(b)"), py_str_new(repl), py_str_new("abc"));
    ASSERT_FALSE(r.ok()) << repl;
    EXPECT_EQ(r.error(), PyError::other(message)) << repl;
  }
}

TEST(RegexSub, FunctionReplacement) {
  std::vector<std::string> seen;
  PyValue repl = py_function_new([&](std::span<const PyValue> args) -> PyResult {
    seen.push_back(py_repr(args[0]));
    return py_int_new(static_cast<std::int64_t>(seen.size()));
  });
  EXPECT_EQ(outcome(re_sub(compile("é+"), repl, py_str_new("aébéé"))), "'a1b2'");
  EXPECT_EQ(seen, (std::vector<std::string>{"<re.Match object; span=(1, 2), match='é'>",
                                            "<re.Match object; span=(3, 5), match='éé'>"}));

  PyValue failing = py_function_new([](std::span<const PyValue>) -> PyResult { return PyError::value("no"); });
  EXPECT_EQ(outcome(re_sub(compile("a"), failing, py_str_new("a"))), "Value: no");
}

TEST(RegexSub, ReplacementOfAnotherKindIsReadOnlyWhenThereIsAMatch) {
  EXPECT_EQ(outcome(re_sub(compile("a"), py_int_new(1), py_str_new("bcd"))), "'bcd'");
  EXPECT_EQ(outcome(re_sub(compile("a"), py_int_new(1), py_str_new("abc"))), "Type: repl must be a str or a function");
  // A template is not read either without a match.
  EXPECT_EQ(outcome(re_sub(compile("a"), py_str_new("\\q"), py_str_new("bcd"))), "'bcd'");
}

class RegexMatchMethods : public ::testing::Test {
 protected:
  // Group 2 does not take part; the text starts with a two-byte character.
  PyValue m = *re_match(compile("(?P<word>[a-z]+)(x)?(?P<tail>\\d*)"), ReMode::Search, py_str_new("é ab1"), 0);

  std::string run(std::string_view name, std::vector<PyValue> args = {}) {
    return outcome(match_method(m, name, args));
  }
};

TEST_F(RegexMatchMethods, GroupSelection) {
  EXPECT_EQ(run("group"), "'ab1'");
  EXPECT_EQ(run("group", {py_int_new(1)}), "'ab'");
  EXPECT_EQ(run("group", {py_str_new("tail")}), "'1'");
  EXPECT_EQ(run("group", {py_int_new(2)}), "None");
  EXPECT_EQ(run("group", {py_int_new(0), py_str_new("word"), py_int_new(2)}), "('ab1', 'ab', None)");
  EXPECT_EQ(outcome(re_match_group(m, py_str_new("word"))), "'ab'");
  // Only an int or a str selects, and only a group that exists.
  for (const PyValue& bad : {py_int_new(4), py_int_new(-1), py_str_new("nope"), py_bool_new(true), py_float_new(1.0)}) {
    EXPECT_EQ(run("group", {bad}), "Index: ") << py_repr(bad);
    EXPECT_EQ(run("start", {bad}), "Index: ") << py_repr(bad);
    EXPECT_EQ(outcome(re_match_group(m, bad)), "Index: ") << py_repr(bad);
  }
  EXPECT_EQ(run("group", {py_int_new(1), py_int_new(9), py_str_new("nope")}), "Index: ");
}

TEST_F(RegexMatchMethods, GroupsAndPositions) {
  EXPECT_EQ(run("groups"), "('ab', None, '1')");
  EXPECT_EQ(run("groups", {py_str_new("-"), py_int_new(7)}), "('ab', '-', '1')");
  EXPECT_EQ(run("span"), "(2, 5)");
  EXPECT_EQ(run("start", {py_str_new("tail")}), "4");
  EXPECT_EQ(run("end", {py_int_new(1)}), "4");
  EXPECT_EQ(run("span", {py_int_new(2)}), "(-1, -1)");
  EXPECT_EQ(run("start", {py_int_new(2)}), "-1");
  EXPECT_EQ(run("expand", {py_str_new("x")}), "Unsupported: Match.expand");
  EXPECT_EQ(run("Group"), "Unsupported: Match.Group");
}

TEST(RegexPatternMethods, ArgumentsAndRefusals) {
  PyValue p = compile("a");
  struct Case {
    const char* name;
    std::vector<PyValue> args;
    const char* expected;
  };
  const Case cases[] = {
      {"match", {py_str_new("ab")}, "<re.Match object; span=(0, 1), match='a'>"},
      {"match", {py_str_new("ba")}, "None"},
      {"match", {py_str_new("ba"), py_int_new(1)}, "<re.Match object; span=(1, 2), match='a'>"},
      {"match", {py_str_new("ba"), py_bool_new(true), py_str_new("unread")}, "<re.Match object; span=(1, 2), match='a'>"},
      {"match", {}, "Type: match()"},
      {"match", {py_int_new(5)}, "Type: a str is required"},
      {"match", {py_str_new("ab"), py_float_new(1.5)}, "Type: an integer is required"},
      {"match", {py_str_new("ab"), py_int_from_big(BigInt("100000000000000000000"))},
       "Unsupported: an integer beyond 64 bits"},
      {"split", {py_str_new("bab")}, "['b', 'b']"},
      {"split", {py_str_new("babab"), py_int_new(1)}, "['b', 'bab']"},
      {"split", {}, "Type: split()"},
      {"split", {py_none()}, "Type: a str is required"},
      {"split", {py_str_new("bab"), py_str_new("1")}, "Type: an integer is required"},
      {"sub", {py_str_new("x"), py_str_new("aaa"), py_int_new(1)}, "'xxx'"},
      {"sub", {py_str_new("x")}, "Type: sub()"},
      {"sub", {py_str_new("x"), py_int_new(5)}, "Type: a str is required"},
      {"search", {py_str_new("a")}, "Unsupported: re.search"},
      {"fullmatch", {py_str_new("a")}, "Unsupported: re.fullmatch"},
      {"subn", {}, "Unsupported: re.subn"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(pattern_method(p, c.name, c.args)), c.expected) << c.name;
}

// No Expr can be built before the symbolic layer exists; a stand-in payload
// serves the checks that never look inside the receiver.
struct StandInExpr final : Object {};

TEST(RegexSymbolicMethods, ExprChecksBeforeTheSymbolicLayer) {
  PyValue e = PyValue::adopt(Kind::Expr, new StandInExpr);
  struct Case {
    const char* name;
    std::vector<PyValue> args;
    const char* expected;
  };
  const Case cases[] = {
      {"has", {}, "False"},
      {"has", {py_str_new("x"), py_int_new(2)}, "False"},  // only Expr arguments are looked at
      {"subs", {}, "Type: .subs() missing an argument"},
      {"subs", {py_int_new(5)}, "Type: subs() arguments"},
      {"subs", {py_list_new({})}, "Type: subs() arguments"},
      {"simplify", {}, "Unsupported: expression method .simplify"},
      {"Has", {}, "Unsupported: expression method .Has"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(expr_method(e, c.name, c.args)), c.expected) << c.name;
}

}  // namespace
}  // namespace dwem
