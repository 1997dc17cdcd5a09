// The procedure reader: one question read against one procedure capability,
// step by step over a shared state, into a Reading. The steps live in
// reader_values.cpp (values) and reader_words.cpp (choices, needs, the asked
// quantity and the notes on words).
#include "ask/reader.h"

#include <cmath>
#include <utility>

#include "ask/reader_state.h"

namespace dwem {

ReaderState::ReaderState(const ModelData& m, const QuestionModel& q, const Capability& c, const std::vector<Token>& t,
                         const QuestionWords& w)
    : model(m), qm(q), capability(c), tokens(t), words(w), used(t.size(), 0) {
  threshold = std::log(static_cast<float>(q.entries.size()) / 15.0f + 1.0f);
  reading.key = c.key;
}

void ReaderState::give(const std::string& symbol, InputValue value) {
  for (auto& [name, held] : given) {
    if (name == symbol) {
      held = std::move(value);
      return;
    }
  }
  given.emplace_back(symbol, std::move(value));
}

const InputValue* ReaderState::given_value(const std::string& symbol) const {
  for (const auto& [name, held] : given) {
    if (name == symbol) return &held;
  }
  return nullptr;
}

WordSet ReaderState::given_symbols() const {
  WordSet symbols;
  for (const auto& entry : given) symbols.insert(entry.first);
  return symbols;
}

Reading read_procedure(const ModelData& model, const QuestionModel& qm, const Capability& capability,
                       const std::vector<Token>& tokens) {
  return read_procedure(model, qm, capability, tokens, question_words_of(tokens));
}

Reading read_procedure(const ModelData& model, const QuestionModel& qm, const Capability& capability,
                       const std::vector<Token>& tokens, const QuestionWords& words) {
  ReaderState s(model, qm, capability, tokens, words);
  read_symbol_values(s);
  read_number_lists(s);
  place_free_numbers(s);
  read_choices(s);
  close_inputs(s);
  read_asked_output(s);
  note_foreign_words(s);
  note_sibling_words(s);
  read_asked_phrase(s);
  return std::move(s.reading);
}

}  // namespace dwem
