// Multi-precision floats (kind mpf) on MPFR: the payload, the conversions into
// and out of it, and the arithmetic layer that + - * / ** ask first. With the
// working precision of 53 bits no operation makes an mpf value (to_mpf gives a
// float), so the layer declines in practice; a value of kind mpf still behaves
// consistently wherever one is met.
#pragma once

#include <gmp.h>
#include <mpfr.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "py/value.h"

namespace dwem {

// An MPFR number that owns its storage; the precision belongs to the value.
class BigFloat {
 public:
  // NaN with the given precision in bits.
  explicit BigFloat(std::uint64_t precision);
  BigFloat(const BigFloat& other);
  BigFloat(BigFloat&& other) noexcept;
  BigFloat& operator=(BigFloat other) noexcept;
  ~BigFloat();

  mpfr_ptr get() { return value_; }
  mpfr_srcptr get() const { return value_; }
  std::uint64_t precision() const { return static_cast<std::uint64_t>(mpfr_get_prec(value_)); }

 private:
  mpfr_t value_;
};

struct MpfObject final : Object {
  explicit MpfObject(BigFloat v) : value(std::move(v)) {}
  const BigFloat value;
};

// The per-thread working precision: 53 bits, never changed.
std::uint64_t mpf_precision();

// The exact value of x (rounded to nearest only when precision < 53).
BigFloat bigfloat_from_f64(double x, std::uint64_t precision);
// The nearest number of `precision` bits to a decimal text (sign, digits,
// optional point, optional exponent); NaN when MPFR cannot read all of it.
BigFloat bigfloat_from_decimal(std::string_view text, std::uint64_t precision);
// bool, int, big int, float, Fraction and mpf values at max(working precision,
// 64) bits (an mpf keeps its own); none for every other kind.
std::optional<BigFloat> to_bigfloat(const PyValue& v);

// Nearest double, ties to even, subnormals rounded once; infinity beyond the
// double range; both zeros give +0.0.
double bigfloat_to_f64(const BigFloat& r);

// A result as a runtime value: the float bigfloat_to_f64(r) below 54 bits of
// working precision, else a new mpf of r rounded to that precision.
PyValue to_mpf(const BigFloat& r);
// to_mpf as if the working precision were `precision`.
PyValue to_mpf_at(const BigFloat& r, std::uint64_t precision);
// An mpf value holding r as it is (no rounding): for tests and internal use.
PyValue py_mpf_new(BigFloat r);

// op is "+", "-", "*", "/" or "**". Declines unless an operand is an mpf, and
// when an operand is complex.
LayerResult py_mpf_binary_op(const PyValue& a, const PyValue& b, std::string_view op);

// Non-zero; NaN and the infinities are true.
bool mpf_truthy(const MpfObject& m);
// Unary minus and abs() of an mpf value, passed through to_mpf.
PyValue mpf_negate(const PyValue& v);
PyValue mpf_abs(const PyValue& v);

}  // namespace dwem
