// The procedure reader's word steps: choices named in the question, the
// inputs list with what is still needed and the optional inputs mentioned
// but not read, the asked output and the reading's bonus, words that the
// capability does not mention, and sibling capabilities with the same inputs.
// These steps place no numbers; they only compare words.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unicode/uchar.h>

#include "ask/question_model.h"
#include "ask/reader_state.h"
#include "ask/target.h"
#include "ask/tokens.h"
#include "ask/values.h"
#include "ask/words.h"
#include "base/utf8.h"

namespace dwem {
namespace {

// A model in which many capabilities share one input signature costs at most
// this many name comparisons per reading.
constexpr std::size_t kMaxSiblings = 64;

bool is_stop_or_list_noun(std::string_view word) { return is_stop_word(word) || in_table(kListNouns, word); }

void add_terms(WordSet& set, std::string_view text) {
  for (std::string& term : text_terms(text)) set.insert(std::move(term));
}

// A word counts as specific when few capabilities use it.
bool is_specific(const ReaderState& s, const std::string& word) {
  // A word the model has no weight for is not specific; a known one must reach the reading's
  // threshold.
  const auto it = s.qm.term_weights.find(word);
  return it != s.qm.term_weights.end() && it->second >= s.threshold;
}

// A word written in capitals and digits only, at least two of them ("GFR", "PCO2").
bool is_abbreviation_like(const Token& token) {
  if (token.kind != TokenKind::Word) return false;
  std::size_t count = 0;
  // The step is the width of a whole code point, so `count` counts characters, not bytes. One
  // lower-case letter or hyphen rejects the word, while a word of digits alone passes, which is
  // why callers that need letters also ask has_letter.
  for (std::size_t i = 0; i < token.text.size(); i += utf8_width(token.text, i), ++count) {
    const auto c = static_cast<UChar32>(utf8_decode(token.text, i));
    if (!u_isUUppercase(c) && !u_isdigit(c)) return false;
  }
  return count >= 2;
}

bool has_letter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); i += utf8_width(text, i)) {
    if (u_isUAlphabetic(static_cast<UChar32>(utf8_decode(text, i)))) return true;
  }
  return false;
}

// Whether `run` stands in `words` as contiguous words in the same order.
bool contains_run(const std::vector<std::string>& words, const std::vector<std::string>& run) {
  // An empty `run` would match at the start of any non-empty `words`, so callers must rule it out
  // first.
  return std::search(words.begin(), words.end(), run.begin(), run.end()) != words.end();
}

// Null when no output carries the symbol. The pointer refers into `capability.outputs` and holds
// only while that vector is unchanged.
const OutputSpec* find_output(const Capability& capability, const std::string& symbol) {
  for (const OutputSpec& output : capability.outputs) {
    if (output.symbol == symbol) return &output;
  }
  return nullptr;
}

// The words of the capability that an asked head word may use: its name,
// topic and keywords, and the target output's meaning and symbol.
WordSet capability_vocabulary(const Capability& capability, const OutputSpec* target) {
  WordSet words;
  add_terms(words, capability.name);
  add_terms(words, capability.topic);
  for (const std::string& keyword : capability.keywords) add_terms(words, keyword);
  if (target) {
    add_terms(words, target->meaning);
    // The symbol goes in twice, as its pieces between underscores and as one normalized word, so
    // the question may use either form.
    const std::string symbol = lower_case(target->symbol);
    add_split_words(words, symbol, '_');
    words.insert(normalize_word(symbol));
  }
  return words;
}

// The words of everything the capability computes or takes, for the qualifier.
WordSet result_vocabulary(const Capability& capability) {
  WordSet words;
  add_terms(words, capability.name);
  for (const OutputSpec& output : capability.outputs) {
    add_terms(words, output.meaning);
    words.insert(normalize_word(lower_case(output.symbol)));
  }
  for (const InputSpec& input : capability.inputs) add_terms(words, input.meaning);
  for (const std::string& keyword : capability.keywords) add_terms(words, keyword);
  return words;
}

// An asked word is the capability's when it is in `vocabulary`, or when it
// is hyphenated and each of its content pieces is.
bool is_capability_word(const std::string& word, const WordSet& vocabulary) {
  if (vocabulary.contains(word)) return true;
  if (word.find('-') == std::string::npos) return false;
  for (const std::string& piece : split_normalized_words(word, '-')) {
    // Pieces under three characters, stop words and list nouns cannot fail the word. With
    // "alveolar" and "arterial" in the vocabulary, "alveolar-to-arterial" passes because "to" is
    // too short to count; if "arterial" were absent, it would fail.
    if (utf8_length(piece) >= 3 && !is_stop_or_list_noun(piece) && !vocabulary.contains(piece)) return false;
  }
  return true;
}

}  // namespace

// Gives an open choice input its value when exactly one of its choices stands in the question as
// contiguous words. With none named the input stays open, and close_inputs then lists it as needed
// if it is required.
void read_choices(ReaderState& s) {
  const WordSet given = s.given_symbols();
  const std::vector<std::string>& words = s.words.words;
  std::size_t pos = 0;
  while (const InputSpec* input = next_open_choice_input(s.capability.inputs, pos, given)) {
    std::vector<const std::string*> named;
    for (const std::string& choice : input->choices) {
      const std::vector<std::string> choice_words = text_word_list(choice);
      // A choice that yields no words is skipped here, because contains_run would report an empty
      // run as found.
      if (!choice_words.empty() && contains_run(words, choice_words)) named.push_back(&choice);
    }
    if (named.size() == 1) {
      s.give(input->symbol, InputValue::str(*named.front()));
    } else if (named.size() > 1) {
      // Nothing is placed when several choices match. This also happens when the words of one
      // choice lie inside another: "very severe" in the question names both "severe" and "very
      // severe".
      s.reading.doubts.push_back("several values of " + input->symbol + " are written");
    }
  }
}

// Moves the values gathered in `s.given` into the reading, in the order the capability declares
// its inputs, and sorts out the inputs left without one. It empties `s.given` of what it takes, so
// every step that gives values or asks which inputs are given has to run before it.
void close_inputs(ReaderState& s) {
  const WordSet& question = s.words.normalized;
  for (const InputSpec& input : s.capability.inputs) {
    const auto given = std::find_if(s.given.begin(), s.given.end(),
                                    [&](const auto& entry) { return entry.first == input.symbol; });
    if (given != s.given.end()) {
      // The value is moved out before the erase, which invalidates the iterator.
      s.reading.inputs.emplace_back(input.symbol, std::move(given->second));
      s.given.erase(given);
    } else if (input.required) {
      s.reading.needs.push_back(input.symbol);
    } else if (input.type != "choice") {
      // An optional input is a defect only when the question names it in specific words.
      for (const std::string& word : text_terms(input.meaning)) {
        // A word counts only if it is no list noun, stands in the question and is specific. The
        // first such word is reported and the rest are skipped, so an input raises at most one
        // doubt here.
        if (in_table(kListNouns, word) || !question.contains(word) || !is_specific(s, word)) continue;
        s.reading.doubts.push_back("the question mentions '" + word + "' of the optional input " + input.symbol +
                                   ", which is not read");
        break;
      }
    }
  }
}

// Sets `s.reading.target`, which read_asked_phrase uses for its bonus and vocabulary, so this step
// comes first.
void read_asked_output(ReaderState& s) {
  s.reading.target = read_target(s.capability, s.words.target);
  if (!s.reading.target) {
    s.reading.doubts.push_back("the question does not name a result this capability gives");
    return;
  }
  const OutputSpec* output = find_output(s.capability, *s.reading.target);
  if (!output) return;
  // The words before the head noun of the output's meaning tell it from the
  // capability's other results ("alveolar" of "alveolar PO2").
  const std::vector<Token> meaning = tokenize_question(output->meaning);
  const std::vector<std::string> head = head_phrase_words(meaning, meaning.size(), 0, meaning.size()).head;
  std::vector<std::string> pieces;
  // The bound leaves out the last word, the head noun. Written as `i + 1 < size`, it also holds
  // for an empty head, where `size - 1` would wrap around.
  for (std::size_t i = 0; i + 1 < head.size(); ++i) {
    for (std::string& piece : split_normalized_words(head[i], '-')) pieces.push_back(std::move(piece));
  }
  std::size_t pos = 0;
  // Only the first missing word is reported, even if the question lacks several.
  if (const auto missing = next_content_word(pieces, pos, s.words.normalized)) {
    s.reading.doubts.push_back("the result is the '" + *missing + "' one, which the question does not say");
  }
}

// The tokens of the units written after numbers: "mmol/L" and "kPa" say how
// a value is measured, not what the question asks about.
std::vector<bool> unit_token_marks(const std::vector<Token>& tokens) {
  std::vector<bool> marks(tokens.size(), false);
  for (std::size_t p = 0; p < tokens.size(); ++p) {
    if (tokens[p].kind != TokenKind::Number) continue;
    if (const std::optional<UnitRead> unit = read_unit_tokens(tokens, p)) {
      // The number itself stays unmarked: a unit of three tokens after a number at index 4 marks
      // 5, 6 and 7. The second bound keeps the marks inside the vector.
      for (std::size_t k = p + 1; k <= p + unit->count && k < tokens.size(); ++k) marks[k] = true;
    }
  }
  return marks;
}

// Raises at most one doubt, since each find returns at once. Abbreviations are looked for in the
// whole question first, then other words and arithmetic signs in the asked clause alone.
void note_foreign_words(ReaderState& s) {
  const std::vector<CapabilityEntry>& entries = s.qm.entries;
  const auto own = std::find_if(entries.begin(), entries.end(),
                                [&](const CapabilityEntry& entry) { return entry.key == s.capability.key; });
  // The word lookup needs this capability's index among the entries, so a capability that is not
  // listed there gets no check.
  if (own == entries.end()) return;
  const auto own_index = static_cast<std::size_t>(own - entries.begin());
  const auto mentioned = [&](std::string_view word) {
    return word_in_capability_terms(entries, entries.size(), own_index, word);
  };
  const auto note = [&](const std::string& word) {
    s.reading.doubts.push_back("the question asks about '" + word + "', which this capability does not mention");
  };

  const std::vector<bool>& in_unit = s.words.in_unit;

  // An abbreviation is checked wherever it stands.
  for (std::size_t i = 0; i < s.tokens.size(); ++i) {
    const Token& token = s.tokens[i];
    if (in_unit[i] || !is_abbreviation_like(token) || !has_letter(token.text)) continue;
    const std::string word = normalize_word(token.lower);
    // Outside the asked clause, an abbreviation raises a doubt only if the model knows the word.
    // The clause check below has no such condition and also reports abbreviations unknown to the
    // model.
    if (s.qm.term_weights.contains(word) && !mentioned(word)) {
      note(word);
      return;
    }
  }

  // Other words only in the asked clause.
  const auto [start, end] = s.words.verb_span;
  for (std::size_t i = start; i < end; ++i) {
    const Token& token = s.tokens[i];
    if (in_unit[i]) continue;
    if (token.kind == TokenKind::Symbol) {
      // A sign here joins quantities into an expression. The "/" inside a unit such as "mmol/L"
      // never gets this far, because unit tokens are skipped above.
      if (token.text == "/" || token.text == "+" || token.text == "*" || token.text == "|") {
        note(token.text);
        return;
      }
      continue;
    }
    if (token.kind != TokenKind::Word) continue;
    const bool abbreviation = is_abbreviation_like(token);
    std::string word = token.lower;
    // Apostrophes are dropped before the split, so the pieces are compared without them.
    std::erase(word, '\'');
    for (const std::string& piece : split_normalized_words(word, '-')) {
      // Stop words, single characters and words the capability mentions pass. What remains must
      // still be an abbreviation, an arithmetic word or a specific word to be reported, so common
      // words raise no doubt.
      if (is_stop_word(piece) || utf8_length(piece) < 2 || mentioned(piece)) continue;
      if (abbreviation || in_table(kArithmeticWords, piece) || is_specific(s, piece)) {
        note(piece);
        return;
      }
    }
  }
}

// Looks for capabilities that share this one's required inputs or its whole input signature, since
// the inputs alone cannot tell those apart. The question then has to say a word of this
// capability's name that the sibling's name lacks; the first sibling for which it does not raises
// the only doubt.
void note_sibling_words(ReaderState& s) {
  const InputSignature required = input_signature(s.capability.inputs, true);
  const InputSignature all = marked_signature_of_all_inputs(s.capability.inputs);
  std::vector<std::string> keys;
  for (const InputSignature* signature : {&required, &all}) {
    const auto listed = s.qm.signatures.find(*signature);
    if (listed == s.qm.signatures.end()) continue;
    for (const std::string& key : listed->second) {
      // A key may be listed under both signatures; keeping it once stops a sibling from using up
      // two of the allowed comparisons.
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
  }
  if (keys.size() <= 1) return;

  const WordSet own_words = content_word_set(s.capability.name);
  if (own_words.empty()) return;
  const WordSet& question = s.words.normalized;
  std::size_t examined = 0;
  for (const std::string& key : keys) {
    if (key == s.capability.key) continue;
    // The test precedes the increment, so 64 keys are examined and the next one ends the search.
    // The capability's own key is not counted, but a key without a procedure is.
    if (examined++ == kMaxSiblings) return;
    const Capability* sibling = find_procedure(s.model.procedures, key);
    if (!sibling) continue;
    const WordSet sibling_words = content_word_set(sibling->name);
    std::vector<std::string> distinct;
    for (const std::string& word : own_words) {
      // For "arterial oxygen content" against "venous oxygen content" this leaves "arterial",
      // which the question must then contain.
      if (!sibling_words.contains(word)) distinct.push_back(word);
    }
    // Every word of this name is also in the sibling's, so no word could tell them apart from this
    // side.
    if (distinct.empty()) continue;
    // Sorting makes the reported word the alphabetically first one, independent of the set's
    // iteration order.
    std::sort(distinct.begin(), distinct.end());
    const bool told_apart = std::any_of(distinct.begin(), distinct.end(),
                                        [&](const std::string& word) { return question.contains(word); });
    if (!told_apart) {
      s.reading.doubts.push_back("the question does not say '" + distinct.front() +
                                 "', which tells this capability from " + sibling->name);
      return;
    }
  }
}

// Compares the asked head and qualifiers with the target output, the inputs and the capability's
// vocabulary. Needs the target from read_asked_output; without one the bonus is left untouched and
// the head is checked against the capability's own words alone.
void read_asked_phrase(ReaderState& s) {
  const PhraseWords& asked = s.words.asked;
  if (asked.head.empty()) s.reading.doubts.push_back("the question does not say which quantity it asks for");

  WordSet asked_set;
  for (const std::string& word : asked.head) add_content_word(asked_set, word);
  for (const std::string& word : asked.qualifiers) add_content_word(asked_set, word);

  const OutputSpec* target = s.reading.target ? find_output(s.capability, *s.reading.target) : nullptr;
  if (s.reading.target) {
    WordSet target_words;
    if (target) {
      add_terms(target_words, target->meaning);
      target_words.insert(normalize_word(lower_case(target->symbol)));
    }
    const std::size_t shared = shared_word_count(asked_set, target_words);
    // Two words shared with the primary output give 2 + 1.5 = 3.5; the same two shared with
    // another output give 2.
    s.reading.bonus = static_cast<float>(shared) + (*s.reading.target == s.capability.primary ? 1.5f : 0.0f);
    for (const InputSpec& input : s.capability.inputs) {
      // The input must share strictly more words than the output does, so a tie stays with the
      // output.
      if (shared_word_count(asked_set, input_word_set(input)) > shared) {
        s.reading.doubts.push_back("the asked quantity is the input " + input.symbol);
        break;
      }
    }
  }

  if (!asked.head.empty()) {
    const WordSet vocabulary = capability_vocabulary(s.capability, target);
    for (const std::string& head_word : asked.head) {
      const std::string word = normalize_word(head_word);
      if (is_stop_or_list_noun(word)) continue;
      // Too short to be judged as a word, so it is reported as a symbol, even if the vocabulary
      // contains it. Either doubt ends the loop, so the head raises at most one.
      if (utf8_length(word) < 3) {
        s.reading.doubts.push_back("the asked quantity is written as the symbol '" + word + "'");
        break;
      }
      if (!is_capability_word(word, vocabulary)) {
        s.reading.doubts.push_back("the asked '" + word + "' is not a word of this capability");
        break;
      }
    }
  }

  if (asked.qualifiers.empty()) return;
  const WordSet results = result_vocabulary(s.capability);
  for (const std::string& word : asked.qualifiers) {
    for (const std::string& piece : split_normalized_words(word, '-')) {
      // Qualifiers are checked against a wider vocabulary than the head: all outputs and the
      // meanings of the inputs count, not just the target output.
      if (is_stop_or_list_noun(piece) || results.contains(piece)) continue;
      s.reading.doubts.push_back("the question asks about a result of '" + piece +
                                 "', which this capability does not name");
      return;
    }
  }
}

QuestionWords question_words_of(const std::vector<Token>& tokens) {
  QuestionWords q;
  q.words = question_words(tokens);
  for (const std::string& word : q.words) q.normalized.insert(normalize_word(word));
  q.verb_span = question_verb_span(tokens, tokens.size());
  q.in_unit = unit_token_marks(tokens);
  // Without an asked phrase `q.asked` stays empty, which read_asked_phrase reports as a doubt.
  if (!asked_phrase_words(tokens, tokens.size()).empty()) {
    const auto [verb, end] = q.verb_span;
    const Token& opening = tokens[verb];
    const bool is_verb = opening.kind == TokenKind::Word && in_table(kQuestionVerbs, opening.lower);
    // A leading question verb is stepped over so that it is not read as part of the asked
    // quantity.
    q.asked = head_phrase_words(tokens, tokens.size(), is_verb ? verb + 1 : verb, end);
  }
  q.target = asked_target(tokens);
  return q;
}

}  // namespace dwem
