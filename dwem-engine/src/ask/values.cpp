// The value readers of documented forms and question readers: the unit after
// a number, a written list of numbers, and equality of documented values.
#include "ask/values.h"
#include "base/ascii.h"
#include "num/number_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/utf8.h"

namespace dwem {

namespace {

constexpr std::size_t kMaxUnitTokens = 7;
constexpr std::size_t kMaxListEntries = 2000;
// The outermost list has depth 0, so up to four nested levels are read here. entries_pass then
// refuses the fourth: "[[[1]]]" passes and "[[[[1]]]]" does not.
constexpr std::size_t kMaxLenientDepth = 3;
constexpr std::size_t kMaxEntryDepth = 2;

// Whether a token may continue a unit: at `j` = 1 a word, "%" or "°"; later a
// word, a number or one of the operator and bracket symbols.
bool continues_unit(const Token& token, std::size_t j) {
  // The first piece has to be a word, "%" or "°", so in "5 * 3" the operator after the number
  // never begins a unit.
  if (j == 1) return token.kind == TokenKind::Word || token.text == "%" || token.text == "°";
  switch (token.kind) {
    case TokenKind::Word:
    case TokenKind::Number: return true;
    case TokenKind::List: return false;
    case TokenKind::Symbol:
      // "°" takes two bytes in UTF-8, so it fails the one-byte test and is compared as a whole
      // string.
      return token.text.size() == 1 ? std::string_view("/^*()%-").find(token.text[0]) != std::string_view::npos
                                    : token.text == "°";
  }
  return false;
}

// The first position at or after `pos` that is not White_Space.
std::size_t skip_white_space(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_white_space_at(text, pos)) pos += utf8_width(text, pos);
  return pos;
}

bool is_number_char(char c) {
  return is_ascii_digit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

// A list in the lenient syntax (trailing commas, "+1", ".5") starting at
// `pos`, which moves past its "]".
std::optional<JsonValue> read_lenient_list(std::string_view text, std::size_t& pos, std::size_t depth) {
  // `pos` is shared with the recursive calls: an inner list leaves it just past its own "]", where
  // the outer loop goes on. After a failure it stays wherever reading stopped and must not be
  // reused.
  if (depth > kMaxLenientDepth || pos >= text.size() || text[pos] != '[') return std::nullopt;
  ++pos;
  JsonValue list = JsonValue::array();
  while (true) {
    pos = skip_white_space(text, pos);
    if (pos >= text.size()) return std::nullopt;
    // A "]" is accepted before an entry as well as after one. This is what admits "[]" and the
    // trailing comma of "[1, 2, ]", while "[,]" fails because a comma starts no number.
    if (text[pos] == ']') break;
    if (text[pos] == '[') {
      std::optional<JsonValue> inner = read_lenient_list(text, pos, depth + 1);
      if (!inner) return std::nullopt;
      list.push_back(std::move(*inner));
    } else {
      const std::size_t from = pos;
      while (pos < text.size() && is_number_char(text[pos])) ++pos;
      // The whole run of number characters is handed over as one text. An empty run, as at the "x"
      // of "[x]", gives no number and so refuses the list.
      const std::optional<double> d = from < pos ? finite_number_from_text(text.substr(from, pos - from), Underflow::ToZero) : std::nullopt;
      if (!d) return std::nullopt;
      list.push_back(JsonValue::number(*d));
    }
    // Checked after each entry, so an overlong list is given up at entry 2001 instead of being
    // read to its end.
    if (list.items().size() > kMaxListEntries) return std::nullopt;
    pos = skip_white_space(text, pos);
    if (pos >= text.size()) return std::nullopt;
    if (text[pos] == ']') break;
    if (text[pos] != ',') return std::nullopt;
    ++pos;
  }
  ++pos;
  return list;
}

// Numbers, and lists of at most 2000 entries whose depth is at most 2.
bool entries_pass(const JsonValue& list, std::size_t depth) {
  // Applies to the strict JSON result too, which the limits inside read_lenient_list do not cover.
  if (list.items().size() > kMaxListEntries) return false;
  return std::ranges::all_of(list.items(), [&](const JsonValue& entry) {
    return entry.is_number() || (entry.is_array() && depth <= kMaxEntryDepth && entries_pass(entry, depth + 1));
  });
}

// A JSON number's text as a double: NaN when it does not read or is infinite.
double documented_number(const JsonValue& v) {
  // numbers_close is false for NaN, so an unreadable number equals nothing, not even itself.
  return finite_number_from_text(v.number_text(), Underflow::ToZero).value_or(std::numeric_limits<double>::quiet_NaN());
}

// A documented text read as a list: itself, or within brackets.
std::optional<JsonValue> text_as_list(const std::string& text) {
  // "1, 2" is no list as it stands but reads as "[1, 2]" on the second try. A lone "5" likewise
  // becomes a list of one entry.
  if (std::optional<JsonValue> list = parse_value_list(text)) return list;
  return parse_value_list("[" + text + "]");
}

// Spacing between tokens does not count and numbers may differ by the default tolerance. Other
// tokens are compared by `text`, not `lower`, so letter case does count.
bool same_tokens(const std::string& a, const std::string& b) {
  const std::vector<Token> ta = tokenize_question(a);
  const std::vector<Token> tb = tokenize_question(b);
  return std::ranges::equal(ta, tb, [](const Token& x, const Token& y) {
    if (x.kind == TokenKind::Number && y.kind == TokenKind::Number) return numbers_close(x.value, y.value);
    return x.text == y.text;
  });
}

}  // namespace

std::optional<UnitRead> read_unit_tokens(const std::vector<Token>& tokens, std::size_t at) {
  std::optional<UnitRead> result;
  std::string buffer;
  for (std::size_t j = 1; j <= kMaxUnitTokens && at + j < tokens.size(); ++j) {
    const Token& token = tokens[at + j];
    // Only the first piece may stand apart from the number: "5 m/s" gives the unit "m/s", while "5
    // m /s" stops after "m".
    if (j >= 2 && token.spaced) break;  // the later pieces are written without white space
    if (!continues_unit(token, j)) break;
    buffer += token.text;
    // A buffer that ends in an operator or "(" is incomplete, so it is not parsed but may still
    // grow. For "m/s" the parses are "m" and "m/s", and the last one that succeeds is kept even if
    // longer buffers fail.
    if (std::string_view("(*-/^").find(buffer.back()) != std::string_view::npos) continue;
    const UnitResult unit = parse_unit(buffer);
    if (unit.ok()) result = UnitRead{buffer, j, unit.value().dim, unit.value().factor, unit.value().offset};
  }
  return result;
}

std::optional<JsonValue> parse_value_list(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  std::string list_text(trimmed);
  // Only the outermost parentheses become brackets. An inner "(" is left as it is and makes both
  // readers refuse the text.
  if (trimmed.size() >= 2 && trimmed.front() == '(' && trimmed.back() == ')') {
    list_text = "[" + std::string(trimmed.substr(1, trimmed.size() - 2)) + "]";
  }
  std::optional<JsonValue> list;
  if (JsonParseResult json = parse_json(list_text); json.ok()) {
    list = std::move(json).value();
  } else {
    std::size_t pos = 0;
    list = read_lenient_list(list_text, pos, 0);
    // The lenient reader stops after the matching "]", so this comparison refuses text with
    // anything behind the list, such as "[1] x".
    if (pos != list_text.size()) return std::nullopt;
  }
  // Strict JSON may also yield a lone number, a string or an object; none of these counts as a
  // list.
  if (!list || !list->is_array() || !entries_pass(*list, 1)) return std::nullopt;
  return list;
}

bool lists_equal(const JsonValue& a, const JsonValue& b) {
  if (a.is_number() && b.is_number()) {
    // Both texts must read as finite numbers; if either does not, the values are unequal whatever
    // the other one is.
    const std::optional<double> x = finite_number_from_text(a.number_text(), Underflow::ToZero);
    const std::optional<double> y = finite_number_from_text(b.number_text(), Underflow::ToZero);
    return x && y && numbers_close(*x, *y);
  }
  if (a.is_array() && b.is_array()) {
    return std::ranges::equal(a.items(), b.items(), lists_equal);
  }
  // Strings, booleans and mixed kinds are never equal here, unlike in same_documented_value.
  return false;
}

bool same_documented_value(const JsonValue& a, const JsonValue& b, bool formula) {
  if (formula) {
    // For a formula only the "si" members decide, and a missing or non-numeric one on either side
    // means not equal.
    const JsonValue* sa = a.find("si");
    const JsonValue* sb = b.find("si");
    if (!sa || !sb || !sa->is_number() || !sb->is_number()) return false;
    return numbers_close(documented_number(*sa), documented_number(*sb), 1e-6);
  }
  // Nested values are compared with `formula` false, so list entries need no "si" member.
  auto same = [](const JsonValue& x, const JsonValue& y) { return same_documented_value(x, y, false); };
  if (a.is_number() && b.is_number()) return numbers_close(documented_number(a), documented_number(b), 1e-6);
  if (a.is_array() && b.is_array()) return std::ranges::equal(a.items(), b.items(), same);
  if (a.is_string() && b.is_array()) {
    const std::optional<JsonValue> list = text_as_list(a.as_string());
    return list && same(*list, b);
  }
  if (a.is_array() && b.is_string()) {
    const std::optional<JsonValue> list = text_as_list(b.as_string());
    return list && same(a, *list);
  }
  if (a.is_string() && b.is_string()) {
    const std::optional<JsonValue> la = text_as_list(a.as_string());
    const std::optional<JsonValue> lb = text_as_list(b.as_string());
    // If just one text reads as a list, both fall back to the token comparison.
    if (la && lb) return same(*la, *lb);
    return same_tokens(a.as_string(), b.as_string());
  }
  // Booleans, objects and mixed pairs such as a number against a string are left to the equality
  // of JsonValue.
  return a == b;
}

bool is_dimensionless(const Dimension& d) { return d == dimensionless(); }

bool numbers_close(double a, double b, double tolerance) {
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  // The tolerance scales with the larger magnitude: around 1000 the default allows a difference of
  // 1e-6. Near zero there is no absolute slack, so 0 and 1e-12 are not close; the 1e-300 floor
  // only keeps the bound above zero for two zeros.
  return std::abs(a - b) <= std::max({std::abs(a), std::abs(b), 1e-300}) * tolerance;
}

}  // namespace dwem
