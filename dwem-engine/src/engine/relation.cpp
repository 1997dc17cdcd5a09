// The relation solver: closed forms of the target evaluated, the most
// accurate and determined expression of each chosen, Newton-polished on the
// residual terms, then tested for range, sign, residual and uniqueness. The
// flags kept on the way say why candidates were lost when none survives.
#include "engine/relation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/text_parts.h"
#include "num/number_text.h"

namespace dwem {
namespace {

// As an error bound this means that none is known; solve_relation still accepts a lone root
// carrying it.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kSmallestNormal = 2.2250738585072014e-308;
constexpr int kNewtonSteps = 6;

using Kind = RelationOutcomeKind;

// Whether v breaks the sign word; NaN never does.
bool breaks_sign(std::string_view sign, double v) {
  return (sign == "nonnegative" && v < 0.0) || (sign == "positive" && v <= 0.0);
}

bool is_finite(const ComplexValue& z) { return std::isfinite(z.re) && std::isfinite(z.im); }
double modulus(const ComplexValue& z) { return std::hypot(z.re, z.im); }

ExprValues with_target(const ExprValues& values, const std::string& target, double x) {
  ExprValues all = values;
  all.insert_or_assign(target, x);
  return all;
}

// What the forms of one target left behind.
struct SolveState {
  // bounds[i] is the error bound of roots[i]; try_form appends to both together and solve_relation
  // reads them as a pair.
  std::vector<double> roots;
  std::vector<double> bounds;
  std::vector<double> violating;
  // Negative for a value too small to represent, positive for one too large. A later form
  // overwrites what an earlier one left.
  std::optional<double> out_of_range;  // log10
  std::optional<std::pair<double, double>> wrong_sign_out_of_range;  // sign, log10
  bool unreliable = false;
};

// Newton polishing of x on the residual terms; the polishing bound, with x
// moved to the polished value (or left when polishing is abandoned).
double polish(const Relation& relation, const std::string& target, const ExprValues& values, double& x) {
  const auto sum_at = [&](double t) { return sum_with_error_at(relation.residual_terms, values, target, t); };
  const std::optional<BoundedSum> start = sum_at(x);
  if (!start) return kInf;
  double f = start->value;
  double ef = start->error;
  const double x0 = x;
  double d = std::numeric_limits<double>::quiet_NaN();
  for (int step = 0; step < kNewtonSteps; ++step) {
    // Half-width of the central difference, relative to x: 2e-7 at x = 2. The floor keeps it above
    // zero when x is tiny.
    const double h = std::fmax(std::fabs(x), 1e-300) * 1e-7;
    const std::optional<BoundedSum> above = sum_at(x + h);
    const std::optional<BoundedSum> below = sum_at(x - h);
    // A neighbour that cannot be evaluated leaves no slope, so x goes back to its unpolished
    // value, undoing the steps already accepted.
    if (!above || !below) {
      x = x0;
      return kInf;
    }
    d = (above->value - below->value) / (2.0 * h);
    const double next = x - f / d;
    // Stops once f is within twice its own rounding error, when the slope gives no usable step, or
    // when the step exceeds a thousandth of x. At x = 50 a step above 0.05 is refused, so
    // polishing refines a candidate instead of leaping to a distant root.
    if (f == 0.0 || 2.0 * ef >= std::fabs(f) || d == 0.0 || !std::isfinite(d) || !std::isfinite(next) ||
        std::fabs(next - x) > 0.001 * std::fmax(std::fabs(x), 1e-300)) {
      break;
    }
    const std::optional<BoundedSum> at_next = sum_at(next);
    if (!at_next) {
      x = x0;
      return kInf;
    }
    // A step that does not shrink the residual is not taken, so x, f and ef keep describing the
    // same point.
    if (std::fabs(at_next->value) >= std::fabs(f)) break;
    x = next;
    f = at_next->value;
    ef = at_next->error;
  }
  if (d == 0.0 || !std::isfinite(d)) return kInf;
  // The remaining residual and its rounding error, turned into an error of x through the slope: f
  // = 1e-12, ef = 3e-12 and d = 2 give 2e-12.
  return (ef + std::fabs(f)) / std::fabs(d);
}

// The first variant that is tree-determined with a finite value.
const ExprNode* determined_variant(const RelationForm& form, const ExprValues& values, ComplexValue& value) {
  for (const ExprNode& variant : form.variants) {
    if (!tree_is_determined(variant, values)) continue;
    const ExprResult<ComplexValue> v = eval_expr(variant, values);
    if (v && is_finite(*v)) {
      value = *v;
      return &variant;
    }
  }
  return nullptr;
}

// A form without a finite candidate: its magnitude may still be known.
void note_without_candidate(const RelationForm& form, const ExprValues& values, std::string_view sign,
                            SolveState& state) {
  const ExprNode* node = tree_is_determined(form.form, values) ? &form.form : nullptr;
  if (node == nullptr) {
    for (const ExprNode& variant : form.variants) {
      if (tree_is_determined(variant, values)) {
        node = &variant;
        break;
      }
    }
  }
  if (node == nullptr) {
    if (contains_log1p(form.form)) state.unreliable = true;
    return;
  }
  const std::optional<double> e = log10_magnitude(*node, values);
  if (!e || !(*e > 307.0)) return;
  const std::optional<int> s = known_sign(*node, values);
  // An overflow of unknown sign can be called neither too large nor impossible, so it counts as
  // unreliable.
  if (!s) {
    state.unreliable = true;
  } else if ((sign == "nonnegative" && *s < 0) || (sign == "positive" && *s <= 0)) {
    state.wrong_sign_out_of_range = std::pair{static_cast<double>(*s), *e};
  } else {
    state.out_of_range = *e;
  }
}

// Takes one form from evaluation to an accepted root: find a finite candidate, trade it for a
// better equivalent, sort out zeros and underflow, polish, then test sign, residual and
// duplicates. Some early returns leave their reason in `state`, others drop the form silently.
void try_form(const Relation& relation, const std::string& target, const ExprValues& values, std::string_view sign,
              const RelationForm& form, SolveState& state) {
  // A form that fails outright is skipped along with its variants; only one that evaluates to
  // something not finite goes on to look for a substitute.
  const ExprResult<ComplexValue> direct = eval_expr(form.form, values);
  if (!direct) return;
  // The candidate: the form itself, else its alternative or a finite variant.
  const ExprNode* node = nullptr;
  ComplexValue z;
  if (is_finite(*direct)) {
    node = &form.form;
    z = *direct;
  } else {
    const ExprNode* variant = nullptr;
    ComplexValue variant_value;
    for (const ExprNode& w : form.variants) {
      const ExprResult<ComplexValue> v = eval_expr(w, values);
      if (v && is_finite(*v)) {
        variant = &w;
        variant_value = *v;
        break;
      }
    }
    const ExprResult<ComplexValue> alt =
        form.alt ? eval_expr(*form.alt, values) : ExprResult<ComplexValue>(ExprFailure{""});
    if (alt && is_finite(*alt)) {
      node = &*form.alt;
      z = *alt;
    } else if (variant != nullptr) {
      node = variant;
      z = variant_value;
    } else {
      note_without_candidate(form, values, sign, state);
      return;
    }
  }
  // The most accurate of the equivalent expressions; ties keep the earlier.
  for (const ExprNode& w : form.variants) {
    // Bounds are taken anew for `node` in each round because the round before may have replaced
    // it. Relative errors are compared: 1e-6 on a value of 1 loses to 1e-15 on an equivalent.
    const ExprResult<BoundedValue> bn = eval_expr_with_error(*node, values);
    const ExprResult<BoundedValue> bw = eval_expr_with_error(w, values);
    if (!bn || !bw || !std::isfinite(bw->re) || !std::isfinite(bw->im)) continue;
    const double mod_z = modulus(z);
    const double mod_w = std::hypot(bw->re, bw->im);
    if (!(mod_w > 0.0)) continue;
    // A zero counts as infinitely inaccurate, so a nonzero variant with a finite bound replaces
    // it.
    const double r_n = mod_z == 0.0 ? kInf : bn->error / mod_z;
    const double r_w = bw->error / mod_w;
    if (r_n > r_w) {
      node = &w;
      z = {bw->re, bw->im};
    }
  }
  // Being determined outranks accuracy: an undetermined choice gives way to the first determined
  // finite variant, even one with a larger error bound.
  if (!tree_is_determined(*node, values)) {
    ComplexValue value;
    if (const ExprNode* variant = determined_variant(form, values, value)) {
      node = variant;
      z = value;
    }
  }
  // A nonzero subnormal value is out of range.
  if (z.im == 0.0 && z.re != 0.0 && std::fabs(z.re) < kSmallestNormal) {
    state.out_of_range = std::log10(std::fabs(z.re));
    return;
  }
  if (z.re == 0.0 && z.im == 0.0) {
    if (!tree_is_determined(*node, values) && contains_log1p(*node)) {
      const auto determined = [&](const ExprNode& w) { return tree_is_determined(w, values); };
      if (!determined(form.form) && std::none_of(form.variants.begin(), form.variants.end(), determined)) {
        state.unreliable = true;
        return;
      }
      if (sign == "positive") {
        // A positive target cannot be zero, so either the form's magnitude shows an underflow, for
        // example an exponent of -320, or the zero is put down to lost digits.
        const std::optional<double> e = log10_magnitude(form.form, values);
        if (e && *e < -307.0) {
          state.out_of_range = *e;
        } else {
          state.unreliable = true;
        }
        return;
      }
    }
    // Without this a positive target that underflowed would fail the sign test below and be
    // reported as impossible rather than too small.
    const std::optional<double> e = log10_magnitude(*node, values);
    if (sign == "positive" && e && *e < -307.0) {
      state.out_of_range = *e;
      return;
    }
  }
  // Complex arithmetic can leave small imaginary parts on real results. The tolerance is relative
  // above 1 and absolute below: 2 + 1e-10i passes as 2, while 2 + 0.001i is dropped without a
  // flag.
  if (std::fabs(z.im) > 1e-9 * std::fmax(std::fabs(z.re), 1.0)) return;
  // Adding 0.0 turns a negative zero into a positive one.
  double x = z.re + 0.0;

  double polish_bound = kInf;
  const ExprResult<BoundedValue> bounded = eval_expr_with_error(*node, values);
  // An error as large as the value leaves not even its sign certain. Such a value becomes zero and
  // skips polishing; the sign test then rejects it for a positive target, while others may keep
  // zero with the form's bound.
  if (bounded && x != 0.0 && bounded->error >= std::fabs(x)) {
    x = 0.0;  // cannot be told from zero
  } else if (x != 0.0) {
    polish_bound = polish(relation, target, values, x);
  }

  if (breaks_sign(sign, x)) {
    state.violating.push_back(x);
    return;
  }
  // A closed form can yield values that do not satisfy the relation, such as a root brought in by
  // squaring, so x is put back into the whole relation.
  const std::optional<RelationResidual> residual = relation_residual(relation, with_target(values, target, x));
  if (!residual || !residual_passes(*residual)) return;
  for (const double root : state.roots) {
    // Different forms may reach one root with different last digits. Near 3, values up to 3e-6
    // apart count as one, and the first found stays with its bound.
    if (std::fabs(x - root) <= 1e-6 * std::fmax(std::fabs(root), 1.0)) return;
  }
  const double node_bound = bounded ? bounded->error : kInf;
  state.roots.push_back(x);
  state.bounds.push_back(std::fmin(node_bound, polish_bound));
}

std::string floor_text(double log10) {
  // Room for any finite double written without an exponent, at most 309 digits and a sign.
  // Rounding is downward: -310.4 becomes -311.
  char digits[400];
  const auto end = std::to_chars(digits, digits + sizeof digits, std::floor(log10), std::chars_format::fixed, 0).ptr;
  return std::string(digits, end);
}

}  // namespace

const RelationSymbol* find_symbol(const Relation& relation, std::string_view name) {
  for (const RelationSymbol& symbol : relation.order) {
    if (symbol.name == name) return &symbol;
  }
  return nullptr;
}

// Known values are checked first, so an impossible input is reported before any form is tried.
// Every form of the target is then run, since a second distinct root changes the answer.
RelationOutcome solve_relation(const Relation& relation, const std::string& target, const ExprValues& values) {
  RelationOutcome outcome;
  outcome.symbol = target;
  for (const RelationSymbol& symbol : relation.order) {
    const auto known = values.find(symbol.name);
    if (known != values.end() && breaks_sign(symbol.sign, known->second)) {
      outcome.kind = Kind::InputSignViolated;
      outcome.symbol = symbol.name;
      outcome.value = known->second;
      return outcome;
    }
  }
  const RelationSymbol* target_symbol = find_symbol(relation, target);
  const std::string_view sign = target_symbol ? std::string_view(target_symbol->sign) : std::string_view("any");
  const auto forms = relation.forms.find(target);
  if (forms == relation.forms.end() || forms->second.empty()) {
    outcome.kind = Kind::NoRealValue;
    return outcome;
  }
  SolveState state;
  for (const RelationForm& form : forms->second) try_form(relation, target, values, sign, form, state);

  if (state.roots.size() == 1) {
    const double x = state.roots.front();
    const double b = state.bounds.front();
    // The root stands when its bound is unknown or smaller than its size. With x = 1e-12 and b =
    // 1e-9 zero cannot be ruled out: a positive target then has no admissible value, and any other
    // gets zero.
    if (!std::isfinite(b) || b < std::fabs(x)) {
      outcome.kind = Kind::Found;
      outcome.value = x;
      outcome.bound = b;
    } else if (sign == "positive") {
      outcome.kind = Kind::NoAdmissibleValue;
      outcome.values = {0.0};
    } else {
      outcome.kind = Kind::Found;
      outcome.value = 0.0;
      outcome.bound = b;
    }
  } else if (state.roots.size() > 1) {
    outcome.kind = Kind::SeveralValues;
    outcome.values = std::move(state.roots);
  } else if (state.out_of_range) {
    // With no root, range findings come before unreliability, and values of the wrong sign are
    // reported only if no form left another flag.
    outcome.kind = Kind::OutOfRange;
    outcome.log10 = *state.out_of_range;
  } else if (state.wrong_sign_out_of_range) {
    outcome.kind = Kind::OutOfRangeWrongSign;
    outcome.sign = state.wrong_sign_out_of_range->first;
    outcome.log10 = state.wrong_sign_out_of_range->second;
  } else if (state.unreliable) {
    outcome.kind = Kind::Unreliable;
  } else if (!state.violating.empty()) {
    outcome.kind = Kind::NoAdmissibleValue;
    outcome.values = std::move(state.violating);
  } else {
    outcome.kind = Kind::NoRealValue;
  }
  return outcome;
}

// The size of the summed terms is divided by the sum of their moduli, or by that of the bounding
// expressions if larger. Terms 5 and -5.000001 with no larger bounding sum give 1e-6 over about
// 10, a residual near 1e-7.
std::optional<RelationResidual> relation_residual(const Relation& relation, const ExprValues& values) {
  ComplexValue sum;
  double moduli = 0.0;
  double errors = 0.0;
  for (const ExprNode& term : relation.residual_terms) {
    const ExprResult<BoundedValue> v = eval_expr_with_error(term, values);
    if (!v || !std::isfinite(v->re) || !std::isfinite(v->im)) return std::nullopt;
    sum.re += v->re;
    sum.im += v->im;
    moduli += std::hypot(v->re, v->im);
    errors += v->error;
  }
  double bounded = 0.0;
  for (const ExprNode& term : relation.residual_bounded) {
    const ExprResult<ComplexValue> v = eval_expr(term, values);
    if (!v || !is_finite(*v)) return std::nullopt;
    bounded += modulus(*v);
  }
  const double scale = std::isnan(bounded) || moduli > bounded ? moduli : bounded;
  if (scale > 0.0) return RelationResidual{modulus(sum) / scale, errors / scale};
  // Here every term is zero, so the relation holds exactly and a division by zero is avoided.
  return RelationResidual{};
}

// The second test admits a residual that rounding can explain: 3e-8 passes with an error of 1e-8
// and fails with 5e-9.
bool residual_passes(const RelationResidual& residual) {
  return residual.residual <= 1e-9 || residual.residual <= 4.0 * residual.error;
}

std::string value_with_unit_text(double x, const std::optional<std::string>& unit) {
  return unit ? format_g(x, 4) + " " + *unit : format_g(x, 4);
}

std::string explain_relation_outcome(const Relation& relation, const ModelData& model, const RelationOutcome& outcome,
                                     const std::map<std::string, std::string, std::less<>>& given_text) {
  const RelationSymbol* symbol = find_symbol(relation, outcome.symbol);
  if (symbol == nullptr) return "";
  const std::string desc = symbol->desc.empty() ? blanks_for_underscores(symbol->kind) : symbol->desc;
  const std::string& name = symbol->name;
  // Stays empty for a kind the model lacks, an empty unit or "1", and the number is then printed
  // alone.
  std::optional<std::string> unit;
  if (const auto kind = model.kinds.find(symbol->kind);
      kind != model.kinds.end() && !kind->second.unit.empty() && kind->second.unit != "1") {
    unit = kind->second.unit;
  }
  const std::string suffix = unit ? " " + *unit : "";
  const std::string sign_words = symbol->sign == "positive"      ? "greater than zero"
                                 : symbol->sign == "nonnegative" ? "zero or more"
                                                                 : "valid";
  const std::string hint = "These inputs cannot all hold at once: check each value and its unit.";
  const std::string named = desc + " (" + name + ")";
  switch (outcome.kind) {
    case Kind::Found: return "";
    case Kind::InputSignViolated: {
      const auto given = given_text.find(name);
      const std::string value = given != given_text.end() ? given->second : value_with_unit_text(outcome.value, unit);
      return named + " must be " + sign_words + ", but it was given as " + value + ". Check this input.";
    }
    case Kind::NoAdmissibleValue:
      if (outcome.values.empty()) return "";
      return "with these inputs, " + named + " would come out as " +
             value_with_unit_text(outcome.values.front(), unit) + ", which is impossible: it must be " + sign_words +
             ". " + hint;
    case Kind::NoRealValue:
      return "with these inputs, no real value of " + named +
             " satisfies the formula (it would need, for example, the square root or logarithm of a negative number, "
             "or a division by zero). " + hint;
    case Kind::SeveralValues: {
      if (outcome.values.empty()) return "";
      std::string listed;
      for (std::size_t i = 0; i < outcome.values.size(); ++i) {
        if (i > 0) listed += ", ";
        listed += value_with_unit_text(outcome.values[i], unit);
      }
      return "these inputs allow " + std::to_string(outcome.values.size()) + " values of " + named + ": " + listed +
             ". The formula alone cannot choose between them; use a capability or a condition that tells them apart.";
    }
    case Kind::OutOfRange:
      // The sign of the exponent tells underflow from overflow; both arrive under the same kind.
      if (outcome.log10 < 0.0) {
        return "with these inputs, " + named + " comes out at about 1e" + floor_text(outcome.log10) + suffix +
               ", smaller than the smallest number this program can represent (about 1e-308): it is effectively zero.";
      }
      return "with these inputs, " + named + " comes out at about 1e" + floor_text(outcome.log10) + suffix +
             ", larger than the largest number this program can represent (about 1e308).";
    case Kind::Unreliable:
      return "with these inputs " + named +
             " cannot be computed reliably: nearly equal quantities cancel in the formula and no digit of the result "
             "survives in double precision. Check each value and its unit.";
    case Kind::OutOfRangeWrongSign:
      return "with these inputs, " + named + " would come out at about " + (outcome.sign < 0.0 ? "-" : "") + "1e" +
             floor_text(outcome.log10) + suffix + ", which is impossible: it must be " + sign_words + ". " + hint;
  }
  // Reached only by a kind outside the enumeration; with no default label, compilers can warn when
  // a new kind lacks its case.
  return "";
}

}  // namespace dwem
