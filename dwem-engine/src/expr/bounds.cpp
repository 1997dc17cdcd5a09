// Expression values with a bound on their accumulated rounding error, and
// the checks the formula solver builds on them: is a value told apart from
// zero, is the order of magnitude of a tree known, and the residual sum at a
// trial value. The bounds follow first-order propagation rules per node kind;
// they are not interval arithmetic.
#include <cmath>
#include <limits>

#include "expr/expr.h"

namespace dwem {
namespace {

// Marks an error as unbounded. The checks further down require a finite error, so a value carrying
// it counts as undetermined.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Relative rounding charged per operation, a full spacing of doubles at 1.0, which is twice the
// worst case of one correctly rounded step.
constexpr double kUnit = 2.220446049250313e-16;           // 2^-52
constexpr double kFunctionUnit = 4.440892098500626e-16;   // 2^-51
// Floor for divisors below: its reciprocal, about 4.5e307, is still finite, so a vanishing
// derivative denominator gives a huge factor and not infinity.
constexpr double kSmallestNormal = 2.2250738585072014e-308;
constexpr double kLn10 = 2.302585092994046;
constexpr double kTwoE = 5.43656365691809;

// hypot keeps the squares from overflowing, so parts near 1e200 still give a finite modulus.
double modulus(const ComplexValue& z) { return std::hypot(z.re, z.im); }
double modulus(const BoundedValue& v) { return std::hypot(v.re, v.im); }

// A product step as eval_expr takes it: real factors keep the product real.
ComplexValue multiply(ComplexValue v, ComplexValue item) {
  if (v.im == 0.0 && item.im == 0.0) return {v.re * item.re, 0.0};
  // The operand order matches the product step in eval.cpp; changing one without the other could
  // make the two evaluations differ in their last bits.
  return {v.re * item.re - v.im * item.im, item.re * v.im + v.re * item.im};
}

// Factors are evaluated first because a zero factor's bound needs the moduli of all the others.
// For 2 ± 0.1 times 4 ± 0.2 the relative errors add to 0.1, giving 8 ± 0.8. For 0 ± 0.1 times 3 ±
// 0.3 only the absolute part counts, giving 0 ± 0.3. Rounding comes on top in both.
ExprResult<BoundedValue> bounded_product(const ExprNode& node, const ExprValues& values) {
  std::vector<BoundedValue> items;
  items.reserve(node.items.size());
  for (const ExprNode& item : node.items) {
    ExprResult<BoundedValue> v = eval_expr_with_error(item, values);
    if (!v) return v;
    items.push_back(*v);
  }
  ComplexValue product{1.0, 0.0};
  for (const BoundedValue& item : items) product = multiply(product, {item.re, item.im});
  // A factor that may be zero carries its bound through the other factors'
  // moduli; the others add relative errors.
  double relative = 0.0;
  double absolute = 0.0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const double m = modulus(items[i]);
    if (m > 0.0) {
      relative += items[i].error / m;
    } else {
      double others = 1.0;
      for (std::size_t j = 0; j < items.size(); ++j) {
        if (j != i) others *= modulus(items[j]);
      }
      absolute += items[i].error * others;
    }
  }
  return BoundedValue{product.re, product.im, absolute + (relative + kUnit) * modulus(product)};
}

ExprResult<BoundedValue> bounded_power(const ExprNode& node, const ExprValues& values) {
  ExprResult<BoundedValue> base = eval_expr_with_error(node.base(), values);
  if (!base) return base;
  ExprResult<BoundedValue> exponent = eval_expr_with_error(node.exponent(), values);
  if (!exponent) return exponent;
  const ComplexValue b{base->re, base->im};
  const ComplexValue e{exponent->re, exponent->im};
  const ComplexValue p = complex_pow(b, e);
  const double mod_b = modulus(b);
  // A negative power of a base that may be zero is unbounded.
  if (e.re < 0.0 && mod_b <= base->error) return BoundedValue{p.re, p.im, kInf};
  const double mod_p = modulus(p);
  double error = mod_p * kUnit;
  if (mod_b > 0.0) {
    // First-order change of b^e: the exponent's error is scaled by |log b| and the base's relative
    // error by |e|, both times the result's modulus. A base of 10 ± 0.1 squared gives 100 ± 2.
    error += (exponent->error * std::fabs(std::log(mod_b)) + base->error * modulus(e) / mod_b) * mod_p;
  } else if (mod_b == 0.0 && base->error > 0.0) {
    // At a zero base the derivative rule would divide by zero, so the bound is the base's error
    // raised to the power: 1e-8 under a square root becomes 1e-4. Negative exponents have already
    // returned above.
    error += std::pow(base->error, std::fmax(e.re, 0.0));
  }
  return BoundedValue{p.re, p.im, error};
}

ExprResult<BoundedValue> bounded_function(const ExprNode& node, const ExprValues& values) {
  if (node.items.empty()) return ExprFailure{"a function without an argument"};
  ExprResult<BoundedValue> argument = eval_expr_with_error(node.items.front(), values);
  if (!argument) return argument;
  // The value comes from eval_expr on the whole node, so its special paths, such as the log of a
  // power, apply here too; the argument above supplies only the bound.
  ExprResult<ComplexValue> value = eval_expr(node, values);
  if (!value) return ExprFailure{value.error()};
  const double e_a = argument->error;
  const double x = argument->re;
  const double mod_v = modulus(*value);
  double carried = 0.0;
  // Each case scales the argument's error by the size of the derivative, or by a limit on it. For
  // real arguments the first group has slopes of at most 1, so the error passes unchanged.
  switch (node.function) {
    case ExprFunction::Sin:
    case ExprFunction::Cos:
    case ExprFunction::Abs:
    case ExprFunction::Tanh: carried = e_a; break;
    case ExprFunction::Tan: carried = e_a * (mod_v * mod_v + 1.0); break;
    case ExprFunction::Asin:
    case ExprFunction::Acos:
      // Capped near the square-root singularities at plus or minus 1.
      carried = std::fmin(e_a * (1.0 / std::fmax(std::sqrt(std::fabs(1.0 - x * x)), kSmallestNormal)),
                          std::sqrt(2.0 * e_a));
      break;
    case ExprFunction::Atan: carried = e_a * (1.0 / (x * x + 1.0)); break;
    case ExprFunction::Exp: carried = e_a * mod_v; break;
    // The slope is exp(x). The first operand, |result| + 1, is at least |exp(z)| for a complex
    // argument as well.
    case ExprFunction::Expm1: carried = e_a * std::fmax(mod_v + 1.0, std::exp(x)); break;
    case ExprFunction::Log: carried = e_a * (1.0 / modulus(*argument)); break;
    case ExprFunction::Log1p: carried = e_a * (1.0 / std::fmax(std::fabs(x + 1.0), kSmallestNormal)); break;
    case ExprFunction::Sinh:
    // cosh(x) is the slope of sinh and is at least |sinh(x)|, the slope of cosh, so it covers
    // both.
    case ExprFunction::Cosh: carried = e_a * std::cosh(x); break;
    case ExprFunction::LambertW:
    case ExprFunction::LambertWLower: {
      const double w = value->re;
      // The slope of W is 1 / ((W + 1) exp(W)), which blows up at the branch point W = -1. There W
      // moves like a square root, so the bound is capped: an argument error of 1e-16 carries at
      // most about 2.3e-8.
      carried = std::fmin(e_a * (1.0 / std::fmax(std::fabs((w + 1.0) * std::exp(w)), kSmallestNormal)),
                          std::sqrt(kTwoE * e_a));
      break;
    }
  }
  return BoundedValue{value->re, value->im, carried + mod_v * kFunctionUnit};
}

}  // namespace

ExprResult<BoundedValue> eval_expr_with_error(const ExprNode& node, const ExprValues& values) {
  switch (node.kind) {
    case ExprKind::Number: return BoundedValue{node.x, 0.0, std::fabs(node.x) * kUnit};
    case ExprKind::Rational: {
      const double v = node.x / node.y;
      return BoundedValue{v, 0.0, std::fabs(v) * kUnit};
    }
    case ExprKind::Complex: return BoundedValue{node.x, node.y, std::hypot(node.x, node.y) * kUnit};
    case ExprKind::Symbol: {
      const auto it = values.find(node.name);
      if (it == values.end()) return ExprFailure{"no value for " + node.name};
      return BoundedValue{it->second, 0.0, std::fabs(it->second) * kUnit};
    }
    case ExprKind::Sum: {
      BoundedValue total{0.0, 0.0, 0.0};
      double errors = 0.0;
      double moduli = 0.0;
      for (const ExprNode& item : node.items) {
        ExprResult<BoundedValue> v = eval_expr_with_error(item, values);
        if (!v) return v;
        total.re += v->re;
        total.im += v->im;
        errors += v->error;
        moduli += modulus(*v);
      }
      // Rounding is charged on the terms' moduli, not on the total, so cancellation stays visible:
      // 1e6 - 1e6 gives 0 with an error near 8.9e-10, not an exact zero.
      total.error = errors + moduli * kUnit;
      return total;
    }
    case ExprKind::Product: return bounded_product(node, values);
    case ExprKind::Power: return bounded_power(node, values);
    case ExprKind::Function: return bounded_function(node, values);
  }
  abort_computation("expression node of unknown kind");
}

bool value_is_determined(const ExprNode& node, const ExprValues& values) {
  const ExprResult<BoundedValue> v = eval_expr_with_error(node, values);
  if (!v || !std::isfinite(v->re) || !std::isfinite(v->im) || !std::isfinite(v->error)) return false;
  const double m = modulus(*v);
  // 1 ± 0.4 passes and 1 ± 0.6 does not. An exact zero with no error also counts as determined.
  return v->error <= 0.5 * m || (m == 0.0 && v->error == 0.0);
}

// Looser than value_is_determined: products, powers and exp are judged through their parts, so a
// result too large for a double can still pass, such as 1e200 times 1e200.
bool tree_is_determined(const ExprNode& node, const ExprValues& values) {
  switch (node.kind) {
    case ExprKind::Sum: {
      if (value_is_determined(node, values)) return true;
      // Second chance for a sum that failed as a value: it needs a known magnitude and every term
      // determined by itself.
      if (!log10_magnitude(node, values)) return false;
      for (const ExprNode& item : node.items) {
        if (!tree_is_determined(item, values)) return false;
      }
      return true;
    }
    case ExprKind::Product:
      for (const ExprNode& item : node.items) {
        if (!tree_is_determined(item, values)) return false;
      }
      return true;
    case ExprKind::Power: {
      // The order of magnitude of the result must be known within half a decade.
      const ExprResult<BoundedValue> exponent = eval_expr_with_error(node.exponent(), values);
      if (!exponent || exponent->im != 0.0 || !std::isfinite(exponent->re)) return false;
      // Without a magnitude for the base, 0 makes the last comparison pass, leaving the decision
      // to the base's own test.
      const double decades = log10_magnitude(node.base(), values).value_or(0.0);
      if (!tree_is_determined(node.base(), values) || !std::isfinite(exponent->error)) return false;
      // The right side is the uncertainty of the result in decades. With a base of 3 decades, an
      // exponent error of 0.1 gives 0.3 and passes, while 0.2 gives 0.6 and fails. For huge
      // results the allowance grows to 1e-9 of their decades.
      return std::fmax(std::fabs(exponent->re * decades) * 1e-9, 0.5) >= exponent->error * std::fabs(decades);
    }
    case ExprKind::Function:
      if (node.function == ExprFunction::Exp) {
        if (node.items.empty()) return false;
        const ExprResult<BoundedValue> argument = eval_expr_with_error(node.items.front(), values);
        if (!argument || argument->im != 0.0 || !std::isfinite(argument->re) || !std::isfinite(argument->error)) {
          return false;
        }
        // exp(x) spans x / ln 10 decades, so the argument alone is tested and exp(1000) passes
        // although it overflows.
        return std::fmax(std::fabs(argument->re / kLn10) * 1e-9, 0.5) >= argument->error / kLn10;
      }
      return value_is_determined(node, values);
    case ExprKind::Number:
    case ExprKind::Rational:
    case ExprKind::Complex:
    case ExprKind::Symbol: return value_is_determined(node, values);
  }
  abort_computation("expression node of unknown kind");
}

std::optional<BoundedSum> sum_with_error_at(const std::vector<ExprNode>& terms, const ExprValues& values,
                                            const std::string& symbol, double x) {
  ExprValues at = values;
  // Replaces any value the symbol already has, in the copy only; the caller's map is unchanged.
  at.insert_or_assign(symbol, x);
  BoundedSum sum;
  for (const ExprNode& term : terms) {
    const ExprResult<BoundedValue> v = eval_expr_with_error(term, at);
    // One term that fails, is not finite or is not purely real voids the whole sum. The error is
    // not tested here, so a returned sum can carry an infinite one.
    if (!v || !std::isfinite(v->re) || v->im != 0.0) return std::nullopt;
    sum.value += v->re;
    sum.error += v->error;
  }
  return sum;
}

}  // namespace dwem
