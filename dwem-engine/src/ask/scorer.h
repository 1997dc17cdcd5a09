// The capability scorer: which capabilities a list of matched words speaks
// about, and how strongly. Shared by the plain-words reading of a question and
// the capability search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ask/question_model.h"

namespace dwem {

// One candidate model term for one word.
inline constexpr std::uint32_t kNoTermIndex = 0xFFFFFFFFu;

struct TermMatch {
  std::string term;
  float weight = 1.0f;  // 1.0 exact; the search also gives prefix and edit-distance weights
  // The term's position in the vocabulary it was matched in, when it was
  // (what lets the scorer and the search compare positions, not texts).
  std::uint32_t term_index = kNoTermIndex;
};

struct ScoredCapability {
  std::size_t index = 0;  // into QuestionModel::entries
  float score = 0.0f;
};

// Every capability with a positive weighted-term score, best first, ties by
// key; in entry order when not `ordered` (for a caller that adds to the
// scores before it orders them).
std::vector<ScoredCapability> score_capabilities(const QuestionModel& qm,
                                                 const std::vector<std::vector<TermMatch>>& match_lists,
                                                 bool ordered = true);

// Orders stably by score descending, then by the entry's key ascending. A NaN
// score, or an index outside the entries, is a broken invariant.
void order_by_score(std::vector<ScoredCapability>& scored, const QuestionModel& qm);

// The checks of order_by_score without the ordering.
void check_scores(const std::vector<ScoredCapability>& scored, const QuestionModel& qm);

// Whether a comes before b in order_by_score's order.
bool ranks_before(const ScoredCapability& a, const ScoredCapability& b, const QuestionModel& qm);

}  // namespace dwem
