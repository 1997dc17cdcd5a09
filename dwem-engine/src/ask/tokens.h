// Question tokens and words: how every reader of the engine sees a typed
// question, a documented example or a capability's own texts. Two texts that
// mean the same words give the same tokens and the same terms wherever they
// are compared, because all comparisons go through these three functions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/case_map.h"  // lower_case, which readers of tokens use beside them

namespace dwem {

enum class TokenKind : std::uint8_t { Word = 0, Number = 1, List = 2, Symbol = 3 };

struct Token {
  std::string lower;  // Unicode lower case of `text` (a parenthesised number list keeps `text`)
  std::string text;   // as written, after character normalisation
  double value;       // a Number's decimal value; NaN for every other kind
  bool spaced;        // first in the text, or preceded by White_Space
  TokenKind kind;
};

// Most tokens a text gives, and most characters of it that are read.
inline constexpr std::size_t kMaxQuestionTokens = 400;
inline constexpr std::size_t kMaxQuestionChars = 2000;

// The tokens of the first 2000 characters, at most 400 of them.
std::vector<Token> tokenize_question(std::string_view text);

// The comparison form of one lower-case word: a lone Greek letter spelled out,
// plural endings removed ("arteries" -> "artery", "lungs" -> "lung").
std::string normalize_word(std::string_view word);

// The Unicode lower-case mapping of a text (root locale, full mappings, so a
// final sigma is seen in its context), as Python's str.lower() gives it: the
// form in which symbols, keys and names are compared.


// The normalised content words of a text in text order, duplicates included.
std::vector<std::string> text_terms(std::string_view text);

// The 110 stop words, compared by exact, case-sensitive equality.
extern const std::array<std::string_view, 110> kStopWords;
bool is_stop_word(std::string_view word);

}  // namespace dwem
