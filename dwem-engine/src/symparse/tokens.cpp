// The formula tokenizer. The text is walked by code point (a malformed byte
// reads as U+FFFD, which starts no token), so token texts are always whole
// UTF-8 sequences.
#include "symparse/tokens.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>

#include "base/ascii.h"
#include "base/utf8.h"

namespace dwem::sym {

namespace {

struct CodePoint {
  char32_t c;
  std::size_t width;  // bytes
};

// `i` must be below s.size(), as s[i] is read unchecked. A malformed sequence still gets width 1,
// so a caller that adds the width always moves forward and takes up again at the next byte.
CodePoint code_point_at(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return {b, 1};
  const std::size_t n = utf8_sequence_length(reinterpret_cast<const unsigned char*>(s.data()) + i, s.size() - i);
  if (n == 0) return {U'\uFFFD', 1};
  return {utf8_decode(s, i), n};
}


bool is_alphabetic_beyond_ascii(char32_t c) {
  return c >= 0xAA && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

// U+00B2, superscript two, is the first such number above ASCII. Letter numbers and other numbers
// count besides decimal digits, so a name may go on with ² or a Roman numeral sign.
bool is_numeric_beyond_ascii(char32_t c) {
  if (c < 0xB2) return false;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool starts_name(char32_t c) { return is_ascii_letter(c) || c == '_' || is_alphabetic_beyond_ascii(c); }
bool continues_name(char32_t c) {
  return is_ascii_letter(c) || is_ascii_digit(c) || c == '_' || is_alphabetic_beyond_ascii(c) ||
         is_numeric_beyond_ascii(c);
}

// Tried before the shorter operators, so that **= is one token and not ** and =. Entries of one
// array have equal length, so at most one can match at a place and their order does not matter.
constexpr std::array<std::string_view, 5> kThreeCharOperators = {"**=", "//=", ">>=", "<<=", "..."};
constexpr std::array<std::string_view, 19> kTwoCharOperators = {"**", "//", "<<", ">>", "<=", ">=", "==",
                                                                 "!=", "->", ":=", "+=", "-=", "*=", "/=",
                                                                 "%=", "&=", "|=", "^=", "@="};
constexpr std::string_view kOneCharOperators = "+-*/%@&|^~<>()[]{},:.;=";

// Whether every line from `from` on (lines end at a line feed) is blank or a comment.
bool only_blank_or_comment_lines(std::string_view text, std::size_t from) {
  while (from <= text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trim_white_space(text.substr(from, end - from));
    if (!line.empty() && line.front() != '#') return false;
    from = end + 1;
  }
  return true;
}

// The byte just past a string literal whose opening quote is at `i`; none when
// the literal does not close.
std::optional<std::size_t> string_literal_end(std::string_view text, std::size_t i) {
  const char quote = text[i];
  const bool triple = i + 2 < text.size() && text[i + 1] == quote && text[i + 2] == quote;
  std::size_t j = i + (triple ? 3 : 1);
  while (j < text.size()) {
    const char c = text[j];
    if (c == '\\') {
      if (j + 1 >= text.size()) return std::nullopt;
      // Steps over the whole escaped code point, so \" does not close the literal, and a backslash
      // before a line feed carries a literal that is not triple-quoted on to the next line.
      j += 1 + code_point_at(text, j + 1).width;
      continue;
    }
    if (triple) {
      if (c == quote && j + 2 < text.size() && text[j + 1] == quote && text[j + 2] == quote) return j + 3;
    } else {
      if (c == quote) return j + 1;
      if (c == '\n') return std::nullopt;
    }
    j += code_point_at(text, j).width;
  }
  return std::nullopt;
}

bool is_string_prefix(std::string_view name) {
  if (name.size() > 2) return false;
  for (char c : name)
    if (std::string_view("rRbBuUfF").find(c) == std::string_view::npos) return false;
  return true;
}

}  // namespace

// Each round looks at the code point at `i` and consumes a token, a blank or a comment. The order
// of the branches matters: .5 must be tried as a number before the point is taken as an operator.
// An empty text gives just the end marker.
std::optional<std::vector<FormulaToken>> tokenize_formula(std::string_view text) {
  std::vector<FormulaToken> tokens;
  tokens.reserve(std::min<std::size_t>(text.size() / 2 + 2, 256));
  int depth = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const CodePoint cp = code_point_at(text, i);
    const char32_t c = cp.c;
    if (c == '\t' || c == '\f' || c == ' ') {
      ++i;
    } else if (c == '\n' || c == '\r') {
      if (depth > 0) {
        ++i;
        continue;
      }
      // `i` is still at the line break, so the first line examined is what is left of the current
      // one. When the check passes, the rest is blank or comment and is not tokenized.
      if (!only_blank_or_comment_lines(text, i)) return std::nullopt;
      break;
    } else if (c == '#') {
      const std::size_t lf = text.find('\n', i);
      // Stops at the line feed rather than after it, so that the next round applies the line-break
      // rule for the current depth.
      i = lf == std::string_view::npos ? text.size() : lf;
    } else if (c == '\\') {
      if (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n')) {
        i += 2;
        continue;
      }
      return std::nullopt;
    } else if (is_ascii_digit(c) || (c == '.' && i + 1 < text.size() && is_ascii_digit(text[i + 1]))) {
      std::size_t j = i + 1;
      // After 0x an e is a digit, so a sign behind it is an operator: 0xe-1 becomes 0xe, - and 1,
      // whereas 1e-5 stays one number.
      const bool hex = text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X');
      // Takes letters, points and underscores without judging them: 1.2.3 comes out as one number
      // token, which the grammar has to validate.
      while (j < text.size()) {
        const char d = text[j];
        if (is_ascii_letter(d) || is_ascii_digit(d) || d == '.' || d == '_' ||
            ((d == '+' || d == '-') && (text[j - 1] == 'e' || text[j - 1] == 'E') && !(hex && j - i >= 2)))
          ++j;
        else
          break;
      }
      tokens.push_back({FormulaTokenKind::NumberTok, std::string(text.substr(i, j - i))});
      i = j;
    } else if (starts_name(c)) {
      std::size_t j = i + cp.width;
      while (j < text.size()) {
        const CodePoint next = code_point_at(text, j);
        if (!continues_name(next.c)) break;
        j += next.width;
      }
      const std::string_view name = text.substr(i, j - i);
      // Only a name that touches the quote can be a prefix: r"a" is one string token, while sin"a"
      // gives a name and then a string.
      if (j < text.size() && (text[j] == '"' || text[j] == '\'') && is_string_prefix(name)) {
        const auto end = string_literal_end(text, j);
        if (!end) return std::nullopt;
        tokens.push_back({FormulaTokenKind::StringTok, {}});
        i = *end;
      } else {
        tokens.push_back({FormulaTokenKind::NameTok, std::string(name)});
        i = j;
      }
    } else if (c == '"' || c == '\'') {
      const auto end = string_literal_end(text, i);
      if (!end) return std::nullopt;
      tokens.push_back({FormulaTokenKind::StringTok, {}});
      i = *end;
    } else {
      std::string_view op;
      const std::string_view rest = text.substr(i);
      for (std::string_view candidate : kThreeCharOperators)
        if (rest.starts_with(candidate)) op = candidate;
      if (op.empty())
        for (std::string_view candidate : kTwoCharOperators)
          if (rest.starts_with(candidate)) op = candidate;
      if (op.empty()) {
        // The bound comes first because the cast keeps only the low byte: ∫ is U+222B and would
        // pass as +, which is 0x2B.
        if (c >= 0x80 || kOneCharOperators.find(static_cast<char>(c)) == std::string_view::npos) return std::nullopt;
        op = rest.substr(0, 1);
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') {
          // Refuses at the first surplus closer, so )( fails although its count would return to 0.
          if (--depth < 0) return std::nullopt;
        }
      }
      tokens.push_back({FormulaTokenKind::OperatorTok, std::string(op)});
      i += op.size();
    }
  }
  if (depth != 0) return std::nullopt;
  tokens.push_back({FormulaTokenKind::EndTok, {}});
  return tokens;
}

}  // namespace dwem::sym
