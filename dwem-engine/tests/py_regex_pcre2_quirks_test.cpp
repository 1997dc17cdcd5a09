// Patterns that PCRE2 10.42 itself answers otherwise than Python, unless
// they are rewritten or compiled without some of its optimisations: groups
// repeated no times, from which PCRE2 reads a first code unit or an anchor,
// atomic groups and possessive repetitions of groups, which its
// auto-possessification and its JIT's start optimisations misread, and
// look-aheads where a match begins, from which its start optimisations read a
// first code unit. The cases are built from parts, the same as those of
// data/gen_regex_pcre2_quirks.py, data/gen_regex_atomic_forms.py and
// data/gen_regex_start_optimize.py, which wrote CPython's answers to them.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "json/json.h"
#include "py/regex/regex.h"
#include "py/regex/translate.h"
#include "py/text.h"
#include "test_data.h"

namespace dwem {
namespace {

// Every case with its texts, built as the generator builds them.
std::vector<std::pair<std::string, std::vector<std::string>>> built_cases() {
  // Groups (and single items) repeated no times, in several places.
  const std::vector<std::string> zero_items = {
      R"((?:b|(?=x)c))", R"((b|(?=x)c))", R"((?:b|^c))", R"((?P<n>b|^c))", R"((?:\s|(?=#)x))",
      R"((?:b|(c)))", R"((?:(?:b|(?=x)c){0}|\Ac))", "b", "[bx]", "(?=x)"};
  const std::vector<std::string> zero_repeats = {"{0}", "{0,0}", "{,0}", "{0}?", "{0}+", "{00}"};
  const std::vector<std::string> zero_places = {"{X}{Q}A", "Z*{X}{Q}A", "A{X}{Q}B", "(?:{X}{Q}|B)A",
                                                "({X}{Q})A", "(?:(?:{X}{Q})B|A)", "{X}{Q}\\w+", "(?x) {X} {Q} A"};
  const std::vector<std::string> zero_texts = {"AAA0", "xcA", "BA", "ZZAB", "ab cd"};
  // Lazy repetitions inside possessive repetitions and atomic groups, nested.
  const std::vector<std::string> lazy_items = {"a*?",    "a+?",      "a??",       "a{1,3}?", "a{2,}?", "a{,2}?",
                                               "[ab]+?", "(?:ab)*?", "(?:a|b)+?", ".*?",     "\\.+?"};
  const std::vector<std::string> lazy_holders = {
      "(?:{L}){2,4}+", "(?:{L}){3}+", "(?:{L})++", "(?:{L})*+", "(?:{L})?+", "(?>{L})", "(?>(?:{L}){2,4})",
      "({L}){2,3}+", "(?>(?:(?:{L}){2}){1,2})", "(?:(?>{L})b)++", "(?>x?(?:{L}|c)+)", "(?:(?:{L}){2})++",
      "(?=({L}))", "(?>{L})+?"};
  const std::vector<std::string> lazy_tails = {"b", "0", "$", "(?=b)", ""};
  const std::vector<std::string> lazy_texts = {"aaab", "aaaaaab", "aab aaab", "abab.b", ".........0X0"};

  auto replace = [](std::string s, std::string_view from, std::string_view to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
      s.replace(at, from.size(), to);
    return s;
  };
  std::vector<std::pair<std::string, std::vector<std::string>>> cases;
  for (const std::string& place : zero_places)
    for (const std::string& item : zero_items)
      for (const std::string& repeat : zero_repeats)
        cases.emplace_back(replace(replace(place, "{X}", item), "{Q}", repeat), zero_texts);
  for (const std::string& holder : lazy_holders)
    for (const std::string& item : lazy_items)
      for (const std::string& tail : lazy_tails) cases.emplace_back(replace(holder, "{L}", item) + tail, lazy_texts);
  return cases;
}

std::map<std::pair<std::string, std::string>, std::string> cpython_answers() {
  std::map<std::pair<std::string, std::string>, std::string> answers;
  for (const std::string& line : testing::data_lines("regex_pcre2_quirks.txt")) {
    JsonParseResult parsed = parse_json(line);
    EXPECT_TRUE(parsed.ok()) << line;
    if (!parsed.ok()) continue;
    const JsonValue::Array& f = parsed.value().items();
    answers[{f[0].as_string(), f[1].as_string()}] = f[2].as_string();
  }
  return answers;
}

PyValue span_or_none(const PyResult& m) {
  if (!m.ok() || m->is_none()) return py_none();
  PyResult span = re_match_method(*m, "span", {});
  return span.ok() ? *span : py_none();
}

// The list of (span, groups) of each successive match, spans in code points.
PyResult found_matches(const PyValue& p, const std::string& text) {
  Result<std::vector<MatchRecord>> records = re_find_all(p, py_str_new(text));
  if (!records.ok()) return records.error();
  auto index = [&](std::size_t byte) { return py_int_new(static_cast<std::int64_t>(utf8_length(text.substr(0, byte)))); };
  std::vector<PyValue> found;
  for (const MatchRecord& r : *records) {
    std::vector<PyValue> groups;
    for (std::size_t g = 1; g < r.spans.size(); ++g)
      groups.push_back(r.spans[g] ? py_str_new(text.substr(r.spans[g]->first, r.spans[g]->second - r.spans[g]->first))
                                  : py_none());
    found.push_back(py_tuple_new(
        {py_tuple_new({index(r.spans[0]->first), index(r.spans[0]->second)}), py_tuple_new(std::move(groups))}));
  }
  return py_list_new(std::move(found));
}

// The repr of ([(span, groups) of each match], match span, fullmatch span,
// sub with <\g<0>>), as the generator writes it, and with `split` the
// split's list last; "re.error" for any re.error.
std::string answer(const std::string& pattern, const std::string& text, bool split = false) {
  PyResult compiled = re_compile(pattern);
  if (!compiled.ok()) return compiled.error().message().starts_with("re.error: ") ? "re.error" : compiled.error().message();
  const PyValue& p = *compiled;
  const PyValue t = py_str_new(text);
  const PyResult found = found_matches(p, text);
  const PyResult match = re_match(p, ReMode::Match, t, 0), full = re_match(p, ReMode::Fullmatch, t, 0);
  const PyResult sub = re_sub(p, py_str_new("<\\g<0>>"), t);
  const PyResult pieces = split ? re_split(p, t, 0) : PyResult(py_none());
  for (const PyResult* r : {&found, &match, &full, &sub, &pieces})
    if (!r->ok()) return r->error().message();
  std::vector<PyValue> parts = {*found, span_or_none(match), span_or_none(full), *sub};
  if (split) parts.push_back(*pieces);
  return py_repr(py_tuple_new(std::move(parts)));
}

// Each case on the paths as chosen (the JIT, RE2 where it takes the
// pattern), on RE2 wherever it takes the pattern, and on PCRE2's
// interpreter alone.
TEST(RegexPcre2Quirks, AgreeWithCPythonOnEveryPath) {
  const auto answers = cpython_answers();
  const auto cases = built_cases();
  std::size_t checked = 0;
  for (const auto& [label, fast, linear] : {std::tuple{"as chosen", true, LinearUse::AsChosen},
                                            std::tuple{"on RE2 where it runs", true, LinearUse::Always},
                                            std::tuple{"on the interpreter", false, LinearUse::AsChosen}}) {
    re_set_fast_paths(fast);
    re_set_linear_engine(linear);
    for (const auto& [pattern, texts] : cases) {
      for (const std::string& text : texts) {
        const auto expected = answers.find({pattern, text});
        ASSERT_NE(expected, answers.end()) << "no answer of CPython for " << pattern << " on " << text
                                           << ": run data/gen_regex_pcre2_quirks.py";
        EXPECT_EQ(answer(pattern, text), expected->second) << pattern << " on " << text << ", " << label;
        ++checked;
      }
    }
  }
  re_set_fast_paths(true);
  re_set_linear_engine(LinearUse::AsChosen);
  EXPECT_EQ(checked, 3 * (answers.size()));
}

// Atomic groups and possessive repetitions of groups, with what comes
// before them and after: PCRE2 10.42 made an item before such a group
// possessive where the group may match nothing (a+(?:b)?+a found nothing in
// aa), and its JIT gave up passes inside it ((?>\w+|\w)x matched in abx).
// Each case of data/regex_atomic_forms.txt, on every path, against the
// answer of CPython's atomic twin of the pattern: CPython's own answer to a
// possessive repetition of a group, where it gives up passes that its
// atomic group tries ((a+){3}+ finds nothing in aaa), is not followed.
TEST(RegexPcre2Quirks, AtomicAndPossessiveFormsOnEveryPath) {
  std::vector<std::array<std::string, 3>> cases;
  std::size_t cpython_differs = 0;
  for (const std::string& line : testing::data_lines("regex_atomic_forms.txt")) {
    JsonParseResult parsed = parse_json(line);
    ASSERT_TRUE(parsed.ok()) << line;
    const JsonValue::Array& f = parsed.value().items();
    cases.push_back({f[0].as_string(), f[1].as_string(), f[2].as_string()});
    cpython_differs += f.size() > 3 ? 1 : 0;
  }
  ASSERT_GT(cases.size(), 20'000u);
  EXPECT_GT(cpython_differs, 0u);
  for (const auto& [label, fast, linear] : {std::tuple{"as chosen", true, LinearUse::AsChosen},
                                            std::tuple{"on the JIT", true, LinearUse::Never},
                                            std::tuple{"on RE2 where it runs", true, LinearUse::Always},
                                            std::tuple{"on the interpreter", false, LinearUse::AsChosen}}) {
    re_set_fast_paths(fast);
    re_set_linear_engine(linear);
    for (const auto& [pattern, text, expected] : cases)
      EXPECT_EQ(answer(pattern, text, true), expected) << pattern << " on " << text << ", " << label;
  }
  re_set_fast_paths(true);
  re_set_linear_engine(LinearUse::AsChosen);
}

// Patterns that open with a look-ahead, from which PCRE2 10.42 reads a first
// code unit. It then looks for the required code unit (the last literal every
// match holds) only after that one and reckons the shortest match with both,
// so a match that holds the letter once is missed ((?=a)x*a found nothing in
// "ca"); and of a look-ahead whose alternatives open with the letter in either
// case it keeps the first one's case ((?=a|[aA])\w found nothing in "A").
// Searches miss, and so do a match and a fullmatch from a later position,
// which run the searching forms anchored at that position; from the start
// the anchored forms read nothing from the look-ahead. Each case of
// data/regex_start_optimize.txt, each operation on every path.
struct StartCase {
  std::string pattern, text;
  std::array<std::string, 8> expected;  // as kStartOperations names them
};

constexpr std::array<const char*, 8> kStartOperations = {"search",       "matches",          "match", "fullmatch",
                                                          "match from 1", "fullmatch from 1", "sub",   "split"};

std::vector<StartCase> start_cases() {
  std::vector<StartCase> cases;
  for (const std::string& line : testing::data_lines("regex_start_optimize.txt")) {
    JsonParseResult parsed = parse_json(line);
    EXPECT_TRUE(parsed.ok()) << line;
    if (!parsed.ok()) continue;
    const JsonValue::Array& f = parsed.value().items();
    StartCase c{f[0].as_string(), f[1].as_string(), {}};
    for (std::size_t k = 0; k < c.expected.size(); ++k) c.expected[k] = f[2 + k].as_string();
    cases.push_back(std::move(c));
  }
  return cases;
}

// Each operation's answer, as the generator writes it.
std::array<std::string, 8> start_answers(const std::string& pattern, const std::string& text) {
  std::array<std::string, 8> out;
  PyResult compiled = re_compile(pattern);
  if (!compiled.ok()) {
    out.fill(compiled.error().message());
    return out;
  }
  const PyValue& p = *compiled;
  const PyValue t = py_str_new(text);
  auto shown = [](const PyResult& r) { return r.ok() ? py_repr(*r) : r.error().message(); };
  auto span = [](const PyResult& m) { return m.ok() ? py_repr(span_or_none(m)) : m.error().message(); };
  out[0] = span(re_match(p, ReMode::Search, t, 0));
  out[1] = shown(found_matches(p, text));
  out[2] = span(re_match(p, ReMode::Match, t, 0));
  out[3] = span(re_match(p, ReMode::Fullmatch, t, 0));
  out[4] = span(re_match(p, ReMode::Match, t, 1));
  out[5] = span(re_match(p, ReMode::Fullmatch, t, 1));
  out[6] = shown(re_sub(p, py_str_new("<\\g<0>>"), t));
  out[7] = shown(re_split(p, t, 0));
  return out;
}

constexpr std::array<std::tuple<const char*, bool, LinearUse>, 4> kPaths = {
    std::tuple{"as chosen", true, LinearUse::AsChosen}, std::tuple{"on the JIT", true, LinearUse::Never},
    std::tuple{"on RE2 where it runs", true, LinearUse::Always},
    std::tuple{"on the interpreter", false, LinearUse::AsChosen}};

TEST(RegexPcre2Quirks, LeadingLookAheadsOnEveryPath) {
  const std::vector<StartCase> cases = start_cases();
  ASSERT_GT(cases.size(), 4'000u);
  for (const auto& [label, fast, linear] : kPaths) {
    re_set_fast_paths(fast);
    re_set_linear_engine(linear);
    for (const StartCase& c : cases) {
      const std::array<std::string, 8> got = start_answers(c.pattern, c.text);
      for (std::size_t k = 0; k < got.size(); ++k)
        EXPECT_EQ(got[k], c.expected[k]) << c.pattern << " on " << c.text << ", " << kStartOperations[k] << ", "
                                         << label;
    }
  }
  re_set_fast_paths(true);
  re_set_linear_engine(LinearUse::AsChosen);
}

// What the forms' compile options are read off, as PCRE2 reads the text:
// whether a group repeated from zero stands in or after an atomic group
// that a repeated item precedes (no auto-possessification then), or an alternative that may match
// nothing before another in one (empty, or of items repeated from zero or
// no times), and whether something may follow an
// atomic group that holds a choice (no start optimisations then).
TEST(RegexPcre2Quirks, ReadsWhatPcre2MisreadsAroundAtomicGroups) {
  struct Case {
    const char* t;
    bool any, skippable_group, choice_followed;
  };
  const Case cases[] = {
      // A possessive repetition of a group is written as the atomic group it means.
      {R"((?:a)?+b)", true, false, false},
      {R"([(?>]a|b)", false, false, false},
      {R"(\(?>a|b\)c)", false, false, false},
      // Nothing follows the group with a choice.
      {R"((?>a|b))", true, false, false},
      {R"(x(?>\w+|\w))", true, false, false},
      {R"((?>a|c)|b)", true, false, false},
      {R"((?:y|(?>a+?)))", true, false, false},
      {R"(((?>a|c)))", true, false, false},
      {R"((?P<n>(?>a|c)))", true, false, false},
      {R"((*atomic:a+?))", true, false, false},
      {R"((*pla:a)(?>b|c))", true, false, false},
      // What cannot fail is passed over: callouts, comments, settings.
      {R"((?>a|c)(?C1))", true, false, false},
      {R"re((?>a|c)(?C"x)")(?#c)(?i))re", true, false, false},
      // No choice in the group: a greedy repetition gives one way.
      {R"((?>a+)b)", true, false, false},
      {R"((?>\w+)\s+(?>\w+)=)", true, false, false},
      {R"((?>a++b?)c)", true, false, false},
      // A choice without a repetition: nothing is failed early.
      {R"(\b(?>the|then)\b)", true, false, false},
      {R"((?>ab|a)(?:b|c))", true, false, false},
      {R"((?>[?|]+)c)", true, false, false},
      // A choice, and something after it.
      {R"((?>a+|c)b)", true, false, true},
      {R"((?>a+?)b)", true, false, true},
      {R"((?>a??)b)", true, false, true},
      {R"((?>a{1,3}?)b)", true, false, true},
      {R"((?>.*?)$)", true, false, true},
      {R"((?>(?:a|c)+)b)", true, false, true},
      {R"((?>\w+|\w)(?=b))", true, false, true},
      {R"((?:(?>\w+|\w)|y)x)", true, false, true},
      {R"((?>(?>a)|c+)b)", true, false, true},
      {R"((?>(?>a*|c)b))", true, false, true},
      {R"(b*(?>(?>a*|c)b))", true, true, true},
      {R"((*atomic:a+?)b)", true, false, true},
      {R"((?P<n>(?>a|c+))(?P=n))", true, false, true},
      {R"((?>a|[ab]{2,3})(?i:b))", true, false, true},
      {R"((?U)(?>a+)b)", true, false, true},
      {R"((?>(?U:a+))b)", true, false, true},
      // A group repeated from zero in or after an atomic group.
      {R"(x?(?>(?:a)?)x)", true, true, false},
      {R"(x?(?>(?:a)*)x)", true, true, false},
      {R"(x?(?>(a){0,2})x)", true, true, false},
      {R"(x?(?>a)?)", true, true, false},
      {R"(x?(?>a*)?b)", true, true, false},
      {R"(x?(?>a|c)*)", true, true, true},
      {R"(x?((?>a|c))*)", true, true, false},
      {R"(x?(?>(?:ab)*?)b)", true, true, true},
      {R"(x?(?>a)(?:b)??)", true, true, false},
      // Auto-possessification enters an atomic group only from a repeated
      // item before it: without one, nothing is misread.
      {R"((?>a)?)", true, false, false},
      {R"((?>a*)?b)", true, false, false},
      {R"((?>a|c)*)", true, false, true},
      {R"((?>(?:ab)*?)b)", true, false, true},
      {R"((?>a)(?:b)??)", true, false, false},
      {R"((?>\w+\s)*?heart)", true, false, false},
      {R"((?>a)b+(?:c)?b)", true, false, false},
      {R"((?>a)(?>b|)?)", true, false, true},
      {R"(a(?>(?:b)?)a)", true, false, false},
      {R"([ab]+(?:c|(?>(?:b)?))a)", true, true, false},
      {R"(\1*(?>(?:b)?)a)", true, true, false},
      // An alternative that may match nothing before another in an atomic
      // group: empty, or of items repeated from zero or no times; not the
      // last, nor one outside, nor one of an item repeated from one.
      {R"(b*(?>|c)b)", true, true, false},
      {R"(a?(?>b*|c)a)", true, true, true},
      {R"(a?(?>b*?|c)a)", true, true, true},
      {R"(a?(?>b*+x?|c)a)", true, true, true},
      {R"(a?(?>c|b*)a)", true, false, true},
      {R"(a?(?>b+|c)a)", true, false, true},
      {R"(a?(?>b*c|d)a)", true, false, true},
      {R"(b*(?>c||d)b)", true, true, false},
      {R"(b*(?>x|(?:|c))b)", true, true, false},
      {R"(b*(?>(|c)d?)b)", true, true, true},
      {R"(b*(?>c{0}|d)b)", true, true, true},
      {R"(b*(?>c{0,0}d{00}|e)b)", true, true, true},
      {R"(b*(?>c|)b)", true, false, false},
      {R"(b*(?>(?:c|))b)", true, false, false},
      {R"(b*(?>(?:)|c)b)", true, false, false},
      {R"(b*(?>c{0,2}|d)b)", true, true, true},
      {R"(b*(|c)(?>d)b)", true, false, false},
      // Blanks before a repetition in verbose mode, and only there.
      {"(?x) x? (?> (?:a) ? ) x", true, true, false},
      {"(?x:x?(?>a|b) *)", true, true, true},
      {"(?x:(?>a|b) *)", true, false, true},
      {"(?>a|b+) ", true, false, true},
      {"(?x:a)(?>a|b+) ", true, false, true},
      {"(?x)(?P=n)(?>a|b+) ", true, false, false},
      // What the reading does not follow counts as both.
      {R"((?>a)(?(1)b|c))", true, true, true},
      {R"((a)(?1)(?>b))", true, true, true},
      {R"((*SKIP)(?>a))", true, true, true},
      {R"((?>a)\g<1>)", true, true, true},
  };
  for (const Case& c : cases) {
    const Result<Translation> read = translate(c.t);
    ASSERT_TRUE(read.ok()) << c.t;
    const AtomicGroups found = atomic_groups(read->layout);
    EXPECT_EQ(found.any, c.any) << c.t;
    EXPECT_EQ(found.skippable_group, c.skippable_group) << c.t;
    EXPECT_EQ(found.choice_followed, c.choice_followed) << c.t;
  }
}

// PCRE2's own ways of writing a lazy repetition or an atomic group, which
// the translation passes on, answer as the Python patterns they stand for.
TEST(RegexPcre2Quirks, PcreOwnFormsAnswerAsTheirPythonTwins) {
  const auto answers = cpython_answers();
  const std::pair<const char*, const char*> twins[] = {
      {"(?U)(?>a+)b", "(?>a+?)b"},
      {"(?U:(?>a+))b", "(?>a+?)b"},
      {"(?U)(?>[ab]+)$", "(?>[ab]+?)$"},
      {"(*atomic:a+?)b", "(?>a+?)b"},
      {"(*atomic:(?:a+?(?#a comment)){2,4})b", "(?:a+?){2,4}+b"},
      {"(?>(?:[ab]+?(?C\"a)b\")){2,4})b", "(?>(?:[ab]+?){2,4})b"},
  };
  for (bool fast : {true, false}) {
    re_set_fast_paths(fast);
    for (const auto& [pcre2, python] : twins) {
      for (const std::string text : {"aaab", "aaaaaab", "aab aaab", "abab.b"}) {
        const auto expected = answers.find({python, text});
        ASSERT_NE(expected, answers.end()) << python;
        EXPECT_EQ(answer(pcre2, text), expected->second) << pcre2 << " on " << text << (fast ? "" : " on the interpreter");
      }
    }
  }
  re_set_fast_paths(true);
}

// The lines of the report, and what a group repeated no times must keep:
// the errors it holds, and what stands on either side of it once it is gone.
TEST(RegexPcre2Quirks, KeepsErrorsAndNeighbours) {
  const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
      {"sub", R"((?:\s|(?=#)x){0}\w+)", "ab cd", "'<ab> <cd>'"},
      {"search", R"((?:\.+?){3,6}+0)", ".........0X0", "(3, 10)"},
      {"search", R"((?>(?:\.+?){3,6})0)", ".........0X0", "(3, 10)"},
      {"search", R"((?:b|(?=x)c){0}A)", "AAA0", "(0, 1)"},
      // A reference before it does not take the digit after it.
      {"search", R"((a)\1(?:b){0}2)", "aa2", "(0, 3)"},
      {"search", R"(\01(?:b){0}2)", "\x01" "2", "(0, 2)"},
      {"search", R"((a)\1(b){0}2)", "aa2", "(0, 3)"},
      // What Python refuses inside it is refused still.
      {"search", R"((?:[z-a]){0}A)", "A", "re.error"},
      {"search", R"((?:\2){0}(a))", "a", "re.error"},
      {"search", R"((?:(?P=nope)){0}A)", "A", "re.error"},
      {"search", R"((?:a|(?<=a+)){0}A)", "A", "re.error"},
      // Inside a look-behind it has no length, as in Python.
      {"search", R"((?<=(?:c|){0}a)b)", "ab", "(1, 2)"},
      {"search", R"((?<=(c|){0}a)b)", "ab", "(1, 2)"},
      {"search", R"((?<=x(?:c|d+){0}a)b)", "xab", "(2, 3)"},
      {"search", R"((?<=(?:c|d){0,0}?a)b)", "ab", "(1, 2)"},
      {"search", R"((?<!(?:c|){0}a)b)", "ab cb", "(4, 5)"},
      {"search", R"((?<=(?:c|){1}a)b)", "ab", "re.error"},
      // "$" repeated, even no times, is refused as Python refuses it, and as
      // any other anchor is; the group it is written as would take it.
      {"search", R"(${0})", ":", "re.error"},
      {"search", R"(${0}+)", ":", "re.error"},
      {"search", R"(a$*)", "a", "re.error"},
      {"search", R"((?x)a$ {1,2})", "a", "re.error"},
      {"search", R"(a${,x})", "a${,x}", "None"},
  };
  for (bool fast : {true, false}) {
    re_set_fast_paths(fast);
    for (const auto& [op, pattern, text, expected] : cases) {
      PyResult p = re_compile(pattern);
      std::string got;
      if (!p.ok()) {
        got = p.error().message().starts_with("re.error: ") ? "re.error" : p.error().message();
      } else if (std::string_view(op) == "sub") {
        PyResult r = re_sub(*p, py_str_new("<\\g<0>>"), py_str_new(text));
        got = r.ok() ? py_repr(*r) : r.error().message();
      } else {
        got = py_repr(span_or_none(re_match(*p, ReMode::Search, py_str_new(text), 0)));
      }
      EXPECT_EQ(got, expected) << pattern << " on " << text << (fast ? "" : " without the fast paths");
    }
  }
  re_set_fast_paths(true);
}

// A group repeated no times that holds no capture group leaves the pattern,
// which RE2 then takes as it would without it; one that holds capture groups
// keeps their numbers and names.
TEST(RegexPcre2Quirks, GroupsRepeatedNoTimesKeepTheRest) {
  EXPECT_TRUE(re_runs_linear(*re_compile("(?:b|c){0}A")));
  EXPECT_TRUE(re_runs_linear(*re_compile("x(?:bc)*(?:b|c){0,0}?A")));
  const PyValue named = *re_compile("(?P<n>b|^c){0}(?P<m>A)");
  const RePattern& p = named.payload<RePattern>();
  EXPECT_EQ(p.group_count, 2u);
  ASSERT_EQ(p.group_names.size(), 2u);
  EXPECT_EQ(p.group_names[0], (std::pair<std::string, std::size_t>{"n", 1}));
  EXPECT_EQ(p.group_names[1], (std::pair<std::string, std::size_t>{"m", 2}));
}

}  // namespace
}  // namespace dwem
