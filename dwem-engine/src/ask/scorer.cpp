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

// Every entry with a positive weighted-term score, in entry order: each word
// adds its best product over its matches and the groups that hold them. The
// largest group weight of a term gives its largest product (every factor is
// positive and rounding keeps the order), so the index of term entries stores
// only that weight; entries without the term add 0.
std::vector<ScoredCapability> weighted_term_scores(const QuestionModel& qm,
                                                   const std::vector<std::vector<TermMatch>>& match_lists) {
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
  std::vector<ScoredCapability> scored;
  for (std::size_t index = 0; index < scores.size(); ++index) {
    if (scores[index] > 0.0f) scored.push_back({index, scores[index]});
  }
  return scored;
}

// The terms of the matches of weight at least 1: by vocabulary position when
// every match and every name word carries one (the search's), else by text.
struct ExactTerms {
  bool by_position = false;
  std::vector<bool> at;                         // by_position: per vocabulary position
  std::unordered_set<std::string_view> texts;  // otherwise
  bool any = false;
};

bool matches_carry_positions(const QuestionModel& qm, const std::vector<std::vector<TermMatch>>& match_lists) {
  return std::ranges::all_of(match_lists,
                             [&](const std::vector<TermMatch>& list) {
                               return std::ranges::all_of(list, [&](const TermMatch& m) {
                                 return m.term_index < qm.vocabulary.size() && qm.vocabulary[m.term_index] == m.term;
                               });
                             }) &&
         std::ranges::all_of(qm.name_words, [](const NameWords& n) { return n.terms.size() == n.words.size(); });
}

ExactTerms exact_terms(const QuestionModel& qm, const std::vector<std::vector<TermMatch>>& match_lists) {
  ExactTerms exact;
  exact.by_position = matches_carry_positions(qm, match_lists);
  exact.at.assign(exact.by_position ? qm.vocabulary.size() : 0, false);
  for (const std::vector<TermMatch>& list : match_lists) {
    for (const TermMatch& m : list) {
      if (!(m.weight >= 1.0f)) continue;
      exact.any = true;
      if (exact.by_position) {
        exact.at[m.term_index] = true;
      } else {
        exact.texts.insert(m.term);
      }
    }
  }
  return exact;
}

// The summed term weights of the name's words that were matched exactly.
float exactly_matched_name_weight(const NameWords& name, const ExactTerms& exact, const QuestionModel& qm) {
  float matched = 0.0f;
  if (exact.by_position) {
    // A name word that is no term has no weight either.
    for (std::size_t w = 0; w < name.terms.size(); ++w) {
      if (name.terms[w] < exact.at.size() && exact.at[name.terms[w]]) matched += name.weights[w];
    }
  } else {
    for (const std::string& word : name.words) {
      if (!exact.texts.contains(word)) continue;
      auto it = qm.term_weights.find(word);
      if (it != qm.term_weights.end()) matched += it->second;
    }
  }
  return matched;
}

// Up to 4.0 more for each scored capability, in the share of its name's
// weight that was matched exactly; a name without weight earns nothing.
void add_name_rewards(std::vector<ScoredCapability>& scored, const QuestionModel& qm, const ExactTerms& exact) {
  for (ScoredCapability& s : scored) {
    if (s.index >= qm.name_words.size()) abort_computation("a capability of the question model has no name words");
    const NameWords& name = qm.name_words[s.index];
    if (!(name.total > 0.0f)) continue;
    s.score += exactly_matched_name_weight(name, exact, qm) * 4.0f / name.total;
  }
}

}  // namespace

std::vector<ScoredCapability> score_capabilities(const QuestionModel& qm,
                                                 const std::vector<std::vector<TermMatch>>& match_lists,
                                                 bool ordered) {
  if (qm.entries.empty() || match_lists.empty()) return {};
  std::vector<ScoredCapability> scored = weighted_term_scores(qm, match_lists);
  if (const ExactTerms exact = exact_terms(qm, match_lists); exact.any) add_name_rewards(scored, qm, exact);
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
