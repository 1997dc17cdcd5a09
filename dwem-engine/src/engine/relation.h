// Solving a formula capability's relation for one of its quantities from the
// closed forms the pack gives for it: each candidate is evaluated, the most
// accurate equivalent expression chosen, polished by a few Newton steps on the
// relation's residual and judged admissible (real, representable, reliably
// computed, of its symbol's sign, satisfying the residual test). Exactly one
// surviving value is the answer; there is no numeric root search.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expr/expr.h"
#include "pack/pack.h"

namespace dwem {

enum class RelationOutcomeKind : unsigned char {
  Found,                // value, bound (may be +infinity)
  InputSignViolated,    // a known value breaks its own symbol's sign word: symbol, value
  NoAdmissibleValue,    // every value found breaks the target's sign word: values in the order found
  NoRealValue,          // no closed form gave a usable value
  SeveralValues,        // two or more distinct admissible values, in the order found
  OutOfRange,           // the magnitude lies outside double range: log10 of it
  Unreliable,           // no closed form could be evaluated reliably
  OutOfRangeWrongSign,  // overflows, and its known sign (+1 or -1) breaks the sign word: sign, log10
};

struct RelationOutcome {
  RelationOutcomeKind kind = RelationOutcomeKind::NoRealValue;
  std::string symbol;  // the target, except for InputSignViolated
  double value = 0.0;
  double bound = 0.0;
  std::vector<double> values;
  double log10 = 0.0;
  double sign = 0.0;
};

// The relation's symbol of that name; null when it has none.
const RelationSymbol* find_symbol(const Relation& relation, std::string_view name);

// `values` holds every known quantity in SI units, never the target.
RelationOutcome solve_relation(const Relation& relation, const std::string& target, const ExprValues& values);

// The relation's relative residual and relative rounding error over a complete
// set of values; none when a residual expression fails or is not finite.
struct RelationResidual {
  double residual = 0.0;
  double error = 0.0;
};
std::optional<RelationResidual> relation_residual(const Relation& relation, const ExprValues& values);

// The residual test: at most 1e-9, or at most 4 times the relative error (NaN fails).
bool residual_passes(const RelationResidual& residual);

// The English explanation of an outcome other than Found, for the formula
// path's message; empty when the outcome's symbol is not a quantity of the
// relation. `given_text` is symbol to the text of its value as given.
std::string explain_relation_outcome(const Relation& relation, const ModelData& model, const RelationOutcome& outcome,
                                     const std::map<std::string, std::string, std::less<>>& given_text);

// format_g(x, 4), then a blank and the unit when there is one.
std::string value_with_unit_text(double x, const std::optional<std::string>& unit);

}  // namespace dwem
