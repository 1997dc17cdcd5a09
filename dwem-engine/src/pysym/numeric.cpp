// The floating-point value of an expression for N() and sign(). Unlike the
// runtime's float() it keeps what IEEE arithmetic gives (an overflow is an
// infinity, log(0) is minus infinity) and tells a complex value apart.
#include <climits>
#include <cmath>
#include <limits>

#include "pysym/values.h"

namespace dwem::pysym {

namespace {

using sym::Expr;
using sym::ExprKind;
using sym::FuncId;

NumericResult value(double v) { return {v, std::nullopt}; }
NumericResult failure(NumericFailure f) { return {0.0, f}; }

double rational_double(const BigRational& q) {
  Result<double> d = ratio_to_double(q);
  // A ratio that cannot be converted becomes an ordinary NaN value, not a NumericFailure, so the
  // evaluation around it carries on.
  return d.ok() ? *d : std::numeric_limits<double>::quiet_NaN();
}

// A whole exponent as a 32-bit integer, clamped at the ends of that range.
int clamped_exponent(const BigInt& n) {
  // The range is tested on the big integer first, because get_si would keep only the low bits of a
  // number that does not fit. An exponent of 2**40 becomes INT_MAX.
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return static_cast<int>(n.get_si());
}

// The base is evaluated first and its failure wins. Whole exponents and 1/2 are recognised from
// their exact form, and only other exponents are evaluated as doubles.
NumericResult power(const Expr& x, const sym::SymbolLookup& lookup) {
  const NumericResult t = expr_numeric(x.base(), lookup);
  if (!t.ok()) return t;
  const Expr& e = x.exponent();
  if (e.is_integer()) {
    const int n = clamped_exponent(e.rational_value().get_num());
    // std::pow would give an infinity for 0**-1, so this case is caught beforehand and reported as
    // undefined.
    if (t.value == 0.0 && n < 0) return failure(NumericFailure::Undefined);
    return value(std::pow(t.value, static_cast<double>(n)));
  }
  if (e.is(ExprKind::Rational) && e.rational_value() == BigRational(1, 2)) {
    if (t.value < 0.0) return failure(NumericFailure::Complex);
    return value(std::sqrt(t.value));
  }
  const NumericResult u = expr_numeric(e, lookup);
  if (!u.ok()) return u;
  if (t.value == 0.0 && u.value < 0.0) return failure(NumericFailure::Undefined);
  // A negative base with a fractional exponent, as in (-8)**(1/3), has no real principal value.
  // The finite test keeps a NaN exponent out of this case, since NaN also differs from its own
  // truncation; it goes on to std::pow.
  if (std::isfinite(u.value) && u.value != std::trunc(u.value) && t.value < 0.0)
    return failure(NumericFailure::Complex);
  return value(std::pow(t.value, u.value));
}

NumericResult function(FuncId id, double t) {
  switch (id) {
    case FuncId::Sin: return value(std::sin(t));
    case FuncId::Cos: return value(std::cos(t));
    case FuncId::Tan: return value(std::tan(t));
    case FuncId::Sec: return value(1.0 / std::cos(t));
    case FuncId::Csc:
      // The test is for an exact zero of the computed sine. At t = 0 it holds, but at the double
      // nearest pi the sine is about 1.2e-16, so the result there is a huge finite number.
      if (std::sin(t) == 0.0) return failure(NumericFailure::Undefined);
      return value(1.0 / std::sin(t));
    case FuncId::Cot:
      if (std::sin(t) == 0.0) return failure(NumericFailure::Undefined);
      return value(std::cos(t) / std::sin(t));
    case FuncId::Asin:
      // NaN fails this comparison, so it passes through asin and stays NaN instead of being called
      // complex.
      if (std::fabs(t) > 1.0) return failure(NumericFailure::Complex);
      return value(std::asin(t));
    case FuncId::Acos:
      if (std::fabs(t) > 1.0) return failure(NumericFailure::Complex);
      return value(std::acos(t));
    case FuncId::Atan: return value(std::atan(t));
    case FuncId::Sinh: return value(std::sinh(t));
    case FuncId::Cosh: return value(std::cosh(t));
    case FuncId::Tanh: return value(std::tanh(t));
    case FuncId::Exp: return value(std::exp(t));
    case FuncId::Log:
      if (t < 0.0) return failure(NumericFailure::Complex);
      if (t == 0.0) return value(-std::numeric_limits<double>::infinity());
      return value(std::log(t));
    case FuncId::Abs: return value(std::fabs(t));
  }
  return failure(NumericFailure::NoValue);
}

}  // namespace

// Evaluates the tree from the leaves up and returns the first failure met, unchanged. Infinities
// and NaN count as values and travel on through the arithmetic.
NumericResult expr_numeric(const Expr& e, const sym::SymbolLookup& lookup) {
  switch (e.kind()) {
    case ExprKind::Rational: return value(rational_double(e.rational_value()));
    case ExprKind::Pi: return value(3.141592653589793);
    case ExprKind::E: return value(2.718281828459045);
    case ExprKind::Symbol: {
      std::optional<double> v = lookup(e.symbol_name());
      if (!v) return failure(NumericFailure::NoValue);
      return value(*v);
    }
    case ExprKind::Add:
    case ExprKind::Mul: {
      const bool sum = e.is(ExprKind::Add);
      double acc = sum ? 0.0 : 1.0;
      bool first = true;
      for (const Expr& item : e.args()) {
        const NumericResult r = expr_numeric(item, lookup);
        // A failing item decides the result even after a factor of 0: a product of 0 and a symbol
        // without a value has no value.
        if (!r.ok()) return r;
        // The first item is taken as it is, because adding it to 0.0 would turn a negative zero
        // into a positive one. The rest follow in argument order, which fixes how the sum or
        // product rounds.
        acc = first ? r.value : sum ? acc + r.value : acc * r.value;
        first = false;
      }
      return value(acc);
    }
    case ExprKind::Pow: return power(e, lookup);
    case ExprKind::Func: {
      const NumericResult t = expr_numeric(e.arg(), lookup);
      if (!t.ok()) return t;
      return function(e.func(), t.value);
    }
    case ExprKind::Zoo:
    case ExprKind::Nan: return failure(NumericFailure::NoValue);
  }
  return failure(NumericFailure::NoValue);
}

}  // namespace dwem::pysym
