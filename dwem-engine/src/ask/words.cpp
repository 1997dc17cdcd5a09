// The word tables of the plain-words readers and the small tests built on
// them: the phrase that names the asked quantity, word splitting and
// filtering, the outputs an asked word names, and the placement of stated
// values by the words written around them.
#include "ask/words.h"

#include <algorithm>
#include <cstdint>

#include "base/abort.h"
#include "ask/question_model.h"  // lower_case
#include "base/utf8.h"

namespace dwem {

// Words that end a head or qualifier phrase in head_phrase_words. For the head they count only
// once it has a word.
const std::array<std::string_view, 55> kPhraseBreaks = {
    "given",  "with", "when",   "if",     "where",  "using", "that",   "which", "whose",  "assuming", "for",
    "from",   "of",   "in",     "at",     "to",     "by",    "on",     "after", "before", "under",    "between",
    "while",  "as",   "than",   "and",    "or",     "is",    "are",    "was",   "were",   "be",       "will",
    "does",   "do",   "would",  "should", "can",    "could", "must",   "has",   "have",   "had",      "about",
    "around", "over", "across", "among",  "within", "per",   "versus", "vs",    "into",   "onto",     "through"};

// When a question has no question verb and opens with one of these, asked_phrase_words returns
// nothing rather than taking the opening words as the asked quantity.
const std::array<std::string_view, 50> kCheckWords = {
    "verify",   "check",  "show", "prove", "decide", "test",  "confirm", "is",    "are",     "does",
    "do",       "can",    "will", "would", "should", "could", "if",      "given", "suppose", "assume",
    "consider", "let",    "use",  "using", "with",   "for",   "in",      "a",     "an",      "there",
    "we",       "i",      "you",  "they",  "it",     "here",  "this",    "that",  "these",   "those",
    "imagine",  "assess", "tell", "say",   "on",     "at",    "after",   "when",  "two",     "three"};

const std::array<std::string_view, 14> kQuestionVerbs = {"how",      "what",     "find",      "give",     "which",
                                                         "state",    "obtain",   "compute",   "express",  "predict",
                                                         "estimate", "evaluate", "calculate", "determine"};

// Words too general to tell one quantity from another. add_content_word and content_word_set look
// them up after normalisation, so "readings" is caught by "reading".
const std::array<std::string_view, 26> kListNouns = {
    "set",    "data",   "list",    "item",    "value",     "given",      "score",       "point",      "these",
    "those",  "above",  "below",   "entry",   "group",     "sample",     "number",      "series",     "result",
    "figure", "record", "dataset", "reading", "following", "collection", "observation", "measurement"};

const std::array<std::string_view, 30> kArithmeticWords = {
    "divided", "divide",     "ratio",    "times",       "plus",       "minus",    "multiplied", "multiply",
    "product", "squared",    "square",   "root",        "twice",      "double",   "triple",     "half",
    "adding",  "add",        "subtract", "subtracting", "difference", "quotient", "reciprocal", "inverse",
    "percent", "percentage", "fraction", "proportion",  "total",      "combined"};

// Skipped only in front of the first head word. They are looked up without plural removal, which
// is why both "value" and "values" are listed.
const std::array<std::string_view, 29> kLeadInWords = {
    "a",        "is",        "an",        "be",          "are",          "was",    "the",    "its",
    "new",      "were",      "this",      "that",        "will",         "much",   "many",   "their",
    "these",    "would",     "value",     "exact",       "total",        "values", "needed", "required",
    "expected", "resulting", "numerical", "approximate", "corresponding"};

const std::array<std::string_view, 5> kQualifierOpeners = {"of", "in", "for", "about", "around"};

const std::array<std::string_view, 10> kQualifierFillers = {"a",   "an",   "of",   "the",   "its",
                                                            "for", "this", "each", "these", "their"};

namespace {

std::string without_apostrophes(std::string_view word) {
  std::string out(word);
  std::erase(out, '\'');
  return out;
}

// The pieces of `text` between separators, empty ones included.
std::vector<std::string_view> split_at(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find(separator, from);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(from));
      return pieces;
    }
    pieces.push_back(text.substr(from, at - from));
    from = at + 1;
  }
}

bool is_plain_word(std::string_view word) { return !is_stop_word(word) && !in_table(kListNouns, word); }

// An input with no type counts as a number.
bool is_number_type(std::string_view type) { return type.empty() || type == "integer" || type == "number"; }
bool is_list_type(std::string_view type) { return type == "vector" || type == "matrix" || type == "edges"; }
bool is_choice_type(std::string_view type) { return type == "choice"; }

// `pos` moves past every input looked at, so repeated calls with the same `pos` list the matching
// inputs in order until nullptr. The pointer refers into `inputs` and holds only while that vector
// is unchanged.
const InputSpec* next_open_input(const std::vector<InputSpec>& inputs, std::size_t& pos, const WordSet& given,
                                 bool (*of_family)(std::string_view)) {
  while (pos < inputs.size()) {
    const InputSpec& input = inputs[pos++];
    if (of_family(input.type) && !given.contains(input.symbol)) return &input;
  }
  return nullptr;
}

// Whether a token stops the walk of context_words: a number, a written
// list, a clause mark or "and". Other symbols such as "=" are passed over.
bool ends_context(const Token& token) {
  switch (token.kind) {
    case TokenKind::Number:
    case TokenKind::List:
      return true;
    case TokenKind::Symbol:
      // The comma ends the context here, although is_sentence_mark does not count it: values in a
      // series are usually parted by commas, and the words beyond one describe another value.
      return token.text.size() == 1 && std::string_view(".?!;,").find(token.text[0]) != std::string_view::npos;
    case TokenKind::Word:
      return token.lower == "and";
  }
  return true;
}

void append_context_pieces(std::vector<WeightedWord>& context, const Token& token, float weight) {
  // Each part of a hyphenated word gets the full weight, so "left-ventricular" adds two words but
  // uses up one step of the walk in context_words.
  for (std::string_view piece : split_at(token.lower, '-')) {
    std::string word = normalize_word(without_apostrophes(piece));
    if (!is_stop_word(word)) context.push_back({std::move(word), weight});
  }
}

}  // namespace

// A decimal point never arrives here as a mark, because the tokenizer keeps "2.5" together as one
// Number token.
bool is_sentence_mark(const Token& token) {
  return token.kind == TokenKind::Symbol && token.text.size() == 1 &&
         std::string_view(".?!;").find(token.text[0]) != std::string_view::npos;
}

// For "the mean arterial pressure of the left ventricle" the head is mean, arterial, pressure and
// the qualifiers are left, ventricle. "the" is skipped as a lead-in, "of" ends the head and opens
// the qualifiers. Words come back lower-cased and without apostrophes but not normalised, so
// callers do that before comparing them.
PhraseWords head_phrase_words(const std::vector<Token>& tokens, std::size_t count, std::size_t start, std::size_t end) {
  const std::size_t limit = std::min({count, end, tokens.size()});
  PhraseWords phrase;
  std::size_t i = start;
  // Head: lead-in words, numbers, "'" and "%" are passed over until the
  // first head word; after it a phrase break or any non-word ends the head.
  for (; i < limit && phrase.head.size() < 8; ++i) {
    const Token& token = tokens[i];
    if (token.kind != TokenKind::Word) {
      if (!phrase.head.empty()) break;
      const bool skipped = token.kind == TokenKind::Number ||
                           (token.kind == TokenKind::Symbol && (token.text == "'" || token.text == "%"));
      if (skipped) continue;
      // Another symbol or a written list before any head word leaves the head empty.
      break;
    }
    std::string word = without_apostrophes(token.lower);
    if (phrase.head.empty()) {
      // Once the head has begun, lead-in words are kept: "peak value" gives both words.
      if (in_table(kLeadInWords, word)) continue;
    } else if (in_table(kPhraseBreaks, word)) {
      break;
    }
    phrase.head.push_back(std::move(word));
  }
  // `i` still stands on the token that stopped the head, so that same token decides whether
  // qualifiers follow.
  if (i >= limit || !in_table(kQualifierOpeners, tokens[i].lower)) return phrase;
  for (++i; i < limit && phrase.qualifiers.size() < 6; ++i) {
    if (tokens[i].kind != TokenKind::Word) break;
    std::string word = without_apostrophes(tokens[i].lower);
    // Fillers are tested before breaks because "of" and "for" are in both tables; in the other
    // order they would end the qualifiers instead of being passed over.
    if (in_table(kQualifierFillers, word)) continue;
    if (in_table(kPhraseBreaks, word)) break;
    phrase.qualifiers.push_back(std::move(word));
  }
  return phrase;
}

// The last question verb wins: in "Find the flow. What is the pressure?" the span runs from "What"
// up to, but not including, "?". With no verb the position is 0, the same as for a verb in first
// place, so the caller has to look at the token itself.
std::pair<std::size_t, std::size_t> question_verb_span(const std::vector<Token>& tokens, std::size_t count) {
  count = std::min(count, tokens.size());
  std::size_t position = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (tokens[i].kind == TokenKind::Word && in_table(kQuestionVerbs, tokens[i].lower)) position = i;
  }
  std::size_t end = position + 1;
  while (end < count && !is_sentence_mark(tokens[end])) ++end;
  return {position, std::min(end, count)};
}

// "What is the blood flow?" gives blood, flow. With no question verb a bare phrase such as "mean
// arterial pressure" is read from its first token, unless that token is no word or is a check
// word.
std::vector<std::string> asked_phrase_words(const std::vector<Token>& tokens, std::size_t count) {
  count = std::min(count, tokens.size());
  // Without this return, tokens[position] below would read past the end of an empty question.
  if (count == 0) return {};
  const auto [position, end] = question_verb_span(tokens, count);
  const Token& at = tokens[position];
  // Tested again because position 0 may also mean that no verb was found.
  if (at.kind == TokenKind::Word && in_table(kQuestionVerbs, at.lower)) {
    return head_phrase_words(tokens, count, position + 1, end).head;
  }
  const Token& first = tokens[0];
  if (first.kind != TokenKind::Word || in_table(kCheckWords, first.lower)) return {};
  return head_phrase_words(tokens, count, 0, end).head;
}

void add_content_word(WordSet& set, std::string_view word) {
  // Normalised before the filter, so a plural is dropped together with its singular.
  std::string normal = normalize_word(word);
  if (is_plain_word(normal)) set.insert(std::move(normal));
}

// Repeated calls with the same `pos` walk the list, each returning a copy of the next fitting
// word. The length of at least 3 is counted in characters, not bytes. `words` should already be
// normalised, since the tables are searched with the word as given.
std::optional<std::string> next_content_word(const std::vector<std::string>& words, std::size_t& pos,
                                             const WordSet& exclusion) {
  while (pos < words.size()) {
    const std::string& word = words[pos++];
    if (utf8_length(word) >= 3 && is_plain_word(word) && !exclusion.contains(word)) return word;
  }
  return std::nullopt;
}

WordSet content_word_set(std::string_view text) {
  WordSet set;
  for (std::string& term : text_terms(text)) {
    // text_terms gives a hyphenated word both whole and in parts. Dropping the whole one leaves
    // "cross" and "section" of "cross-section", and stop words are already gone.
    if (utf8_length(term) >= 3 && term.find('-') == std::string::npos && !in_table(kListNouns, term)) {
      set.insert(std::move(term));
    }
  }
  return set;
}

std::optional<std::string> next_plain_word(const std::vector<std::string>& words, std::size_t& pos) {
  while (pos < words.size()) {
    const std::string& word = words[pos++];
    if (is_plain_word(word)) return word;
  }
  return std::nullopt;
}

// Nothing is filtered: stop words stay, and an empty piece gives an empty word, so the result has
// one entry for each piece.
std::vector<std::string> split_normalized_words(std::string_view text, char separator) {
  std::vector<std::string> words;
  for (std::string_view piece : split_at(text, separator)) words.push_back(normalize_word(piece));
  return words;
}

void add_split_words(WordSet& set, std::string_view text, char separator) {
  for (std::string_view piece : split_at(text, separator)) set.insert(normalize_word(piece));
}

// Unlike text_terms, this keeps stop words and plural endings, and a hyphenated word appears only
// as its parts.
std::vector<std::string> question_words(const std::vector<Token>& tokens) {
  std::vector<std::string> words;
  for (const Token& token : tokens) {
    if (token.kind != TokenKind::Word) continue;
    for (std::string_view piece : split_at(token.lower, '-')) {
      if (!piece.empty()) words.push_back(without_apostrophes(piece));
    }
  }
  return words;
}

std::vector<std::string> text_word_list(std::string_view text) {
  std::string blanked = lower_case(text);
  // "_" continues a word in the tokenizer, so "stroke_volume" would otherwise stay one word.
  // Replacing single bytes cannot split a character, since ASCII bytes never occur inside a longer
  // UTF-8 sequence.
  std::replace_if(
      blanked.begin(), blanked.end(), [](char c) { return c == '-' || c == '_'; }, ' ');
  return question_words(tokenize_question(blanked));
}

std::size_t shared_word_count(const WordSet& a, const WordSet& b) {
  if (b.empty()) return 0;
  return static_cast<std::size_t>(
      std::count_if(a.begin(), a.end(), [&](const std::string& w) { return b.contains(w); }));
}

bool word_in_capability_terms(const std::vector<CapabilityEntry>& entries, std::size_t count, std::size_t index,
                              std::string_view word) {
  // An index outside either bound is a caller's error and ends the computation instead of reading
  // as "not found".
  if (index >= count || index >= entries.size()) abort_computation("capability index beyond the question model");
  const std::string key(word);
  return std::any_of(entries[index].groups.begin(), entries[index].groups.end(),
                     [&](const TermGroup& group) { return group.terms.contains(key); });
}

// From "cross-sectional" and "areas" this makes cross-sectional, cross, sectional, area: the whole
// word first, then its parts, each normalised. Stop words and list nouns are removed afterwards,
// while order and duplicates are kept.
std::vector<std::string> asked_word_list(const std::vector<std::string>& phrase_words) {
  std::vector<std::string> expanded;
  for (const std::string& word : phrase_words) {
    expanded.push_back(normalize_word(word));
    if (word.find('-') == std::string::npos) continue;
    for (std::string_view piece : split_at(word, '-')) {
      if (!piece.empty()) expanded.push_back(normalize_word(piece));
    }
  }
  std::vector<std::string> asked;
  std::size_t pos = 0;
  while (std::optional<std::string> word = next_plain_word(expanded, pos)) asked.push_back(std::move(*word));
  return asked;
}

// The returned index is `pos` - 1, since `pos` has already moved on; calling again with it finds
// the next output of the same name. `head_word` must be normalised, because both comparisons use
// normalised words.
std::optional<std::size_t> output_named_by(const std::vector<OutputSpec>& outputs, std::size_t& pos,
                                           std::string_view head_word) {
  while (pos < outputs.size()) {
    const OutputSpec& output = outputs[pos++];
    const std::vector<Token> meaning = tokenize_question(output.meaning);
    const std::vector<std::string> head = head_phrase_words(meaning, meaning.size(), 0, meaning.size()).head;
    // The last head word is taken as the name of the quantity: a meaning "mean arterial pressure"
    // answers to "pressure" but not to "mean". The symbol's pieces below are a second chance, so
    // "flow_rate" answers to "flow" as well as "rate".
    if (!head.empty() && normalize_word(head.back()) == head_word) return pos - 1;
    for (const std::string& piece : split_normalized_words(lower_case(output.symbol), '_')) {
      if (piece == head_word) return pos - 1;
    }
  }
  return std::nullopt;
}

// The number returned beside the symbol is how many of the asked words the record holds. With the
// head word "pressure", asked words mean, arterial, pressure and a record holding mean and
// pressure, it is 2. A word repeated in `asked` counts each time.
std::optional<std::pair<std::size_t, std::string>> next_output_with_word(const std::vector<std::size_t>& positions,
                                                                         std::size_t& cursor,
                                                                         const std::vector<OutputRecord>& records,
                                                                         std::string_view head_word,
                                                                         const std::vector<std::string>& asked) {
  const std::string head(head_word);
  while (cursor < positions.size()) {
    const std::size_t position = positions[cursor++];
    if (position >= records.size()) abort_computation("output position beyond the outputs");
    const OutputRecord& record = records[position];
    if (record.words.empty() || !record.words.contains(head)) continue;
    const auto held =
        std::count_if(asked.begin(), asked.end(), [&](const std::string& w) { return record.words.contains(w); });
    return std::pair{static_cast<std::size_t>(held), record.symbol};
  }
  return std::nullopt;
}

const InputSpec* next_open_number_input(const std::vector<InputSpec>& inputs, std::size_t& pos, const WordSet& given) {
  return next_open_input(inputs, pos, given, is_number_type);
}

const InputSpec* next_open_list_input(const std::vector<InputSpec>& inputs, std::size_t& pos, const WordSet& given) {
  return next_open_input(inputs, pos, given, is_list_type);
}

const InputSpec* next_open_choice_input(const std::vector<InputSpec>& inputs, std::size_t& pos, const WordSet& given) {
  return next_open_input(inputs, pos, given, is_choice_type);
}

// Stop words are filtered out of the meaning but not out of the symbol's pieces.
WordSet input_word_set(const InputSpec& input) {
  WordSet set;
  for (std::string& term : text_terms(input.meaning)) set.insert(std::move(term));
  // Kept in a local variable because split_at returns views into it.
  const std::string symbol = lower_case(input.symbol);
  for (std::string_view piece : split_at(symbol, '_')) {
    if (!piece.empty()) set.insert(normalize_word(piece));
  }
  return set;
}

// `position` is the token of the value and `extent` the number of tokens after it, such as its
// unit, that the forward walk skips. For "resting heart rate of 70 bpm" with `extent` 1 the result
// is rate 1.0, heart 0.8, resting 0.8.
std::vector<WeightedWord> context_words(const std::vector<Token>& tokens, std::size_t count, std::size_t position,
                                        std::size_t extent) {
  if (count > tokens.size() || position > count) abort_computation("value position beyond the question");
  std::vector<WeightedWord> context;
  std::size_t taken = 0;
  for (std::size_t i = position; i > 0 && taken < 6; --i) {
    const Token& token = tokens[i - 1];
    if (ends_context(token)) break;
    if (token.kind != TokenKind::Word) continue;
    // Counted before stop words are dropped, so "of" uses one of the six steps and one of the two
    // full weights although it adds no word.
    ++taken;
    append_context_pieces(context, token, taken <= 2 ? 1.0f : 0.8f);
  }
  taken = 0;
  // The word right after the value weighs most, 1.5, so in "70 kg mass" the word "mass" outweighs
  // any single word in front. For "5 L of blood" that place goes to "of", and "blood" gets 0.5.
  for (std::size_t i = position + extent + 1; i < count && taken < 3; ++i) {
    const Token& token = tokens[i];
    if (ends_context(token)) break;
    if (token.kind != TokenKind::Word) continue;
    ++taken;
    append_context_pieces(context, token, taken == 1 ? 1.5f : 0.5f);
  }
  return context;
}

float context_score(const std::vector<WeightedWord>& context, const WordSet& input_words,
                    const std::unordered_map<std::string, float>& word_weights) {
  if (context.empty() || input_words.empty()) return 0.0f;
  WordSet counted;
  float score = 0.0f;
  for (const WeightedWord& entry : context) {
    // A repeated word counts once, with the weight of its first entry. context_words lists the
    // words before the value first, nearest first, so those take precedence over the words after
    // it.
    if (!input_words.contains(entry.word) || !counted.insert(entry.word).second) continue;
    const auto weight = word_weights.find(entry.word);
    // The floor of 0.5 keeps a matching word from losing nearly all its effect through a small
    // weight.
    const float factor = weight == word_weights.end() ? 1.0f : std::max(weight->second, 0.5f);
    score += entry.weight * factor;
  }
  return score;
}

// Pairs rows with columns greedily, best score first, and accepts a cell only if no rival times
// `ratio` exceeds it. With rows {3, 1} and {2, 2.5} and ratio 1.5, cell (0, 0) is paired, since 2
// * 1.5 does not exceed 3. Cell (1, 1) is then refused, since 2 * 1.5 exceeds 2.5, so row 1 and
// column 1 are left over. With ratio 1.2 both pairs are made.
Assignment assign_by_margin(const std::vector<std::vector<float>>& matrix, std::size_t rows, float ratio) {
  if (rows > matrix.size()) abort_computation("score matrix shorter than its row count");
  const std::size_t columns = rows == 0 ? 0 : matrix[0].size();
  for (std::size_t r = 0; r < rows; ++r) {
    // The first row sets the column count; extra cells in longer rows are ignored.
    if (matrix[r].size() < columns) abort_computation("score matrix row shorter than the first");
  }
  std::vector<std::uint8_t> row_free(rows, 1), column_free(columns, 1);
  std::vector<std::uint8_t> row_blocked(rows, 0), column_blocked(columns, 0);
  Assignment result;
  // Each pass closes one row or one column, by pairing or by blocking, so this many passes are
  // enough to settle them all.
  for (std::size_t pass = 0; pass < rows + columns; ++pass) {
    // The largest open cell above 0; ties keep the first in row-major order.
    std::size_t best_row = rows, best_column = columns;
    // Starting from 0 means that a zero or negative score is never paired, even when it is the
    // only one in its row.
    float best = 0.0f;
    for (std::size_t r = 0; r < rows; ++r) {
      if (!row_free[r] || row_blocked[r]) continue;
      for (std::size_t c = 0; c < columns; ++c) {
        if (column_free[c] && !column_blocked[c] && matrix[r][c] > best) {
          best = matrix[r][c];
          best_row = r;
          best_column = c;
        }
      }
    }
    if (best_row == rows) break;
    // Rivals are every other cell of the row and of the column, whatever its
    // state; a NaN cell fails the comparison and is passed over.
    float row_rival = 0.0f, column_rival = 0.0f;
    for (std::size_t c = 0; c < columns; ++c) {
      if (c != best_column && matrix[best_row][c] > row_rival) row_rival = matrix[best_row][c];
    }
    for (std::size_t r = 0; r < rows; ++r) {
      if (r != best_row && matrix[r][best_column] > column_rival) column_rival = matrix[r][best_column];
    }
    // The comparison is strict, so a rival that reaches `best` exactly does not block. The row is
    // tested first, and when both rivals are too strong only the row is blocked, leaving the
    // column open to other rows.
    if (row_rival * ratio > best) {
      row_blocked[best_row] = 1;
    } else if (column_rival * ratio > best) {
      column_blocked[best_column] = 1;
    } else {
      row_free[best_row] = 0;
      column_free[best_column] = 0;
      result.pairs.emplace_back(best_row, best_column);
    }
  }
  for (std::size_t r = 0; r < rows; ++r) {
    // A blocked row was never taken, so it is listed as free together with the rows that had no
    // score above 0; the same holds for columns.
    if (row_free[r]) result.free_rows.push_back(r);
  }
  for (std::size_t c = 0; c < columns; ++c) {
    if (column_free[c]) result.free_columns.push_back(c);
  }
  return result;
}

}  // namespace dwem
