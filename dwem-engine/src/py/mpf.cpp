// Multi-precision floats on MPFR. Every operation rounds to nearest with ties
// to even (MPFR_RNDN); the conversion to double is done exactly on the integer
// significand, so it needs no change of MPFR's exponent range.
#include "py/mpf.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "num/bigint.h"

namespace dwem {

namespace {

thread_local std::uint64_t t_mpf_precision = 53;

mpfr_prec_t checked_precision(std::uint64_t precision) {
  if (precision < static_cast<std::uint64_t>(MPFR_PREC_MIN) || precision > static_cast<std::uint64_t>(MPFR_PREC_MAX)) {
    abort_computation("mpf precision out of range");
  }
  return static_cast<mpfr_prec_t>(precision);
}

bool is_finite_zero(const BigFloat& x) { return mpfr_zero_p(x.get()) != 0; }

// The power a ** b at precision q.
PyResult mpf_power(const BigFloat& a, const BigFloat& b, std::uint64_t q) {
  BigFloat r(q);
  const bool integral = mpfr_integer_p(b.get()) != 0;  // false for NaN and the infinities
  if (integral && std::fabs(bigfloat_to_f64(b)) < 1e9) {
    const long n = mpfr_get_si(b.get(), MPFR_RNDN);  // below 1e9, so it fits a 32-bit long too
    if (is_finite_zero(a) && n < 0) return PyError::zero_division();
    if (n >= 0) {
      mpfr_pow_si(r.get(), a.get(), n, MPFR_RNDN);
    } else {
      // 1 / a**-n with both steps rounded at q (not one correctly rounded
      // a**n), which is the defined result for negative powers.
      BigFloat power(q);
      mpfr_pow_si(power.get(), a.get(), -n, MPFR_RNDN);
      mpfr_ui_div(r.get(), 1, power.get(), MPFR_RNDN);
    }
    return to_mpf(r);
  }
  if (!mpfr_nan_p(a.get()) && mpfr_signbit(a.get())) {
    return PyError::unsupported("a complex power (mpc) of a negative mpf");
  }
  if (is_finite_zero(a)) {
    // b is not zero here (zero is integral); NaN counts as positive.
    if (!mpfr_nan_p(b.get()) && mpfr_sgn(b.get()) < 0) return PyError::zero_division();
    mpfr_set_zero(r.get(), 1);
    return to_mpf(r);
  }
  mpfr_pow(r.get(), a.get(), b.get(), MPFR_RNDN);
  return to_mpf(r);
}

}  // namespace

BigFloat::BigFloat(std::uint64_t precision) { mpfr_init2(value_, checked_precision(precision)); }

BigFloat::BigFloat(const BigFloat& other) {
  mpfr_init2(value_, mpfr_get_prec(other.value_));
  mpfr_set(value_, other.value_, MPFR_RNDN);  // same precision: exact
}

// An mpfr_t has no empty state, so the moved-from value keeps a minimal NaN.
BigFloat::BigFloat(BigFloat&& other) noexcept {
  mpfr_init2(value_, MPFR_PREC_MIN);
  mpfr_swap(value_, other.value_);
}

BigFloat& BigFloat::operator=(BigFloat other) noexcept {
  mpfr_swap(value_, other.value_);
  return *this;
}

BigFloat::~BigFloat() { mpfr_clear(value_); }

std::uint64_t mpf_precision() { return t_mpf_precision; }

BigFloat bigfloat_from_f64(double x, std::uint64_t precision) {
  BigFloat r(precision);
  mpfr_set_d(r.get(), x, MPFR_RNDN);
  return r;
}

BigFloat bigfloat_from_decimal(std::string_view text, std::uint64_t precision) {
  BigFloat r(precision);
  const std::string owned(text);
  char* end = nullptr;
  mpfr_strtofr(r.get(), owned.c_str(), &end, 10, MPFR_RNDN);
  if (owned.empty() || end != owned.c_str() + owned.size()) mpfr_set_nan(r.get());
  return r;
}

std::optional<BigFloat> to_bigfloat(const PyValue& v) {
  const std::uint64_t p = std::max<std::uint64_t>(mpf_precision(), 64);
  BigFloat r(p);
  switch (v.kind()) {
    case Kind::Bool:
      mpfr_set_ui(r.get(), v.as_bool() ? 1 : 0, MPFR_RNDN);
      return r;
    case Kind::Int:
      mpfr_set_z(r.get(), bigint_from_i64(v.as_int()).get_mpz_t(), MPFR_RNDN);  // 64 bits fit exactly
      return r;
    case Kind::BigInt:
      return bigfloat_from_decimal(v.as_bigint().get_str(10), p);
    case Kind::Float:
      mpfr_set_d(r.get(), v.as_float(), MPFR_RNDN);  // exact: at least 53 bits
      return r;
    case Kind::Fraction: {
      const BigRational& q = v.as_fraction();
      const BigFloat num = bigfloat_from_decimal(q.get_num().get_str(10), p);
      const BigFloat den = bigfloat_from_decimal(q.get_den().get_str(10), p);
      mpfr_div(r.get(), num.get(), den.get(), MPFR_RNDN);
      return r;
    }
    case Kind::Mpf:
      return v.payload<MpfObject>().value;
    default:
      return std::nullopt;
  }
}

double bigfloat_to_f64(const BigFloat& r) {
  mpfr_srcptr x = r.get();
  if (mpfr_nan_p(x)) return std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  if (mpfr_inf_p(x)) return mpfr_sgn(x) < 0 ? -inf : inf;
  if (mpfr_zero_p(x)) return 0.0;
  BigInt m;
  const mpfr_exp_t e = mpfr_get_z_2exp(m.get_mpz_t(), x);  // x = m * 2**e
  const bool negative = sgn(m) < 0;
  const Result<double> d = scaled_to_double(negative, abs(m), static_cast<std::int64_t>(e));
  if (!d.ok()) return negative ? -inf : inf;
  return *d;
}

PyValue to_mpf(const BigFloat& r) { return to_mpf_at(r, mpf_precision()); }

PyValue to_mpf_at(const BigFloat& r, std::uint64_t precision) {
  if (precision < 54) return py_float_new(bigfloat_to_f64(r));
  BigFloat rounded(precision);
  mpfr_set(rounded.get(), r.get(), MPFR_RNDN);
  return py_mpf_new(std::move(rounded));
}

PyValue py_mpf_new(BigFloat r) { return PyValue::adopt(Kind::Mpf, new MpfObject(std::move(r))); }

LayerResult py_mpf_binary_op(const PyValue& a, const PyValue& b, std::string_view op) {
  if (!a.is(Kind::Mpf) && !b.is(Kind::Mpf)) return std::nullopt;
  if (a.is(Kind::Complex) || b.is(Kind::Complex)) return std::nullopt;
  std::optional<BigFloat> x = to_bigfloat(a);
  std::optional<BigFloat> y = to_bigfloat(b);
  if (!x || !y) return PyResult(PyError::type("unsupported operand type(s) for " + std::string(op)));

  const std::uint64_t q = std::max<std::uint64_t>(mpf_precision(), 53) + 64;
  BigFloat r(q);
  if (op == "+") {
    mpfr_add(r.get(), x->get(), y->get(), MPFR_RNDN);
  } else if (op == "-") {
    mpfr_sub(r.get(), x->get(), y->get(), MPFR_RNDN);
  } else if (op == "*") {
    mpfr_mul(r.get(), x->get(), y->get(), MPFR_RNDN);
  } else if (op == "/") {
    if (is_finite_zero(*y)) return PyResult(PyError::zero_division());
    mpfr_div(r.get(), x->get(), y->get(), MPFR_RNDN);
  } else {
    return mpf_power(*x, *y, q);
  }
  return PyResult(to_mpf(r));
}

bool mpf_truthy(const MpfObject& m) { return mpfr_zero_p(m.value.get()) == 0; }

PyValue mpf_negate(const PyValue& v) {
  BigFloat r = v.payload<MpfObject>().value;
  mpfr_neg(r.get(), r.get(), MPFR_RNDN);  // exact at the same precision
  return to_mpf(r);
}

PyValue mpf_abs(const PyValue& v) {
  BigFloat r = v.payload<MpfObject>().value;
  mpfr_abs(r.get(), r.get(), MPFR_RNDN);
  return to_mpf(r);
}

}  // namespace dwem
