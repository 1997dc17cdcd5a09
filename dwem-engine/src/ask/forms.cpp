// Documented questions: learning which tokens of a pack form carry which
// input (read_documented_form), and laying a typed question over a learned
// form (match_form). A slot is kept only when the form's checks show that
// changing its token changes exactly that input, so a question typed in the
// documented words is read exactly, or not at all.
#include "ask/forms.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "base/abort.h"
#include "base/utf8.h"

namespace dwem {
namespace {

// At most this many "checks" of a form are looked at.
constexpr std::size_t kMaxChecks = 32;
// Largest magnitude read into an integer slot: every whole double up to it is exact.
constexpr double kMaxWholeNumber = 9e15;

// A request phrase that may open a structured question: one or two words.
struct LeadingPhrase {
  std::string_view first;
  std::string_view second;  // empty for a one-word phrase

  std::size_t size() const { return second.empty() ? 1 : 2; }
};

constexpr std::array<LeadingPhrase, 19> kLeadingPhrases{{
    {"please", ""},    {"can", "you"},      {"could", "you"}, {"what", "is"},    {"what", "are"},
    {"what's", ""},    {"whats", ""},       {"find", ""},     {"compute", ""},   {"calculate", ""},
    {"determine", ""}, {"evaluate", ""},    {"give", ""},     {"get", ""},       {"obtain", ""},
    {"tell", "me"},    {"work", "out"},     {"me", ""},       {"the", ""},
}};

bool is_word(const Token& token, std::string_view lower) {
  return token.kind == TokenKind::Word && token.lower == lower;
}

// Whether the phrase's words stand at `start` with at least one token after them.
bool phrase_applies(const LeadingPhrase& phrase, const std::vector<Token>& tokens, std::size_t start) {
  if (tokens.size() - start <= phrase.size()) return false;
  return is_word(tokens[start], phrase.first) && (phrase.second.empty() || is_word(tokens[start + 1], phrase.second));
}

bool is_trailing_mark(const Token& token) {
  return token.kind == TokenKind::Symbol && (token.text == "." || token.text == "?" || token.text == "!");
}

// A number written after "^" is an exponent, never a stated value.
bool follows_caret(const std::vector<Token>& tokens, std::size_t at) { return at > 0 && tokens[at - 1].text == "^"; }

// A documented value as the form states it: one that underflows to zero is
// not the value the form's question states, so it is not taken.
std::optional<double> finite_number(const JsonValue& value) { return finite_json_number(value, Underflow::Refused); }

// The finite "si" member of a formula value ({"si": 0.0047, ...}).
std::optional<double> si_number(const JsonValue& value) {
  const JsonValue* si = value.find("si");
  return si ? finite_number(*si) : std::nullopt;
}

// Written in the pack as an integer literal (no fraction, no exponent) that
// fits 64 bits, signed or unsigned.
bool is_integer_literal(const JsonValue& number) {
  const std::string& text = number.number_text();
  if (text.find_first_of(".eE") != std::string::npos) return false;
  const char* first = text.data();
  const char* last = first + text.size();
  std::int64_t i = 0;
  if (const auto r = std::from_chars(first, last, i); r.ec == std::errc() && r.ptr == last) return true;
  std::uint64_t u = 0;
  const auto r = std::from_chars(first, last, u);
  return r.ec == std::errc() && r.ptr == last;
}

// The kind of the formula's quantity `name`, or null.
const QuantityKind* symbol_kind(const ModelData& model, const Relation& formula, std::string_view name) {
  const auto symbol = std::find_if(formula.order.begin(), formula.order.end(),
                                   [&](const RelationSymbol& s) { return s.name == name; });
  if (symbol == formula.order.end()) return nullptr;
  const auto kind = model.kinds.find(symbol->kind);
  return kind == model.kinds.end() ? nullptr : &kind->second;
}

// A written list's nesting: 1, plus the depth of its first entry when that is a list.
std::size_t list_depth(const JsonValue& list) {
  const JsonValue::Array& items = list.items();
  return items.empty() || !items.front().is_array() ? 1 : 1 + list_depth(items.front());
}

// An integer or float slot's value; none when it is not finite, or not a
// whole number within 9e15 where an integer is wanted.
std::optional<InputValue> number_value(double x, bool integer) {
  if (!std::isfinite(x)) return std::nullopt;
  if (!integer) return InputValue::real(x);
  if (std::trunc(x) != x || std::fabs(x) > kMaxWholeNumber) return std::nullopt;
  return InputValue::integer(static_cast<std::int64_t>(x));
}

// --- Matching.

// Reads a slot's value from the question's token q; f is the form's token there.
struct SlotReader {
  const Token& f;
  const Token& q;

  std::optional<InputValue> operator()(const SlotPlain& slot) const { return number_value(q.value, slot.integer); }

  std::optional<InputValue> operator()(const SlotPercent&) const { return InputValue::real(q.value / 100.0); }

  std::optional<InputValue> operator()(const SlotWithUnit& slot) const {
    std::string written = q.text;
    if (slot.negated) written = "-" + written.substr(std::min(written.find_first_not_of('+'), written.size()));
    std::string value;  // `written` without any "--": a negated "-5" is "5"
    for (std::size_t i = 0; i < written.size();) {
      if (written.compare(i, 2, "--") == 0) {
        i += 2;
      } else {
        value += written[i++];
      }
    }
    if (!slot.unit.empty()) value += " " + slot.unit;
    return InputValue::str(std::move(value));
  }

  std::optional<InputValue> operator()(const SlotToSi& slot) const {
    const UnitResult unit = parse_unit(slot.unit);
    if (!unit.ok()) return std::nullopt;
    return InputValue::real(q.value * unit.value().factor + unit.value().offset);
  }

  std::optional<InputValue> operator()(const SlotElement& slot) const {
    const std::optional<JsonValue> list = parse_value_list(q.text);
    if (!list || list->items().size() <= slot.index) return std::nullopt;
    const std::optional<double> x = finite_number(list->items()[slot.index]);
    return x ? number_value(*x, slot.integer) : std::nullopt;
  }

  std::optional<InputValue> operator()(const SlotWholeList&) const {
    std::optional<JsonValue> list = same_depth_list();
    if (!list) return std::nullopt;
    return InputValue::array(std::move(list->items()));
  }

  std::optional<InputValue> operator()(const SlotListText& slot) const {
    if (!same_depth_list()) return std::nullopt;
    const std::string_view written = trim_white_space(q.text);
    std::string inner(written.substr(1, written.size() - 2));
    return InputValue::str(slot.bracketed ? "[" + inner + "]" : inner);
  }

  // q's list, when both tokens read as lists of the same nesting depth.
  std::optional<JsonValue> same_depth_list() const {
    if (f.kind != TokenKind::List) return std::nullopt;
    const std::optional<JsonValue> documented = parse_value_list(f.text);
    std::optional<JsonValue> typed = parse_value_list(q.text);
    if (!documented || !typed || list_depth(*documented) != list_depth(*typed)) return std::nullopt;
    return typed;
  }
};

// A token that is not a slot: symbols, unit tokens and symbol-like words as
// written, other words in lower case, lists also without white space.
bool literal_agrees(const Token& f, const Token& q, bool unit_mark) {
  const bool agree = unit_mark || is_symbol_like(f) || is_symbol_like(q)
                         ? f.text == q.text
                         : f.kind == q.kind && f.lower == q.lower;
  if (agree) return true;
  return f.kind == TokenKind::List && q.kind == TokenKind::List &&
         without_white_space(f.lower) == without_white_space(q.lower);
}

// A slot position: the same kind of token; where list elements are slots,
// lists of one length that agree on every other entry and hold only numbers.
bool slot_token_fits(const Token& f, const Token& q, const std::vector<const FormSlot*>& slots) {
  if (f.kind != q.kind) return false;
  std::vector<std::size_t> element_indices;
  for (const FormSlot* slot : slots) {
    if (const auto* element = std::get_if<SlotElement>(&slot->shape)) element_indices.push_back(element->index);
  }
  if (element_indices.empty()) return true;
  const std::optional<JsonValue> documented = parse_value_list(f.text);
  const std::optional<JsonValue> typed = parse_value_list(q.text);
  if (!documented || !typed || documented->items().size() != typed->items().size()) return false;
  for (std::size_t k = 0; k < typed->items().size(); ++k) {
    const JsonValue& entry = typed->items()[k];
    if (!entry.is_number()) return false;
    const bool is_slot = std::find(element_indices.begin(), element_indices.end(), k) != element_indices.end();
    if (!is_slot && !lists_equal(documented->items()[k], entry)) return false;
  }
  return true;
}

// --- Learning.

// An input's value found at one token of the documented question.
struct Candidate {
  std::string_view name;
  std::size_t position = 0;
  std::optional<std::size_t> element;  // for an Element candidate
  SlotShape shape;
};

struct LearnedSlot {
  std::size_t position = 0;
  SlotShape shape;
};
using LearnedSlots = std::unordered_map<std::string_view, LearnedSlot>;

// What learning one form consults; names and values point into the form's JSON.
struct Learning {
  const ModelData& model;
  const Relation* formula;  // the key's formula capability, or null for any other key
  const std::vector<Token>& tokens;
  const JsonValue& inputs;
  std::string_view key;
};

// A formula quantity (documented in SI) written as a number with or without a unit.
std::optional<SlotShape> formula_number_shape(const Learning& l, std::string_view name, const JsonValue& value,
                                              std::size_t at) {
  const QuantityKind* kind = symbol_kind(l.model, *l.formula, name);
  const std::optional<double> v = si_number(value);
  if (!kind || !v) return std::nullopt;
  const double a = l.tokens[at].value;
  const std::optional<UnitRead> unit = read_unit_tokens(l.tokens, at);
  double s = a;
  std::string unit_text;
  if (unit && unit->dimension == kind->dim) {
    s = kind->difference ? a * unit->factor : a * unit->factor + unit->offset;
    unit_text = unit->text;
  } else if (!is_dimensionless(kind->dim)) {
    return std::nullopt;
  }
  if (numbers_close(s, *v)) return SlotWithUnit{unit_text, false};
  if (numbers_close(-s, *v)) return SlotWithUnit{unit_text, true};
  return std::nullopt;
}

// A documented number or "number unit" text written at the number token `at`.
std::optional<SlotShape> number_shape(const std::vector<Token>& tokens, const JsonValue& value, std::size_t at) {
  const double a = tokens[at].value;
  if (value.is_number()) {
    const std::optional<double> v = finite_number(value);
    if (!v) return std::nullopt;
    if (numbers_close(a, *v)) return SlotPlain{is_integer_literal(value)};
    if (at + 1 < tokens.size() && tokens[at + 1].text == "%" && numbers_close(a / 100.0, *v)) return SlotPercent{};
    const std::optional<UnitRead> unit = read_unit_tokens(tokens, at);
    if (unit && numbers_close(a * unit->factor + unit->offset, *v)) return SlotToSi{unit->text};
    return std::nullopt;
  }
  if (!value.is_string()) return std::nullopt;
  const std::vector<Token> documented = tokenize_question(value.as_string());
  if (documented.empty() || documented.front().kind != TokenKind::Number ||
      !numbers_close(documented.front().value, a)) {
    return std::nullopt;
  }
  const std::string_view written = trim_white_space(value.as_string());
  const std::string_view unit_text =
      trim_white_space(written.substr(std::min(documented.front().text.size(), written.size())));
  if (unit_text.empty()) return std::nullopt;
  const std::optional<UnitRead> unit = read_unit_tokens(tokens, at);
  if (!unit || unit->text != unit_text) return std::nullopt;
  return SlotWithUnit{std::string(unit_text), false};
}

// A documented list, or a text that reads as one, written as the list token.
std::optional<SlotShape> list_shape(const JsonValue& list, const JsonValue& value) {
  if (value.is_array()) {
    if (lists_equal(list, value)) return SlotWholeList{};
    return std::nullopt;
  }
  if (!value.is_string()) return std::nullopt;
  const std::string_view written = trim_white_space(value.as_string());
  const bool bracketed = written.starts_with("[");
  const std::optional<JsonValue> documented =
      parse_value_list(bracketed ? std::string(written) : "[" + std::string(written) + "]");
  if (documented && lists_equal(*documented, list)) return SlotListText{bracketed};
  return std::nullopt;
}

std::vector<Candidate> collect_candidates(const Learning& l) {
  std::vector<Candidate> candidates;
  for (std::size_t at = 0; at < l.tokens.size(); ++at) {
    const Token& token = l.tokens[at];
    if ((token.kind != TokenKind::Number && token.kind != TokenKind::List) || follows_caret(l.tokens, at)) continue;
    if (token.kind == TokenKind::Number) {
      for (const auto& [name, value] : l.inputs.members()) {
        const std::optional<SlotShape> shape =
            l.formula ? formula_number_shape(l, name, value, at) : number_shape(l.tokens, value, at);
        if (shape) candidates.push_back({name, at, std::nullopt, *shape});
      }
      continue;
    }
    const std::optional<JsonValue> list = parse_value_list(token.text);
    if (l.formula || !list) continue;
    for (const auto& [name, value] : l.inputs.members()) {
      if (const std::optional<SlotShape> shape = list_shape(*list, value)) {
        candidates.push_back({name, at, std::nullopt, *shape});
        continue;
      }
      const std::optional<double> v = finite_number(value);
      if (!v) continue;
      const JsonValue::Array& entries = list->items();
      for (std::size_t k = 0; k < entries.size(); ++k) {
        const std::optional<double> entry = finite_number(entries[k]);
        if (entry && numbers_close(*entry, *v)) {
          candidates.push_back({name, at, k, SlotElement{k, is_integer_literal(value)}});
        }
      }
    }
  }
  return candidates;
}

// Another token of the question, not an exponent, reads the same as the one at `at`.
bool token_repeated(const std::vector<Token>& tokens, std::size_t at) {
  for (std::size_t j = 0; j < tokens.size(); ++j) {
    if (j != at && !follows_caret(tokens, j) && tokens[j].kind == tokens[at].kind &&
        tokens[j].lower == tokens[at].lower) {
      return true;
    }
  }
  return false;
}

// The candidates that alone claim their token (or list element) and their
// input, at a token written nowhere else.
LearnedSlots accept_candidates(const std::vector<Candidate>& candidates, const std::vector<Token>& tokens) {
  LearnedSlots slots;
  for (const Candidate& c : candidates) {
    const auto same_place = [&](const Candidate& d) {
      return d.position == c.position && (!d.element || !c.element || *d.element == *c.element);
    };
    const auto same_name = [&](const Candidate& d) { return d.name == c.name; };
    if (std::count_if(candidates.begin(), candidates.end(), same_place) == 1 &&
        std::count_if(candidates.begin(), candidates.end(), same_name) == 1 && !token_repeated(tokens, c.position)) {
      slots.emplace(c.name, LearnedSlot{c.position, c.shape});
    }
  }
  return slots;
}

// A formula quantity read as "number unit" text, as {"si": value in SI}.
std::optional<JsonValue> formula_si_value(const Learning& l, std::string_view name, const InputValue& read) {
  if (read.tag() != InputValue::Tag::Str) return std::nullopt;
  const std::vector<Token> tokens = tokenize_question(std::get<std::string>(read.v));
  if (tokens.empty() || tokens.front().kind != TokenKind::Number) return std::nullopt;
  double x = tokens.front().value;
  if (const std::optional<UnitRead> unit = read_unit_tokens(tokens, 0)) {
    const QuantityKind* kind = symbol_kind(l.model, *l.formula, name);
    x = kind && kind->difference ? x * unit->factor : x * unit->factor + unit->offset;
  }
  if (!std::isfinite(x)) return std::nullopt;
  return JsonValue::object({{"si", JsonValue::number(x)}});
}

// The one position where the two token lists (of one length) differ in text, if only one.
std::optional<std::size_t> single_change(const std::vector<Token>& a, const std::vector<Token>& b) {
  std::optional<std::size_t> changed;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].text == b[i].text) continue;
    if (changed) return std::nullopt;
    changed = i;
  }
  return changed;
}

// The inputs whose documented values differ between the form and a check.
std::vector<std::string_view> differing_inputs(const Learning& l, const JsonValue& check_inputs) {
  std::vector<std::string_view> names;
  for (const auto& [name, value] : l.inputs.members()) {
    const JsonValue* other = check_inputs.find(name);
    if (!other || !same_documented_value(value, *other, l.formula != nullptr)) names.push_back(name);
  }
  for (const auto& [name, value] : check_inputs.members()) {
    if (!l.inputs.find(name)) names.push_back(name);
  }
  return names;
}

// Whether the check's question, read through the one slot of `name` at its
// token, gives the check's documented value.
bool slot_reads_check(const Learning& l, StructuredForm& check_form, std::string_view name, const LearnedSlot& slot,
                      const JsonValue& check_inputs) {
  const JsonValue* expected = check_inputs.find(name);
  if (!expected) return false;
  check_form.inputs = {FormInput{std::string(name), FormSlot{slot.shape, slot.position}}};
  const std::optional<NamedInputs> read = match_form(check_form, check_form.tokens);
  if (!read) return false;
  const InputValue& value = read->front().second;
  if (!l.formula) return same_documented_value(input_to_json(value), *expected, false);
  const std::optional<JsonValue> si = formula_si_value(l, name, value);
  return si && same_documented_value(*si, *expected, true);
}

// Keeps the slots that some check confirms and none rejects. A usable check
// changes one token; the inputs it changes must be exactly the slots there.
void confirm_slots(const Learning& l, const JsonValue::Array& checks, LearnedSlots& slots) {
  std::unordered_set<std::string_view> confirmed;
  std::unordered_set<std::string_view> rejected;
  for (std::size_t c = 0; c < std::min(checks.size(), kMaxChecks); ++c) {
    const JsonValue* q = checks[c].find("q");
    const JsonValue* check_inputs = checks[c].find("inputs");
    if (!q || !q->is_string() || !check_inputs || !check_inputs->is_object()) continue;
    const std::vector<Token> all = tokenize_question(q->as_string());
    const auto [start, end] = structured_span(all);
    StructuredForm check_form{copy_tokens(all, start, end), {}, Outcome::Solved, std::string(l.key), {}, std::nullopt};
    if (check_form.tokens.size() != l.tokens.size()) continue;
    check_form.unit_marks.assign(check_form.tokens.size(), 0);

    const std::optional<std::size_t> changed = single_change(l.tokens, check_form.tokens);
    if (!changed) continue;

    std::vector<std::pair<std::string_view, const LearnedSlot*>> at_change;
    for (const auto& [name, slot] : slots) {
      if (slot.position == *changed) at_change.emplace_back(name, &slot);
    }
    if (at_change.empty()) continue;

    const std::vector<std::string_view> differing = differing_inputs(l, *check_inputs);
    bool passes = at_change.size() == differing.size();
    for (std::size_t k = 0; k < at_change.size() && passes; ++k) {
      const auto& [name, slot] = at_change[k];
      passes = std::find(differing.begin(), differing.end(), name) != differing.end() &&
               slot_reads_check(l, check_form, name, *slot, *check_inputs);
    }
    for (const auto& [name, slot] : at_change) (passes ? confirmed : rejected).insert(name);
  }
  std::erase_if(slots, [&](const auto& entry) {
    return !confirmed.contains(entry.first) || rejected.contains(entry.first);
  });
}

}  // namespace

std::optional<StructuredForm> read_documented_form(const ModelData& model, const JsonValue& form) {
  const JsonValue* q = form.find("q");
  if (!q || !q->is_string()) return std::nullopt;
  const std::vector<Token> all = tokenize_question(q->as_string());
  const auto [start, end] = structured_span(all);
  StructuredForm learned;
  learned.tokens = copy_tokens(all, start, end);
  learned.unit_marks.assign(learned.tokens.size(), 0);
  const JsonValue* outcome = form.find("outcome");
  if (outcome && outcome->is_string()) learned.outcome = outcome_from_text(outcome->as_string());
  if (learned.outcome != Outcome::Solved) return learned;

  const JsonValue* key = form.find("key");
  const JsonValue* inputs = form.find("inputs");
  if (!key || !key->is_string() || key->as_string().empty() || !inputs || !inputs->is_object()) return std::nullopt;
  learned.key = key->as_string();
  const Learning l{model, find_procedure(model.formulas, learned.key), learned.tokens, *inputs, learned.key};

  LearnedSlots slots = accept_candidates(collect_candidates(l), learned.tokens);
  const JsonValue* checks = form.find("checks");
  if (checks && checks->is_array()) confirm_slots(l, checks->items(), slots);

  for (const auto& [name, value] : inputs->members()) {
    if (const auto slot = slots.find(name); slot != slots.end()) {
      const auto& [position, shape] = slot->second;
      learned.inputs.push_back({name, FormSlot{shape, position}});
      const auto* with_unit = std::get_if<SlotWithUnit>(&shape);
      const auto* to_si = std::get_if<SlotToSi>(&shape);
      const bool has_unit = (with_unit && !with_unit->unit.empty()) || (to_si && !to_si->unit.empty());
      if (const std::optional<UnitRead> unit = has_unit ? read_unit_tokens(learned.tokens, position) : std::nullopt) {
        const std::size_t last = std::min(position + unit->count, learned.tokens.size() - 1);
        std::fill(learned.unit_marks.begin() + position + 1, learned.unit_marks.begin() + last + 1, 1);
      }
    } else if (l.formula) {
      const std::optional<double> si = si_number(value);
      if (!si) return std::nullopt;
      learned.inputs.push_back({name, JsonValue::number(*si)});
    } else {
      learned.inputs.push_back({name, value});
    }
  }
  const JsonValue* target = form.find("target");
  if (target && target->is_string()) learned.target = target->as_string();
  return learned;
}

std::pair<std::size_t, std::size_t> structured_span(const std::vector<Token>& tokens) {
  std::size_t start = 0;
  for (bool removed = true; removed;) {
    removed = false;
    for (const LeadingPhrase& phrase : kLeadingPhrases) {
      if (phrase_applies(phrase, tokens, start)) {
        start += phrase.size();
        removed = true;
        break;
      }
    }
  }
  std::size_t end = tokens.size();
  while (end > start && is_trailing_mark(tokens[end - 1])) --end;
  return {start, end};
}

std::vector<Token> copy_tokens(const std::vector<Token>& tokens, std::size_t start, std::size_t end) {
  return std::vector<Token>(tokens.begin() + static_cast<std::ptrdiff_t>(start),
                            tokens.begin() + static_cast<std::ptrdiff_t>(end));
}

std::optional<NamedInputs> match_form(const StructuredForm& form, const std::vector<Token>& span_tokens) {
  const std::size_t n = form.tokens.size();
  if (span_tokens.size() != n) return std::nullopt;
  if (form.unit_marks.size() != n) abort_computation("a documented form without one unit mark per token");

  std::vector<const FormSlot*> slots;
  for (const FormInput& input : form.inputs) {
    if (const auto* slot = std::get_if<FormSlot>(&input.value)) {
      if (slot->position >= n) abort_computation("a documented form's slot beyond its tokens");
      slots.push_back(slot);
    }
  }
  std::stable_sort(slots.begin(), slots.end(),
                   [](const FormSlot* a, const FormSlot* b) { return a->position < b->position; });

  std::vector<const FormSlot*> here;
  auto next = slots.begin();
  for (std::size_t i = 0; i < n; ++i) {
    here.clear();
    for (; next != slots.end() && (*next)->position == i; ++next) here.push_back(*next);
    const bool agree = here.empty() ? literal_agrees(form.tokens[i], span_tokens[i], form.unit_marks[i] != 0)
                                    : slot_token_fits(form.tokens[i], span_tokens[i], here);
    if (!agree) return std::nullopt;
  }

  NamedInputs named;
  named.reserve(form.inputs.size());
  for (const FormInput& input : form.inputs) {
    const auto* slot = std::get_if<FormSlot>(&input.value);
    if (!slot) {
      named.emplace_back(input.name, input_from_json(std::get<JsonValue>(input.value)));
      continue;
    }
    std::optional<InputValue> value =
        std::visit(SlotReader{form.tokens[slot->position], span_tokens[slot->position]}, slot->shape);
    if (!value) return std::nullopt;
    named.emplace_back(input.name, std::move(*value));
  }
  return named;
}

bool is_symbol_like(const Token& token) {
  if (token.kind != TokenKind::Word || is_stop_word(token.lower)) return false;
  const std::string_view text = token.text;
  if (utf8_length(text) < 3) return true;
  for (std::size_t pos = utf8_width(text, 0); pos < text.size(); pos += utf8_width(text, pos)) {
    // The Uppercase property holds for ASCII A to Z too.
    if (u_hasBinaryProperty(static_cast<UChar32>(utf8_decode(text, pos)), UCHAR_UPPERCASE)) return true;
  }
  return false;
}

std::string without_white_space(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t width = utf8_width(text, pos);
    if (!is_white_space_at(text, pos)) kept.append(text.substr(pos, width));
    pos += width;
  }
  return kept;
}

}  // namespace dwem
