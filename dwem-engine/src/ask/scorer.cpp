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

// The entries that use a match's term: through its vocabulary position when
// it carries one the model indexes, else by the text.
const std::vector<TermPosting>* postings_of(const QuestionModel& qm, const TermMatch& m) {
  if (m.term_index < qm.postings_at.size()) return &qm.postings_at[m.term_index];
  const auto it = qm.term_entries.find(std::string_view(m.term));
  return it != qm.term_entries.end() ? &it->second : nullptr;
}

}  // namespace

std::vector<ScoredCapability> score_capabilities(const QuestionModel& qm,
                                                 const std::vector<std::vector<TermMatch>>& match_lists,
                                                 bool ordered) {
  std::vector<ScoredCapability> scored;
  if (qm.entries.empty() || match_lists.empty()) return scored;

  // A word's best product per entry, over its matches and the groups that
  // hold them. The largest group weight of a term gives its largest product
  // (every factor is positive and rounding keeps the order), so the index of
  // term entries stores only that weight; entries without the term add 0.
  std::vector<float> scores(qm.entries.size(), 0.0f);
  std::vector<float> best(qm.entries.size(), 0.0f);
  std::vector<std::uint32_t> touched;
  for (const std::vector<TermMatch>& list : match_lists) {
    for (const TermMatch& m : list) {
      const std::vector<TermPosting>* postings = postings_of(qm, m);
      if (postings == nullptr) continue;
      for (const TermPosting& p : *postings) {
        if (p.entry >= best.size()) abort_computation("a term's entry is not in the question model");
        const float product = p.group_weight * m.weight * p.term_weight;
        if (!(product > best[p.entry])) continue;
        if (best[p.entry] == 0.0f) touched.push_back(p.entry);
        best[p.entry] = product;
      }
    }
    for (const std::uint32_t entry : touched) {
      scores[entry] += best[entry];
      best[entry] = 0.0f;
    }
    touched.clear();
  }
  for (std::size_t index = 0; index < scores.size(); ++index) {
    if (scores[index] > 0.0f) scored.push_back({index, scores[index]});
  }

  // The exactly matched terms: by vocabulary position when every match
  // carries one (the search's), else by text.
  const bool by_position =
      std::ranges::all_of(match_lists,
                          [&](const std::vector<TermMatch>& list) {
                            return std::ranges::all_of(list, [&](const TermMatch& m) {
                              return m.term_index < qm.vocabulary.size() && qm.vocabulary[m.term_index] == m.term;
                            });
                          }) &&
      std::ranges::all_of(qm.name_words, [](const NameWords& n) { return n.terms.size() == n.words.size(); });
  std::vector<bool> exact_at(by_position ? qm.vocabulary.size() : 0, false);
  std::unordered_set<std::string_view> exact;
  bool any_exact = false;
  for (const std::vector<TermMatch>& list : match_lists) {
    for (const TermMatch& m : list) {
      if (!(m.weight >= 1.0f)) continue;
      any_exact = true;
      if (by_position) {
        exact_at[m.term_index] = true;
      } else {
        exact.insert(m.term);
      }
    }
  }
  if (any_exact) {
    for (ScoredCapability& s : scored) {
      if (s.index >= qm.name_words.size()) abort_computation("a capability of the question model has no name words");
      const NameWords& name = qm.name_words[s.index];
      if (!(name.total > 0.0f)) continue;
      float matched = 0.0f;
      if (by_position) {
        // A name word that is no term has no weight either.
        for (std::size_t w = 0; w < name.terms.size(); ++w) {
          if (name.terms[w] < exact_at.size() && exact_at[name.terms[w]]) matched += name.weights[w];
        }
      } else {
        for (const std::string& word : name.words) {
          if (!exact.contains(word)) continue;
          auto it = qm.term_weights.find(word);
          if (it != qm.term_weights.end()) matched += it->second;
        }
      }
      s.score += matched * 4.0f / name.total;
    }
  }

  if (ordered) order_by_score(scored, qm);
  return scored;
}

void check_scores(const std::vector<ScoredCapability>& scored, const QuestionModel& qm) {
  for (const ScoredCapability& s : scored) {
    if (std::isnan(s.score)) abort_computation("a capability score is not a number");
    if (s.index >= qm.entries.size()) abort_computation("a scored capability is not in the question model");
  }
}

bool ranks_before(const ScoredCapability& a, const ScoredCapability& b, const QuestionModel& qm) {
  if (a.score != b.score) return a.score > b.score;
  return qm.entries[a.index].key < qm.entries[b.index].key;
}

void order_by_score(std::vector<ScoredCapability>& scored, const QuestionModel& qm) {
  check_scores(scored, qm);
  std::ranges::stable_sort(scored,
                           [&qm](const ScoredCapability& a, const ScoredCapability& b) { return ranks_before(a, b, qm); });
}

}  // namespace dwem
