// The outcomes of regular-expression operations as comparable text, shared
// by the targets that run one operation two ways: an error of an engine's
// limits is no outcome, as the two ways may meet it at different points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/utf8.h"
#include "require.h"
#include "py/regex/regex.h"
#include "py/text.h"

namespace dwem {

// An input of the targets: an operation byte, a pattern, a zero byte and a
// text, repeated 1 to 4 times (one more than the operation byte's top two
// bits); none without the zero byte.
struct RegexInput {
  std::uint8_t op;
  std::string pattern;
  std::string text;
};
inline std::optional<RegexInput> read_regex_input(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return std::nullopt;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t zero = rest.find('\0');
  if (zero == std::string_view::npos) return std::nullopt;
  RegexInput input{data[0], std::string(rest.substr(0, zero)), {}};
  for (int k = 0; k <= (input.op >> 6); ++k) input.text += rest.substr(zero + 1);
  return input;
}

// Whether a str of the runtime may hold these bytes: well-formed UTF-8, a
// lone surrogate written as its three bytes. Strs hold nothing else, so a
// pattern of stray bytes is none that the engines are asked to read.
inline bool holds_as_str(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data() + i);
    const std::size_t avail = s.size() - i;
    std::size_t width = p[0] < 0x80 ? 1 : utf8_sequence_length(p, avail);
    if (width == 0 && p[0] == 0xED && avail >= 3 && p[1] >= 0xA0 && p[1] <= 0xBF && (p[2] & 0xC0) == 0x80) width = 3;
    if (width == 0) return false;
    i += width;
  }
  return true;
}

// The pattern's leading literal, after the anchors and settings of flags that
// the linear-time engine checks where it finds the literal (\A, ^, (?m:^),
// (?m) and the like): the code points up to the first metacharacter, escaped
// ones (\. \- \n) counted, less a last one that a quantifier takes. `from`
// and `to` bound it in the pattern; `text` is what it matches.
struct LeadingLiteral {
  std::size_t from = 0, to = 0;
  std::string text;
};
inline LeadingLiteral leading_literal(std::string_view p) {
  std::size_t i = 0;
  for (;;) {
    if (p.substr(i).starts_with("\\A")) {
      i += 2;
    } else if (p.substr(i).starts_with("^")) {
      i += 1;
    } else if (p.substr(i).starts_with("(?m:^)")) {
      i += 6;
    } else if (p.substr(i).starts_with("(?")) {
      std::size_t k = i + 2;
      while (k < p.size() && is_ascii_letter(p[k])) ++k;
      if (k == i + 2 || k == p.size() || p[k] != ')') break;
      i = k + 1;
    } else {
      break;
    }
  }
  LeadingLiteral out{i, i, {}};
  std::size_t last = i, last_width = 0;  // where the last code point begins, and the bytes it matches
  while (i < p.size()) {
    std::size_t width = 1;
    std::string_view matched = p.substr(i, 1);
    if (p[i] == '\\') {
      if (i + 1 == p.size()) break;
      const char e = p[i + 1];
      const bool punctuation = static_cast<unsigned char>(e) < 0x80 && !is_ascii_letter(e) && !is_ascii_digit(e);
      matched = e == 'n' ? "\n" : e == 'r' ? "\r" : e == 't' ? "\t" : punctuation ? p.substr(i + 1, 1) : "";
      if (matched.empty()) break;
      width = 2;
    } else if (static_cast<unsigned char>(p[i]) >= 0x80) {
      width = utf8_sequence_length(reinterpret_cast<const unsigned char*>(p.data() + i), p.size() - i);
      if (width == 0) break;
      matched = p.substr(i, width);
    } else if (std::string_view(".^$*+?{}[]()|").find(p[i]) != std::string_view::npos) {
      break;
    }
    out.text += matched;
    last = i;
    last_width = matched.size();
    i += width;
  }
  out.to = i;
  if (i < p.size() && !out.text.empty() && std::string_view("*+?{").find(p[i]) != std::string_view::npos) {
    out.to = last;
    out.text.resize(out.text.size() - last_width);
  }
  return out;
}

// Doubles the pattern's leading literal, with `ending` written after it,
// until it matches at least `length` bytes, writes `assertion` after the
// lengthened literal, and writes the lengthened literal for each occurrence
// of the short one in the text, so that the matches still occur: a mutation
// seldom writes a long literal and a text that holds it too. Occurrences
// that would take the text past `most_text` bytes stay short, so that a text
// of one letter does not grow a hundredfold.
inline void lengthen_leading_literal(RegexInput& input, std::size_t length, std::size_t most_text,
                                     std::string_view ending = {}, std::string_view assertion = {}) {
  const std::string& p = input.pattern;
  const LeadingLiteral literal = leading_literal(p);
  if (literal.text.empty()) return;
  std::string longer = literal.text + std::string(ending);
  std::string written = p.substr(literal.from, literal.to - literal.from) + std::string(ending);
  while (longer.size() < length) {
    longer += longer;
    written += written;
  }
  input.pattern = p.substr(0, literal.from) + written + std::string(assertion) + p.substr(literal.to);
  if (longer == literal.text) return;
  const std::size_t n = literal.text.size();
  std::string text;
  std::size_t from = 0;
  for (std::size_t at = input.text.find(literal.text); at != std::string::npos;
       at = input.text.find(literal.text, from)) {
    const bool room = text.size() + (at - from) + longer.size() + (input.text.size() - at - n) <= most_text;
    text.append(input.text, from, at - from).append(room ? longer : literal.text);
    from = at + n;
  }
  input.text = text.append(input.text, from, std::string::npos);
}

inline bool is_limit(const PyError& e) {
  const std::string m = e.message();
  return m.find("limit exceeded") != std::string::npos || m.find("limit reached") != std::string::npos;
}

// The repr of a result or its error's message; none for a limit error.
inline std::optional<std::string> outcome(const PyResult& r) {
  if (!r.ok()) {
    if (is_limit(r.error())) return std::nullopt;
    return "error " + r.error().message();
  }
  Result<std::string> text = py_repr_checked(*r);
  require(text.ok());
  return *text;
}

// The byte spans of every group of every match.
inline std::optional<std::string> spans_of(const Result<std::vector<MatchRecord>>& records) {
  if (!records.ok()) {
    if (is_limit(records.error())) return std::nullopt;
    return "error " + records.error().message();
  }
  std::string out;
  for (const MatchRecord& r : *records)
    for (const ByteSpan& s : r.spans) out += s ? std::to_string(s->first) + "-" + std::to_string(s->second) + " " : "_ ";
  return out;
}

// The tuple of the spans of every group of a match, None, or the error.
inline PyResult match_summary(const PyValue& pattern, ReMode mode, const PyValue& text, std::int64_t pos) {
  PyResult m = re_match(pattern, mode, text, pos);
  if (!m.ok() || m->is_none()) return m;
  std::vector<PyValue> spans;
  for (std::size_t g = 0; g < m->payload<ReMatch>().spans.size(); ++g) {
    PyResult span = re_match_method(*m, "span", std::vector<PyValue>{py_int_new(static_cast<std::int64_t>(g))});
    require(span.ok());
    spans.push_back(*span);
  }
  return py_tuple_new(std::move(spans));
}

}  // namespace dwem
