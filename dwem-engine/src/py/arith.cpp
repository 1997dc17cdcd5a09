// The four binary arithmetic operators and unary minus over the numeric tower.
// After its unit of work each operator tries its sequence of layers in a fixed
// order; the first layer that takes the operands decides. Two floats, a float
// and an int, and two ints are answered inline by arith.h; every other pair
// comes here.
#include "py/arith.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "num/bigint.h"
#include "py/compare.h"
#include "py/convert.h"
#include "py/mpf.h"
#include "py/symbolic_seam.h"

namespace dwem {

namespace {

using arith_detail::float_op;
using arith_detail::Op;

constexpr std::string_view op_text(Op op) {
  constexpr std::array<std::string_view, 4> kTexts = {"+", "-", "*", "/"};
  return kTexts[static_cast<std::size_t>(op)];
}

PyError unsupported_operand(std::string_view op) { return PyError::type("unsupported operand for " + std::string(op)); }

bool is_small_int(const PyValue& v) { return v.is(Kind::Bool) || v.is(Kind::Int); }
bool is_whole(const PyValue& v) { return is_small_int(v) || v.is(Kind::BigInt); }
// The kinds the float layer converts.
bool is_real(const PyValue& v) { return is_whole(v) || v.is(Kind::Float) || v.is(Kind::Mpf); }
bool is_list_or_set(const PyValue& v) { return v.is(Kind::List) || v.is(Kind::Set); }

std::int64_t small_value(const PyValue& v) { return v.is(Kind::Bool) ? std::int64_t{v.as_bool()} : v.as_int(); }

PyResult float_result(Op op, double x, double y) {
  switch (op) {
    case Op::Add: return float_op<Op::Add>(x, y);
    case Op::Sub: return float_op<Op::Sub>(x, y);
    case Op::Mul: return float_op<Op::Mul>(x, y);
    case Op::Div: return float_op<Op::Div>(x, y);
  }
  abort_computation("unknown arithmetic operator");
}

// A product is refused before it is formed: its bit length is the sum of the
// operands' or one less, so an oversized one never takes memory or time.
PyResult capped_product(const BigInt& x, const BigInt& y) {
  const std::uint64_t bx = bigint_bit_length(x);
  const std::uint64_t by = bigint_bit_length(y);
  if (bx != 0 && by != 0 && bx + by - 1 > kMaxIntBits) return PyError::unsupported("an integer beyond 64 bits");
  return py_int_from_big_checked(BigInt(x * y));
}

// The exact + - * of integers; / of integers is a float and never comes here.
PyResult exact_int_op(Op op, const BigInt& x, const BigInt& y) {
  switch (op) {
    case Op::Add: return py_int_from_big(BigInt(x + y));
    case Op::Sub: return py_int_from_big(BigInt(x - y));
    case Op::Mul: return capped_product(x, y);
    case Op::Div: break;
  }
  abort_computation("/ has no exact integer result");
}

PyResult small_int_op(Op op, std::int64_t x, std::int64_t y) {
  std::int64_t r = 0;
  bool overflow = false;
  switch (op) {
    case Op::Add: overflow = __builtin_add_overflow(x, y, &r); break;
    case Op::Sub: overflow = __builtin_sub_overflow(x, y, &r); break;
    case Op::Mul: overflow = __builtin_mul_overflow(x, y, &r); break;
    case Op::Div: abort_computation("/ has no small-int layer");
  }
  if (!overflow) return py_int_new(r);
  return exact_int_op(op, bigint_from_i64(x), bigint_from_i64(y));
}

PyResult apply(Op op, const PyValue& a, const PyValue& b);

// The layers. Each takes the operands (a value or an error) or declines.
using Layer = LayerResult (*)(Op, const PyValue&, const PyValue&);

LayerResult multi_precision_layer(Op op, const PyValue& a, const PyValue& b) {
  return py_mpf_binary_op(a, b, op_text(op));
}

LayerResult symbolic_layer(Op op, const PyValue& a, const PyValue& b) { return sym_binary_op(a, b, op_text(op)); }

LayerResult small_int_layer(Op op, const PyValue& a, const PyValue& b) {
  if (!is_small_int(a) || !is_small_int(b)) return std::nullopt;
  return small_int_op(op, small_value(a), small_value(b));
}

// / forms the exact quotient and rounds it once.
LayerResult big_int_layer(Op op, const PyValue& a, const PyValue& b) {
  if (!takes_bigint_operands(a, b)) return std::nullopt;
  const BigOperand x(a), y(b);
  if (op != Op::Div) return exact_int_op(op, x.value(), y.value());
  DWEM_ASSIGN(const double q, ratio_to_double(x.value(), y.value()));  // ZeroDivision, or Overflow beyond the float range
  return py_float_new(q);
}

std::optional<std::pair<Complex, Complex>> complex_operands(const PyValue& a, const PyValue& b) {
  if (!a.is(Kind::Complex) && !b.is(Kind::Complex)) return std::nullopt;
  auto x = py_as_complex(a);
  auto y = py_as_complex(b);
  if (!x || !y) return std::nullopt;
  return std::pair{*x, *y};
}

LayerResult complex_layer(Op op, const PyValue& a, const PyValue& b) {
  auto operands = complex_operands(a, b);
  if (!operands) return std::nullopt;
  const auto [x, y] = *operands;
  switch (op) {
    case Op::Add: return py_complex_new(x.first + y.first, x.second + y.second);
    case Op::Sub: return py_complex_new(x.first - y.first, x.second - y.second);
    case Op::Mul: {
      const Complex p = complex_mul(x, y);
      return py_complex_new(p.first, p.second);
    }
    case Op::Div: {
      DWEM_ASSIGN(const Complex q, complex_div(x, y));
      return py_complex_new(q.first, q.second);
    }
  }
  abort_computation("unknown arithmetic operator");
}

std::optional<std::pair<BigRational, BigRational>> fraction_operands(const PyValue& a, const PyValue& b) {
  if (!a.is(Kind::Fraction) && !b.is(Kind::Fraction)) return std::nullopt;
  auto x = exact_rational_of(a);
  auto y = exact_rational_of(b);
  if (!x || !y) return std::nullopt;
  return std::pair{std::move(*x), std::move(*y)};
}

// Every Fraction operator multiplies numerators and denominators crosswise,
// so even sums can double the size of their parts: the largest cross product
// is held to the bound of integer products.
bool fraction_too_large(const BigRational& x, const BigRational& y) {
  const std::uint64_t xn = bigint_bit_length(x.get_num()), xd = bigint_bit_length(x.get_den());
  const std::uint64_t yn = bigint_bit_length(y.get_num()), yd = bigint_bit_length(y.get_den());
  return std::max({xn + yd, yn + xd, xd + yd, xn + yn}) > kMaxIntBits + 1;
}

LayerResult fraction_layer(Op op, const PyValue& a, const PyValue& b) {
  auto operands = fraction_operands(a, b);
  if (!operands) return std::nullopt;
  const auto& [x, y] = *operands;
  if (fraction_too_large(x, y)) return PyError::unsupported("an integer beyond 64 bits");
  switch (op) {
    case Op::Add: return py_fraction_new(BigRational(x + y));
    case Op::Sub: return py_fraction_new(BigRational(x - y));
    case Op::Mul: return py_fraction_new(BigRational(x * y));
    case Op::Div:
      if (sgn(y) == 0) return PyError::zero_division();
      return py_fraction_new(BigRational(x / y));
  }
  abort_computation("unknown arithmetic operator");
}

// A Fraction meeting a float becomes a float, and the operator starts over
// (charging its own unit of work).
LayerResult fraction_float_layer(Op op, const PyValue& a, const PyValue& b) {
  const bool mixed = (a.is(Kind::Fraction) && b.is(Kind::Float)) || (a.is(Kind::Float) && b.is(Kind::Fraction));
  if (!mixed) return std::nullopt;
  auto x = py_as_float(a);
  auto y = py_as_float(b);
  if (!x.ok() || !y.ok()) return std::nullopt;
  return apply(op, py_float_new(*x), py_float_new(*y));
}

// / converts the divisor first, so a zero divisor wins over a dividend beyond
// the float range.
LayerResult number_layer(Op op, const PyValue& a, const PyValue& b) {
  if (!is_real(a) || !is_real(b)) return std::nullopt;
  if (op == Op::Div) {
    DWEM_ASSIGN(const double y, py_as_float(b));
    if (y == 0.0) return PyError::zero_division();
    DWEM_ASSIGN(const double x, py_as_float(a));
    return py_float_new(x / y);
  }
  DWEM_ASSIGN(const double x, py_as_float(a));
  DWEM_ASSIGN(const double y, py_as_float(b));
  return float_result(op, x, y);
}

std::size_t count_of(const PyValue& v) {
  switch (v.kind()) {
    case Kind::List: {
      auto& list = v.payload<ListObject>();
      ReadBorrow read(list.borrow);
      return list.items.size();
    }
    case Kind::Set: {
      auto& set = v.payload<SetObject>();
      ReadBorrow read(set.borrow);
      return set.items.size();
    }
    case Kind::Tuple: return v.payload<TupleObject>().items.size();
    default: abort_computation("count of a value that is not a list, tuple or set");
  }
}

std::vector<PyValue> items_of(const PyValue& v) {
  switch (v.kind()) {
    case Kind::List: {
      auto& list = v.payload<ListObject>();
      ReadBorrow read(list.borrow);
      return list.items;
    }
    case Kind::Set: {
      auto& set = v.payload<SetObject>();
      ReadBorrow read(set.borrow);
      return set.items;
    }
    case Kind::Tuple: return v.payload<TupleObject>().items;
    default: abort_computation("items of a value that is not a list, tuple or set");
  }
}

Result<std::vector<PyValue>> joined_items(const PyValue& a, const PyValue& b) {
  if (!items_fit(count_of(a) + count_of(b))) return too_large();
  std::vector<PyValue> items = items_of(a);
  std::vector<PyValue> tail = items_of(b);
  items.insert(items.end(), tail.begin(), tail.end());
  return items;
}

// str + str, list + list, tuple + tuple, within the size bound, checked before
// anything is built. A number first operand is left to the
// float layer; every other pair ends in the Type error.
LayerResult concatenation(Op, const PyValue& a, const PyValue& b) {
  if (a.kind() != b.kind()) return std::nullopt;
  switch (a.kind()) {
    case Kind::Str: {
      if (!text_fits(a.as_str().size() + b.as_str().size())) return too_large();
      std::string text;
      text.reserve(a.as_str().size() + b.as_str().size());
      text.append(a.as_str()).append(b.as_str());
      return py_str_new(text);
    }
    case Kind::List: {
      DWEM_ASSIGN(std::vector<PyValue> items, joined_items(a, b));
      return py_list_new(std::move(items));
    }
    case Kind::Tuple: {
      DWEM_ASSIGN(std::vector<PyValue> items, joined_items(a, b));
      return py_tuple_new(std::move(items));
    }
    default: return std::nullopt;
  }
}

// A result too large is refused as Python refuses a repeated text that is too
// long, rather than ending the program.
template <class Build>
PyResult allocating(bool fits, Build build) {
  if (!fits) return too_large();
  try {
    return build();
  } catch (const std::bad_alloc&) {
    return too_large();
  }
}

PyResult repeat_str(std::string_view text, std::uint64_t n) {
  std::size_t size = 0;
  if (__builtin_mul_overflow(text.size(), n, &size)) return too_large();
  if (size == 0) return py_str_new("");
  return allocating(text_fits(size), [&] {
    std::string out;
    out.reserve(size);
    if (text.size() == 1) {
      out.append(size, text[0]);
    } else {
      for (std::uint64_t i = 0; i < n; ++i) out.append(text);
    }
    return py_str_new(out);
  });
}

PyResult repeat_list(const PyValue& list, std::uint64_t n) {
  const std::vector<PyValue> items = items_of(list);
  std::size_t size = 0;
  if (__builtin_mul_overflow(items.size(), n, &size)) return too_large();
  if (size == 0) return py_list_new({});
  return allocating(items_fit(size), [&] {
    std::vector<PyValue> out;
    out.reserve(size);
    for (std::uint64_t i = 0; i < n; ++i) out.insert(out.end(), items.begin(), items.end());
    return py_list_new(std::move(out));
  });
}

// str or list with an int count, in either order; only the int kind counts,
// so a bool or big int count is no repetition. A negative count is 0.
LayerResult repetition(Op, const PyValue& a, const PyValue& b) {
  const bool sequence_first = a.is(Kind::Str) || a.is(Kind::List);
  const PyValue& seq = sequence_first ? a : b;
  const PyValue& count = sequence_first ? b : a;
  if (!(seq.is(Kind::Str) || seq.is(Kind::List)) || !count.is(Kind::Int)) return std::nullopt;
  const std::uint64_t n = count.as_int() < 0 ? 0 : static_cast<std::uint64_t>(count.as_int());
  return seq.is(Kind::Str) ? repeat_str(seq.as_str(), n) : repeat_list(seq, n);
}

// list or set minus list or set: a set of a's items that equal no item of b.
LayerResult set_difference(Op, const PyValue& a, const PyValue& b) {
  if (!is_list_or_set(a) || !is_list_or_set(b)) return std::nullopt;
  const std::vector<PyValue> xs = items_of(a);
  const std::vector<PyValue> ys = items_of(b);
  std::vector<PyValue> kept;
  for (const PyValue& x : xs) {
    if (std::none_of(ys.begin(), ys.end(), [&](const PyValue& y) { return py_eq(y, x); })) kept.push_back(x);
  }
  return py_set_new(unique_items(std::move(kept)));
}

// The layers after the work charge, in each operator's order.
constexpr Layer kAddLayers[] = {multi_precision_layer, symbolic_layer, small_int_layer, big_int_layer, complex_layer,
                                fraction_layer,        fraction_float_layer, concatenation, number_layer};
constexpr Layer kSubLayers[] = {multi_precision_layer, symbolic_layer, set_difference,       small_int_layer, big_int_layer,
                                complex_layer,         fraction_layer, fraction_float_layer, number_layer};
constexpr Layer kMulLayers[] = {multi_precision_layer, symbolic_layer, small_int_layer, big_int_layer, complex_layer,
                                fraction_layer,        fraction_float_layer, repetition, number_layer};
constexpr Layer kDivLayers[] = {multi_precision_layer, symbolic_layer, complex_layer, fraction_layer,
                                fraction_float_layer,  big_int_layer,  number_layer};
constexpr std::array<std::span<const Layer>, 4> kSequences = {kAddLayers, kSubLayers, kMulLayers, kDivLayers};

PyResult apply(Op op, const PyValue& a, const PyValue& b) {
  switch (op) {
    case Op::Add: return py_add(a, b);
    case Op::Sub: return py_sub(a, b);
    case Op::Mul: return py_mul(a, b);
    case Op::Div: return py_truediv(a, b);
  }
  abort_computation("unknown arithmetic operator");
}

}  // namespace

PyResult arith_detail::layered(Op op, const PyValue& a, const PyValue& b) {
  for (Layer layer : kSequences[static_cast<std::size_t>(op)]) {
    if (LayerResult r = layer(op, a, b)) return std::move(*r);
  }
  return unsupported_operand(op_text(op));
}

PyResult py_neg(const PyValue& a) {
  switch (a.kind()) {
    case Kind::Bool: return py_int_new(-std::int64_t{a.as_bool()});
    case Kind::Int:
      if (a.as_int() == INT64_MIN) return py_int_from_big(BigInt(-bigint_from_i64(INT64_MIN)));
      return py_int_new(-a.as_int());
    case Kind::BigInt: return py_int_from_big(BigInt(-a.as_bigint()));
    // C++ negation flips the sign bit: 0.0 gives -0.0 and a NaN stays a NaN.
    case Kind::Float: return py_float_new(-a.as_float());
    case Kind::Complex: return py_complex_new(-a.re(), -a.im());
    case Kind::Fraction: return py_fraction_new(BigRational(-a.as_fraction()));
    case Kind::Expr:
    case Kind::Poly: return symbolic_services().negate(a);
    case Kind::Mpf: return mpf_negate(a);
    default: break;
  }
  return unsupported_operand("unary -");
}

std::vector<PyValue> unique_items(std::vector<PyValue> items) {
  std::vector<PyValue> kept;
  kept.reserve(items.size());
  for (PyValue& item : items) {
    if (std::none_of(kept.begin(), kept.end(), [&](const PyValue& k) { return py_eq(k, item); })) {
      kept.push_back(std::move(item));
    }
  }
  return kept;
}

Complex complex_mul(Complex a, Complex b) {
  return {a.first * b.first - a.second * b.second, a.second * b.first + a.first * b.second};
}

// Smith's method: scale by the larger part of the divisor.
Result<Complex> complex_div(Complex a, Complex b) {
  const auto [x, y] = a;
  const auto [c, d] = b;
  if (std::fabs(c) >= std::fabs(d)) {
    if (c == 0.0) return PyError::zero_division();
    const double r = d / c;
    const double den = c + d * r;
    return Complex{(x + y * r) / den, (y - x * r) / den};
  }
  if (std::fabs(d) >= std::fabs(c)) {
    const double r = c / d;
    const double den = c * r + d;
    return Complex{(x * r + y) / den, (y * r - x) / den};
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();  // c or d is NaN
  return Complex{nan, nan};
}

bool takes_bigint_operands(const PyValue& a, const PyValue& b) {
  return is_whole(a) && is_whole(b) && (a.is(Kind::BigInt) || b.is(Kind::BigInt));
}

BigOperand::BigOperand(const PyValue& v) {
  if (v.is(Kind::BigInt)) {
    borrowed_ = &v.as_bigint();
  } else {
    owned_ = bigint_from_i64(small_value(v));
  }
}

}  // namespace dwem
