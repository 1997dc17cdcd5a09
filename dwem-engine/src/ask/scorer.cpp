// The capability scorer: each matched word counts once per capability, with
// its best-weighted term in its best group, and words add up; matching a
// capability's name words exactly earns up to 4.0 more.
#include "ask/scorer.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_set>

#include "base/abort.h"

namespace dwem {
namespace {

// A match with the weight of its term. Terms without a weight are left out:
// their products are 0 and could never be a word's best value.
struct WeightedMatch {
  const TermMatch* match;
  float term_weight;
};

}  // namespace

std::vector<ScoredCapability> score_capabilities(const QuestionModel& qm,
                                                 const std::vector<std::vector<TermMatch>>& match_lists) {
  std::vector<ScoredCapability> scored;
  if (qm.entries.empty() || match_lists.empty()) return scored;

  // Term weights are looked up once per match, not once per capability.
  std::vector<std::vector<WeightedMatch>> lists(match_lists.size());
  for (std::size_t l = 0; l < match_lists.size(); ++l) {
    for (const TermMatch& m : match_lists[l]) {
      auto it = qm.term_weights.find(m.term);
      if (it != qm.term_weights.end()) lists[l].push_back({&m, it->second});
    }
  }

  for (std::size_t index = 0; index < qm.entries.size(); ++index) {
    const std::vector<TermGroup>& groups = qm.entries[index].groups;
    float score = 0.0f;
    for (const std::vector<WeightedMatch>& list : lists) {
      float best = 0.0f;
      for (const WeightedMatch& wm : list) {
        for (const TermGroup& group : groups) {
          if (!group.terms.contains(wm.match->term)) continue;
          const float product = group.weight * wm.match->weight * wm.term_weight;
          if (product > best) best = product;
        }
      }
      score += best;
    }
    if (score > 0.0f) scored.push_back({index, score});
  }

  std::unordered_set<std::string_view> exact;
  for (const std::vector<TermMatch>& list : match_lists) {
    for (const TermMatch& m : list) {
      if (m.weight >= 1.0f) exact.insert(m.term);
    }
  }
  if (!exact.empty()) {
    for (ScoredCapability& s : scored) {
      if (s.index >= qm.name_words.size()) abort_computation("a capability of the question model has no name words");
      const NameWords& name = qm.name_words[s.index];
      if (!(name.total > 0.0f)) continue;
      float matched = 0.0f;
      for (const std::string& word : name.words) {
        if (!exact.contains(word)) continue;
        auto it = qm.term_weights.find(word);
        if (it != qm.term_weights.end()) matched += it->second;
      }
      s.score += matched * 4.0f / name.total;
    }
  }

  order_by_score(scored, qm);
  return scored;
}

void order_by_score(std::vector<ScoredCapability>& scored, const QuestionModel& qm) {
  for (const ScoredCapability& s : scored) {
    if (std::isnan(s.score)) abort_computation("a capability score is not a number");
    if (s.index >= qm.entries.size()) abort_computation("a scored capability is not in the question model");
  }
  std::ranges::stable_sort(scored, [&qm](const ScoredCapability& a, const ScoredCapability& b) {
    if (a.score != b.score) return a.score > b.score;
    return qm.entries[a.index].key < qm.entries[b.index].key;
  });
}

}  // namespace dwem
