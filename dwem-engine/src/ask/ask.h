// The question entry: a typed question becomes an answer object (solved,
// needing input, ambiguous, out of scope or unrecognized). Documented forms
// are tried first, then the question is read in plain words against the
// best-scored capabilities. Every failure is an answer, never an error.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ask/reading.h"
#include "ask/scorer.h"
#include "ask/tokens.h"
#include "json/json.h"
#include "pack/pack.h"

namespace dwem {

// The AskAnswer JSON object of a question. An aborted computation inside
// answers INTERNAL_ERROR in the refusal shape.
JsonValue ask_question(const ModelData& model, std::string_view question);

// ask_question's answer and, when it names a capability, that capability's
// search_hit_score among the first `limit` hits of a search of the same text,
// taken from the answer's own tokens and question model.
struct AnswerWithScore {
  JsonValue answer;
  std::optional<double> score;
};
AnswerWithScore ask_question_and_score(const ModelData& model, std::string_view question, std::size_t limit);

// One match list {normalised word, 1.0} per distinct content word of the
// span's Word tokens, in question order, at most 60.
std::vector<std::vector<TermMatch>> content_words(std::span<const Token> span);

// {"outcome", "capability": null, "inputs": {}, "target": null, "message"}.
JsonValue failure_answer(Outcome outcome, std::string message);

// The answer of one reading: NEEDS_INPUT when incomplete, else solved.
// `reading_text` is "form" or "reader".
JsonValue solve_reading(const ModelData& model, const Reading& reading, std::string_view reading_text,
                        JsonValue::Array alternatives);

// [{"capability": key, "name": name or ""}, ...], one per key in order.
JsonValue::Array alternatives_list(const ModelData& model, const std::vector<std::string>& keys);

}  // namespace dwem
