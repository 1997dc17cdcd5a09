// The procedure reader: a question's tokens read against one procedure
// capability into a Reading; and the helpers the question entry uses to
// order, compare and name readings.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ask/question_model.h"
#include "ask/reading.h"
#include "ask/scorer.h"
#include "ask/tokens.h"
#include "pack/pack.h"

namespace dwem {

// Never fails: what cannot be read becomes a note, a need or a doubt.
Reading read_procedure(const ModelData& model, const QuestionModel& qm, const Capability& capability,
                       const std::vector<Token>& tokens);
// The same with the question's words already derived (question_words_of the
// tokens), as the question entry passes them to every capability it reads.
struct QuestionWords;
Reading read_procedure(const ModelData& model, const QuestionModel& qm, const Capability& capability,
                       const std::vector<Token>& tokens, const QuestionWords& words);

// Score descending, then key ascending; stable. A NaN score is a program fault.
void insertion_sort_readings(std::vector<Reading>& readings);
void sort_readings(std::vector<Reading>& readings);

// Keeps, in order, the readings of formula capabilities.
void keep_formula_readings(std::vector<Reading>& readings, const std::vector<Relation>& formulas);

// The readings among `rest` that compete with `best` (1.2 times, or twice
// when both ask for the same quantity), in order.
std::vector<const Reading*> close_competitors(const std::vector<const Reading*>& rest, const Reading& best,
                                              const ModelData& model);

// The normalised head words of the meaning of the reading's target output.
std::optional<std::vector<std::string>> target_words(const std::vector<Capability>& procedures,
                                                     const Reading& reading);

struct CapabilityKind {
  std::string name;
  std::string kind;  // "formula", "procedure", or "" when no capability has the key
};
CapabilityKind capability_kind(const ModelData& model, std::string_view key);

std::vector<std::string> top_capability_keys(const std::vector<ScoredCapability>& scored, std::size_t n,
                                             const QuestionModel& qm);
std::vector<std::string> reading_keys(const std::vector<const Reading*>& readings);

}  // namespace dwem
