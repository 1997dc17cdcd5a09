// The working state of one procedure reading, shared by its steps. Each step
// sees the used marks and given values left by the steps before it.
//
// For the steps after the value steps: only the value steps read and set
// `used`; every value a step reads goes through `give`; `close_inputs` empties
// `given` into `reading.inputs` in declared order; the next_open_*_input
// helpers of words.h take `given_symbols()`.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ask/question_model.h"
#include "ask/reading.h"
#include "ask/target.h"
#include "ask/tokens.h"
#include "ask/words.h"
#include "coerce/coerce.h"
#include "pack/pack.h"

namespace dwem {

// What every reading of one question derives from its tokens alone: taken
// once per question, not once per capability read.
struct QuestionWords {
  std::vector<std::string> words;                 // question_words
  WordSet normalized;                              // normalize_word of each
  std::pair<std::size_t, std::size_t> verb_span;  // question_verb_span
  std::vector<bool> in_unit;                       // the tokens of units written after numbers
  PhraseWords asked;                               // the asked phrase's head and qualifiers
  AskedTarget target;
};
QuestionWords question_words_of(const std::vector<Token>& tokens);

struct ReaderState {
  const ModelData& model;
  const QuestionModel& qm;
  const Capability& capability;
  const std::vector<Token>& tokens;
  const QuestionWords& words;      // of tokens
  std::vector<std::uint8_t> used;  // one mark per token
  NamedInputs given;               // declared symbol -> value; a second value replaces the first in place
  float threshold = 0.0f;          // specificity threshold: ln(N / 15 + 1) in single precision
  Reading reading;                 // key set, everything else empty until the steps fill it

  ReaderState(const ModelData& m, const QuestionModel& q, const Capability& c, const std::vector<Token>& t,
              const QuestionWords& w);

  // Stores `value` under `symbol`, replacing an earlier value.
  void give(const std::string& symbol, InputValue value);
  const InputValue* given_value(const std::string& symbol) const;
  // The symbols that hold a value now.
  WordSet given_symbols() const;
};

// The steps of read_procedure, in the order it runs them.
void read_symbol_values(ReaderState& s);     // "PaO2 = 90 mmHg"
void read_number_lists(ReaderState& s);      // written lists and runs of numbers
void place_free_numbers(ReaderState& s);     // numbers placed by their words and units
void read_choices(ReaderState& s);           // choices named in the question
void close_inputs(ReaderState& s);           // inputs, needs, optional mentions
void read_asked_output(ReaderState& s);      // target and the words that set it apart
void note_foreign_words(ReaderState& s);     // words this capability does not mention
void note_sibling_words(ReaderState& s);     // siblings with the same inputs
void read_asked_phrase(ReaderState& s);      // asked phrase against the target; the bonus

}  // namespace dwem
