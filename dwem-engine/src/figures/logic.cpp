// Logic texts (see logic.h).
#include "figures/logic.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/utf8.h"

namespace dwem {

namespace {

// Recognises assignment lists and logic formulas in short texts, scanning once from left to right,
// and writes truth literals into a formula. The two readers give up at the first character or word
// that does not fit, and report byte spans into the text they were given. The substitution works
// on those spans, so it must be handed the same text, unchanged. Formulas are split into tokens
// but not parsed: neither balanced brackets nor the places of the operators are checked.
bool name_start(char c) { return is_ascii_letter(c) || c == '_'; }
bool name_char(char c) { return name_start(c) || is_ascii_digit(c); }
bool blank(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool separator(char c) { return blank(c) || c == ',' || c == ';'; }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// This is Unicode's White_Space set. A zero width space, U+200B, is not in it and makes
// read_logic_formula refuse the text.
bool unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::optional<std::vector<Assignment>> read_assignment_list(std::string_view text) {
  if (text.empty() || text.size() > 400) return std::nullopt;
  std::vector<Assignment> out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  for (;;) {
    while (i < n && separator(text[i])) ++i;
    if (i == n) {
      if (out.empty()) return std::nullopt;
      return out;
    }
    if (!name_start(text[i])) return std::nullopt;
    const std::size_t name_begin = i;
    while (i < n && name_char(text[i])) ++i;
    const std::string_view name = text.substr(name_begin, i - name_begin);
    while (i < n && blank(text[i])) ++i;
    // A comma may stand between assignments but not here: "a 1" and "a, = 1" are refused.
    if (i == n || (text[i] != ':' && text[i] != '=')) return std::nullopt;
    ++i;
    while (i < n && blank(text[i])) ++i;
    const std::size_t value_begin = i;
    while (i < n && (is_ascii_letter(text[i]) || is_ascii_digit(text[i]))) ++i;
    if (i == value_begin) return std::nullopt;
    const std::string value = ascii_lower(text.substr(value_begin, i - value_begin));
    // The whole run of letters and digits must be one of these words in either case, so "10" and
    // "tr" are refused.
    if (value != "0" && value != "1" && value != "t" && value != "f" && value != "true" && value != "false") {
      return std::nullopt;
    }
    for (const Assignment& a : out) {
      // Names are compared by exact bytes, so "a" and "A" may both appear, but a second "a"
      // refuses the list.
      if (a.name == name) return std::nullopt;
    }
    // Tested before adding, so a seventh assignment refuses the list rather than being dropped.
    if (out.size() == 6) return std::nullopt;
    // In "a = 1, b = false" the value spans are 4 to 5 and 11 to 16.
    out.push_back({std::string(name), value_begin, i});
    if (i == n) return out;
  }
}

std::optional<LogicFormula> read_logic_formula(std::string_view text) {
  if (text.size() > 400) return std::nullopt;
  LogicFormula formula;
  std::size_t operators = 0;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      const std::size_t width = utf8_width(text, i);
      const char32_t u = utf8_decode(text, i);
      if (unicode_white_space(u)) {
      } else if (u == 0xAC || u == 0x2192 || u == 0x2194 || u == 0x21D2 || u == 0x21D4 || u == 0x2227 ||
                 u == 0x2228 || u == 0x2295) {
        ++operators;
      } else {
        return std::nullopt;
      }
      i += width;
      continue;
    }
    if (blank(c) || c == '\v' || c == '(' || c == ')') {
      ++i;
    } else if (c == '!' || c == '&' || c == '^' || c == '|' || c == '~') {
      // "&&" counts as two operators, which changes nothing, as the final test only asks whether
      // the count is zero.
      ++operators;
      ++i;
    } else if (c == '-' || c == '=') {
      if (i + 1 >= n || text[i + 1] != '>') return std::nullopt;
      ++operators;
      i += 2;
    } else if (c == '<') {
      if (text.substr(i, 3) != "<->" && text.substr(i, 3) != "<=>") return std::nullopt;
      ++operators;
      i += 3;
    } else if (c == '0' || c == '1') {
      // "0.5", "10" and "1x" are not truth values, so they refuse the whole text.
      if (i + 1 < n && (text[i + 1] == '.' || is_ascii_letter(text[i + 1]) || is_ascii_digit(text[i + 1]))) {
        return std::nullopt;
      }
      ++i;
    } else if (name_start(c)) {
      const std::size_t start = i;
      while (i < n && name_char(text[i])) ++i;
      const std::string_view word = text.substr(start, i - start);
      const std::string lower = ascii_lower(word);
      static constexpr std::string_view kOperators[] = {"or",  "and", "not",  "xor",    "iff",
                                                        "nor", "nand", "xnor", "implies"};
      if (std::find(std::begin(kOperators), std::end(kOperators), lower) != std::end(kOperators)) {
        ++operators;
      } else if (lower != "true" && lower != "false") {
        formula.occurrences.push_back({start, i, std::string(word)});
      }
    } else {
      return std::nullopt;
    }
  }
  for (const VariableOccurrence& o : formula.occurrences) formula.variables.push_back(o.name);
  std::sort(formula.variables.begin(), formula.variables.end());
  // unique drops only neighbouring equals, hence the sort before it.
  formula.variables.erase(std::unique(formula.variables.begin(), formula.variables.end()), formula.variables.end());
  if (operators == 0 || formula.variables.empty() || formula.variables.size() > 6) return std::nullopt;
  return formula;
}

std::string substitute_variables(std::string_view text, const std::vector<VariableOccurrence>& occurrences,
                                 const std::function<int(std::string_view)>& bit, std::string_view true_literal,
                                 std::string_view false_literal) {
  std::string out;
  std::size_t at = 0;
  for (const VariableOccurrence& o : occurrences) {
    // Spans that step back or run past the end are skipped, which keeps the substr calls in range.
    if (o.start < at || o.end > text.size()) continue;
    out.append(text.substr(at, o.start - at));
    // With the literals T and F and the bits a = 1, b = 0, c = 1, "(a and b) -> c" becomes "(T and
    // F) -> T".
    out += bit(o.name) == 1 ? true_literal : false_literal;
    at = o.end;
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace dwem
