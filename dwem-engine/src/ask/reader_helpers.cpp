// The helpers the question entry uses to order readings, keep formula
// readings, find the readings that compete with the best one, and name
// capabilities in its answers.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/abort.h"
#include "ask/reader.h"
#include "ask/words.h"

namespace dwem {
namespace {

// Higher score first, then smaller key; a NaN score cannot be ordered.
bool comes_before(const Reading& a, const Reading& b) {
  // Checked before comparing: a NaN would compare as neither before nor after every score, so the
  // order would not be consistent and the sort's result would be undefined.
  if (std::isnan(a.score) || std::isnan(b.score)) abort_computation("a reading's score is not a number");
  if (a.score != b.score) return a.score > b.score;
  return a.key < b.key;
}

}  // namespace

// Takes each reading out and shifts the ones it precedes up by one, then drops it into the gap:
// scores 3, 5, 4 become 5, 3, 4 and then 5, 4, 3. Readings equal in score and key keep their
// order, because comes_before is strict.
void insertion_sort_readings(std::vector<Reading>& readings) {
  for (std::size_t i = 1; i < readings.size(); ++i) {
    Reading moving = std::move(readings[i]);
    std::size_t j = i;
    for (; j > 0 && comes_before(moving, readings[j - 1]); --j) readings[j] = std::move(readings[j - 1]);
    readings[j] = std::move(moving);
  }
}

void sort_readings(std::vector<Reading>& readings) { std::stable_sort(readings.begin(), readings.end(), comes_before); }

// The set holds views into the formulas' keys, so it must not outlive `formulas`.
void keep_formula_readings(std::vector<Reading>& readings, const std::vector<Relation>& formulas) {
  std::unordered_set<std::string_view> keys;
  for (const Relation& formula : formulas) keys.insert(formula.key);
  std::erase_if(readings, [&](const Reading& reading) { return !keys.contains(reading.key); });
}

// With a best score of 10, a reading at 9 competes outright (10.8), one at 6 only if it asks for
// the same quantity (7.2, but 12 when doubled), and one at 4 never (8). The result points at the
// caller's readings and owns none.
std::vector<const Reading*> close_competitors(const std::vector<const Reading*>& rest, const Reading& best,
                                              const ModelData& model) {
  const std::optional<std::vector<std::string>> best_words = target_words(model.procedures, best);
  std::vector<const Reading*> competitors;
  for (const Reading* reading : rest) {
    bool competes = reading->score * 1.2f >= best.score;
    if (!competes && reading->score * 2.0f >= best.score) {
      if (reading->target && best.target && *reading->target == *best.target) {
        competes = true;
      } else if (const auto words = target_words(model.procedures, *reading)) {
        // Different symbols can still mean the same quantity, so the head words are compared, in
        // order. A best reading without target words equals none here.
        competes = words == best_words;
      }
    }
    if (competes) competitors.push_back(reading);
  }
  return competitors;
}

// Gives nullopt when the key is not among `procedures`, the reading has no target, or no output
// has that symbol.
std::optional<std::vector<std::string>> target_words(const std::vector<Capability>& procedures,
                                                     const Reading& reading) {
  const Capability* procedure = find_procedure(procedures, reading.key);
  if (procedure == nullptr || !reading.target) return std::nullopt;
  const OutputSpec* output = nullptr;
  for (const OutputSpec& o : procedure->outputs) {
    if (o.symbol == *reading.target) {
      output = &o;
      break;
    }
  }
  if (output == nullptr) return std::nullopt;
  const std::vector<Token> tokens = tokenize_question(output->meaning);
  std::vector<std::string> words = head_phrase_words(tokens, tokens.size(), 0, tokens.size()).head;
  // Nullopt rather than an empty list, so that two meanings without head words do not count as
  // equal.
  if (words.empty()) return std::nullopt;
  for (std::string& word : words) word = normalize_word(word);
  return words;
}

CapabilityKind capability_kind(const ModelData& model, std::string_view key) {
  // Formulas are looked up first, so a key found there is reported as a formula.
  if (const Relation* formula = find_procedure(model.formulas, key)) return {formula->name, "formula"};
  if (const Capability* procedure = find_capability(model, key)) return {procedure->name, "procedure"};
  return {};
}

std::vector<std::string> top_capability_keys(const std::vector<ScoredCapability>& scored, std::size_t n,
                                             const QuestionModel& qm) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < std::min(n, scored.size()); ++i) {
    // An index is a position in qm.entries, so `scored` must come from the same model.
    if (scored[i].index >= qm.entries.size()) abort_computation("scored capability beyond the question model");
    keys.push_back(qm.entries[scored[i].index].key);
  }
  return keys;
}

std::vector<std::string> reading_keys(const std::vector<const Reading*>& readings) {
  std::vector<std::string> keys;
  for (const Reading* reading : readings) keys.push_back(reading->key);
  return keys;
}

}  // namespace dwem
