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

// Doubles the pattern's leading literal (its leading run of ASCII letters and
// digits, less a last one that a quantifier takes) until it is at least
// `length` bytes, and writes the lengthened literal for each occurrence of
// the short one in the text, so that the matches still occur: a mutation
// seldom writes a long literal and a text that holds it too. Occurrences
// that would take the text past `most_text` bytes stay short, so that a text
// of one letter does not grow a hundredfold.
inline void lengthen_leading_literal(RegexInput& input, std::size_t length, std::size_t most_text) {
  const std::string& p = input.pattern;
  std::size_t n = 0;
  while (n < p.size() && (is_ascii_letter(p[n]) || is_ascii_digit(p[n]))) ++n;
  if (n < p.size() && n > 0 && std::string_view("*+?{").find(p[n]) != std::string_view::npos) --n;
  if (n == 0 || n >= length) return;
  const std::string literal = p.substr(0, n);
  std::string longer = literal;
  while (longer.size() < length) longer += longer;
  input.pattern = longer + p.substr(n);
  std::string text;
  std::size_t from = 0;
  for (std::size_t at = input.text.find(literal); at != std::string::npos; at = input.text.find(literal, from)) {
    const bool room = text.size() + (at - from) + longer.size() + (input.text.size() - at - n) <= most_text;
    text.append(input.text, from, at - from).append(room ? longer : literal);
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
