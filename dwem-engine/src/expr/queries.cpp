// Structural queries over expression trees: the base-10 order of magnitude of
// a value that may overflow or underflow, the sign of a value, and whether a
// tree uses log1p. The solver asks them where it cannot trust a direct value.
#include <cmath>
#include <limits>

#include "expr/expr.h"

namespace dwem {

namespace {

constexpr double kLn10 = 2.302585092994046;
constexpr double kLog10Of2 = 0.30102999566361177;
constexpr double kLog10Of2Low = 3.694239077158931e-13;  // correction of k x log10(2) for large k
constexpr double kLog10OfE = 0.4342944819032518;

// A real, finite value of a node, or none when it fails or is not real.
std::optional<double> real_value(const ExprNode& node, const ExprValues& values) {
  const ExprResult<ComplexValue> v = eval_expr(node, values);
  if (!v || !std::isfinite(v->re) || v->im != 0.0) return std::nullopt;
  return v->re;
}

// The sign of a value that evaluates to a finite, non-zero real number.
std::optional<int> sign_of_value(const ExprNode& node, const ExprValues& values) {
  const std::optional<double> v = real_value(node, values);
  if (!v || *v == 0.0) return std::nullopt;
  return *v > 0.0 ? 1 : -1;
}

// The single item that dominates a sum by more than 17 decades, if any.
std::optional<double> dominant_magnitude(const ExprNode& sum, const ExprValues& values) {
  if (sum.items.empty()) return std::nullopt;
  std::vector<double> magnitudes;
  magnitudes.reserve(sum.items.size());
  for (const ExprNode& item : sum.items) {
    const std::optional<double> m = log10_magnitude(item, values);
    if (!m) return std::nullopt;
    magnitudes.push_back(*m);
  }
  double largest = -std::numeric_limits<double>::infinity();
  for (double m : magnitudes)
    if (m > largest) largest = m;  // NaN never compares greater
  double next = -std::numeric_limits<double>::infinity();
  int at_largest = 0;
  for (double m : magnitudes) {
    if (m == largest) ++at_largest;
    else if (m < largest && m > next) next = m;
  }
  if (at_largest == 1 && largest - next > 17.0) return largest;
  return std::nullopt;
}

}  // namespace

std::optional<double> log10_of_value(const ExprNode& node, const ExprValues& values) {
  const ExprResult<ComplexValue> v = eval_expr(node, values);
  if (!v || !std::isfinite(v->re) || !std::isfinite(v->im)) return std::nullopt;
  const double m = std::hypot(v->re, v->im);
  if (!(m > 0.0)) return std::nullopt;
  // m = f x 2^k, f in [1, 2) for m >= 1 and in [0.5, 1) below: log10 from the
  // binary exponent keeps full relative accuracy for every normal or subnormal m.
  int exponent = 0;
  double f = std::frexp(m, &exponent);  // f in [0.5, 1), m = f x 2^exponent
  if (exponent >= 1) {
    f *= 2.0;
    --exponent;
  }
  const double k = exponent;
  return k * kLog10Of2 + (std::log(f) * kLog10OfE + k * kLog10Of2Low);
}

std::optional<double> log10_magnitude(const ExprNode& node, const ExprValues& values) {
  switch (node.kind) {
    case ExprKind::Sum:
      if (std::optional<double> whole = log10_of_value(node, values)) return whole;
      return dominant_magnitude(node, values);
    case ExprKind::Product: {
      double total = 0.0;
      for (const ExprNode& item : node.items) {
        const std::optional<double> m = log10_magnitude(item, values);
        if (!m) return std::nullopt;
        total += *m;
      }
      return total;
    }
    case ExprKind::Power: {
      const std::optional<double> exponent = real_value(node.exponent(), values);
      if (!exponent) return std::nullopt;
      const std::optional<double> base = log10_magnitude(node.base(), values);
      if (!base) return std::nullopt;
      return *exponent * *base;
    }
    case ExprKind::Function:
      // exp(a) has a / ln 10 decades even where exp(a) itself overflows.
      if (node.function == ExprFunction::Exp) {
        if (node.items.empty()) return std::nullopt;
        const std::optional<double> argument = real_value(node.items.front(), values);
        if (!argument) return std::nullopt;
        return *argument / kLn10;
      }
      return log10_of_value(node, values);
    default: return log10_of_value(node, values);
  }
}

std::optional<int> known_sign(const ExprNode& node, const ExprValues& values) {
  switch (node.kind) {
    case ExprKind::Function:
      if (node.function == ExprFunction::Exp) return 1;
      return sign_of_value(node, values);
    case ExprKind::Product: {
      int sign = 1;
      for (const ExprNode& item : node.items) {
        const std::optional<int> s = known_sign(item, values);
        if (!s) return std::nullopt;
        sign *= *s;
      }
      return sign;
    }
    case ExprKind::Power: {
      const std::optional<int> base = known_sign(node.base(), values);
      if (!base) return std::nullopt;
      if (*base == 1) return 1;
      const ExprResult<ComplexValue> exponent = eval_expr(node.exponent(), values);
      if (!exponent || exponent->im != 0.0) return std::nullopt;
      // fmod is exact: 0 for an even whole number, +-1 for an odd one, NaN for infinity.
      const double parity = std::fmod(exponent->re, 2.0);
      if (parity == 0.0) return 1;
      if (std::fabs(parity) == 1.0) return -1;
      return std::nullopt;
    }
    case ExprKind::Sum: {
      if (std::optional<int> s = sign_of_value(node, values)) return s;
      const std::optional<double> magnitude = log10_magnitude(node, values);
      if (!magnitude) return std::nullopt;
      // The item that carries the sum's magnitude carries its sign.
      for (const ExprNode& item : node.items)
        if (log10_magnitude(item, values) == magnitude) return known_sign(item, values);
      return std::nullopt;
    }
    default: return sign_of_value(node, values);
  }
}

bool contains_log1p(const ExprNode& node) {
  if (node.kind == ExprKind::Function && node.function == ExprFunction::Log1p) return true;
  for (const ExprNode& child : node.items)
    if (contains_log1p(child)) return true;
  return false;
}

}  // namespace dwem
