// The formula path: given values read into SI by the quantity they name, the
// target resolved or chosen, defaults applied, missing quantities reported
// with an example call, the relation solved, the value re-checked against the
// residual and refused when cancellation leaves it too uncertain.
#include "engine/formula.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "base/case_map.h"
#include "base/text_parts.h"
#include "base/utf8.h"
#include "coerce/quantity.h"
#include "engine/relation.h"
#include "num/number_text.h"
#include "py/text.h"
#include "units/units.h"

namespace dwem {
namespace {

using GivenText = std::map<std::string, std::string, std::less<>>;

// The one symbol that passes, or none when none or several do.
template <class Test>
std::optional<std::string> single_symbol(const Relation& relation, Test test) {
  const RelationSymbol* found = nullptr;
  for (const RelationSymbol& symbol : relation.order) {
    if (!test(symbol)) continue;
    // A second match ends the search with nothing, so an ambiguous name is refused instead of
    // going to whichever symbol comes first in the relation.
    if (found != nullptr) return std::nullopt;
    found = &symbol;
  }
  if (found == nullptr) return std::nullopt;
  return found->name;
}

template <class Test>
bool any_symbol(const Relation& relation, Test test) {
  return std::any_of(relation.order.begin(), relation.order.end(), test);
}

// "v (speed, m/s), g (acceleration/gravity, m/s^2)"
std::string symbol_list(const Relation& relation, const ModelData& model) {
  std::vector<std::string> entries;
  for (const RelationSymbol& symbol : relation.order) {
    // The role "plain" is not shown; other roles follow the kind after a slash, the form that
    // resolve_symbol splits.
    const std::string role = symbol.role == "plain" ? "" : "/" + symbol.role;
    entries.push_back(symbol.name + " (" + blanks_for_underscores(symbol.kind) + role + ", " +
                      kind_unit_text(model, symbol.kind) + ")");
  }
  return join(entries, ", ");
}

// The target's description, or its kind in words.
std::string symbol_phrase(const RelationSymbol& symbol) {
  return symbol.desc.empty() ? blanks_for_underscores(symbol.kind) : symbol.desc;
}

// A given value as the messages quote it: "1", the unit of a bare number of
// a dimensionless quantity, counts as no unit.
std::string given_text(const SiQuantity& quantity) {
  const std::string number = format_g(quantity.number, 6);
  if (trim_white_space(quantity.unit) == "1") return number;
  // With an empty unit the joined text ends in a blank, which the outer trim removes.
  return std::string(trim_white_space(number + " " + std::string(quantity.unit)));
}

// Working state of one call.
struct FormulaState {
  ExprValues si_values;
  std::vector<std::string> si_order;
  GivenText given_text;
  std::vector<std::string> assumptions;

  void store(const std::string& symbol, double value, std::string text) {
    // This test must come before the insertion, or no symbol would enter si_order. Storing a
    // symbol again replaces its value and text but keeps its first position.
    if (!si_values.contains(symbol)) si_order.push_back(symbol);
    si_values.insert_or_assign(symbol, value);
    given_text.insert_or_assign(symbol, std::move(text));
  }

  std::vector<SiValue> si() const {
    std::vector<SiValue> list;
    // The lookup needs no check, because store puts each name of si_order into si_values as well.
    for (const std::string& symbol : si_order) list.push_back({symbol, si_values.find(symbol)->second});
    return list;
  }
};

SolveResult solver_failure(Outcome outcome, std::string message, const std::string& target, const FormulaState& state) {
  // The failure still carries the target and the SI values gathered so far, defaults included, so
  // the caller can see what was tried.
  SolveResult result = fail_result(outcome, std::move(message));
  result.solved_for = target;
  result.si = state.si();
  return result;
}

Outcome outcome_code(RelationOutcomeKind kind) {
  switch (kind) {
    case RelationOutcomeKind::SeveralValues: return Outcome::Ambiguous;
    case RelationOutcomeKind::OutOfRange:
    case RelationOutcomeKind::Unreliable: return Outcome::OutOfScope;
    // Kinds not listed above, NoRealValue among them, are blamed on the input.
    default: return Outcome::InvalidInput;
  }
}

// Refuses a trusted value whose relative bound leaves fewer than five certain digits.
std::optional<SolveResult> cancellation_result(const Relation& relation, const ModelData& model,
                                               const RelationSymbol& target, double x, double relative,
                                               const FormulaState& state) {
  if (!(relative > 1e-5)) return std::nullopt;
  // The count is the whole part of -log10 of the bound: 3e-4 gives 3.52, so 3 digits, and 0.02
  // gives 1.69, so 1. A bound of 5 gives a negative count, which is raised to 0.
  double digits = std::floor(-std::log10(relative));
  if (!(digits >= 0.0)) digits = 0.0;
  const std::string desc = symbol_phrase(target);
  std::string unit = kind_unit_text(model, target.kind);
  const std::string suffix = unit.empty() || unit == "1" ? "" : " " + unit;
  const std::string advice =
      " Give the inputs with more significant digits, or check that they are not almost equal by mistake.";
  std::string message;
  // With one certain digit or none the value is not quoted at all; with more, the message shows it
  // to six digits next to the number that are certain.
  if (digits <= 1.0) {
    message = relation.name + ": with these inputs " + desc + " (" + target.name +
              ") cannot be computed reliably: nearly equal quantities cancel in the formula." + advice;
  } else {
    const auto certain = static_cast<unsigned long long>(digits);
    message = relation.name + ": with these inputs only about " + std::to_string(certain) + " significant digits of " +
              desc + " (" + target.name + ") are certain (nearly equal quantities cancel in the formula): " + desc +
              " \u2248 " + format_g(x, 6) + suffix + "." + advice;
  }
  return solver_failure(Outcome::OutOfScope, std::move(message), target.name, state);
}

SolveResult finish_found(const Relation& relation, const ModelData& model, const RelationSymbol& target, double x,
                         double bound, FormulaState& state) {
  // The target is set in a copy, so state.si_values keeps only the inputs and defaults that the
  // result reports.
  ExprValues all = state.si_values;
  all.insert_or_assign(target.name, x);
  const std::optional<RelationResidual> residual = relation_residual(relation, all);
  if (!residual) {
    RelationOutcome none;
    none.kind = RelationOutcomeKind::NoRealValue;
    none.symbol = target.name;
    return solver_failure(Outcome::InvalidInput,
                          relation.name + ": " + explain_relation_outcome(relation, model, none, state.given_text),
                          target.name, state);
  }
  // Two independent conditions: the value has to satisfy the relation numerically, and the
  // relation's own dimensions have to agree.
  const bool trusted = residual_passes(*residual) && relation.dimensions_consistent;
  // A value of exactly zero has no relative bound; it counts as 0 here, so zero is never refused
  // for cancellation.
  const double relative = x != 0.0 ? bound / std::fabs(x) : 0.0;
  if (trusted) {
    if (std::optional<SolveResult> refused = cancellation_result(relation, model, target, x, relative, state)) {
      return std::move(*refused);
    }
  }
  if (!relation.requires_.empty()) {
    std::vector<std::string> situations;
    for (const std::string& tag : relation.requires_) situations.push_back(blanks_for_underscores(tag));
    state.assumptions.push_back("the situation is: " + join(situations, ", "));
  }
  SolveResult result;
  // An untrusted value is withheld: the outcome is an internal error without a value, although the
  // phrase, equation and input records below are still filled in.
  result.outcome = trusted ? Outcome::Solved : Outcome::InternalError;
  if (trusted) result.value = x;
  result.si = state.si();
  result.phrase = symbol_phrase(target);
  // The assumptions are moved out, so anything to be added has to be pushed before this point. The
  // values, order and texts in state are still read below.
  result.assumptions = std::move(state.assumptions);
  result.name = ResultText::of(relation.name);
  result.equation = ResultText::of(relation.equation);
  // The records follow the order of storing: given inputs first, then defaults, whose text starts
  // with "default: ".
  for (const std::string& symbol : state.si_order) {
    InputRecord& record = result.input_records.emplace_back();
    record.symbol = symbol;
    if (const RelationSymbol* s = find_symbol(relation, symbol)) record.unit = kind_unit_text(model, s->kind);
    record.value = state.si_values.find(symbol)->second;
    if (const auto text = state.given_text.find(symbol); text != state.given_text.end()) record.text = text->second;
  }
  result.unit = kind_unit_text(model, target.kind);
  result.solved_for = target.name;
  result.target = target.name;
  return result;
}

}  // namespace

std::optional<std::string> resolve_symbol(const Relation& relation, const ModelData& model, std::string_view text) {
  // The exact name is tried first, on the text as passed, before any change of case or blanks.
  // Symbols that differ only in case thus stay distinct.
  if (const RelationSymbol* exact = find_symbol(relation, text)) return exact->name;
  std::string q = blanks_for_underscores(lower_case(trim_white_space(text)));
  // A text with a slash is settled here and never tried as a label or description. Kind and role
  // are compared as written, without trimming or lowering. "speed/" has nothing after the slash,
  // so it asks for the role "plain".
  if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
    const std::string_view kind = text.substr(0, slash);
    const std::string_view role = slash + 1 < text.size() ? text.substr(slash + 1) : std::string_view("plain");
    return single_symbol(relation, [&](const RelationSymbol& s) { return s.kind == kind && s.role == role; });
  }
  // Kinds are compared in their underscore form: "Heat Capacity" becomes "heat capacity" in q and
  // "heat_capacity" in k.
  std::string k = q;
  std::replace(k.begin(), k.end(), ' ', '_');
  const auto of_kind = [&](const RelationSymbol& s) { return s.kind == k; };
  // When several symbols share the kind this finds none, and the label lookup below can still tell
  // them apart by role.
  if (std::optional<std::string> by_kind = single_symbol(relation, of_kind)) return by_kind;
  if (const auto label = model.labels.find(q); label != model.labels.end()) {
    const Label& l = label->second;
    const auto same_label = [&](const RelationSymbol& s) { return s.kind == l.kind && s.role == l.role; };
    // Once some symbol has both the label's kind and its role, that match is final, even if it is
    // ambiguous. Only when none has the role does the kind alone decide.
    if (any_symbol(relation, same_label)) return single_symbol(relation, same_label);
    return single_symbol(relation, [&](const RelationSymbol& s) { return s.kind == l.kind; });
  }
  return single_symbol(relation, [&](const RelationSymbol& s) { return !s.desc.empty() && lower_case(s.desc) == q; });
}

SolveResult solve_formula(const ModelData& model, const Relation& relation, const NamedInputs& inputs,
                          const std::optional<std::string>& target_text) {
  const std::string symbols = symbol_list(relation, model);
  FormulaState state;
  for (const auto& [name, raw] : inputs) {
    const std::optional<std::string> symbol = resolve_symbol(relation, model, name);
    if (!symbol) {
      return fail_result(Outcome::InvalidInput,
                         "'" + name + "' is not an input of " + relation.key + ". It takes: " + symbols + ".");
    }
    // resolve_symbol returns only names of this relation's symbols, so the result of find_symbol
    // is used without a check.
    const auto kind = model.kinds.find(find_symbol(relation, *symbol)->kind);
    // A quantity of a kind the model lacks cannot be read: the pack is inconsistent.
    if (kind == model.kinds.end()) return internal_error_result();
    // No pre-read unit is passed, so even the kind's own unit is parsed again for each input.
    const std::variant<SiQuantity, QuantityFailure> read = read_si_quantity(raw, kind->second);
    if (const QuantityFailure* failure = std::get_if<QuantityFailure>(&read)) {
      if (failure->other_dimension) return other_dimension_result(name, kind->second, failure->unit);
      return unreadable_quantity_result(name, raw, kind->second);
    }
    const SiQuantity& quantity = std::get<SiQuantity>(read);
    // The value is stored under the resolved symbol, not the name the caller used, so the later
    // steps deal with one spelling only.
    state.store(*symbol, quantity.si, given_text(quantity));
  }

  std::optional<std::string> target;
  // The target is resolved before defaults are applied, so that a default cannot fill the quantity
  // being asked for.
  if (target_text) {
    target = resolve_symbol(relation, model, *target_text);
    if (!target) {
      return fail_result(Outcome::InvalidInput, "target '" + *target_text + "' is not a quantity of " + relation.key +
                                                    ". It has: " + symbols + ".");
    }
    if (state.si_values.contains(*target)) {
      return fail_result(Outcome::InvalidInput, *target + " is given as an input and asked for as the target.");
    }
  }

  // This replaces the whole list, so it has to come before the defaults add theirs.
  state.assumptions = relation.assumptions;
  for (const RelationSymbol& symbol : relation.order) {
    // Given values take precedence over defaults. When no target was asked for, the comparison
    // with the empty optional is false, so defaults fill what they can and the target is chosen
    // from what is left.
    if (!symbol.default_ || state.si_values.contains(symbol.name) || symbol.name == target) continue;
    const UnitResult unit = parse_unit(symbol.default_->unit);
    // A default whose unit does not read is skipped, and its symbol then counts as missing.
    // Otherwise the value is converted: 25 with factor 1 and offset 273.15 is stored as 298.15.
    if (!unit.ok()) continue;
    const std::string assumption = symbol.default_->assumption.value_or("");
    // A default's value is in its own unit, offset included.
    state.store(symbol.name, symbol.default_->value * unit.value().factor + unit.value().offset,
                "default: " + assumption);
    state.assumptions.push_back(symbol.default_->assumption ? assumption : "default " + symbol.name);
  }

  std::vector<std::string> missing;
  for (const RelationSymbol& symbol : relation.order) {
    if (!state.si_values.contains(symbol.name)) missing.push_back(symbol.name);
  }
  if (!target) {
    // A sole missing quantity is the target. With several missing, the left-hand side is taken if
    // it is one of them; otherwise the target stays unset and the call ends in a request for
    // inputs.
    if (missing.size() == 1) {
      target = missing.front();
    } else if (std::find(missing.begin(), missing.end(), relation.lhs) != missing.end()) {
      target = relation.lhs;
    }
  }
  if (missing.empty()) {
    return fail_result(Outcome::InvalidInput, "every quantity of " + relation.key +
                                                  " is given; leave out the one to compute (or pass target=).");
  }
  std::vector<std::string> needs;
  for (const std::string& name : missing) {
    // The target is missing by nature and is not requested. Without a target nothing is skipped,
    // so all missing quantities are listed.
    if (name == target) continue;
    const RelationSymbol& symbol = *find_symbol(relation, name);
    needs.push_back(name + " (" + (symbol.desc.empty() ? symbol.kind : symbol.desc) + ", " +
                    kind_unit_text(model, symbol.kind) + ")");
  }
  if (!target || !needs.empty()) {
    // The example lists each symbol except the one to compute, including those already given. For
    // a relation of v, d and t with left-hand side v and no inputs, v becomes the target, d and t
    // are needed, and the example shows d and t.
    const std::string& left_out = target ? *target : relation.lhs;
    std::vector<std::string> example;
    for (const RelationSymbol& symbol : relation.order) {
      if (symbol.name != left_out) example.push_back(symbol.name + "='... " + kind_unit_text(model, symbol.kind) + "'");
    }
    return fail_result(Outcome::NeedsInput, relation.key + " needs " + join(needs, ", ") + ". Example: solve(" +
                                                str_repr(relation.key) + ", " + join(example, ", ") + ").");
  }

  // From here the target is set and all other quantities have SI values, from the inputs or from
  // defaults.
  const RelationOutcome outcome = solve_relation(relation, *target, state.si_values);
  if (outcome.kind != RelationOutcomeKind::Found) {
    // The explanation quotes the inputs from given_text, so the caller sees the numbers and units
    // as entered, not their SI values.
    return solver_failure(outcome_code(outcome.kind),
                          relation.name + ": " + explain_relation_outcome(relation, model, outcome, state.given_text),
                          *target, state);
  }
  const RelationSymbol* target_symbol = find_symbol(relation, *target);
  // The target is a quantity of the relation: resolved to one, or missing from its order.
  if (target_symbol == nullptr) return internal_error_result();
  return finish_found(relation, model, *target_symbol, outcome.value, outcome.bound, state);
}

}  // namespace dwem
