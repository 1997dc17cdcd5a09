// The power operator ** with Python 3 results across the numeric tower: exact
// integer and Fraction powers, Python's float and complex powers. Exact powers
// are refused before any work when their size would pass the fixed bounds.
// Unlike + - * /, ** charges no work.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "num/bigint.h"
#include "py/arith.h"
#include "py/convert.h"
#include "py/mpf.h"
#include "py/symbolic_seam.h"

namespace dwem {

namespace {

constexpr std::uint64_t kMaxSmallExponent = std::uint64_t{1} << 32;
constexpr std::int64_t kMaxFractionExponent = 100000;
// Integral complex exponents up to this magnitude use repeated multiplication.
constexpr double kMaxComplexIntExponent = 100.0;

PyError beyond_64_bits() { return PyError::unsupported("an integer beyond 64 bits"); }
PyError unsupported_pow() { return PyError::type("unsupported operand for **"); }

bool is_small_int(const PyValue& v) { return v.is(Kind::Bool) || v.is(Kind::Int); }
std::int64_t small_value(const PyValue& v) { return v.is(Kind::Bool) ? std::int64_t{v.as_bool()} : v.as_int(); }
// The kinds that reach float_pow through py_as_float.
bool is_real(const PyValue& v) {
  switch (v.kind()) {
    case Kind::Bool:
    case Kind::Int:
    case Kind::BigInt:
    case Kind::Float:
    case Kind::Mpf: return true;
    default: return false;
  }
}

PyResult complex_value(Result<Complex> c) {
  if (!c.ok()) return std::move(c).error();
  return py_complex_new(c->first, c->second);
}

PyResult float_pow_of(const PyValue& a, const PyValue& b) {
  DWEM_ASSIGN(const double x, py_as_float(a));
  DWEM_ASSIGN(const double y, py_as_float(b));
  return float_pow(x, y);
}

PyResult fraction_value(Result<BigRational> q) {
  if (!q.ok()) return std::move(q).error();
  return py_fraction_new(std::move(q).value());
}

// r * r ... with square-and-multiply over the bits of n.
Complex complex_powu(Complex a, std::uint64_t n) {
  Complex r{1.0, 0.0};
  Complex p = a;
  for (std::uint64_t mask = 1; mask <= n; mask <<= 1) {
    if (n & mask) r = complex_mul(r, p);
    p = complex_mul(p, p);
  }
  return r;
}

// Step 4: a Fraction on either side. The exponent is read first; a
// non-integral one makes it a float power.
PyResult fraction_involved_pow(const PyValue& a, const PyValue& b) {
  std::optional<std::int64_t> e;
  if (is_small_int(b)) {
    e = small_value(b);
  } else if (b.is(Kind::Fraction) && b.as_fraction().get_den() == 1) {
    e = bigint_to_i64(b.as_fraction().get_num());
    if (!e) return beyond_64_bits();
  }
  if (!e) {
    if (is_real(a) || a.is(Kind::Fraction)) return float_pow_of(a, b);
    return unsupported_pow();
  }
  switch (a.kind()) {
    case Kind::Bool:
    case Kind::Int:
    case Kind::BigInt:
      if (*e >= 0) return py_pow(a, py_int_new(*e));
      return fraction_value(fraction_pow(*exact_rational_of(a), *e));
    case Kind::Float:
    case Kind::Mpf: return float_pow_of(a, b);
    case Kind::Fraction: return fraction_value(fraction_pow(a.as_fraction(), *e));
    default: return unsupported_pow();
  }
}

// Step 5: square-and-multiply in 64 bits; the first overflow starts the
// exact power over in big integers.
PyResult small_int_pow(std::int64_t x, std::int64_t e) {
  if (e < 0) {
    if (x == 0) return PyError::zero_division();
    return float_pow(static_cast<double>(x), static_cast<double>(e));
  }
  if (x == -1) return py_int_new(e % 2 == 0 ? 1 : -1);
  if (x == 0) return py_int_new(e == 0 ? 1 : 0);
  if (x == 1) return py_int_new(1);
  const auto n0 = static_cast<std::uint64_t>(e);
  if (n0 >= kMaxSmallExponent) return beyond_64_bits();
  std::int64_t acc = 1;
  std::int64_t p = x;
  for (std::uint64_t n = n0; n != 0; n >>= 1) {
    if (n & 1) {
      if (__builtin_mul_overflow(acc, p, &acc)) return bigint_pow(bigint_from_i64(x), n0);
      if (n == 1) break;
    }
    if (__builtin_mul_overflow(p, p, &p)) return bigint_pow(bigint_from_i64(x), n0);
  }
  return py_int_new(acc);
}

// Step 6: a big int on either side.
PyResult big_int_pow(const PyValue& a, const PyValue& b, const BigInt& base, const BigInt& e) {
  if (sgn(e) < 0) return float_pow_of(a, b);  // Overflow for a big int beyond the float range
  if (sgn(base) == 0) return py_int_new(0);
  if (base == 1) return py_int_new(1);
  if (base == -1) return py_int_new(mpz_odd_p(e.get_mpz_t()) ? -1 : 1);
  if (b.is(Kind::BigInt)) return beyond_64_bits();
  return bigint_pow(base, static_cast<std::uint64_t>(small_value(b)));
}

}  // namespace

PyResult py_pow(const PyValue& a, const PyValue& b) {
  // Procedure code raises floats and ints to float or int powers almost
  // always; a float on either side means no layer below would answer first
  // (they take only mpf, Expr, Poly, complex, Fraction and all-integer pairs).
  if ((a.is(Kind::Float) || a.is(Kind::Int)) && (b.is(Kind::Float) || b.is(Kind::Int)) &&
      (a.is(Kind::Float) || b.is(Kind::Float))) [[likely]]
    return float_pow_of(a, b);
  if (LayerResult r = py_mpf_binary_op(a, b, "**")) return std::move(*r);
  if (LayerResult r = sym_binary_op(a, b, "**")) return std::move(*r);
  if (a.is(Kind::Complex) || b.is(Kind::Complex)) {
    auto x = py_as_complex(a);
    auto y = py_as_complex(b);
    if (x && y) return complex_value(py_complex_pow(*x, *y));
  }
  if (a.is(Kind::Fraction) || b.is(Kind::Fraction)) return fraction_involved_pow(a, b);
  if (is_small_int(a) && is_small_int(b)) return small_int_pow(small_value(a), small_value(b));
  if (takes_bigint_operands(a, b)) {
    const BigOperand base(a), e(b);
    return big_int_pow(a, b, base.value(), e.value());
  }
  if (is_real(a) && is_real(b)) return float_pow_of(a, b);
  return unsupported_pow();
}

PyResult float_pow(double x, double y) {
  if (y == 0.0) return py_float_new(1.0);
  if (std::isnan(x)) return py_float_new(x);
  if (std::isnan(y)) return py_float_new(x == 1.0 ? 1.0 : y);
  if (x == 0.0 && y < 0.0 && std::isfinite(y)) return PyError::zero_division();
  if (std::isfinite(y) && x < 0.0 && y != std::trunc(y)) return complex_value(py_complex_pow({x, 0.0}, {y, 0.0}));
  const double r = std::pow(x, y);
  if (std::isfinite(x) && std::isfinite(y) && std::isinf(r)) return PyError::overflow();
  return py_float_new(r);
}

Result<Complex> py_complex_pow(Complex a, Complex b) {
  Complex r;
  if (b.second == 0.0 && b.first == std::trunc(b.first) && std::fabs(b.first) <= kMaxComplexIntExponent) {
    const auto n = static_cast<std::int64_t>(b.first);
    if (n > 0) {
      r = complex_powu(a, static_cast<std::uint64_t>(n));
    } else {
      DWEM_ASSIGN(r, complex_div({1.0, 0.0}, complex_powu(a, static_cast<std::uint64_t>(-n))));
    }
  } else if (a.first == 0.0 && a.second == 0.0) {
    if (b.first < 0.0 || b.second != 0.0) return PyError::zero_division();
    r = {0.0, 0.0};
  } else {
    const double vabs = std::hypot(a.first, a.second);
    double len = std::pow(vabs, b.first);
    const double at = std::atan2(a.second, a.first);
    double phase = at * b.first;
    if (b.second != 0.0) {
      len = len / std::exp(at * b.second);
      phase = phase + b.second * std::log(vabs);
    }
    r = {len * std::cos(phase), len * std::sin(phase)};
  }
  const bool finite_in =
      std::isfinite(a.first) && std::isfinite(a.second) && std::isfinite(b.first) && std::isfinite(b.second);
  if (finite_in && !(std::isfinite(r.first) && std::isfinite(r.second))) return PyError::overflow();
  return r;
}

PyResult bigint_pow(const BigInt& base, std::uint64_t e) {
  // Bases 0, 1 and -1 have no bound and need no big arithmetic.
  const std::uint64_t bits = bigint_bit_length(base);
  if (bits <= 1) {
    if (e == 0) return py_int_new(1);
    if (bits == 0) return py_int_new(0);
    return py_int_new(sgn(base) < 0 && e % 2 == 1 ? -1 : 1);
  }
  std::uint64_t size = 0;
  if (__builtin_mul_overflow(e, bits - 1, &size) || size > kMaxIntBits) return beyond_64_bits();
  BigInt r;
  mpz_pow_ui(r.get_mpz_t(), base.get_mpz_t(), static_cast<unsigned long>(e));  // e <= 2^22 here
  return py_int_from_big(r);
}

Result<BigRational> fraction_pow(const BigRational& q, std::int64_t e) {
  if (e < -kMaxFractionExponent || e > kMaxFractionExponent) {
    return PyError::unsupported("an exact power beyond 100000");
  }
  BigRational base = q;
  if (e < 0) {
    if (sgn(q) == 0) return PyError::zero_division();
    mpq_inv(base.get_mpq_t(), q.get_mpq_t());
  }
  // A reduced fraction's powers stay reduced, with a positive denominator.
  const auto n = static_cast<unsigned long>(std::llabs(e));
  // The exponent bound alone would let a huge base ask for gigabytes: the
  // result's parts are held to the same bit bound as integer results.
  const std::uint64_t bits = std::max(bigint_bit_length(base.get_num()), bigint_bit_length(base.get_den()));
  if (bits > 1 && (bits - 1) * n > kMaxIntBits) return PyError::unsupported("an integer beyond 64 bits");
  BigRational r;
  mpz_pow_ui(r.get_num_mpz_t(), base.get_num_mpz_t(), n);
  mpz_pow_ui(r.get_den_mpz_t(), base.get_den_mpz_t(), n);
  return r;
}

}  // namespace dwem
