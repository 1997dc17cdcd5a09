// The formula reader in two stages: the facts of the question, read once
// whatever the relation, and each candidate relation read against them.
#include "ask/formula_reader.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "ask/values.h"
#include "ask/words.h"
#include "base/abort.h"
#include "base/text_parts.h"
#include "num/number_text.h"

namespace dwem {
namespace {

// Reads a plain-words question once into QuestionFacts, then holds up to 40 of the scored
// capabilities, in the order given, against those facts. For each relation, read_relation picks
// the target from the asked label, places the stated quantities on the other symbols by dimension
// and surrounding words, fills in values the wording implies, and lists what is still needed. Hard
// conflicts drop a relation, while softer gaps become doubts on its Reading. The facts stay
// unchanged between relations, so one relation cannot influence the next. Without an asked label
// no relation is read and only the notes come back.
constexpr std::size_t kMostRelationsVisited = 40;
// Handed to assign_by_margin with the score matrix. A quantity it leaves unplaced makes
// read_relation give the relation up.
constexpr float kAssignmentMargin = 1.25f;
constexpr std::string_view kWordingNote = "the wording sets which state a stated quantity belongs to";

// --- The phrase tables of the pack's "terms".

const JsonValue::Array& table_array(const ModelData& model, std::string_view key) {
  // A missing table and one of the wrong type both end in this array, so callers can loop without
  // checks. It is static because the function returns a reference.
  static const JsonValue::Array kEmpty;
  const JsonValue* table = model.terms.is_object() ? model.terms.find(key) : nullptr;
  return table != nullptr && table->is_array() ? table->items() : kEmpty;
}

// A text field of an object entry, else `otherwise`.
std::string field_text(const JsonValue& entry, std::string_view key, std::string_view otherwise = "") {
  // The fallback covers a missing field and one that is not text. A field that is present but
  // empty is returned as it is.
  const JsonValue* field = entry.find(key);
  return field != nullptr && field->is_string() ? field->as_string() : std::string(otherwise);
}

// Whether the phrase's words stand consecutively in `words`.
bool occurs(const std::vector<std::string>& phrase, const std::vector<std::string>& words) {
  // An empty phrase matches nothing; otherwise a table entry without words would apply to every
  // question. The size check also keeps the loop from running on a phrase longer than the
  // question.
  if (phrase.empty() || phrase.size() > words.size()) return false;
  for (std::size_t at = 0; at + phrase.size() <= words.size(); ++at) {
    if (std::equal(phrase.begin(), phrase.end(), words.begin() + static_cast<std::ptrdiff_t>(at))) return true;
  }
  return false;
}

std::string wording_note(std::string_view phrase) {
  return "the wording '" + std::string(phrase) + "' is not read by this reader";
}

// One number of the question. Without a unit, `written` is the number alone and `dimension` keeps
// its default. The context words are later scored against each symbol's vocabulary.
struct StatedQuantity {
  std::string written;
  std::vector<WeightedWord> context;
  Dimension dimension;
};

// The length of `words` decides which label phrase wins, and the words themselves are taken off
// the asked terms afterwards.
struct AskedLabel {
  std::string kind;
  std::string role;
  std::vector<std::string> words;
};

// What the question says, whatever the relation.
struct QuestionFacts {
  std::vector<std::string> words;
  // Copied into the doubts of each reading, and handed to the caller even when there are no
  // readings.
  std::vector<std::string> notes;
  // Filled from the context phrases and from the dimensions of stated quantities; tested against a
  // relation's requirements, exclusions and withdrawn defaults.
  WordSet tags;
  std::vector<StatedQuantity> quantities;
  // Normalised and without stop words, so they can be compared with the terms of symbol
  // descriptions.
  WordSet asked_terms;
  std::optional<AskedLabel> label;
  // The asked terms that the label phrase does not account for; empty when there is no label.
  std::vector<std::string> remaining_terms;  // ascending
};

// Nothing is rejected here. A matching entry only adds a note, which later shows up as a doubt.
void note_wording(const ModelData& model, QuestionFacts& facts) {
  for (const JsonValue& entry : table_array(model, "unsupported")) {
    if (entry.is_string() && occurs(text_word_list(entry.as_string()), facts.words)) {
      facts.notes.push_back(wording_note(entry.as_string()));
    }
  }
  // A one-word entry of at least 6 bytes also matches as the start of a word ("decelerat").
  for (const std::string_view key : {"sign", "refine"}) {
    for (const JsonValue& entry : table_array(model, key)) {
      if (!entry.is_string()) continue;
      const std::vector<std::string> phrase = text_word_list(entry.as_string());
      // "decelerat" has 9 bytes and so finds "decelerates". A short entry such as "up" has to
      // match a whole word, or it would also fire on "upper".
      const bool prefix = phrase.size() == 1 && phrase[0].size() >= 6 &&
                          std::any_of(facts.words.begin(), facts.words.end(),
                                      [&](const std::string& w) { return w.starts_with(phrase[0]); });
      if (prefix || occurs(phrase, facts.words)) facts.notes.push_back(wording_note(entry.as_string()));
    }
  }
}

// Adds one StatedQuantity per number in question order; the row numbers of the assignment matrix
// refer to this order. A list token leaves a note but no quantity.
void read_stated_quantities(const std::vector<Token>& tokens, QuestionFacts& facts) {
  for (std::size_t i = 0; i < tokens.size();) {
    const Token& token = tokens[i];
    if (token.kind == TokenKind::List) {
      facts.notes.push_back("a list of values");
    } else if (token.kind == TokenKind::Number && !(i > 0 && tokens[i - 1].text == "^")) {
      // A number straight after "^" does not get here: it is an exponent, not a stated value.
      StatedQuantity& quantity = facts.quantities.emplace_back();
      const std::optional<UnitRead> unit = read_unit_tokens(tokens, i);
      const std::size_t unit_count = unit ? unit->count : 0;
      if (unit) {
        quantity.written = token.text + " " + unit->text;
        quantity.dimension = unit->dimension;
      } else {
        quantity.written = token.text;
      }
      quantity.context = context_words(tokens, tokens.size(), i, unit_count);
      // Steps over the unit together with the number. With a unit of 3 tokens, `i` moves on by 4,
      // so a number inside the unit is not read as a second quantity.
      i += unit_count + 1;
      continue;
    }
    ++i;
  }
}

// A kind's tag is set as soon as one stated quantity has that kind's dimension, whatever words
// stand around it.
void read_kind_tags(const ModelData& model, QuestionFacts& facts) {
  const JsonValue* table = model.terms.is_object() ? model.terms.find("kind_tags") : nullptr;
  if (table == nullptr || !table->is_object()) return;
  for (const auto& [kind_name, tag] : table->members()) {
    const auto kind = model.kinds.find(kind_name);
    // Dimensionless kinds are left out, since plain ratios share that dimension whatever they
    // measure. Kinds the model does not know are passed over as well.
    if (kind == model.kinds.end() || is_dimensionless(kind->second.dim)) continue;
    const bool stated = std::any_of(facts.quantities.begin(), facts.quantities.end(),
                                    [&](const StatedQuantity& q) { return q.dimension == kind->second.dim; });
    if (stated) facts.tags.insert(tag.is_string() ? tag.as_string() : std::string());
  }
}

// Gives the asked words unnormalised and in order, because label phrases are matched against them
// as consecutive words. A leading "how" is put in front.
std::vector<std::string> read_asked_words(const std::vector<Token>& tokens) {
  std::vector<std::string> asked;
  const std::size_t start = question_verb_span(tokens, tokens.size()).first;
  if (start < tokens.size() && tokens[start].lower == "how") asked.emplace_back("how");
  for (const std::string& word : asked_phrase_words(tokens, tokens.size())) {
    std::size_t at = 0;
    while (at <= word.size()) {
      // Splits at hyphens. "half-life" gives "half" (0 to 4) and then, with no further hyphen and
      // min() yielding the word's length 9, "life". Empty pieces from leading or doubled hyphens
      // are dropped.
      const std::size_t dash = std::min(word.find('-', at), word.size());
      if (dash > at) asked.push_back(word.substr(at, dash - at));
      at = dash + 1;
    }
  }
  return asked;
}

// The (kind, role) of the longest label phrase among the asked words, when
// every longest one found agrees.
std::optional<AskedLabel> read_asked_label(const ModelData& model, const std::vector<std::string>& asked) {
  std::vector<std::pair<const std::string*, const Label*>> labels;
  labels.reserve(model.labels.size());
  for (const auto& [phrase, label] : model.labels) labels.emplace_back(&phrase, &label);
  // A fixed order makes the result independent of the order in which the labels are stored.
  std::sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) {
    return std::tie(*a.first, a.second->kind, a.second->role) < std::tie(*b.first, b.second->kind, b.second->role);
  });
  std::optional<AskedLabel> best;
  bool ambiguous = false;
  for (const auto& [phrase, label] : labels) {
    std::vector<std::string> words = text_word_list(*phrase);
    const std::size_t best_length = best ? best->words.size() : 0;
    if (words.size() < best_length || !occurs(words, asked)) continue;
    // occurs() refuses an empty phrase, so the first match always enters here and `best` is set
    // before the other branch reads it.
    if (words.size() > best_length) {
      best = AskedLabel{label->kind, label->role, std::move(words)};
      // A longer phrase settles a disagreement among shorter ones: two one-word phrases may clash,
      // yet a two-word match found later still decides.
      ambiguous = false;
    } else if (label->kind != best->kind || label->role != best->role) {
      ambiguous = true;
    }
  }
  if (ambiguous) return std::nullopt;
  return best;
}

QuestionFacts read_question_facts(const ModelData& model, const std::vector<Token>& tokens) {
  QuestionFacts facts;
  facts.words = question_words(tokens);
  note_wording(model, facts);
  for (const JsonValue& entry : table_array(model, "context")) {
    if (entry.is_object() && occurs(text_word_list(field_text(entry, "phrase")), facts.words)) {
      facts.tags.insert(field_text(entry, "tag"));
    }
  }
  // read_kind_tags compares against the stated quantities, so they have to be read first.
  read_stated_quantities(tokens, facts);
  read_kind_tags(model, facts);
  // Runs after both sources of tags, the context phrases and the stated kinds, or a tag set by one
  // of them would be missed.
  for (const JsonValue& entry : table_array(model, "role_default_tags")) {
    if (facts.tags.contains(entry.is_string() ? entry.as_string() : std::string())) {
      facts.notes.emplace_back(kWordingNote);
    }
  }
  const std::vector<std::string> asked = read_asked_words(tokens);
  // A stop word is left out as written and as normalised: "does" must not
  // become the asked term "doe".
  for (const std::string& word : asked) {
    std::string term = normalize_word(word);
    if (!is_stop_word(word) && !is_stop_word(term)) facts.asked_terms.insert(std::move(term));
  }
  // Looks in the unfiltered asked words, so a label phrase that contains a stop word can still
  // match.
  facts.label = read_asked_label(model, asked);
  if (facts.label) {
    // The label's words are normalised like the asked terms before they are taken off. If "final
    // speed" is asked and the label is "speed", "final" remains and is checked against the target
    // later.
    WordSet label_terms;
    for (const std::string& word : facts.label->words) label_terms.insert(normalize_word(word));
    for (const std::string& term : facts.asked_terms) {
      if (!label_terms.contains(term) && term != "how") facts.remaining_terms.push_back(term);
    }
    std::sort(facts.remaining_terms.begin(), facts.remaining_terms.end());
  }
  return facts;
}

// --- One relation.

WordSet terms_of(std::string_view text) {
  WordSet set;
  for (std::string& term : text_terms(text)) set.insert(std::move(term));
  return set;
}

// Requires facts.label to be set. A single symbol of the right kind and role is taken even without
// shared words. Among several, the best must share at least one term and beat the second: counts 2
// and 1 pick the first, while 1 and 1 or 0 and 0 give null, which drops the relation.
const RelationSymbol* choose_target(const Relation& relation, const QuestionFacts& facts) {
  const AskedLabel& label = *facts.label;
  std::vector<std::pair<std::size_t, const RelationSymbol*>> candidates;
  for (const RelationSymbol& symbol : relation.order) {
    // The role "plain" accepts symbols of any role; another role must match exactly.
    if (symbol.kind != label.kind || (label.role != "plain" && symbol.role != label.role)) continue;
    candidates.emplace_back(shared_word_count(terms_of(symbol.desc), facts.asked_terms), &symbol);
  }
  if (candidates.empty()) return nullptr;
  if (candidates.size() == 1) return candidates.front().second;
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  if (candidates[0].first > 0 && candidates[0].first > candidates[1].first) return candidates[0].second;
  return nullptr;
}

// Null when the model lacks the symbol's kind; no stated quantity then fits that symbol.
const QuantityKind* symbol_kind(const ModelData& model, const RelationSymbol& symbol) {
  const auto kind = model.kinds.find(symbol.kind);
  return kind == model.kinds.end() ? nullptr : &kind->second;
}

// Gives none when no target can be chosen, when an excluded situation is stated, or when a stated
// quantity finds no place. Missing situations and missing inputs do not reject the relation; they
// are reported in `doubts` and `needs`.
std::optional<Reading> read_relation(const ModelData& model, const QuestionModel& qm, const Relation& relation,
                                     float score, const QuestionFacts& facts) {
  const RelationSymbol* target = choose_target(relation, facts);
  if (target == nullptr) return std::nullopt;
  Reading reading;
  reading.key = relation.key;
  reading.target = target->name;
  for (const std::string& tag : relation.requires_) {
    if (!facts.tags.contains(tag)) {
      reading.doubts.push_back("the situation '" + blanks_for_underscores(tag) + "' is not stated");
    }
  }
  for (const std::string& tag : relation.excludes) {
    if (facts.tags.contains(tag)) return std::nullopt;
  }

  // The target is left out, so a stated value is never bound to the quantity being asked for.
  // `vocabularies` and the matrix columns use the same index as this list.
  std::vector<const RelationSymbol*> others;
  for (const RelationSymbol& symbol : relation.order) {
    if (symbol.name != target->name) others.push_back(&symbol);
  }
  std::vector<WordSet> vocabularies;
  for (const RelationSymbol* symbol : others) {
    WordSet& vocabulary = vocabularies.emplace_back(terms_of(symbol->desc));
    for (const auto& [phrase, label] : model.labels) {
      // The label phrases for the symbol's kind and role widen its vocabulary, so it can be
      // recognised by words its description lacks.
      if (label.kind == symbol->kind && label.role == symbol->role) {
        for (std::string& term : text_terms(phrase)) vocabulary.insert(std::move(term));
      }
    }
  }
  // Every stated number must find its quantity among the others.
  const std::size_t rows = facts.quantities.size();
  // One row per stated quantity, one column per other symbol. A cell stays 0 where the dimensions
  // differ.
  std::vector<std::vector<float>> matrix(rows, std::vector<float>(others.size(), 0.0f));
  for (std::size_t r = 0; r < rows; ++r) {
    const StatedQuantity& quantity = facts.quantities[r];
    const auto fits = [&](const RelationSymbol* symbol) {
      const QuantityKind* kind = symbol_kind(model, *symbol);
      return kind != nullptr && kind->dim == quantity.dimension;
    };
    // When only one symbol has the right dimension, its cell gets 1 extra. With a context score of
    // 0 it then holds 1 and stands apart from the cells that do not fit.
    const bool only_one = std::count_if(others.begin(), others.end(), fits) == 1;
    for (std::size_t c = 0; c < others.size(); ++c) {
      if (!fits(others[c])) continue;
      matrix[r][c] = context_score(quantity.context, vocabularies[c], qm.term_weights) + (only_one ? 1.0f : 0.0f);
    }
  }
  const Assignment assignment = assign_by_margin(matrix, rows, kAssignmentMargin);
  // A relation that leaves a stated number unused is dropped rather than read as if the number had
  // not been given.
  if (!assignment.free_rows.empty()) return std::nullopt;

  std::vector<std::pair<std::string, std::string>> bound;  // symbol name to text, in binding order
  const auto is_bound = [&](const std::string& name) {
    return std::any_of(bound.begin(), bound.end(), [&](const auto& b) { return b.first == name; });
  };
  for (const auto& [row, column] : assignment.pairs) {
    bound.emplace_back(others[column]->name, facts.quantities[row].written);
  }
  // Runs after the stated values are bound, so a stated value wins over an implied one. Each entry
  // fills at most the first unbound symbol of its kind and role.
  for (const JsonValue& entry : table_array(model, "implied")) {
    if (!entry.is_object() || !occurs(text_word_list(field_text(entry, "phrase")), facts.words)) continue;
    const std::string kind = field_text(entry, "kind");
    const std::string role = field_text(entry, "role", "plain");
    for (const RelationSymbol* symbol : others) {
      if (symbol->kind != kind || symbol->role != role || is_bound(symbol->name)) continue;
      const JsonValue* value = entry.find("value");
      const double number = value != nullptr && value->is_number() ? value->number_value().value_or(0.0)
                                                                   : std::numeric_limits<double>::quiet_NaN();
      bound.emplace_back(symbol->name, float_repr(number) + " " + field_text(entry, "unit"));
      break;
    }
  }
  // An unbound symbol is needed if it has no default, or if a stated tag listed in `unless`
  // withdraws that default. A symbol whose default holds appears in neither `inputs` nor `needs`.
  for (const RelationSymbol* symbol : others) {
    if (is_bound(symbol->name)) continue;
    const bool withdrawn =
        symbol->default_ && std::any_of(symbol->default_->unless.begin(), symbol->default_->unless.end(),
                                        [&](const std::string& tag) { return facts.tags.contains(tag); });
    if (!symbol->default_ || withdrawn) reading.needs.push_back(symbol->name);
  }
  // Writes the inputs in the relation's own symbol order instead of the order in which they were
  // bound.
  for (const RelationSymbol& symbol : relation.order) {
    for (const auto& [name, text] : bound) {
      if (name == symbol.name) {
        reading.inputs.emplace_back(name, InputValue::str(text));
        break;
      }
    }
  }
  reading.score = score;
  reading.doubts.insert(reading.doubts.end(), facts.notes.begin(), facts.notes.end());

  // The target's kind and role also count as known words, split at underscores: a kind
  // "angular_speed" accounts for both "angular" and "speed".
  WordSet target_vocabulary = terms_of(target->desc);
  add_split_words(target_vocabulary, target->kind, '_');
  add_split_words(target_vocabulary, target->role, '_');
  for (const std::string& term : facts.remaining_terms) {
    if (!target_vocabulary.contains(term) && !in_table(kListNouns, term)) {
      reading.doubts.push_back("the asked '" + term + "' is not part of " + target->desc);
    }
  }
  return reading;
}

}  // namespace

FormulaReadings read_formula(const ModelData& model, const QuestionModel& qm, const std::vector<Token>& tokens,
                             const std::vector<ScoredCapability>& scored) {
  QuestionFacts facts = read_question_facts(model, tokens);
  FormulaReadings result;
  if (facts.label) {
    for (std::size_t i = 0; i < std::min(scored.size(), kMostRelationsVisited); ++i) {
      // Stops when the scores were made for a different question model, since their indexes would
      // then point at the wrong entries.
      if (scored[i].index >= qm.entries.size()) {
        abort_computation("a scored capability lies outside the question model");
      }
      const Relation* relation = find_procedure(model.formulas, qm.entries[scored[i].index].key);
      // Entries whose key is not a formula are passed over, but they still use up one of the
      // visits.
      if (relation == nullptr) continue;
      if (std::optional<Reading> reading = read_relation(model, qm, *relation, scored[i].score, facts)) {
        result.readings.push_back(std::move(*reading));
      }
    }
  } else {
    facts.notes.emplace_back("the asked quantity is not named");
  }
  // Moved out only after the loop, because read_relation copies these notes into each reading.
  result.notes = std::move(facts.notes);
  return result;
}

}  // namespace dwem
