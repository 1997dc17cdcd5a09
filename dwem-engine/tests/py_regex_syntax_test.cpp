// The one reading of a pattern: the tree it builds, the text PCRE2 is given,
// and the faults it names, in Python's words where only Python's reading
// finds them and in PCRE2's where PCRE2 refuses the construct. Settings of
// flags, comments and refusals are held against CPython on the tables that
// data/gen_regex_flags.py and data/gen_regex_errors.py wrote.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "json/json.h"
#include "py/regex/instrument.h"
#include "py/regex/regex.h"
#include "py/regex/syntax.h"
#include "py/regex/translate.h"
#include "py/text.h"
#include "test_data.h"

namespace dwem {
namespace {

using re_tree::GroupKind;
using re_tree::Kind;
using re_tree::Node;
using re_tree::NodeId;
using re_tree::Tree;

std::string text_of(const std::string& pattern) {
  const Result<std::string> t = translate_pattern(pattern);
  return t.ok() ? *t : "error " + t.error().message();
}

// Where Python's reading and PCRE2's part, T says it in PCRE2's words; where
// blanks, comments and settings PCRE2 has no use for are left out, an escape
// before them keeps its length.
TEST(RegexSyntax, WritesPcre2TextFromTheTree) {
  const std::pair<const char*, const char*> cases[] = {
      {"$", R"((?:\z|(?=\n\z)))"},
      {"(?m)$", "(?m)$"},
      {R"(a\Z)", R"(a\z)"},
      {R"(\v)", R"(\x{b})"},
      {R"(\B)", R"((?!\A\z)\B)"},
      {"x{,5}", "x{0,5}"},
      {"x{}", R"(x\{\})"},
      {"[]a]", R"([\]a])"},
      {"[[]", R"([\[])"},
      {"(a)*+", "(?>(a)*)"},
      {R"((?:[^\n])++b)", R"([^\n]++b)"},
      {"(?:b|^c){0}A", "A"},
      {"(b){0}A", "(?(DEFINE)(b))A"},
      {R"((a)\1(?#c)0)", R"((a)\1(?:)0)"},
      // Verbose mode's blanks and comments are gone from T, and so is the
      // setting; a class keeps its blanks, however often x is given.
      {"(?x) a b # c", "ab"},
      {"(?x:a b)c", "(?:ab)c"},
      {"(?xx)[ a](?x)[ b]", "[ a][ b]"},
      {"(?xxx)[ ]+]x", "[ ]+]x"},
      // A setting is written as the flags it changes, each letter once.
      {"(?ix)a b", "(?i)ab"},
      {"(?ii-mm:a)", "(?i:a)"},
      {"(?i)(?is)a", "(?i)(?s)a"},
      {"(?i)a(?^)b", "(?i)a(?-i)b"},
      {"(?i)(?x-i)a", "(?i)(?-i)a"},
      {"(?s)(?i-m:.)", "(?s)(?i:.)"},
      // Python reads a backslash in a comment with the code point after it:
      // "\)" ends no comment, nor does an escaped line break in verbose mode.
      {R"((?#\)a)b)", "b"},
      {R"((?#a\\)b)", "b"},
      {"(?x)a#\\\nb\nc", "ac"},
      {"(?x)a#\\\\\nb", "ab"},
      {R"(\u00e9)", R"(\x{e9})"},
      {R"([\u0400-\u04ff])", R"([\x{400}-\x{4ff}])"},
      {R"(\U0001F600)", R"(\x{1f600})"},
      {R"((?a)\w)", R"(\w)"},
      {"(?ai)x", "(?i)x"},
      {"(?a:x)", "(?:x)"},
      {R"(\Qa.b\E+)", R"(\x{61}\.b+)"},
      // Where a \E stood in a class, a digit or letter after it cannot
      // lengthen the escape before it.
      {R"([\x4\E1])", R"([\x4\x{31}])"},
      {R"([\0\E00-\xbc])", R"([\0\x{30}0-\xbc])"},
      {R"([\0\Q\E0a\E-z])", R"([\0\x{30}a-\x{7a}])"},
      {R"(\N{LATIN SMALL LETTER E WITH ACUTE})", R"(\x{e9})"},
      // Braces after \x are the escape's own only where Python would read
      // them as a repetition.
      {R"(\x{41})", R"(\x{41})"},
      {R"(\x{e9})", R"(\x\{e9\})"},
      // A number of more groups than have opened is octal, then digits.
      {R"(\33333)", R"(\33333)"},
      {R"([\x{e9}])", R"([\x{e9}])"},
      // Python's surrogates match nothing in a UTF-8 text.
      {R"(\ud800|a)", "(?!)|a"},
      {R"([a\udfff-\ue001])", R"([a\x{e000}-\x{e001}])"},
      {R"([^\ud800])", R"([\s\S])"},
  };
  for (const auto& [pattern, t] : cases) EXPECT_EQ(text_of(pattern), t) << pattern;
}

TEST(RegexSyntax, NamesFaults) {
  const std::pair<const char*, const char*> cases[] = {
      // Found by Python's reading alone.
      {R"(\u12)", R"(incomplete escape \u12)"},
      {R"([\u12])", R"(incomplete escape \u12)"},
      {R"(\U00110000)", R"(bad escape \U00110000)"},
      {"(?L)a", "bad inline flags: cannot use 'L' flag with a str pattern"},
      {"(?-a)x", "bad inline flags: cannot turn off flags 'a', 'u' and 'L'"},
      {"(?au)x", "bad inline flags: flags 'a', 'u' and 'L' are incompatible"},
      {R"(\N{})", "missing character name"},
      {R"(\N{x)", "missing }, unterminated name"},
      {R"(\N{NOT A NAME})", "undefined character name 'NOT A NAME'"},
      {R"(a\)", "bad escape (end of pattern)"},
      {R"((?#a\)", "bad escape (end of pattern)"},
      {"(?x)a#b\\", "bad escape (end of pattern)"},
      {R"([a\)", "bad escape (end of pattern)"},
      {R"(\X)", R"(bad escape \X)"},
      {"(*sr:a)", "script runs are not supported"},
      // Refused by PCRE2 too, in its words.
      {"a**", "quantifier does not follow a repeatable item"},
      {"x{2}{3}", "quantifier does not follow a repeatable item"},
      {"^*", "quantifier does not follow a repeatable item"},
      {"{,5}", "quantifier does not follow a repeatable item"},
      {"(a", "missing closing parenthesis"},
      {R"((?#a\))", "missing ) after (?# comment"},
      {R"((\N{LATIN SMALL LETTER E WITH ACUTE})", "missing closing parenthesis"},
      // Python's reading of "$" left PCRE2 a callout's delimiter it refuses.
      {"(?C$)a", "unrecognized string delimiter follows (?C"},
      {"a)", "unmatched closing parenthesis"},
      // The letters PCRE2 would be given are checked as it checks them.
      {"(?i^)x", "unrecognized character after (? or (?-"},
      {"(?i-m-s)x", "invalid hyphen in option setting"},
      // \8 past PCRE2's most groups, which PCRE2 would read as the digits.
      {R"(\888888888888888888D)", "reference to non-existent subpattern"},
      {R"((a)\9999999)", "reference to non-existent subpattern"},
      {"[a", "missing terminating ] for character class"},
      {R"(\p{L})", R"(malformed \P or \p sequence)"},
      {R"(\q)", R"(bad escape \q)"},
  };
  for (const auto& [pattern, message] : cases)
    EXPECT_EQ(text_of(pattern), std::string("error re.error: ") + message) << pattern;
}

// The items that the translation of a pattern that reads writes are those
// PCRE2 reads in T, so that the meter's callouts stand between items.
void expect_pcre2_items(const std::string& pattern) {
  const Result<Translation> translation = translate(pattern);
  if (!translation.ok()) return;
  const std::optional<std::vector<Item>> items = engine_items(translation->text);
  ASSERT_TRUE(items.has_value()) << pattern << " as " << translation->text;
  std::vector<std::pair<std::size_t, std::size_t>> pcre2, written;
  for (const Item& item : *items) pcre2.emplace_back(item.at, item.size);
  for (const TextItem& item : translation->items) written.emplace_back(item.at, item.size);
  EXPECT_EQ(written, pcre2) << pattern << " as " << translation->text;
}

// PCRE2 collects a setting's letters ((?xxx) is its xx) where one at a time
// gave (?x), and a setting that changes none of PCRE2's flags is none of
// its items.
TEST(RegexSyntax, SettingsOfFlagsAreThePcre2sItems) {
  for (const char* pattern : {"(?xxx)(?x)", "(?xxx)[ ]+]x", "(?x)a(?xx)b(?-x)c", "(?i)(?i)a", "(?a)a(?u)b",
                              "(?i)a(?^)b", "(?i:a(?x)b)c", "(?s)(?i-m:.)(?-s)."})
    expect_pcre2_items(pattern);
}

const Tree& read(const std::string& pattern, Tree& tree) {
  Result<Tree> parsed = re_tree::parse(pattern);
  EXPECT_TRUE(parsed.ok()) << pattern;
  if (parsed.ok()) tree = std::move(*parsed);
  return tree;
}

// The nodes in the order they were read, of one kind.
std::vector<const Node*> nodes_of(const Tree& tree, Kind kind) {
  std::vector<const Node*> out;
  for (const Node& node : tree.nodes)
    if (node.kind == kind) out.push_back(&node);
  return out;
}

TEST(RegexSyntax, ResolvesFlagsOntoTheNodesTheyGovern) {
  Tree tree;
  read("a(?i)b(?-i:c)d(?x: e )f", tree);
  std::string caseless, verbose;
  for (const Node* literal : nodes_of(tree, Kind::Literal)) {
    caseless += literal->flags.caseless ? static_cast<char>(literal->code_point) : '.';
    verbose += literal->flags.verbose ? static_cast<char>(literal->code_point) : '.';
  }
  EXPECT_EQ(caseless, ".b.def");
  EXPECT_EQ(verbose, "....e.");
  // A setting holds to the end of its group, across its alternatives.
  read("(?:a(?s)|.).", tree);
  const std::vector<const Node*> any = nodes_of(tree, Kind::Any);
  ASSERT_EQ(any.size(), 2u);
  EXPECT_TRUE(any[0]->flags.dotall);
  EXPECT_FALSE(any[1]->flags.dotall);
  EXPECT_TRUE(tree.dotall);
}

TEST(RegexSyntax, NumbersCaptureGroupsAsPcre2Does) {
  Tree tree;
  read("(?|(a)|(b)(c))(?P<d>d)(?:e)(?n)(f)", tree);
  EXPECT_EQ(tree.captures, 3u);
  std::vector<std::uint32_t> numbers;
  std::string names;
  for (const Node& node : tree.nodes)
    if (node.kind == Kind::Group && node.group == GroupKind::Capture) {
      numbers.push_back(node.capture);
      names += node.name;
    }
  EXPECT_EQ(numbers, (std::vector<std::uint32_t>{1, 1, 2, 3}));
  EXPECT_EQ(names, "d");
  // A number of as many groups as have opened refers back; another is octal.
  read(R"((a)\1\12)", tree);
  EXPECT_EQ(nodes_of(tree, Kind::BackReference).size(), 1u);
  EXPECT_EQ(nodes_of(tree, Kind::Literal).back()->code_point, U'\n');
}

TEST(RegexSyntax, RepetitionsAndClasses) {
  Tree tree;
  read(R"([^a-c\d\]]{2,}?)", tree);
  const Node& repeat = tree[tree.root];
  ASSERT_EQ(repeat.kind, Kind::Repeat);
  EXPECT_EQ(repeat.min, 2u);
  EXPECT_EQ(repeat.max, re_tree::kUnbounded);
  EXPECT_EQ(repeat.greed, re_tree::Greed::Lazy);
  const Node& set = tree[repeat.children[0]];
  EXPECT_TRUE(set.negated);
  ASSERT_EQ(set.parts.size(), 3u);
  EXPECT_EQ(set.parts[0].low, U'a');
  EXPECT_EQ(set.parts[0].high, U'c');
  EXPECT_EQ(set.parts[1].set, 'd');
  EXPECT_EQ(set.parts[2].low, U']');
  // Blanks and comments between an item and its repetition, in verbose mode.
  read("(?x) a (?#c) {1,3} +", tree);
  ASSERT_EQ(nodes_of(tree, Kind::Repeat).size(), 1u);
  EXPECT_EQ(nodes_of(tree, Kind::Repeat)[0]->greed, re_tree::Greed::Possessive);
}

// PCRE2 10.42 takes a first code unit out of a look-ahead where a match may
// begin: the tree tells where that may be.
TEST(RegexSyntax, WhereAMatchMayBeginAtALookAhead) {
  const std::pair<const char*, bool> cases[] = {
      {"(?=h)x*h", true},           {R"(\b(?<!b)(?=a)x*a)", true}, {"(?:(?=a))x*a", true},
      {"(?:(?=a)x*a)+", true},      {"(?:z|(?=a)b*a)", true},      {"(?=a|[aA])\\w", true},
      {"x(?=a)", false},            {"(?!a)b", false},             {"((?=a)){0}b", false},
      {"(?=a){0}b", false},         {"a*(?=b)", false},
  };
  Tree tree;
  for (const auto& [pattern, misread] : cases) EXPECT_EQ(re_tree::start_misread(read(pattern, tree)), misread) << pattern;
}

// A run of literal code points, escaped or not, is found by text search.
TEST(RegexSyntax, LiteralText) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"", ""}, {"ab c", "ab c"}, {R"(a\.b\n)", "a.b\n"}, {R"(\u00e9\x41)", "\xc3\xa9" "A"},
      {"a|b", std::nullopt}, {"(?i)ab", std::nullopt}, {"a+", std::nullopt},      {"(?x)a b", std::nullopt},
  };
  Tree tree;
  for (const auto& [pattern, literal] : cases) EXPECT_EQ(re_tree::literal_text(read(pattern, tree)), literal) << pattern;
}

// (search span, [spans of the successive matches]) in code points, as
// data/gen_regex_flags.py writes CPython's, or the refusal.
std::string search_and_matches(const std::string& pattern, const std::string& text) {
  const PyResult compiled = re_compile(pattern);
  if (!compiled.ok()) return compiled.error().message();
  const PyValue t = py_str_new(text);
  const PyResult searched = re_match(*compiled, ReMode::Search, t, 0);
  if (!searched.ok()) return searched.error().message();
  PyValue search = py_none();
  if (!searched->is_none()) {
    const PyResult span = re_match_method(*searched, "span", {});
    if (!span.ok()) return span.error().message();
    search = *span;
  }
  const Result<std::vector<MatchRecord>> records = re_find_all(*compiled, t);
  if (!records.ok()) return records.error().message();
  auto index = [&](std::size_t byte) { return py_int_new(static_cast<std::int64_t>(utf8_length(text.substr(0, byte)))); };
  std::vector<PyValue> spans;
  for (const MatchRecord& r : *records) spans.push_back(py_tuple_new({index(r.spans[0]->first), index(r.spans[0]->second)}));
  return py_repr(py_tuple_new({search, py_list_new(std::move(spans))}));
}

// Every setting of flags (each combination of a, i, m, s, u and x, letters
// given twice, for the whole pattern, a group, on and off) and comments with
// escaped pairs, as CPython answers them, and refused where it refuses them.
// Where the runtime reads a form CPython refuses as PCRE2 does (a setting
// after the start holds to the end of its group), the row holds the answer
// of CPython's twin of that reading. The items of each are PCRE2's own.
TEST(RegexSyntax, ReadsFlagsAndCommentsAsCPython) {
  std::set<std::string> read;
  std::size_t refused = 0, twins = 0;
  for (const std::string& line : testing::data_lines("regex_flags.txt")) {
    JsonParseResult parsed = parse_json(line);
    ASSERT_TRUE(parsed.ok()) << line;
    const JsonValue::Array& f = parsed.value().items();
    const std::string pattern = f[0].as_string(), text = f[1].as_string(), expected = f[2].as_string();
    const std::string note = f.size() > 3 ? ", " + f[3].as_string() : "";
    const std::string got = search_and_matches(pattern, text);
    if (expected.starts_with("(")) {
      EXPECT_EQ(got, expected) << pattern << " on " << text << note;
    } else {
      ++refused;
      EXPECT_TRUE(got.starts_with("re.error: ")) << pattern << ": CPython gives " << expected << ", the runtime " << got << note;
    }
    twins += f.size() > 3 ? 1 : 0;
    if (read.insert(pattern).second) expect_pcre2_items(pattern);
  }
  EXPECT_GT(read.size(), 2'000u);
  EXPECT_GT(refused, 100u);
  EXPECT_GT(twins, 100u);
}

// Refused patterns, each fault alone, after what PCRE2 would read otherwise
// or refuse (\u0041, (?a), an escaped pair in a comment) and in groups with
// flags of their own: the message names the fault, in CPython's words where
// both refuse an escape, as data/regex_errors.txt has it.
TEST(RegexSyntax, NamesEachFaultWhateverPrecedesIt) {
  std::size_t rows = 0;
  for (const std::string& line : testing::data_lines("regex_errors.txt")) {
    JsonParseResult parsed = parse_json(line);
    ASSERT_TRUE(parsed.ok()) << line;
    const JsonValue::Array& f = parsed.value().items();
    const std::string pattern = f[0].as_string();
    EXPECT_EQ(text_of(pattern), "error re.error: " + f[1].as_string())
        << pattern << " (CPython: " << f[2].as_string() << (f.size() > 3 ? "; " + f[3].as_string() : "") << ")";
    const PyResult compiled = re_compile(pattern);
    EXPECT_FALSE(compiled.ok()) << pattern;
    ++rows;
  }
  EXPECT_GT(rows, 1'000u);
}

}  // namespace
}  // namespace dwem
