// Evaluation of expression trees in complex double arithmetic. Every
// operation is written out in the order the engine defines it (no std::complex
// arithmetic, whose operation order is the library's), so values are
// bit-identical on every x86-64 machine built with -ffp-contract=off.
#include <cmath>
#include <limits>

#include "base/abort.h"
#include "expr/expr.h"

namespace dwem {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kHalfPi = 1.5707963267948966;

// One step of a product. When both imaginary parts are exactly zero the
// product stays real, so an infinite factor cannot leave 0 x infinity = NaN
// in the imaginary part.
ComplexValue multiply(ComplexValue v, ComplexValue item) {
  const auto [a, b] = v;
  const auto [c, d] = item;
  if (b == 0.0 && d == 0.0) return {a * c, 0.0};
  return {a * c - b * d, c * b + a * d};
}

bool is_whole(double c) { return c == std::trunc(c); }

// 1 - z^2, with the square and the negation as product steps.
ComplexValue one_minus_square(ComplexValue z) {
  if (z.im == 0.0) return {1.0 - z.re * z.re, 0.0};
  const ComplexValue negated = multiply(multiply(z, z), {-1.0, 0.0});
  return {1.0 + negated.re, negated.im};
}

// log(i z + sqrt(1 - z^2)), from which asin and acos follow.
ComplexValue asin_log(ComplexValue z) {
  const ComplexValue s = complex_pow(one_minus_square(z), {0.5, 0.0});
  return complex_log({s.re - z.im, s.im + z.re});
}

ExprResult<ComplexValue> eval_power(const ExprNode& node, const ExprValues& values) {
  const ExprNode& exponent = node.exponent();
  // A cube root written exactly is cbrt of a non-negative real base (8^(1/3)
  // is exactly 2); any other base takes the principal complex root.
  if (exponent.kind == ExprKind::Rational && exponent.y == 3.0 && (exponent.x == 1.0 || exponent.x == -1.0)) {
    ExprResult<ComplexValue> base = eval_expr(node.base(), values);
    if (!base) return base;
    if (base->re >= 0.0 && base->im == 0.0) {
      const double root = std::cbrt(base->re);
      return ComplexValue{exponent.x == 1.0 ? root : 1.0 / root, 0.0};
    }
    return complex_pow(*base, {exponent.x / 3.0, 0.0});
  }
  ExprResult<ComplexValue> base = eval_expr(node.base(), values);
  if (!base) return base;
  ExprResult<ComplexValue> power = eval_expr(exponent, values);
  if (!power) return power;
  return complex_pow(*base, *power);
}

// log(b^e) as e log(b) for a positive real base: finite where b^e overflows.
ExprResult<ComplexValue> eval_log_of_power(const ExprNode& power, const ExprValues& values) {
  ExprResult<ComplexValue> b = eval_expr(power.base(), values);
  if (!b) return b;
  ExprResult<ComplexValue> e = eval_expr(power.exponent(), values);
  if (!e) return e;
  if (b->re > 0.0 && b->im == 0.0 && e->im == 0.0) return ComplexValue{e->re * std::log(b->re), 0.0};
  return complex_log(complex_pow(*b, *e));
}

ExprResult<ComplexValue> apply_function(ExprFunction function, ComplexValue z) {
  const auto [x, y] = z;
  switch (function) {
    case ExprFunction::Sin: return complex_sin(z);
    case ExprFunction::Cos: return complex_cos(z);
    case ExprFunction::Tan: {
      const ComplexValue s = complex_sin(z);
      const ComplexValue c = complex_cos(z);
      const double denominator = c.re * c.re + c.im * c.im;
      return ComplexValue{(s.re * c.re + s.im * c.im) / denominator, (s.im * c.re - s.re * c.im) / denominator};
    }
    case ExprFunction::Asin: return complex_asin(z);
    case ExprFunction::Acos: return complex_acos(z);
    case ExprFunction::Atan:
      if (y != 0.0) return ExprFailure{"complex atan"};  // NaN counts as non-zero
      return ComplexValue{std::atan(x), 0.0};
    case ExprFunction::Exp: return complex_exp(z);
    case ExprFunction::Expm1: {
      if (y == 0.0) return ComplexValue{std::expm1(x), 0.0};
      const ComplexValue e = complex_exp(z);
      return ComplexValue{e.re - 1.0, e.im};
    }
    case ExprFunction::Log: return complex_log(z);
    case ExprFunction::Log1p:
      if (x > -1.0 && y == 0.0) return ComplexValue{std::log1p(x), 0.0};
      return complex_log({1.0 + x, y});
    case ExprFunction::Abs: return ComplexValue{std::hypot(x, y), 0.0};
    // The hyperbolic functions ignore the imaginary part.
    case ExprFunction::Sinh: return ComplexValue{std::sinh(x), 0.0};
    case ExprFunction::Cosh: return ComplexValue{std::cosh(x), 0.0};
    case ExprFunction::Tanh: return ComplexValue{std::tanh(x), 0.0};
    case ExprFunction::LambertW:
    case ExprFunction::LambertWLower: {
      // An imaginary part within rounding of the real one is taken as rounding.
      if (std::fabs(y) > std::fmax(std::fabs(x), 1.0) * 1e-12) return ExprFailure{"LambertW of a complex number"};
      ExprResult<double> w = lambert_w(x, function == ExprFunction::LambertW ? LambertBranch::Principal : LambertBranch::Lower);
      if (!w) return ExprFailure{w.error()};
      return ComplexValue{*w, 0.0};
    }
  }
  abort_computation("expression function of unknown id");
}

}  // namespace

ComplexValue complex_exp(ComplexValue z) {
  const auto [a, b] = z;
  if (b == 0.0) return {std::exp(a), 0.0};
  return {std::exp(a) * std::cos(b), std::exp(a) * std::sin(b)};
}

ComplexValue complex_sin(ComplexValue z) {
  const auto [a, b] = z;
  if (b == 0.0) return {std::sin(a), 0.0};
  return {std::sin(a) * std::cosh(b), std::cos(a) * std::sinh(b)};
}

ComplexValue complex_cos(ComplexValue z) {
  const auto [a, b] = z;
  if (b == 0.0) return {std::cos(a), 0.0};
  return {std::cos(a) * std::cosh(b), -std::sin(a) * std::sinh(b)};
}

ComplexValue complex_log(ComplexValue z) {
  const auto [a, b] = z;
  if (a > 0.0 && b == 0.0) return {std::log(a), 0.0};
  return {std::log(std::hypot(a, b)), std::atan2(b, a)};
}

ComplexValue complex_pow(ComplexValue base, ComplexValue exponent) {
  const auto [a, b] = base;
  const auto [c, d] = exponent;
  if (b == 0.0 && d == 0.0) {
    if (a > 0.0 || is_whole(c)) return {std::pow(a, c), 0.0};
    if (a == 0.0) return {c > 0.0 ? 0.0 : kInf, 0.0};
    // A negative (or NaN) base with a fractional exponent: the principal value.
  } else if (b == 0.0 && a == 0.0) {
    return {c > 0.0 ? 0.0 : kNan, 0.0};
  }
  const auto [l, t] = complex_log(base);
  if (d == 0.0 && t == 0.0) return {std::exp(c * l), 0.0};
  const double m = std::exp(c * l - d * t);
  const double phi = l * d + c * t;
  if (phi == 0.0) return {m, 0.0};
  return {m * std::cos(phi), m * std::sin(phi)};
}

ComplexValue complex_asin(ComplexValue z) {
  if (z.im == 0.0 && std::fabs(z.re) <= 1.0) return {std::asin(z.re), 0.0};
  const auto [l, t] = asin_log(z);
  return {t, -l};
}

ComplexValue complex_acos(ComplexValue z) {
  if (z.im == 0.0 && std::fabs(z.re) <= 1.0) return {std::acos(z.re), 0.0};
  const auto [l, t] = asin_log(z);
  return {kHalfPi - t, l};
}

ExprResult<ComplexValue> eval_expr(const ExprNode& node, const ExprValues& values) {
  switch (node.kind) {
    case ExprKind::Number: return ComplexValue{node.x, 0.0};
    case ExprKind::Rational: return ComplexValue{node.x / node.y, 0.0};
    case ExprKind::Complex: return ComplexValue{node.x, node.y};
    case ExprKind::Symbol: {
      const auto it = values.find(node.name);
      if (it == values.end()) return ExprFailure{"no value for " + node.name};
      return ComplexValue{it->second, 0.0};
    }
    case ExprKind::Sum: {
      ComplexValue total{0.0, 0.0};
      for (const ExprNode& item : node.items) {
        ExprResult<ComplexValue> v = eval_expr(item, values);
        if (!v) return v;
        total.re += v->re;
        total.im += v->im;
      }
      return total;
    }
    case ExprKind::Product: {
      ComplexValue total{1.0, 0.0};
      for (const ExprNode& item : node.items) {
        ExprResult<ComplexValue> v = eval_expr(item, values);
        if (!v) return v;
        total = multiply(total, *v);
      }
      return total;
    }
    case ExprKind::Power: return eval_power(node, values);
    case ExprKind::Function: {
      // The pack never writes a function without an argument; such a node
      // has no value.
      if (node.items.empty()) return ExprFailure{"a function without an argument"};
      const ExprNode& argument = node.items.front();
      if (node.function == ExprFunction::Log && argument.kind == ExprKind::Power) return eval_log_of_power(argument, values);
      ExprResult<ComplexValue> z = eval_expr(argument, values);
      if (!z) return z;
      return apply_function(node.function, *z);
    }
  }
  abort_computation("expression node of unknown kind");
}

}  // namespace dwem
