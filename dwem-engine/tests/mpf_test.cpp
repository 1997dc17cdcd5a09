// Tests of multi-precision floats: conversions in and out, the arithmetic
// layer (computed at 117 bits, given back as a float at the working
// precision 53), powers and their errors, truth, negation and abs.
// Expected doubles are CPython 3's for the same exact values.
#include "py/mpf.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "num/bigint.h"

namespace dwem {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// std::nan is not a constexpr function, so unlike kInf this one is a plain const.
const double kNan = std::nan("");

// At the default 53 bits any double is held exactly, so an operand made here is the double itself.
// Operands that need bits no double can hold are built with pow2_sum and py_mpf_new instead.
PyValue mpf(double x, std::uint64_t precision = 53) { return py_mpf_new(bigfloat_from_f64(x, precision)); }

// The exact sum of the terms c * 2**e, at a precision wide enough for all of them.
BigFloat pow2_sum(std::initializer_list<std::pair<long, long>> terms, std::uint64_t precision = 400) {
  BigFloat sum(precision);
  // A new BigFloat is NaN, and NaN plus anything stays NaN, so the sum has to be set to zero
  // before the first term is added.
  mpfr_set_zero(sum.get(), 1);
  BigFloat term(precision);
  for (const auto& [c, e] : terms) {
    mpfr_set_si_2exp(term.get(), c, e, MPFR_RNDN);
    // mpfr_add returns 0 only when the result is exact. A term that does not fit the precision is
    // thus reported here instead of quietly changing the case: 1 + 2**-150 needs 151 bits, which
    // 400 hold. EXPECT is used because ASSERT cannot return from a function that gives back a
    // value.
    EXPECT_EQ(mpfr_add(sum.get(), sum.get(), term.get(), MPFR_RNDN), 0) << "inexact test value";
  }
  return sum;
}

BigInt pow2(unsigned long n) {
  BigInt r;
  mpz_ui_pow_ui(r.get_mpz_t(), 2, n);
  return r;
}

// Values of other kinds, built directly so these tests need no other module.
PyValue big_int(const BigInt& v) { return PyValue::adopt(Kind::BigInt, new BigIntObject(v)); }
PyValue fraction(long n, long d) { return PyValue::adopt(Kind::Fraction, new FractionObject(BigRational(n, d))); }
PyValue str(const char* t) { return PyValue::adopt(Kind::Str, new StrObject(t)); }
PyValue list() { return PyValue::adopt(Kind::List, new ListObject({})); }

// Comparing bit patterns tells 0.0 from -0.0, which == would not. A NaN matches any other NaN,
// whatever its sign or payload.
bool same_double(double got, double want) {
  return std::isnan(want) ? std::isnan(got) : std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(want);
}

// What the layer should answer: a float, or an error.
struct Want {
  // Both constructors are implicit so that a case table can hold a plain number or a PyError in
  // the same column. Exactly one of the two members is set, and expect_answer relies on that: it
  // looks at the error first and otherwise dereferences the value.
  Want(double d) : value(d) {}
  Want(PyError e) : error(std::move(e)) {}
  std::optional<double> value;
  std::optional<PyError> error;
};

// Tells three outcomes apart: no answer at all, an error, and a value. The checks run in this
// order because each one makes the next dereference valid. A failed ASSERT leaves only this
// helper, so a test that calls it in a loop still goes through its remaining cases.
void expect_answer(const LayerResult& got, const Want& want, const std::string& what) {
  ASSERT_TRUE(got.has_value()) << what << " declined";
  if (want.error) {
    ASSERT_FALSE(got->ok()) << what << " gave a value";
    EXPECT_EQ(got->error(), *want.error) << what;
    return;
  }
  ASSERT_TRUE(got->ok()) << what << " failed: " << got->error().diagnostic();
  // The kind is settled before as_float is read. It also holds the layer to giving a plain float
  // at the default precision, even when both operands are mpf values.
  ASSERT_EQ(got->value().kind(), Kind::Float) << what;
  EXPECT_TRUE(same_double(got->value().as_float(), *want.value))
      << what << ": got " << got->value().as_float() << ", want " << *want.value;
}

const PyError kZeroDivision = PyError::zero_division();
const PyError kComplexPower = PyError::unsupported("a complex power (mpc) of a negative mpf");

// An empty optional means that the layer leaves the operation to others, which is different from
// an error. A float beside a text declines here because no mpf takes part, while the next test
// expects a type error for an mpf beside a text. A complex operand makes the layer decline even
// when it is zero and the operator is a division.
TEST(MpfLayer, DeclinesWithoutAnMpfOrBesideAComplex) {
  const std::vector<std::pair<PyValue, PyValue>> pairs = {
      {py_int_new(1), py_int_new(2)},      {py_int_new(1), py_float_new(2.0)},      {py_float_new(1.0), str("x")},
      {big_int(pow2(70)), fraction(1, 3)}, {py_complex_new(1, 1), py_float_new(2)}, {mpf(1.0), py_complex_new(1, 0)},
      {py_complex_new(0, 0), mpf(1.0)},
  };
  for (const auto& [a, b] : pairs) {
    for (const char* op : {"+", "-", "*", "/", "**"}) {
      EXPECT_FALSE(py_mpf_binary_op(a, b, op).has_value())
          << type_name(a.kind()) << ' ' << op << ' ' << type_name(b.kind());
    }
  }
}

// The operand kinds are judged before their values: "" / mpf(0.0) is a type error, not a division
// by zero. The message ends with the operator alone and names no operand type.
TEST(MpfLayer, NonNumberBesideAnMpfIsATypeError) {
  const struct {
    PyValue a, b;
    const char* op;
  } cases[] = {
      {mpf(1.0), str("x"), "+"}, {list(), mpf(1.0), "*"}, {mpf(1.0), py_none(), "**"}, {str(""), mpf(0.0), "/"}};
  for (const auto& c : cases) {
    expect_answer(py_mpf_binary_op(c.a, c.b, c.op),
                  PyError::type(std::string("unsupported operand type(s) for ") + c.op), c.op);
  }
}

// One row reads as the expression a op b. The order matters because the mpf may stand on either
// side.
struct OpCase {
  PyValue a;
  const char* op;
  PyValue b;
  Want want;
};

// The last three rows follow the two roundings. At 117 bits the last place of a number near 1 is
// 2**-116, so 1 + 2**-53 + 2**-150 becomes 1 + 2**-53, a tie at 53 bits that goes to the even 1.0.
// With 2**-100 in place of 2**-150 the extra bit survives the first rounding, the value lies above
// the tie, and the result is 1 + 2**-52.
TEST(MpfLayer, ArithmeticGivesFloats) {
  const std::vector<OpCase> cases = {
      {mpf(1.0), "/", py_int_new(3), 0.3333333333333333},  // 1/3 at 117 bits, then the nearest float
      {py_int_new(1), "/", mpf(3.0), 0.3333333333333333},
      {mpf(0.1), "+", mpf(0.2), 0.30000000000000004},
      {mpf(0.3), "-", py_float_new(0.1), 0.19999999999999998},
      {py_bool_new(true), "+", mpf(0.5), 1.5},
      {fraction(1, 3), "*", mpf(3.0), 1.0},  // 1/3 read at 64 bits, times 3 is 1 + 2**-65
      {big_int(pow2(64) + 1), "-", mpf(0.0), 1.8446744073709552e+19},
      {mpf(1e308), "*", py_int_new(10), kInf},  // no overflow at 117 bits, but beyond the double range
      {mpf(5e-324), "/", py_int_new(2), 0.0},   // the subnormal tie goes to even
      {mpf(kInf), "-", mpf(kInf), kNan},
      {mpf(1.0), "/", mpf(kInf), 0.0},
      {mpf(-1.0), "/", py_float_new(kNan), kNan},
      {mpf(-0.0), "*", py_int_new(1), 0.0},  // a zero result is always +0.0
      // Sums are rounded at 117 bits, then at 53: bits below 2**-116 are lost
      // before the final rounding decides the tie.
      {py_mpf_new(pow2_sum({{1, 0}, {1, -53}, {1, -150}})), "+", py_int_new(0), 1.0},
      {py_mpf_new(pow2_sum({{1, 0}, {1, -53}})), "+", py_float_new(std::ldexp(1.0, -130)), 1.0},
      {py_mpf_new(pow2_sum({{1, 0}, {1, -53}, {1, -100}})), "+", py_int_new(0), 1.0000000000000002},
  };
  for (const OpCase& c : cases) {
    expect_answer(py_mpf_binary_op(c.a, c.b, c.op), c.want, std::string(type_name(c.a.kind())) + ' ' + c.op);
  }
}

TEST(MpfLayer, DivisionByAFiniteZero) {
  // Neither the kind nor the sign of the zero matters, and False counts as a zero too.
  for (const PyValue& zero :
       {py_int_new(0), py_float_new(0.0), py_float_new(-0.0), py_bool_new(false), mpf(0.0), mpf(-0.0)}) {
    expect_answer(py_mpf_binary_op(mpf(1.0), zero, "/"), kZeroDivision, std::string(type_name(zero.kind())));
    // The divisor is judged before the dividend, so a NaN on the left does not turn the error into
    // a NaN result.
    expect_answer(py_mpf_binary_op(mpf(kNan), zero, "/"), kZeroDivision, "nan / zero");
  }
  expect_answer(py_mpf_binary_op(py_int_new(0), mpf(0.0), "/"), kZeroDivision, "0 / mpf 0");
}

// The rows fix which rule wins where several could apply. An exponent counts as integral by its
// value, so -3 and -3.0 act alike, and a zero exponent gives 1 even for NaN. For other exponents
// the sign of the base is looked at before the exponent's value: -2 ** nan is the complex power
// error, not nan. The sign of a zero counts as well, so 0.0 ** 0.5 is 0.0 but -0.0 ** 0.5 is an
// error.
TEST(MpfPower, FollowsTheIntegralAndGeneralRules) {
  const std::vector<OpCase> cases = {
      // Integral exponents below 1e9 in magnitude: exact integer powers.
      {mpf(2.0), "**", py_int_new(10), 1024.0},
      {mpf(2.0), "**", py_float_new(-3.0), 0.125},
      {mpf(3.0), "**", py_int_new(-3), 0.037037037037037035},
      {py_int_new(10), "**", mpf(-3.0), 0.001},
      {mpf(10.0), "**", py_int_new(-1), 0.1},
      {mpf(-2.0), "**", py_int_new(3), -8.0},
      {mpf(-2.0), "**", py_int_new(-3), -0.125},
      {fraction(1, 2), "**", mpf(2.0), 0.25},
      {mpf(-1.0), "**", py_int_new(999999999), -1.0},
      {mpf(-1.0), "**", py_int_new(-999999999), -1.0},
      {mpf(-kInf), "**", py_int_new(3), -kInf},
      {mpf(0.0), "**", py_int_new(0), 1.0},
      {mpf(kNan), "**", py_int_new(0), 1.0},
      {mpf(0.0), "**", py_int_new(-3), kZeroDivision},
      {mpf(-0.0), "**", py_float_new(-1.0), kZeroDivision},
      {py_int_new(0), "**", mpf(-2.0), kZeroDivision},
      // 1e9 and beyond is no longer integral: a negative base cannot take it.
      {mpf(-1.0), "**", py_int_new(1000000000), kComplexPower},
      {mpf(-1.0), "**", py_float_new(1e9), kComplexPower},
      {mpf(-1.0), "**", py_float_new(-1e9), kComplexPower},
      {mpf(1.0), "**", py_float_new(1e9), 1.0},
      // Negative bases: -0.0 and -infinity count, NaN does not.
      {mpf(-2.0), "**", py_float_new(0.5), kComplexPower},
      {mpf(-0.0), "**", py_float_new(0.5), kComplexPower},
      {mpf(-kInf), "**", py_float_new(0.5), kComplexPower},
      {mpf(-2.0), "**", py_float_new(kNan), kComplexPower},
      {mpf(-2.0), "**", py_float_new(kInf), kComplexPower},
      {py_float_new(-8.0), "**", mpf(1.0 / 3), kComplexPower},
      {mpf(kNan), "**", py_float_new(0.5), kNan},
      // A base of +0.0.
      {mpf(0.0), "**", py_float_new(0.5), 0.0},
      {mpf(0.0), "**", py_float_new(kInf), 0.0},
      {mpf(0.0), "**", py_float_new(kNan), 0.0},
      {mpf(0.0), "**", py_float_new(-0.5), kZeroDivision},
      {mpf(0.0), "**", py_float_new(-kInf), kZeroDivision},
      // The general power of a positive base.
      {mpf(2.0), "**", py_float_new(0.5), 1.4142135623730951},
      {mpf(kInf), "**", py_float_new(0.5), kInf},
      {mpf(kInf), "**", py_float_new(-0.5), 0.0},
      {mpf(2.0), "**", py_float_new(kInf), kInf},
      {mpf(2.0), "**", py_float_new(-kInf), 0.0},
      {mpf(0.5), "**", py_float_new(kInf), 0.0},
      {mpf(1.0), "**", py_float_new(kNan), 1.0},
  };
  for (const OpCase& c : cases) {
    // The conversions serve only the failure label, since kind names alone would not tell these
    // rows apart. They are dereferenced unchecked, so each operand in the table must be of a kind
    // that to_bigfloat accepts; a text or a complex would leave the optional empty.
    const BigFloat a = *to_bigfloat(c.a);
    const BigFloat b = *to_bigfloat(c.b);
    expect_answer(py_mpf_binary_op(c.a, c.b, "**"), c.want,
                  std::to_string(bigfloat_to_f64(a)) + " ** " + std::to_string(bigfloat_to_f64(b)));
  }
}

// The significand and exponent of x, as x = m * 2**e.
std::pair<std::string, long> parts(const BigFloat& x) {
  BigInt m;
  // MPFR gives the significand padded to the full precision. The value 1 at 64 bits comes back as
  // 2**63 with exponent -63; dropping its 63 trailing zeros and adding 63 to the exponent gives
  // ("1", 0). Zero has no set bit for mpz_scan1 to find, so this helper is for finite nonzero
  // values.
  const mpfr_exp_t e = mpfr_get_z_2exp(m.get_mpz_t(), x.get());
  const mp_bitcnt_t zeros = mpz_scan1(m.get_mpz_t(), 0);
  mpz_tdiv_q_2exp(m.get_mpz_t(), m.get_mpz_t(), zeros);  // trailing zeros would hide the precision
  return {m.get_str(), static_cast<long>(e + static_cast<mpfr_exp_t>(zeros))};
}

// The two ties work out as follows. 2**70 + 2**6 has 71 bits, so the last of the 64 kept bits is
// worth 2**7 and 2**6 is exactly half of it; that bit is 0, so the half is dropped. With 2**7
// added the bit is 1, the half rounds up to 2**70 + 2**8, and that is (2**62 + 1) * 2**8.
TEST(MpfToBigfloat, ConvertsNumberKindsAtSixtyFourBits) {
  const struct {
    PyValue v;
    const char* mantissa;
    long exponent;
  } cases[] = {
      {py_bool_new(true), "1", 0},
      {py_int_new(std::numeric_limits<std::int64_t>::min()), "-1", 63},
      {py_int_new(std::numeric_limits<std::int64_t>::max()), "9223372036854775807", 0},  // 63 bits, exact
      {py_float_new(0.1), "3602879701896397", -55},                                      // the double, exactly
      {py_float_new(5e-324), "1", -1074},
      // 10**30 = 5**30 * 2**30 and 5**30 has 70 bits: rounded to 64.
      {big_int(BigInt("1000000000000000000000000000000")), "14551915228366851807", 36},
      {big_int(pow2(70) + pow2(6)), "1", 70},                             // tie, last kept bit even: down
      {big_int(pow2(70) + pow2(7) + pow2(6)), "4611686018427387905", 8},  // tie, odd: up
      {fraction(1, 3), "12297829382473034411", -65},
      {fraction(-7, 1), "-7", 0},
  };
  for (const auto& c : cases) {
    const std::optional<BigFloat> got = to_bigfloat(c.v);
    ASSERT_TRUE(got) << c.mantissa;
    // Checked on its own because parts strips trailing zeros: a value such as 1 gives the same
    // pair at any precision.
    EXPECT_EQ(got->precision(), 64u) << c.mantissa;
    EXPECT_EQ(parts(*got), std::make_pair(std::string(c.mantissa), c.exponent));
  }
}

TEST(MpfToBigfloat, KeepsAnMpfAndRefusesOtherKinds) {
  // The value needs 151 bits, so a conversion that brought an mpf down to 64 bits like the other
  // kinds would lose the 2**-150 and fail the equality below.
  const BigFloat wide = pow2_sum({{1, 0}, {1, -150}}, 200);
  const std::optional<BigFloat> got = to_bigfloat(py_mpf_new(wide));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->precision(), 200u);
  EXPECT_EQ(mpfr_equal_p(got->get(), wide.get()), 1);
  // A text is refused even when it spells a number, and a complex even when its imaginary part is
  // zero.
  for (const PyValue& v : {str("1"), py_none(), list(), py_complex_new(1, 0)}) {
    EXPECT_FALSE(to_bigfloat(v).has_value()) << type_name(v.kind());
  }
}

TEST(MpfFromDecimal, RoundsToTheRequestedPrecision) {
  EXPECT_EQ(mpfr_cmp_d(bigfloat_from_decimal("0.1", 53).get(), 0.1), 0);
  EXPECT_EQ(mpfr_cmp_d(bigfloat_from_decimal("-2.5e-3", 53).get(), -0.0025), 0);
  EXPECT_EQ(mpfr_cmp_d(bigfloat_from_decimal("1.7976931348623157e308", 53).get(), 1.7976931348623157e308), 0);
  // The same significand and exponent as for the integer 10**30 above: the decimal text and the
  // big integer round alike at 64 bits.
  EXPECT_EQ(parts(bigfloat_from_decimal("1e30", 64)), std::make_pair(std::string("14551915228366851807"), 36L));
  // 1e400 is finite as a BigFloat, whose exponent range is far wider; it becomes infinite only on
  // the way to a double.
  EXPECT_EQ(bigfloat_to_f64(bigfloat_from_decimal("1e400", 64)), kInf);
  // The whole text has to be a number, so a trailing letter or blank spoils it. NaN is how the
  // failure is told, and a caller has to test for it.
  for (const char* bad : {"", "1x", "1.0 ", "--1"}) {
    EXPECT_TRUE(mpfr_nan_p(bigfloat_from_decimal(bad, 64).get())) << '"' << bad << '"';
  }
}

// Rounding to 53 bits and then to a subnormal can go wrong, as 3 * 2**-1074 + 2**-1075 - 2**-1130
// shows. In units of 2**-1074 it is a hair under 3.5 and must give 3, which is 1.5e-323. Cut to 53
// bits first it would become exactly 3.5, and that tie would go to the even 4. At the top, 2**1024
// - 2**970 lies half way between the largest double and 2**1024, and the tie goes up to infinity.
TEST(MpfToF64, RoundsOnceToTheNearestDouble) {
  const struct {
    BigFloat x;
    double want;
  } cases[] = {
      {pow2_sum({{1, 0}, {1, -53}, {-1, -80}}), 1.0},                 // just below the tie
      {pow2_sum({{1, 0}, {1, -53}}), 1.0},                            // tie, to even
      {pow2_sum({{1, 0}, {3, -53}}), 1.0000000000000004},             // tie, to even (up)
      {pow2_sum({{1, 0}, {1, -53}, {1, -150}}), 1.0000000000000002},  // the sticky bit breaks the tie
      {pow2_sum({{-1, 0}, {-1, -53}, {-1, -150}}), -1.0000000000000002},
      {pow2_sum({{1, 1024}, {-1, 971}}), 1.7976931348623157e+308},
      {pow2_sum({{1, 1024}, {-1, 970}}), kInf},  // rounds up to 2**1024
      {pow2_sum({{-1, 1024}, {1, 970}}), -kInf},
      {pow2_sum({{1, 5000}}), kInf},
      // Subnormal results are rounded at their own last place, once.
      {pow2_sum({{1, -1075}}), 0.0},
      {pow2_sum({{-1, -1075}}), -0.0},
      {pow2_sum({{1, -1075}, {1, -1200}}), 5e-324},
      {pow2_sum({{3, -1075}}), 1e-323},
      {pow2_sum({{3, -1074}, {1, -1075}, {-1, -1130}}), 1.5e-323},     // 53 bits first would give 2e-323
      {pow2_sum({{1, -1022}, {-1, -1075}}), 2.2250738585072014e-308},  // up to the smallest normal
      {pow2_sum({{1, -5000}}), 0.0},
  };
  for (const auto& c : cases) {
    const double got = bigfloat_to_f64(c.x);
    // Bitwise comparison matters for -2**-1075, which must underflow to -0.0 and not to 0.0.
    EXPECT_TRUE(same_double(got, c.want)) << "got " << got << ", want " << c.want;
  }
}

TEST(MpfToF64, SpecialValuesAndZeros) {
  EXPECT_TRUE(std::isnan(bigfloat_to_f64(BigFloat(64))));  // a new BigFloat is NaN
  EXPECT_EQ(bigfloat_to_f64(bigfloat_from_f64(kInf, 64)), kInf);
  EXPECT_EQ(bigfloat_to_f64(bigfloat_from_f64(-kInf, 64)), -kInf);
  // An exact zero loses its sign in the conversion to a double, while a negative number that
  // underflows keeps it, as -2**-1075 does above.
  EXPECT_FALSE(std::signbit(bigfloat_to_f64(bigfloat_from_f64(-0.0, 64))));
}

// At 60 bits the last place of a number from 1 up to 2 is 2**-59. So 1 + 2**-60 + 2**-61 is three
// quarters of a place above 1 and rounds up to 1 + 2**-59, while 2 - 2**-61 is a quarter of a
// place below 2 and carries into the next power of two.
TEST(MpfToMpf, RoundsToAWiderWorkingPrecision) {
  const struct {
    BigFloat x;
    BigFloat want;
  } cases[] = {
      {pow2_sum({{1, 0}, {1, -60}, {1, -61}}), pow2_sum({{1, 0}, {1, -59}})},
      {pow2_sum({{1, 0}, {1, -60}}), pow2_sum({{1, 0}})},                      // tie, even: down
      {pow2_sum({{1, 0}, {1, -59}, {1, -60}}), pow2_sum({{1, 0}, {1, -58}})},  // tie, odd: up
      {pow2_sum({{2, 0}, {-1, -61}}), pow2_sum({{2, 0}})},                     // carry out of the top
      {pow2_sum({{-1, 0}, {-1, -60}, {-1, -61}}), pow2_sum({{-1, 0}, {-1, -59}})},
  };
  for (const auto& c : cases) {
    const PyValue v = to_mpf_at(c.x, 60);
    ASSERT_EQ(v.kind(), Kind::Mpf);
    const BigFloat& got = v.payload<MpfObject>().value;
    EXPECT_EQ(got.precision(), 60u);
    // mpfr_equal_p compares values and not precisions, so the 400-bit expected value can stand
    // beside the 60-bit result.
    EXPECT_EQ(mpfr_equal_p(got.get(), c.want.get()), 1) << bigfloat_to_f64(c.want);
  }
  // Unlike the conversion to a double, this one keeps the sign of a zero.
  const PyValue negative_zero = to_mpf_at(bigfloat_from_f64(-0.0, 200), 60);
  EXPECT_TRUE(mpfr_zero_p(negative_zero.payload<MpfObject>().value.get()));
  EXPECT_TRUE(mpfr_signbit(negative_zero.payload<MpfObject>().value.get()));
  EXPECT_TRUE(mpfr_nan_p(to_mpf_at(BigFloat(200), 60).payload<MpfObject>().value.get()));
}

TEST(MpfToMpf, GivesAFloatAtTheWorkingPrecision) {
  // At 53 bits the result is a plain float, not an mpf, and it is rounded once. The 2**-150
  // therefore still breaks the tie upwards, whereas adding 0 to the same value in the arithmetic
  // layer gives 1.0.
  const PyValue v = to_mpf(pow2_sum({{1, 0}, {1, -53}, {1, -150}}));
  ASSERT_EQ(v.kind(), Kind::Float);
  EXPECT_EQ(v.as_float(), 1.0000000000000002);
}

TEST(MpfUnary, TruthNegateAndAbs) {
  const struct {
    double x;
    bool truthy;
  } truth[] = {{0.0, false}, {-0.0, false}, {5e-324, true}, {-1.0, true}, {kNan, true}, {kInf, true}, {-kInf, true}};
  // Only the two zeros are false; NaN is true, and so is the smallest subnormal.
  for (const auto& c : truth) EXPECT_EQ(mpf_truthy(mpf(c.x).payload<MpfObject>()), c.truthy) << c.x;

  const struct {
    PyValue v;
    double negated, absolute;
  } cases[] = {
      {mpf(2.5), -2.5, 2.5},
      {mpf(-2.5), 2.5, 2.5},
      {mpf(0.0), 0.0, 0.0},  // zeros come out as +0.0
      {mpf(-kInf), kInf, kInf},
      {mpf(kNan), kNan, kNan},
      {py_mpf_new(pow2_sum({{-1, 0}, {-1, -53}, {-1, -150}})), 1.0000000000000002, 1.0000000000000002},
  };
  // Both functions take an mpf and give a float. Negating mpf(0.0) must give +0.0, where negating
  // the double would give -0.0. The last row carries a bit at 2**-150 that has to survive until
  // the single rounding to 53 bits.
  for (const auto& c : cases) {
    const PyValue n = mpf_negate(c.v);
    const PyValue a = mpf_abs(c.v);
    ASSERT_EQ(n.kind(), Kind::Float);
    ASSERT_EQ(a.kind(), Kind::Float);
    EXPECT_TRUE(same_double(n.as_float(), c.negated)) << n.as_float();
    EXPECT_TRUE(same_double(a.as_float(), c.absolute)) << a.as_float();
  }
}

TEST(MpfValue, SharesAndCopiesThePayload) {
  PyValue a = py_mpf_new(pow2_sum({{1, 0}, {1, -100}}, 128));
  PyValue b = a;
  EXPECT_TRUE(a.same_object(b));
  // Copying a PyValue adds an owner to the same object; it does not duplicate the number.
  EXPECT_EQ(a.object()->owners, 2);
  // Copying the payload's BigFloat makes a separate number. 1 + 2**-100 needs 101 bits, so the
  // last check would fail if any copy or move on the way passed through a double.
  BigFloat copy = b.payload<MpfObject>().value;
  BigFloat moved = std::move(copy);
  copy = moved;  // a moved-from value can be assigned again
  // Dropping one owner must leave the object alive for b, whose payload is read again below.
  a = PyValue();
  EXPECT_EQ(b.object()->owners, 1);
  EXPECT_EQ(copy.precision(), 128u);
  EXPECT_EQ(mpfr_equal_p(copy.get(), b.payload<MpfObject>().value.get()), 1);
}

}  // namespace
}  // namespace dwem
