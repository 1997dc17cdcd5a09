// Method calls: the dispatcher's refusals, the argument rules, the str methods
// and the container methods, mostly against CPython's answers kept as data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "py/arith.h"
#include "py/builtins.h"
#include "py/methods.h"
#include "py/mpf.h"
#include "py/regex/regex.h"
#include "py/text.h"
#include "base/utf8.h"
#include "test_data.h"

namespace dwem {
namespace {

// Reads the Python literals that CPython's repr writes: None, True, False,
// ints of any size, floats, complex numbers written as (a+bj) or bj, quoted
// texts with escapes, lists, tuples, dicts, sets and set().
class LiteralReader {
 public:
  explicit LiteralReader(std::string_view text) : s_(text) {}

  PyValue value() {
    skip_blanks();
    char c = peek();
    if (c == '\'' || c == '"') return py_str_new(quoted());
    if (c == '[') return py_list_new(items('[', ']'));
    if (c == '(') {
      std::size_t mark = i_;
      if (auto z = complex_in_parens()) return *z;
      i_ = mark;
      return py_tuple_new(items('(', ')'));
    }
    if (c == '{') return braces();
    if (take("set()")) return py_set_new({});
    if (take("None")) return py_none();
    if (take("True")) return py_bool_new(true);
    if (take("False")) return py_bool_new(false);
    return number();
  }

  // The rest of the text after the current position.
  std::string_view rest() {
    skip_blanks();
    return s_.substr(i_);
  }
  bool take(std::string_view word) {
    skip_blanks();
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }
  std::string name() {
    skip_blanks();
    std::size_t start = i_;
    while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) ++i_;
    return std::string(s_.substr(start, i_ - start));
  }
  // Comma-separated values up to the closing character.
  std::vector<PyValue> items(char open, char close) {
    expect(open);
    std::vector<PyValue> out;
    while (!take(std::string_view(&close, 1))) {
      out.push_back(value());
      take(",");
    }
    return out;
  }

 private:
  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  void skip_blanks() {
    while (i_ < s_.size() && s_[i_] == ' ') ++i_;
  }
  void expect(char c) {
    skip_blanks();
    if (peek() != c) throw std::runtime_error("expected " + std::string(1, c) + " at " + std::string(s_.substr(i_)));
    ++i_;
  }

  std::string quoted() {
    char quote = s_[i_++];
    std::string out;
    while (s_[i_] != quote) {
      char c = s_[i_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      char e = s_[i_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'x': utf8_append(out, hex(2)); break;
        case 'u': utf8_append(out, hex(4)); break;
        case 'U': utf8_append(out, hex(8)); break;
        default: out += e;  // \\ \' \"
      }
    }
    ++i_;
    return out;
  }
  char32_t hex(std::size_t digits) {
    unsigned value = 0;
    std::from_chars(s_.data() + i_, s_.data() + i_ + digits, value, 16);
    i_ += digits;
    return value;
  }

  std::string_view number_text() {
    std::size_t start = i_;
    if (peek() == '-' || peek() == '+') ++i_;
    while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.' ||
                              ((s_[i_] == '-' || s_[i_] == '+') && (s_[i_ - 1] == 'e'))))
      ++i_;
    return s_.substr(start, i_ - start);
  }
  static double to_double(std::string_view t) {
    if (t.ends_with("inf")) {
      double inf = std::numeric_limits<double>::infinity();
      return t[0] == '-' ? -inf : inf;
    }
    double x = 0;
    std::from_chars(t.data() + (t[0] == '+'), t.data() + t.size(), x);
    return x;
  }
  PyValue number() {
    skip_blanks();
    std::string_view t = number_text();
    if (t.empty()) throw std::runtime_error("no literal at " + std::string(s_.substr(i_)));
    if (t.ends_with('j')) return py_complex_new(0.0, to_double(t.substr(0, t.size() - 1)));
    if (t.find_first_of(".ein") != std::string_view::npos) return py_float_new(to_double(t));
    return py_int_from_big(BigInt(std::string(t)));
  }
  // (a+bj): a complex number, as CPython writes one with a real part.
  std::optional<PyValue> complex_in_parens() {
    ++i_;
    std::string_view re = number_text();
    std::string_view im = number_text();
    if (re.empty() || !im.ends_with('j') || peek() != ')') return std::nullopt;
    ++i_;
    return py_complex_new(to_double(re), to_double(im.substr(0, im.size() - 1)));
  }
  PyValue braces() {
    expect('{');
    std::vector<PyValue> set_items;
    std::vector<std::pair<PyValue, PyValue>> pairs;
    while (!take("}")) {
      PyValue first = value();
      if (take(":")) pairs.emplace_back(std::move(first), value());
      else set_items.push_back(std::move(first));
      take(",");
    }
    if (!set_items.empty()) return py_set_new(std::move(set_items));
    return py_dict_new(std::move(pairs));
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

PyValue literal(std::string_view text) { return LiteralReader(text).value(); }

std::string outcome_text(const PyResult& r) {
  if (r.ok()) return py_repr(*r);
  const PyError& e = r.error();
  std::string text = std::string("!") + error_kind_name(e.kind);
  if (!e.message().empty()) text += " " + e.message();
  return text;
}

// One line of a methods_*.txt table:
//   receiver .name(args) -> result-or-!Kind message [| receiver after the call]
// Results and receivers are compared through repr, which tells 1, 1.0 and True
// apart and keeps the order of sets and dicts.
void check_case_line(const std::string& line) {
  LiteralReader in(line);
  PyValue receiver = in.value();
  ASSERT_TRUE(in.take(".")) << line;
  std::string name = in.name();
  std::vector<PyValue> args = in.items('(', ')');
  ASSERT_TRUE(in.take("->")) << line;
  std::string_view expected = in.rest();
  std::string_view after;
  if (auto bar = expected.rfind(" | "); bar != std::string_view::npos) {
    after = expected.substr(bar + 3);
    expected = expected.substr(0, bar);
  }
  PyResult result = py_call_method(receiver, name, args);
  std::string want = expected.starts_with('!') ? std::string(expected) : py_repr(literal(expected));
  EXPECT_EQ(outcome_text(result), want) << line;
  if (!after.empty()) {
    EXPECT_EQ(py_repr(receiver), py_repr(literal(after))) << line << " (receiver after the call)";
  }
}

void check_table(const std::string& file) {
  auto lines = testing::data_lines(file);
  ASSERT_FALSE(lines.empty()) << file;
  for (const auto& line : lines) check_case_line(line);
}

PyResult call(const PyValue& receiver, std::string_view name, std::vector<PyValue> args = {}) {
  return py_call_method(receiver, name, args);
}

TEST(PyMethodsStr, AgreeWithCPython) { check_table("methods_str.txt"); }

// The harder searches: periodic, end-placed, overlapping, empty and non-ASCII
// needles. `in` shares the search: x in T exactly where T.find(x) is not -1.
TEST(PyMethodsStr, SearchesAgreeWithCPython) {
  check_table("methods_str_search.txt");
  for (const std::string& line : testing::data_lines("methods_str_search.txt")) {
    LiteralReader in(line);
    const PyValue receiver = in.value();
    in.take(".");
    if (in.name() != "find") continue;
    const std::vector<PyValue> args = in.items('(', ')');
    if (args.size() != 1) continue;
    in.take("->");
    Result<bool> found = py_in(receiver, args[0]);
    ASSERT_TRUE(found.ok()) << line;
    EXPECT_EQ(*found, in.rest() != "-1") << line;
  }
}

// strip reads each end only as far as it strips: it agrees with the plainest
// scan (every code point from the front, the kept text running from the
// first kept one to the end of the last) on random texts and arguments over
// one- to four-byte code points, surrogates and white space, empty arguments
// and texts stripped whole among them. Some texts hold malformed sequences,
// whose bytes the scan reads as utf8_width steps: a stray byte, a truncated
// sequence, a lead swallowing ASCII ("\xE2@A" reads as U+2001, white space,
// and "\xC2 " as U+00A0).
TEST(PyMethodsStr, StripAgreesWithAPlainScan) {
  const std::vector<char32_t> alphabet = {U'a',      U'x',      U' ',      U'\t',         U'\u0085',     U'\u00A0',
                                          U'\u00E9', U'\u3000', U'\u2001', U'\u2028',     U'\u4E2D',     U'\uFFFD',
                                          0xD800,    0xDFFF,    U'@',      U'\U00010000', U'\U0001F600', U'\U0010FFFF'};
  const std::vector<std::string> malformed = {"\x80", "\xBF", "\xC2", "\xC2 ", "\xE2",
                                              "\xE2\x80", "\xE2@A", "\xF0\x9F", "\xFF"};
  const auto encoded = [](const std::vector<char32_t>& chars) {
    std::string out;
    for (char32_t c : chars) utf8_append(out, c);
    return out;
  };
  const auto plain_strip = [](std::string_view text, auto removed) {
    std::size_t begin = text.size(), end = 0;
    for (std::size_t i = 0; i < text.size(); i += utf8_width(text, i)) {
      if (removed(utf8_decode(text, i))) continue;
      if (begin == text.size()) begin = i;
      end = i + utf8_width(text, i);
    }
    return begin < end ? std::string(text.substr(begin, end - begin)) : std::string();
  };
  const auto white = [&](char32_t c) { return is_white_space_at(encoded({c}), 0); };
  std::mt19937 random(29);
  const auto index = [&random](std::size_t size) {
    return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
  };
  for (int round = 0; round < 6000; ++round) {
    std::vector<char32_t> chars(std::uniform_int_distribution<std::size_t>(0, 4)(random));
    for (char32_t& c : chars) c = alphabet[index(alphabet.size())];
    // A third of the texts are made of the argument's code points only; of
    // the rest, half hold malformed sequences.
    const bool only_chars = round % 3 == 0 && !chars.empty();
    const bool with_malformed = !only_chars && round % 2 == 0;
    std::string text;
    for (std::size_t n = index(13); n > 0; --n) {
      if (with_malformed && index(3) == 0) {
        text += malformed[index(malformed.size())];
      } else {
        const std::vector<char32_t>& from = only_chars ? chars : alphabet;
        utf8_append(text, from[index(from.size())]);
      }
    }
    const std::string given = encoded(chars);
    SCOPED_TRACE(py_repr(py_str_new(text)) + ".strip(" + py_repr(py_str_new(given)) + ")");
    const PyResult with_chars = call(py_str_new(text), "strip", {py_str_new(given)});
    ASSERT_TRUE(with_chars.ok());
    EXPECT_EQ(with_chars->as_str(),
              plain_strip(text, [&](char32_t c) { return std::find(chars.begin(), chars.end(), c) != chars.end(); }));
    const PyResult blank = call(py_str_new(text), "strip");
    ASSERT_TRUE(blank.ok());
    EXPECT_EQ(blank->as_str(), plain_strip(text, white));
  }
}

TEST(PyMethodsContainers, AgreeWithCPython) { check_table("methods_containers.txt"); }

TEST(PyMethods, ArgumentRulesAndRefusals) { check_table("methods_rules.txt"); }

TEST(PyMethods, RefusalOfKindsWithoutLiterals) {
  PyValue pattern = *re_compile("a");
  PyValue match = *re_match(pattern, ReMode::Match, py_str_new("ab"), 0);
  const std::pair<PyValue, std::string> cases[] = {
      {py_fraction_new(BigRational(1, 3)), "method .limit_denominator"},
      {py_function_new([](std::span<const PyValue>) -> PyResult { return py_none(); }), "method .limit_denominator"},
      {py_mpf_new(BigFloat(64)), "method .limit_denominator"},
      {pattern, "re.limit_denominator"},
      {match, "Match.limit_denominator"},
  };
  for (const auto& [receiver, message] : cases)
    EXPECT_EQ(call(receiver, "limit_denominator").error(), PyError::unsupported(message)) << type_name(receiver.kind());
}

BorrowState& borrow_of(const PyValue& v) {
  switch (v.kind()) {
    case Kind::List: return v.payload<ListObject>().borrow;
    case Kind::Dict: return v.payload<DictObject>().borrow;
    default: return v.payload<SetObject>().borrow;
  }
}

// While a read of the container is in progress (a loop over it, say), methods
// that only read still run, and so does a changing method that finds nothing
// to change or fails its checks; one that would change the container aborts
// the computation. Either way the container stays as it was.
TEST(PyMethods, ChangingAContainerDuringAReadAborts) {
  struct Case {
    const char* receiver;
    const char* name;
    const char* args;
    bool aborts;
  };
  const Case cases[] = {
      {"[1, 2]", "index", "(2,)", false},       {"[1, 2]", "count", "(2,)", false},
      {"[1, 2]", "copy", "()", false},          {"[1, 2]", "add", "(1.0,)", false},
      {"[1, 2]", "pop", "(5,)", false},         {"[1, 2]", "pop", "('x',)", false},
      {"[1, 2]", "add", "(3,)", true},          {"[1, 2]", "pop", "()", true},
      {"[1, 2]", "clear", "()", true},          {"{'a': 1}", "get", "('a',)", false},
      {"{'a': 1}", "items", "()", false},       {"{'a': 1}", "keys", "()", false},
      {"{'a': 1}", "copy", "()", false},        {"{'a': 1}", "pop", "('z', 0)", false},
      {"{'a': 1}", "pop", "('z',)", false},     {"{'a': 1}", "pop", "('a',)", true},
      {"{'a': 1}", "clear", "()", true},        {"{1, 2}", "add", "(1,)", false},
      {"{1, 2}", "discard", "(3,)", false},     {"{1, 2}", "remove", "(3,)", false},
      {"{1, 2}", "union", "([3],)", false},     {"{1, 2}", "intersection", "([3],)", false},
      {"{1, 2}", "issubset", "([3],)", false},  {"{1, 2}", "copy", "()", false},
      {"set()", "pop", "()", false},            {"{1, 2}", "update", "(5,)", false},
      {"{1, 2}", "add", "(3,)", true},          {"{1, 2}", "discard", "(1,)", true},
      {"{1, 2}", "pop", "()", true},            {"{1, 2}", "update", "([],)", true},
      {"{1, 2}", "difference_update", "([5],)", true}, {"{1, 2}", "clear", "()", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.receiver) + "." + c.name + c.args);
    PyValue receiver = literal(c.receiver);
    std::vector<PyValue> args = LiteralReader(c.args).items('(', ')');
    std::string before = py_repr(receiver);
    {
      ReadBorrow loop(borrow_of(receiver));
      if (c.aborts) {
        EXPECT_THROW((void)py_call_method(receiver, c.name, args), ComputationAborted);
      } else {
        EXPECT_NO_THROW((void)py_call_method(receiver, c.name, args));
      }
    }
    EXPECT_EQ(py_repr(receiver), before);
  }
}

// Every copy of a list, dict or set shares one block, so a method's change is
// seen through all of them; copy() makes a new block whose items are shared.
TEST(PyMethods, ChangesAreSharedAndCopiesAreShallow) {
  PyValue inner = literal("[1]");
  PyValue dict = py_dict_new({{py_str_new("k"), inner}});
  PyValue alias = dict;
  PyValue copy = *call(dict, "copy");
  ASSERT_FALSE(copy.same_object(dict));
  ASSERT_TRUE(call(alias, "pop", {py_str_new("k")}).ok());
  EXPECT_EQ(py_repr(dict), "{}");
  EXPECT_EQ(py_repr(copy), "{'k': [1]}");
  ASSERT_TRUE(call(inner, "add", {py_int_new(2)}).ok());
  EXPECT_EQ(py_repr(copy), "{'k': [1, 2]}");

  PyValue list = literal("[[0], 5]");
  PyValue list_copy = *call(list, "copy");
  EXPECT_FALSE(list_copy.same_object(list));
  PyValue first = *call(list, "pop", {py_int_new(0)});
  EXPECT_TRUE(first.same_object(list_copy.payload<ListObject>().items[0]));

  PyValue set = literal("{1, 2}");
  EXPECT_FALSE(call(set, "copy")->same_object(set));
  EXPECT_FALSE(call(set, "union")->same_object(set));
}

TEST(PyMethods, StrResultsAreNewValues) {
  PyValue text = py_str_new("abc");
  for (const char* name : {"strip", "lower", "title"}) EXPECT_FALSE(call(text, name)->same_object(text)) << name;
  EXPECT_FALSE(call(text, "zfill", {py_int_new(1)})->same_object(text));
}

std::string repeated(std::string_view part, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += part;
  return out;
}

// A long text is case-mapped piece by piece: the pieces are cut where no
// final sigma looks across, so the result is the whole text's (CPython's
// rules, checked on the short forms of these texts).
TEST(PyMethods, LongTextsAreCaseMappedAsAWhole) {
  const std::string a = repeated("A", 65535);  // a sigma right at the first cut
  const std::string lower_a = repeated("a", 65535);
  const std::string dots = repeated(".", 100000);  // case-ignorable
  struct Case {
    std::string text;
    const char* name;
    std::string expected;
  };
  const Case cases[] = {
      {a + "ΣB", "lower", lower_a + "σb"},
      {a + "Σ" + dots + "B", "lower", lower_a + "σ" + dots + "b"},
      {a + "Σ" + dots + " x", "lower", lower_a + "ς" + dots + " x"},
      {"A" + dots + "Σ ", "lower", "a" + dots + "ς "},
      {repeated("Σ", 70000), "lower", repeated("σ", 69999) + "ς"},
      {repeated("ß", 40000) + repeated("ΐ", 40000), "upper",
       repeated("SS", 40000) + repeated("\u0399\u0308\u0301", 40000)},
      {repeated("ΐ", 70000) + " " + repeated("A", 70000), "title",
       "\u0399\u0308\u0301" + repeated("ΐ", 69999) + " A" + repeated("a", 69999)},
  };
  for (const Case& c : cases) {
    const PyResult mapped = call(py_str_new(c.text), c.name);
    ASSERT_TRUE(mapped.ok()) << c.name;
    EXPECT_TRUE(mapped->as_str() == c.expected) << c.name << " of " << c.text.substr(0, 20) << "...";
  }
}

// A padded text is refused where a repeated text of the same size is, and
// with the same error, at once: a typed width cannot exhaust the memory.
TEST(PyMethods, PaddingIsBoundedAsRepetitionIs) {
  const auto bound = static_cast<std::int64_t>(kMaxBuiltBytes);
  for (const std::int64_t width : {bound + 1, std::int64_t{1000000000}, std::numeric_limits<std::int64_t>::max()}) {
    const PyResult repeated = py_mul(py_str_new("a"), py_int_new(width));
    ASSERT_FALSE(repeated.ok()) << width;
    for (const char* name : {"zfill", "ljust", "rjust"}) {
      const PyResult padded = call(py_str_new(""), name, {py_int_new(width)});
      ASSERT_FALSE(padded.ok()) << name << " " << width;
      EXPECT_EQ(padded.error(), repeated.error()) << name << " " << width;
    }
  }
}

}  // namespace
}  // namespace dwem
