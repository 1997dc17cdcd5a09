// Numeric evaluation, substitution and the zoo/nan and constancy tests.
#include "sym/eval.h"

#include <cmath>

#include "sym/canonical.h"
#include "sym/power.h"

namespace dwem::sym {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kE = 2.718281828459045;

EvalResult value(double v) { return {v, std::nullopt}; }
// The 0.0 is a filler, so test ok() before using the value.
EvalResult failure(EvalError e) { return {0.0, e}; }

// A value that is infinite or not a number has no finite real value.
EvalResult finite(double v) { return std::isfinite(v) ? value(v) : failure(EvalError::Undefined); }

EvalResult eval_power(const Expr& x, const SymbolLookup& lookup) {
  const EvalResult b = expr_eval(x.base(), lookup);
  if (!b.ok()) return b;
  const Expr& e = x.exponent();
  // The exact exponent is read instead of its double, so its sign and wholeness are not subject to
  // rounding.
  if (e.is_integer()) {
    const std::optional<std::int64_t> n = bigint_to_i64(e.rational_value().get_num());
    // Exponents outside the 32-bit range have no value here, even when the base evaluates to 1.
    if (!n || *n < INT32_MIN || *n > INT32_MAX) return failure(EvalError::Undefined);
    if (b.value == 0.0 && *n < 0) return failure(EvalError::Undefined);
    // Returned as computed: an integer power that overflows is infinite.
    return value(std::pow(b.value, static_cast<double>(*n)));
  }
  if (e.is(ExprKind::Rational) && e.rational_value() == BigRational(1, 2)) {
    if (b.value < 0.0) return failure(EvalError::Complex);
    // Like the integer case this skips finite(), so an infinite base gives an infinite result that
    // still counts as ok. A sum or product around it fails in its own finite() test.
    return value(std::sqrt(b.value));
  }
  const EvalResult u = expr_eval(e, lookup);
  if (!u.ok()) return u;
  // (-8)**(1/3) is Complex although -2 is a real cube root, because the principal root is not
  // real. A symbol exponent that evaluates to 2.0 is whole and passes.
  if (b.value < 0.0 && u.value != std::trunc(u.value)) return failure(EvalError::Complex);
  if (b.value == 0.0 && u.value < 0.0) return failure(EvalError::Undefined);
  return finite(std::pow(b.value, u.value));
}

EvalResult eval_function(FuncId id, double x) {
  switch (id) {
    case FuncId::Sin: return finite(std::sin(x));
    case FuncId::Cos: return finite(std::cos(x));
    case FuncId::Tan: return finite(std::tan(x));
    case FuncId::Sec: return finite(1.0 / std::cos(x));
    // sin(0) is 0, so csc(0) divides to infinity and finite() reports Undefined; cot(0) ends the
    // same way. The double nearest pi/2 has a nonzero cosine, so tan and sec there give huge
    // numbers, not failures.
    case FuncId::Csc: return finite(1.0 / std::sin(x));
    case FuncId::Cot: return finite(std::cos(x) / std::sin(x));
    // The range is tested beforehand because std::asin(2) returns nan, which finite() would report
    // as Undefined where Complex is meant.
    case FuncId::Asin: return std::fabs(x) > 1.0 ? failure(EvalError::Complex) : finite(std::asin(x));
    case FuncId::Acos: return std::fabs(x) > 1.0 ? failure(EvalError::Complex) : finite(std::acos(x));
    case FuncId::Atan: return finite(std::atan(x));
    case FuncId::Sinh: return finite(std::sinh(x));
    case FuncId::Cosh: return finite(std::cosh(x));
    case FuncId::Tanh: return finite(std::tanh(x));
    case FuncId::Exp: return finite(std::exp(x));
    case FuncId::Log:
      if (x < 0.0) return failure(EvalError::Complex);
      if (x == 0.0) return failure(EvalError::Undefined);
      return finite(std::log(x));
    case FuncId::Abs: return finite(std::fabs(x));
  }
  return failure(EvalError::Undefined);
}

}  // namespace

const SymbolLookup& no_symbol_values() {
  static const SymbolLookup kNone = [](std::string_view) -> std::optional<double> { return std::nullopt; };
  return kNone;
}

EvalResult expr_eval(const Expr& x, const SymbolLookup& lookup) {
  switch (x.kind()) {
    case ExprKind::Rational: {
      Result<double> d = ratio_to_double(x.rational_value());
      return d.ok() ? value(*d) : failure(EvalError::Undefined);
    }
    case ExprKind::Pi: return value(kPi);
    case ExprKind::E: return value(kE);
    case ExprKind::Symbol: {
      std::optional<double> v = lookup(x.symbol_name());
      // A lookup may supply an infinity or nan; that fails here just as a missing value does.
      return v ? finite(*v) : failure(EvalError::Undefined);
    }
    case ExprKind::Add: {
      double sum = 0.0;
      for (const Expr& t : x.args()) {
        const EvalResult r = expr_eval(t, lookup);
        // The first failing term in stored order decides the reason, so a sum with both a symbol
        // without value and log(-1) reports whichever comes first.
        if (!r.ok()) return r;
        sum += r.value;
      }
      // Testing the total is enough: once a partial sum is infinite, adding finite terms cannot
      // make it finite again.
      return finite(sum);
    }
    case ExprKind::Mul: {
      double product = 1.0;
      for (const Expr& f : x.args()) {
        const EvalResult r = expr_eval(f, lookup);
        // A factor of 0 does not stop the loop, so a later factor without a value still makes the
        // whole product fail.
        if (!r.ok()) return r;
        product *= r.value;
      }
      return finite(product);
    }
    case ExprKind::Pow: return eval_power(x, lookup);
    case ExprKind::Func: {
      const EvalResult a = expr_eval(x.arg(), lookup);
      if (!a.ok()) return a;
      return eval_function(x.func(), a.value);
    }
    case ExprKind::Zoo:
    case ExprKind::Nan: return failure(EvalError::Undefined);
  }
  return failure(EvalError::Undefined);
}

Expr expr_subs(const Expr& x, const SubsPairs& pairs) {
  switch (x.kind()) {
    case ExprKind::Symbol:
      // The replacement is returned without being walked, so the pairs x to y and y to x swap the
      // two: x + 2*y becomes y + 2*x.
      for (const auto& [name, replacement] : pairs)
        if (name == x.symbol_name()) return replacement;
      return x;
    case ExprKind::Add:
    case ExprKind::Mul: {
      std::vector<Expr> items;
      items.reserve(x.args().size());
      for (const Expr& t : x.args()) items.push_back(expr_subs(t, pairs));
      // Rebuilding through the canonical constructors lets new like terms meet: x - y with y
      // replaced by x collapses to 0.
      return x.is(ExprKind::Add) ? add_flatten(std::move(items)) : mul_flatten(std::move(items));
    }
    case ExprKind::Pow: return expr_pow(expr_subs(x.base(), pairs), expr_subs(x.exponent(), pairs));
    case ExprKind::Func: return expr_func(x.func(), expr_subs(x.arg(), pairs));
    // Numbers and constants hold no symbols, so the same node is shared with the result.
    default: return x;
  }
}

bool expr_has_special(const Expr& x) {
  switch (x.kind()) {
    case ExprKind::Zoo:
    case ExprKind::Nan: return true;
    case ExprKind::Add:
    case ExprKind::Mul:
      for (const Expr& t : x.args())
        if (expr_has_special(t)) return true;
      return false;
    case ExprKind::Pow: return expr_has_special(x.base()) || expr_has_special(x.exponent());
    case ExprKind::Func: return expr_has_special(x.arg());
    default: return false;
  }
}

std::optional<double> expr_is_constant(const Expr& x) {
  SymbolList symbols;
  expr_free_symbols(x, symbols);
  if (!symbols.empty()) return std::nullopt;
  const EvalResult r = expr_eval(x, no_symbol_values());
  if (!r.ok()) return std::nullopt;
  // The sign is lost, so -3 gives 3.0. Zero gives a present 0.0, so callers must tell an empty
  // result from a zero value.
  return std::fabs(r.value);
}

}  // namespace dwem::sym
