// The vocabulary of the plain-words readers: fixed word tables, the phrase
// that names the asked quantity, word splitting and filtering, the asked-
// quantity helpers of the target finder, and the placement of stated values
// by the words around them. Pure functions of their arguments and the tables.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ask/question_model.h"  // WordSet, CapabilityEntry
#include "ask/tokens.h"
#include "pack/pack.h"  // InputSpec, OutputSpec

namespace dwem {

// --- Word tables (lower case, compared exactly).
extern const std::array<std::string_view, 55> kPhraseBreaks;
extern const std::array<std::string_view, 50> kCheckWords;
extern const std::array<std::string_view, 14> kQuestionVerbs;
extern const std::array<std::string_view, 26> kListNouns;
extern const std::array<std::string_view, 30> kArithmeticWords;
extern const std::array<std::string_view, 29> kLeadInWords;
extern const std::array<std::string_view, 5> kQualifierOpeners;
extern const std::array<std::string_view, 10> kQualifierFillers;

template <std::size_t N>
bool in_table(const std::array<std::string_view, N>& table, std::string_view word) {
  for (std::string_view w : table) {
    if (w == word) return true;
  }
  return false;
}

// A Symbol token whose text is one of ".", "?", "!", ";".
bool is_sentence_mark(const Token& token);

// --- Phrases.

struct PhraseWords {
  std::vector<std::string> head;        // at most 8, lower case, apostrophes removed
  std::vector<std::string> qualifiers;  // at most 6
};

// The head phrase (and its qualifier) read from tokens [start, min(count, end)).
PhraseWords head_phrase_words(const std::vector<Token>& tokens, std::size_t count, std::size_t start,
                              std::size_t end);

// (position of the last question verb or 0, first sentence mark after it or count).
std::pair<std::size_t, std::size_t> question_verb_span(const std::vector<Token>& tokens, std::size_t count);

// The head words of the phrase naming the asked quantity; possibly empty.
std::vector<std::string> asked_phrase_words(const std::vector<Token>& tokens, std::size_t count);

// Inserts normalize_word(word) unless it is a stop word or a list noun.
void add_content_word(WordSet& set, std::string_view word);

// From `pos` on, the next word of at least 3 characters that is neither a stop
// word, a list noun nor in `exclusion` (an empty exclusion excludes nothing);
// `pos` moves past it.
std::optional<std::string> next_content_word(const std::vector<std::string>& words, std::size_t& pos,
                                             const WordSet& exclusion);

// text_terms of at least 3 characters, without "-", that are not list nouns.
WordSet content_word_set(std::string_view text);

// From `pos` on, the next word that is neither a stop word nor a list noun.
std::optional<std::string> next_plain_word(const std::vector<std::string>& words, std::size_t& pos);

// The pieces of `text` split at `separator` (empty pieces kept), each normalised.
std::vector<std::string> split_normalized_words(std::string_view text, char separator);
void add_split_words(WordSet& set, std::string_view text, char separator);

// Word tokens' lower text split at "-", non-empty pieces without apostrophes.
std::vector<std::string> question_words(const std::vector<Token>& tokens);

// question_words of the text lower-cased with "-" and "_" read as blanks.
std::vector<std::string> text_word_list(std::string_view text);

std::size_t shared_word_count(const WordSet& a, const WordSet& b);

// Whether `word` is in any term group of entry `index` (index < count, else a program fault).
bool word_in_capability_terms(const std::vector<CapabilityEntry>& entries, std::size_t count, std::size_t index,
                              std::string_view word);

// --- Asked-quantity helpers of the target finder.

// normalize_word of each word, followed (for a hyphenated word) by its
// normalised non-empty pieces, without stop words and list nouns.
std::vector<std::string> asked_word_list(const std::vector<std::string>& phrase_words);

// From `pos` on, the position of the next output that `head_word` names (by
// the last head word of its meaning, or a "_" piece of its symbol); `pos`
// moves past it.
std::optional<std::size_t> output_named_by(const std::vector<OutputSpec>& outputs, std::size_t& pos,
                                           std::string_view head_word);

struct OutputRecord {
  WordSet words;
  std::string symbol;
};

// From `cursor` on along `positions`, the next record whose non-empty word set
// holds `head_word`: (how many asked words the set holds, its symbol).
std::optional<std::pair<std::size_t, std::string>> next_output_with_word(const std::vector<std::size_t>& positions,
                                                                          std::size_t& cursor,
                                                                          const std::vector<OutputRecord>& records,
                                                                          std::string_view head_word,
                                                                          const std::vector<std::string>& asked);

// --- Placing stated values.

// From `pos` on, the next input of that family whose symbol is not in `given`.
const InputSpec* next_open_number_input(const std::vector<InputSpec>& inputs, std::size_t& pos, const WordSet& given);
const InputSpec* next_open_list_input(const std::vector<InputSpec>& inputs, std::size_t& pos, const WordSet& given);
const InputSpec* next_open_choice_input(const std::vector<InputSpec>& inputs, std::size_t& pos, const WordSet& given);

// text_terms of the meaning plus the normalised "_" pieces of the lower-cased symbol.
WordSet input_word_set(const InputSpec& input);

struct WeightedWord {
  std::string word;
  float weight = 0.0f;
};

// Words before the token at `position` (at most 6, nearest first) and after
// position + extent (at most 3).
std::vector<WeightedWord> context_words(const std::vector<Token>& tokens, std::size_t count, std::size_t position,
                                        std::size_t extent);

float context_score(const std::vector<WeightedWord>& context, const WordSet& input_words,
                    const std::unordered_map<std::string, float>& word_weights);

struct Assignment {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;  // (row, column), in the order made
  std::vector<std::size_t> free_rows;                       // ascending
  std::vector<std::size_t> free_columns;                    // ascending
};

// Pairs values with inputs only where the pairing beats its rivals by `ratio`.
Assignment assign_by_margin(const std::vector<std::vector<float>>& matrix, std::size_t rows, float ratio);

}  // namespace dwem
