// The formula tokenizer: the normalised text of a formula cut into the tokens
// of a Python 3 expression (numbers, names, string literals, operators), with
// the bracket depth and the line rules of Python's own tokenizer. It checks
// only the shape of tokens: keywords are plain names here, and number texts
// are validated by the grammar. Not for: rewriting everyday notation
// (rewrite.h) or reading the token stream (grammar.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dwem::sym {

enum class FormulaTokenKind : std::uint8_t { NumberTok, NameTok, StringTok, OperatorTok, EndTok };

struct FormulaToken {
  FormulaTokenKind kind;
  // The characters of a number, name or operator; empty for a string literal
  // (nothing of its content is kept) and for the end marker.
  std::string text;

  bool operator==(const FormulaToken&) const = default;
};

// The tokens of `text`, ending with exactly one EndTok; none when the text
// holds a character that starts no token, an unclosed string, a line after a
// line break outside brackets that is neither blank nor a comment, or
// unbalanced brackets. A failure carries no reason: the entry reports the
// whole formula as unreadable.
std::optional<std::vector<FormulaToken>> tokenize_formula(std::string_view text);

}  // namespace dwem::sym
