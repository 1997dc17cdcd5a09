// The formula reader: a plain-words question read against the formula
// capabilities of a model. The question is read once (the phrase tables'
// notes and situation tags, the stated quantities, the asked words and the
// asked label), then each best-scored relation is read against those facts
// into a Reading: its target, the stated values placed on its quantities, the
// values the wording implies, what is still needed and what is not accounted for.
#pragma once

#include <string>
#include <vector>

#include "ask/question_model.h"
#include "ask/reading.h"
#include "ask/scorer.h"
#include "ask/tokens.h"
#include "pack/pack.h"

namespace dwem {

struct FormulaReadings {
  std::vector<Reading> readings;   // in the order their relations were visited
  std::vector<std::string> notes;  // what this reader could not read in the question
};

// Never fails: a question it cannot read gives no readings and the notes that say why.
FormulaReadings read_formula(const ModelData& model, const QuestionModel& qm, const std::vector<Token>& tokens,
                             const std::vector<ScoredCapability>& scored);

}  // namespace dwem
