// Question tokens and words: the tokenizer every question reader shares, the
// comparison form of a word and the content words of a text. ASCII characters
// are classified and lower-cased by table; ICU is asked only about the others.
#include "ask/tokens.h"
#include "num/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <unicode/uchar.h>

#include "base/ascii.h"
#include "base/abort.h"
#include "base/case_map.h"
#include "json/scan.h"
#include "base/utf8.h"

namespace dwem {

constexpr std::array<std::string_view, 110> kStopWords = {
    "a",     "an",     "the",     "of",        "in",        "on",      "at",       "to",     "for",      "and",
    "or",    "is",     "are",     "was",       "were",      "be",      "been",     "by",     "with",     "from",
    "as",    "that",   "this",    "these",     "those",     "it",      "its",      "what",   "which",    "who",
    "whom",  "find",   "compute", "calculate", "determine", "given",   "give",     "using",  "use",      "how",
    "does",  "do",     "if",      "when",      "where",     "there",   "then",     "than",   "into",     "per",
    "has",   "have",   "had",     "will",      "would",     "can",     "could",    "should", "must",     "we",
    "you",   "your",   "our",     "i",         "me",        "my",      "they",     "their",  "he",       "she",
    "his",   "her",    "them",    "so",        "such",      "each",    "any",      "all",    "some",     "about",
    "after", "before", "over",    "under",     "between",   "through", "during",   "out",    "up",       "down",
    "off",   "not",    "no",      "only",      "also",      "very",    "just",     "please", "evaluate", "obtain",
    "get",   "whats",  "what's",  "let",       "suppose",   "assume",  "consider", "value",  "result",   "answer",
};

namespace {

constexpr auto kSortedStopWords = [] {
  std::array<std::string_view, 110> words = kStopWords;
  std::ranges::sort(words);
  return words;
}();

// --- Character classes.

enum : std::uint8_t { kSpace = 1, kLetter = 2, kWordChar = 4 };

constexpr std::array<std::uint8_t, 128> kAsciiClass = [] {
  std::array<std::uint8_t, 128> t{};
  for (int c = '\t'; c <= '\r'; ++c) t[c] = kSpace;
  t[' '] = kSpace;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kLetter | kWordChar;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kLetter | kWordChar;
  for (int c = '0'; c <= '9'; ++c) t[c] = kWordChar;
  t['_'] = kWordChar;
  return t;
}();

bool ascii_is(char32_t c, std::uint8_t cls) { return (kAsciiClass[c] & cls) != 0; }

bool is_space(char32_t c) { return c < 0x80 ? ascii_is(c, kSpace) : u_isUWhiteSpace(static_cast<UChar32>(c)); }

// A letter: an ASCII letter or a Unicode alphabetic character.
bool is_letter(char32_t c) { return c < 0x80 ? ascii_is(c, kLetter) : u_isUAlphabetic(static_cast<UChar32>(c)); }

bool is_word_start(char32_t c) { return c == U'_' || is_letter(c); }

// What continues a word: letters, digits, "_", Unicode numeric characters.
bool is_word_char(char32_t c) {
  if (c < 0x80) return ascii_is(c, kWordChar);
  const auto u = static_cast<UChar32>(c);
  return u_isUAlphabetic(u) || (U_GET_GC_MASK(u) & U_GC_N_MASK) != 0;
}


// --- The working text: the first 2000 characters, normalised, valid UTF-8.

struct WorkingText {
  std::string text;
};

// Characters replaced before tokens are cut; every other one is copied.
struct Replacement {
  char32_t from;
  std::string_view to;
};
constexpr Replacement kReplacements[] = {
    {0x00A0, " "}, {0x00B7, "*"}, {0x00D7, "*"},  {0x22C5, "*"},  {0x2013, "-"},  {0x2014, "-"},  {0x2212, "-"},
    {0x2018, "'"}, {0x2019, "'"}, {0x201C, "\""}, {0x201D, "\""}, {0x2264, "<="}, {0x2265, ">="},
};

// A byte that starts no well-formed sequence reads as U+FFFD, so every later
// step sees whole characters.
WorkingText normalise(std::string_view input) {
  WorkingText w;
  w.text.reserve(std::min<std::size_t>(input.size(), 4000));
  const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
  std::size_t i = 0;
  for (std::size_t chars = 0; i < input.size() && chars < kMaxQuestionChars; ++chars) {
    if (bytes[i] < 0x80) {
      w.text += input[i++];
      continue;
    }
    const std::size_t n = utf8_sequence_length(bytes + i, input.size() - i);
    if (n == 0) {
      utf8_append(w.text, U'\uFFFD');
      ++i;
      continue;
    }
    const auto r = std::ranges::find(kReplacements, utf8_decode(input, i), &Replacement::from);
    w.text += r == std::end(kReplacements) ? input.substr(i, n) : r->to;
    i += n;
  }
  return w;
}

class Cursor {
 public:
  explicit Cursor(std::string_view text) : s_(text) {}
  std::size_t size() const { return s_.size(); }
  // The character at byte `i`; U+0000 past the end, which belongs to no class.
  char32_t at(std::size_t i) const {
    if (i >= s_.size()) return 0;
    const auto b = static_cast<unsigned char>(s_[i]);
    return b < 0x80 ? b : utf8_decode(s_, i);
  }
  char byte(std::size_t i) const { return i < s_.size() ? s_[i] : '\0'; }
  std::size_t next(std::size_t i) const { return i + utf8_width(s_, i); }
  std::string_view slice(std::size_t from, std::size_t to) const { return s_.substr(from, to - from); }

 private:
  std::string_view s_;
};

// --- Numbers.

// The correctly rounded reading of a Number token's text.
double number_value(std::string_view text) {
  const std::string_view digits = text.front() == '+' ? text.substr(1) : text;  // from_chars takes no "+"
  double d = 0.0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
  if (ec == std::errc() && end == digits.data() + digits.size()) return d;
  // Out of range: the runtime's reader decides between infinity and zero.
  return parse_float_text(text).value_or(std::numeric_limits<double>::quiet_NaN());
}

// An optional sign, digits with at most one point and at least one digit, then
// an optional exponent with at least one digit.
bool is_decimal_literal(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0, points = 0;
  for (; i < s.size() && (is_ascii_digit(s[i]) || s[i] == '.'); ++i) (s[i] == '.' ? points : digits) += 1;
  if (digits == 0 || points > 1) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t from = i;
    while (i < s.size() && is_ascii_digit(s[i])) ++i;
    if (i == from) return false;
  }
  return i == s.size();
}

// End of the number starting at `k` (a sign, a digit, or "." before a digit).
std::size_t number_end(const Cursor& c, std::size_t k) {
  std::size_t i = k;
  if (c.byte(i) == '+' || c.byte(i) == '-') ++i;
  while (is_ascii_digit(c.byte(i))) ++i;
  if (c.byte(i) == '.' && is_ascii_digit(c.byte(i + 1))) {
    i += 2;
    while (is_ascii_digit(c.byte(i))) ++i;
  }
  if (c.byte(i) == 'e' || c.byte(i) == 'E') {
    std::size_t j = i + 1;
    if (c.byte(j) == '+' || c.byte(j) == '-') ++j;
    if (is_ascii_digit(c.byte(j))) {
      while (is_ascii_digit(c.byte(j))) ++j;
      if (!is_letter(c.at(j))) i = j;  // «2e3x» is 2 and the word «e3x»
    }
  }
  return i;
}

bool starts_number(const Cursor& c, std::size_t k) {
  return is_ascii_digit(c.byte(k)) || (c.byte(k) == '.' && is_ascii_digit(c.byte(k + 1)));
}

// --- Lists.

constexpr std::size_t kMaxListNumbers = 2000;

// The rewritten text of a parenthesised list of 2 to 2000 plain numbers that
// opens at `k`, and the position after its ")"; none when it is not one.
std::optional<std::pair<std::string, std::size_t>> number_group(std::string_view s, std::size_t k) {
  const std::size_t close = s.find_first_of("()", k + 1);
  if (close == std::string_view::npos || s[close] != ')') return std::nullopt;
  std::string text = "(";
  std::size_t parts = 0;
  for (std::size_t from = k + 1; from <= close;) {
    const std::size_t comma = std::min(s.find(',', from), close);
    const std::string_view part = trim_white_space(s.substr(from, comma - from));
    const bool plain = std::ranges::all_of(
        part, [](char ch) { return is_ascii_digit(ch) || ch == '+' || ch == '-' || ch == '.' || ch == 'e' || ch == 'E'; });
    if (++parts > kMaxListNumbers || !plain || !is_decimal_literal(part)) return std::nullopt;
    if (parts > 1) text += ", ";
    text += part;
    from = comma + 1;
  }
  if (parts < 2) return std::nullopt;
  text += ')';
  return std::pair{std::move(text), close + 1};
}

// The position of the "]" that closes the "[" at `k`, or none.
std::optional<std::size_t> bracket_close(std::string_view s, std::size_t k) {
  std::size_t depth = 0;
  for (std::size_t i = k; i < s.size(); ++i) {
    if (s[i] == '[') {
      ++depth;
    } else if (s[i] == ']' && --depth == 0) {
      return i;
    }
  }
  return std::nullopt;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool opens_signed_number(char before) {
  return std::string_view("([{,=:;<>").find(before) != std::string_view::npos;
}

}  // namespace

std::vector<Token> tokenize_question(std::string_view input) {
  const WorkingText w = normalise(input);
  const Cursor c(w.text);
  std::vector<Token> tokens;
  tokens.reserve(std::min(w.text.size() / 3 + 1, kMaxQuestionTokens));  // about one token per 3 bytes
  auto add = [&](std::string_view text, TokenKind kind, bool spaced, double value = kNaN) {
    tokens.push_back(Token{lower_case(text), std::string(text), value, spaced, kind});
  };
  bool after_space = true;  // the start of the text counts as white space
  std::size_t k = 0;
  while (k < c.size() && tokens.size() < kMaxQuestionTokens) {
    const char32_t ch = c.at(k);
    if (is_space(ch)) {
      after_space = true;
      k = c.next(k);
      continue;
    }
    const bool spaced = after_space;
    after_space = false;
    if (ch == U'(') {
      if (auto group = number_group(w.text, k)) {
        tokens.push_back(Token{group->first, group->first, kNaN, spaced, TokenKind::List});
        k = group->second;
        continue;
      }
    } else if (ch == U'[') {
      if (const auto close = bracket_close(w.text, k)) {
        add(c.slice(k, *close + 1), TokenKind::List, spaced);
        k = *close + 1;
        continue;
      }
    }
    const bool signed_number = (ch == U'+' || ch == U'-') && starts_number(c, k + 1) &&
                               (spaced || opens_signed_number(c.byte(k - 1)));
    if (signed_number || starts_number(c, k)) {
      const std::size_t end = number_end(c, k);
      const std::string_view text = c.slice(k, end);
      add(text, TokenKind::Number, spaced, number_value(text));
      k = end;
    } else if (is_word_start(ch)) {
      std::size_t end = c.next(k);
      while (end < c.size()) {
        const char32_t next = c.at(end);
        const bool joins = (next == U'-' || next == U'\'') && is_letter(c.at(end + 1));
        if (!joins && !is_word_char(next)) break;
        end = c.next(end);
      }
      add(c.slice(k, end), TokenKind::Word, spaced);
      k = end;
    } else {
      const std::size_t end = c.next(k);
      add(c.slice(k, end), TokenKind::Symbol, spaced);
      k = end;
    }
  }
  return tokens;
}

std::string normalize_word(std::string_view word) {
  static constexpr std::pair<std::string_view, std::string_view> kGreek[] = {
      {"σ", "sigma"}, {"μ", "mu"},   {"µ", "mu"},     {"λ", "lambda"}, {"α", "alpha"}, {"β", "beta"},
      {"ρ", "rho"},   {"θ", "theta"}, {"ω", "omega"}, {"δ", "delta"},  {"Δ", "delta"}, {"π", "pi"},
  };
  for (const auto& [letter, name] : kGreek) {
    if (word == letter) return std::string(name);
  }
  if (word == "times") return "times";
  const std::size_t length = utf8_length(word);
  if (length < 4) return std::string(word);
  if (length > 4 && word.ends_with("ies")) return std::string(word.substr(0, word.size() - 3)) + "y";
  if (word.ends_with('s') && !word.ends_with("ss") && !word.ends_with("us") && !word.ends_with("is")) {
    return std::string(word.substr(0, word.size() - 1));
  }
  return std::string(word);
}

std::vector<std::string> text_terms(std::string_view text) {
  std::vector<std::string> terms;
  for (const Token& token : tokenize_question(text)) {
    if (token.kind != TokenKind::Word) continue;
    std::string w = token.lower;
    std::erase(w, '\'');
    std::string normal = normalize_word(w);
    if (!is_stop_word(w) && !is_stop_word(normal)) terms.push_back(std::move(normal));
    if (w.find('-') == std::string::npos) continue;
    for (std::size_t from = 0; from <= w.size();) {
      const std::size_t dash = std::min(w.find('-', from), w.size());
      const std::string_view piece = std::string_view(w).substr(from, dash - from);
      if (!piece.empty() && !is_stop_word(piece)) terms.push_back(normalize_word(piece));
      from = dash + 1;
    }
  }
  return terms;
}

bool is_stop_word(std::string_view word) { return std::ranges::binary_search(kSortedStopWords, word); }

}  // namespace dwem
