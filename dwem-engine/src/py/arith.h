// Arithmetic of runtime values with Python 3 results: + - * / and unary minus
// over the numeric tower (int, big int, float, complex, Fraction) and the
// sequence cases, and the power operator **. Every binary operator asks the
// multi-precision and symbolic layers first; + - * / charge one unit of work,
// ** charges none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "py/value.h"

namespace dwem {

namespace arith_detail {

enum class Op : std::uint8_t { Add, Sub, Mul, Div };

// The operator after its unit of work: every pair of operands, through the
// multi-precision, symbolic and numeric layers in the operator's order.
PyResult layered(Op op, const PyValue& a, const PyValue& b);

constexpr unsigned kind_pair(Kind a, Kind b) { return static_cast<unsigned>(a) << 5 | static_cast<unsigned>(b); }

template <Op op>
[[gnu::always_inline]] inline PyResult float_op(double x, double y) {
  if constexpr (op == Op::Add) return py_float_new(x + y);
  if constexpr (op == Op::Sub) return py_float_new(x - y);
  if constexpr (op == Op::Mul) return py_float_new(x * y);
  if constexpr (op == Op::Div) {
    if (y == 0.0) return PyError::zero_division();
    return py_float_new(x / y);
  }
}

// Procedure code computes with floats and ints almost all the time, so those
// pairs are answered here, inline, with no call and no allocation; the layers
// before theirs take only mpf, Expr and Poly operands. Every other pair, and
// an int result that leaves 64 bits, goes through the layers.
template <Op op>
[[gnu::always_inline]] inline PyResult binary(const PyValue& a, const PyValue& b) {
  if (Status charge = count_work(); !charge.ok()) [[unlikely]] return std::move(charge).error();
  if (a.is(Kind::Float) && b.is(Kind::Float)) [[likely]] return float_op<op>(a.as_float(), b.as_float());
  switch (kind_pair(a.kind(), b.kind())) {
    case kind_pair(Kind::Float, Kind::Int): return float_op<op>(a.as_float(), static_cast<double>(b.as_int()));
    case kind_pair(Kind::Int, Kind::Float): return float_op<op>(static_cast<double>(a.as_int()), b.as_float());
    case kind_pair(Kind::Int, Kind::Int): {
      const std::int64_t x = a.as_int();
      const std::int64_t y = b.as_int();
      std::int64_t r = 0;
      if constexpr (op == Op::Add) {
        if (!__builtin_add_overflow(x, y, &r)) return py_int_new(r);
      } else if constexpr (op == Op::Sub) {
        if (!__builtin_sub_overflow(x, y, &r)) return py_int_new(r);
      } else if constexpr (op == Op::Mul) {
        if (!__builtin_mul_overflow(x, y, &r)) return py_int_new(r);
      } else {
        return float_op<op>(static_cast<double>(x), static_cast<double>(y));
      }
      break;
    }
    default: break;
  }
  return layered(op, a, b);
}

}  // namespace arith_detail

// Each charges one unit of work first.
[[gnu::always_inline]] inline PyResult py_add(const PyValue& a, const PyValue& b) {
  return arith_detail::binary<arith_detail::Op::Add>(a, b);
}
[[gnu::always_inline]] inline PyResult py_sub(const PyValue& a, const PyValue& b) {
  return arith_detail::binary<arith_detail::Op::Sub>(a, b);
}
[[gnu::always_inline]] inline PyResult py_mul(const PyValue& a, const PyValue& b) {
  return arith_detail::binary<arith_detail::Op::Mul>(a, b);
}
[[gnu::always_inline]] inline PyResult py_truediv(const PyValue& a, const PyValue& b) {
  return arith_detail::binary<arith_detail::Op::Div>(a, b);
}
// Charges no work.
PyResult py_pow(const PyValue& a, const PyValue& b);
// Unary minus; charges no work.
PyResult py_neg(const PyValue& a);

// The items in order with every item equal (py_eq) to an earlier one removed.
std::vector<PyValue> unique_items(std::vector<PyValue> items);

// A complex number as (real, imaginary).
using Complex = std::pair<double, double>;

// The complex product and Smith's complex division (ZeroDivision for a zero
// divisor, (NaN, NaN) for a NaN one), shared by / and **.
Complex complex_mul(Complex a, Complex b);
Result<Complex> complex_div(Complex a, Complex b);

// Both operands are bool, int or big int and at least one is a big int.
bool takes_bigint_operands(const PyValue& a, const PyValue& b);

// A whole operand as a big integer: borrowed from a big int (an operand can
// hold millions of bits, so it is never copied), made for a bool or an int.
class BigOperand {
 public:
  explicit BigOperand(const PyValue& v);
  BigOperand(const BigOperand&) = delete;
  BigOperand& operator=(const BigOperand&) = delete;
  const BigInt& value() const { return borrowed_ ? *borrowed_ : owned_; }

 private:
  const BigInt* borrowed_ = nullptr;
  BigInt owned_;
};

// Python's float power: a float, a complex value for a negative base and a
// non-integral exponent, ZeroDivision for 0.0 to a negative power, Overflow
// for an infinite result from finite operands.
PyResult float_pow(double x, double y);
// Python's complex power: repeated multiplication for integral exponents up to
// 100 in magnitude, the polar form otherwise.
Result<Complex> py_complex_pow(Complex a, Complex b);
// The exact power, normalised; Unsupported "an integer beyond 64 bits" when
// e * (bit length of |base| - 1) exceeds 4,194,304.
PyResult bigint_pow(const BigInt& base, std::uint64_t e);
// The exact power of a rational; Unsupported "an exact power beyond 100000"
// for |e| > 100000, ZeroDivision for zero to a negative power.
Result<BigRational> fraction_pow(const BigRational& q, std::int64_t e);

}  // namespace dwem
