// The rewrites of everyday notation. Every pattern is ASCII, so the scans
// work on bytes: a byte of a multi-byte UTF-8 sequence is never a letter,
// digit, white space or bracket, exactly as the runtime's regular
// expressions see such a character.
#include "symparse/rewrite.h"

#include <algorithm>
#include <array>
#include <optional>

#include "base/ascii.h"
#include "base/utf8.h"

namespace dwem::sym {

namespace {

// \w and \s of a pattern without Unicode classes.
bool is_word_char(char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '_'; }
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::size_t skip_spaces(std::string_view s, std::size_t i) {
  while (i < s.size() && is_space(s[i])) ++i;
  return i;
}

// The function names of the function-power pattern, longest first (a stable
// sort of the table by length), so that sinh**2( is read as sinh.
constexpr std::array<std::string_view, 19> kPowerNames = {"arcsin", "arccos", "arctan", "sinh", "cosh", "tanh", "asin",
                                                          "acos",   "atan",   "sqrt",   "sin",  "cos",  "tan",  "sec",
                                                          "csc",    "cot",    "exp",    "log",  "ln"};

struct FunctionPower {
  std::size_t start;         // first byte of the name
  std::string_view name;
  std::string_view digits;
  std::size_t paren;         // the byte of the (
};

// The function-power pattern tried at `start`, its alternatives in order.
std::optional<FunctionPower> function_power_at(std::string_view s, std::size_t start) {
  for (std::string_view name : kPowerNames) {
    if (s.compare(start, name.size(), name) != 0) continue;
    std::size_t i = skip_spaces(s, start + name.size());
    if (s.compare(i, 2, "**") != 0) continue;
    i = skip_spaces(s, i + 2);
    const std::size_t digits_start = i;
    while (i < s.size() && is_ascii_digit(s[i])) ++i;
    if (i == digits_start) continue;
    const std::string_view digits = s.substr(digits_start, i - digits_start);
    i = skip_spaces(s, i);
    if (i < s.size() && s[i] == '(') return FunctionPower{start, name, digits, i};
  }
  return std::nullopt;
}

std::optional<FunctionPower> find_function_power(std::string_view s) {
  for (std::size_t start = 0; start < s.size(); ++start) {
    // \b before a name: a word character here and none before it.
    if (!is_ascii_letter(s[start]) || (start > 0 && is_word_char(s[start - 1]))) continue;
    if (auto match = function_power_at(s, start)) return match;
  }
  return std::nullopt;
}

bool is_variable_word(std::string_view w) {
  return w == "e" || w == "x" || w == "y" || w == "z" || w == "t" || w == "pi";
}

bool is_variable_letters(std::string_view w) {
  return std::all_of(w.begin(), w.end(), [](char c) { return c == 'x' || c == 'y' || c == 'z' || c == 't' || c == 'e'; });
}

bool is_function_name(std::string_view w) {
  return std::find(kPowerNames.begin(), kPowerNames.end(), w) != kPowerNames.end();
}

// (?![eE][-+]?\d) at i: an exponent begins here.
bool exponent_at(std::string_view s, std::size_t i) {
  if (i >= s.size() || (s[i] != 'e' && s[i] != 'E')) return false;
  ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  return i < s.size() && is_ascii_digit(s[i]);
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

}  // namespace

std::string normalise_characters(std::string_view text) {
  std::string s(text);
  replace_all(s, "^", "**");
  replace_all(s, "\u2212", "-");
  replace_all(s, "\u00B7", "*");
  replace_all(s, "\u00D7", "*");
  replace_all(s, "\u03C0", "pi");
  replace_all(s, "\u00B2", "**2");
  replace_all(s, "\u00B3", "**3");
  replace_all(s, "\u03B8", "theta");
  for (char& c : s) {
    if (c == '{' || c == '[') c = '(';
    if (c == '}' || c == ']') c = ')';
  }
  return s;
}

std::string rewrite_function_powers(std::string text) {
  for (int rewrites = 0; rewrites < 4; ++rewrites) {
    const std::optional<FunctionPower> match = find_function_power(text);
    if (!match) break;
    std::size_t q = match->paren;
    int depth = 0;
    for (; q < text.size(); ++q) {
      if (text[q] == '(') ++depth;
      if (text[q] == ')' && --depth == 0) break;
    }
    if (q == text.size()) break;
    std::string out;
    out.reserve(text.size() + 4);
    out.append(text, 0, match->start);
    out += '(';
    out += match->name;
    out.append(text, match->paren, q + 1 - match->paren);
    out += ")**";
    out += match->digits;
    out.append(text, q + 1);
    text = std::move(out);
  }
  return text;
}

std::string split_variable_words(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_ascii_letter(text[i]) && text[i] != '_') {
      out += text[i++];
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && (is_ascii_letter(text[end]) || text[end] == '_')) ++end;
    const std::string_view word = text.substr(i, end - i);
    const bool before_paren = end < text.size() && text[end] == '(';
    if (is_variable_word(word)) {
      out += word;
      if (before_paren) out += '*';
    } else if (!is_function_name(word) && is_variable_letters(word)) {
      for (std::size_t k = 0; k < word.size(); ++k) {
        if (k) out += '*';
        out += word[k];
      }
      if (before_paren) out += '*';
    } else {
      out += word;
    }
    i = end;
  }
  return out;
}

std::string product_after_digit(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_ascii_digit(text[i])) {
      const std::size_t j = skip_spaces(text, i + 1);
      if (j < text.size() && (is_ascii_letter(text[j]) || text[j] == '(') && !exponent_at(text, j)) {
        out += text[i];
        out += '*';
        out += text[j];
        i = j + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

std::string product_after_paren(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ')') {
      const std::size_t j = skip_spaces(text, i + 1);
      if (j < text.size() && (is_ascii_letter(text[j]) || is_ascii_digit(text[j]) || text[j] == '(')) {
        out += ")*";
        out += text[j];
        i = j + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

std::string normalise_formula_text(std::string_view text) {
  std::string s = normalise_characters(text);
  // The runtime's regular expressions refuse a subject that is not UTF-8, and
  // a rewrite whose search fails leaves the text as it was.
  if (!is_valid_utf8(s)) return s;
  s = rewrite_function_powers(std::move(s));
  s = split_variable_words(s);
  s = product_after_digit(s);
  return product_after_paren(s);
}

}  // namespace dwem::sym
