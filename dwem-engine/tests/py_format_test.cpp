// format(value, spec): the spec grammar and the integer, float, complex and
// Fraction formatters, against CPython's answers and the runtime's deliberate
// differences from them (tests/data/format_cases.txt, gen_format_cases.py).
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>

#include "py/format_spec.h"
#include "py/text.h"
#include "test_data.h"

namespace dwem {
namespace {

// Checks format(value, spec) from the parsing of the spec to the finished text. Most checks take
// one path: py_format gets a value and a spec, outcome() flattens its result into one string, and
// that string is compared with the expected one. The cases come either from a data table, whose
// value column value_of() reads, or from Case lists handed to expect_cases(). The remaining tests
// call parse_format_spec, format_float, format_fraction and group_thousands directly, where a
// field, a length or a clamp matters more than the whole text.
const double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();
// Has to match the runtime's message byte for byte, because outcome() puts the message into the
// compared string.
const std::string kDigitLimit =
    "Exceeds the limit (4300 digits) for integer string conversion; use sys.set_int_max_str_digits() to increase "
    "the limit";

// from_chars gives the nearest double whatever the locale, and reads inf and nan as well. Text it
// cannot read leaves x at 0.
double number(std::string_view text) {
  double x = 0;
  std::from_chars(text.data(), text.data() + text.size(), x);
  return x;
}

BigInt pow_ui(unsigned long base, unsigned long e) {
  BigInt r;
  mpz_ui_pow_ui(r.get_mpz_t(), base, e);
  return r;
}

// A value as the table writes it: int 255, bool True, float 0.1,
// complex 1.0 -2.0, fraction 1/3, str abc, none.
PyValue value_of(const std::string& text) {
  // Splitting at blanks means a str value in the table is a single word; b stays empty for the
  // kinds with one part.
  std::istringstream in(text);
  std::string kind, a, b;
  in >> kind >> a >> b;
  if (kind == "int") return py_int_from_big(BigInt(a));
  if (kind == "bool") return py_bool_new(a == "True");
  if (kind == "float") return py_float_new(number(a));
  if (kind == "complex") return py_complex_new(number(a), number(b));
  if (kind == "fraction") return py_fraction_new(BigRational(a));
  if (kind == "str") return py_str_new(a);
  return py_none();
}

// A result as the table writes it: [text], or the error kind and [message].
std::string outcome(const Result<std::string>& r) {
  // The brackets keep padding at either end visible, as in "[ 42]".
  if (r.ok()) return "[" + *r + "]";
  std::string text = std::string("!") + error_kind_name(r.error().kind);
  // An error without a message ends after its kind, which is why the overflow cases expect just
  // "!Overflow".
  if (!r.error().message().empty()) text += " [" + r.error().message() + "]";
  return text;
}

// Empty fields between tabs are kept, but one after the last tab is not: "a\t\tb" gives three
// fields and "a\t" gives one. A table line therefore needs text in its last column.
std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
  return fields;
}

TEST(PyFormat, AgreesWithCPythonAndTheNamedDifferences) {
  auto lines = testing::data_lines("format_cases.txt");
  // Keeps an empty or cut-off table from passing without having checked much.
  ASSERT_GT(lines.size(), 2000u);
  for (const auto& line : lines) {
    auto f = split_tabs(line);
    ASSERT_EQ(f.size(), 4u) << line;
    // The spec column is bracketed so that an empty spec and outer blanks survive in the table:
    // "[]" becomes "" and "[ 5]" becomes " 5".
    std::string spec = f[1].substr(1, f[1].size() - 2);
    EXPECT_EQ(outcome(py_format(value_of(f[0]), spec)), f[2]) << f[0] << " with [" << spec << "] (" << f[3] << ")";
  }
}

// expected is a std::string because some expectations are put together at run time, such as those
// containing kDigitLimit.
struct Case {
  PyValue value;
  const char* spec;
  std::string expected;  // as outcome() writes it
};

// Uses EXPECT, so one wrong case does not hide those after it.
void expect_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases)
    EXPECT_EQ(outcome(py_format(c.value, c.spec)), c.expected) << py_repr(c.value) << " with [" << c.spec << "]";
}

// The two ways procedures use format(): an empty spec for message text, and
// .12g to round an answer before it is read back.
TEST(PyFormat, MessageTextAndTwelveDigitRounding) {
  // With .12g a number of 13 or more digits takes the exponent form, and trailing zeros are
  // dropped. 1000000000015 lies halfway between 1.00000000001e+12 and 1.00000000002e+12 and goes
  // to the even digit 2. Integers pass through a double here, so 10^400 overflows, while the empty
  // spec writes integers from their own digits and fails only at the digit limit.
  expect_cases({
      {py_float_new(0.1), "", "[0.1]"},
      {py_float_new(1e16), "", "[1e+16]"},
      {py_int_new(-42), "", "[-42]"},
      {py_bool_new(true), "", "[True]"},
      {py_str_new("abc"), "", "[abc]"},
      {py_fraction_new(BigRational(1, 3)), "", "[1/3]"},
      {py_fraction_new(BigRational(6)), "", "[6]"},
      {py_complex_new(1, 2), "", "[(1+2j)]"},
      {py_none(), "", "[None]"},
      {py_list_new({py_int_new(1), py_str_new("a")}), "", "[[1, 'a']]"},
      {py_int_from_big(pow_ui(10, 5000)), "", "!Value [" + kDigitLimit + "]"},
      {py_float_new(0.1), ".12g", "[0.1]"},
      {py_float_new(1.0 / 3), ".12g", "[0.333333333333]"},
      {py_float_new(2.0 / 3), ".12g", "[0.666666666667]"},
      {py_float_new(123456789012345.0), ".12g", "[1.23456789012e+14]"},
      {py_float_new(1e-5), ".12g", "[1e-05]"},
      {py_float_new(-0.0), ".12g", "[-0]"},
      {py_float_new(1000000000005.0), ".12g", "[1e+12]"},  // a tie: to even
      {py_float_new(1000000000015.0), ".12g", "[1.00000000002e+12]"},
      {py_int_new(5), ".12g", "[5]"},
      {py_int_from_big(pow_ui(10, 30)), ".12g", "[1e+30]"},
      {py_int_from_big(pow_ui(10, 400)), ".12g", "!Overflow"},
      {py_fraction_new(BigRational(1, 3)), ".12g", "[0.333333333333]"},
      {py_bool_new(true), ".12g", "[1]"},
      {py_str_new("abc"), ".12g", "!Unsupported [format spec .12g for this value]"},
      {py_none(), "d", "!Unsupported [format spec d for this value]"},
  });
}

// The width counts sign and prefix, and zeros go between them and the digits: -255 with #010x is
// "-0x", five zeros and "ff", ten characters. Commas group decimal digits by three, underscores
// group hex and binary digits by four. Centring 42 in 7 leaves five fill characters, and the odd
// one goes to the right.
TEST(PyFormat, Integers) {
  // The smallest 64-bit integer is here because its magnitude, 2^63, does not fit in a signed
  // 64-bit integer. 2^1024 - 2^971 is the largest double; 2^1024 - 2^970 is halfway from there to
  // 2^1024 and overflows.
  expect_cases({
      {py_int_new(255), "#x", "[0xff]"},
      {py_int_new(255), "#X", "[0XFF]"},
      {py_int_new(255), "#o", "[0o377]"},
      {py_int_new(255), "#b", "[0b11111111]"},
      {py_int_new(-255), "08x", "[-00000ff]"},
      {py_int_new(-255), "#010x", "[-0x00000ff]"},
      {py_int_new(1234567), ",", "[1,234,567]"},
      {py_int_new(1234567), "_x", "[12_d687]"},
      {py_int_new(1234567), "_b", "[1_0010_1101_0110_1000_0111]"},
      {py_int_new(1234), "010,", "[000001,234]"},  // the zero padding is not grouped
      {py_int_new(std::numeric_limits<std::int64_t>::min()), ",", "[-9,223,372,036,854,775,808]"},
      {py_int_new(std::numeric_limits<std::int64_t>::min()), "x", "[-8000000000000000]"},
      {py_int_new(42), "+", "[+42]"},
      {py_int_new(42), " ", "[ 42]"},
      {py_int_new(42), "*^7", "[**42***]"},
      {py_int_new(-42), "*=7", "[-****42]"},
      {py_int_new(5), "<05", "[5    ]"},  // an explicit alignment keeps its fill
      {py_int_new(5), ".2", "!Value [Precision not allowed in integer format specifier]"},
      {py_int_new(5), ",.2x", "!Value [Precision not allowed in integer format specifier]"},
      {py_int_new(5), ",x", "!Value [Cannot specify ',' with 'x'.]"},
      {py_int_new(5), "_n", "[5]"},
      {py_int_new(5), "e", "[5.000000e+00]"},
      {py_int_new(5), "s", "[5.0]"},      // an unknown type: the float's repr
      {py_bool_new(false), "+d", "[+0]"},
      {py_int_from_big(pow_ui(2, 64)), "#x", "[0x10000000000000000]"},
      {py_int_from_big(-pow_ui(10, 20)), "_", "[-100_000_000_000_000_000_000]"},
      {py_int_from_big(pow_ui(2, 1024) - pow_ui(2, 971)), ".3e", "[1.798e+308]"},
      {py_int_from_big(pow_ui(2, 1024) - pow_ui(2, 970)), ".3e", "!Overflow"},  // rounds to 2**1024
  });
}

// Decimal digits stop at 4300 as in bigint_to_decimal, decided by bit length
// except for 14285 to 14288 bits; other bases have no limit.
TEST(PyFormat, IntegerDigitLimit) {
  const std::string fail = "!Value [" + kDigitLimit + "]";
  // 10^n has n + 1 digits, so p4299 is the smallest number of 4300 digits and p4300 the smallest
  // of 4301. p4300 - 1 and p4300 have the same bit length but opposite outcomes, so bit length
  // alone cannot decide between them.
  const BigInt p4299 = pow_ui(10, 4299), p4300 = pow_ui(10, 4300);
  // Records just pass or fail, since the texts run to thousands of digits.
  struct LimitCase {
    BigInt value;
    const char* spec;
    bool passes;
  };
  const LimitCase cases[] = {
      {p4299, "d", true},               // 4300 digits, 14281 bits
      {-p4299, ",", true},              // the sign is not counted
      {p4300 - 1, "d", true},           // 4300 digits, 14285 bits
      {p4300, "n", false},              // 4301 digits, 14285 bits
      {pow_ui(2, 14284), "", true},     // 14285 bits, 4300 digits
      {pow_ui(2, 14285), "+d", false},  // 14286 bits, 4301 digits
      {pow_ui(10, 5000), "", false},
  };
  for (const auto& c : cases) {
    auto text = py_format(py_int_from_big(c.value), c.spec);
    // get_str is GMP's own conversion and knows no digit limit, so the size can be printed for
    // refused values too; it counts a minus sign.
    EXPECT_EQ(text.ok(), c.passes) << c.value.get_str().size() << " characters with [" << c.spec << "]";
    if (!text.ok()) {
      EXPECT_EQ(outcome(text), fail);
    }
  }
  // 16^5000 is a 1 followed by 5000 zeros in hex, well past 4300 digits.
  auto hex = py_format(py_int_from_big(pow_ui(16, 5000)), "x");
  ASSERT_TRUE(hex.ok());
  EXPECT_EQ(hex->size(), 5001u);
}

TEST(PyFormat, CharacterType) {
  // One message covers negative numbers, the surrogates 0xD800 to 0xDFFF and everything from
  // 0x110000 up. The cases sit on both edges: 0xE000 and 0x10FFFF still pass.
  const std::string range = "!Value [%c arg not in range(0x110000)]";
  // Without an alignment a character is placed on the left, unlike a number.
  expect_cases({
      {py_int_new(65), "c", "[A]"},
      {py_int_new(65), "5c", "[A    ]"},
      {py_int_new(65), ">3c", "[  A]"},
      {py_int_new(233), "★^5c", "[★★é★★]"},  // widths count code points
      {py_int_new(65), "+#,.3c", "[A]"},    // sign, #, grouping and precision are ignored
      {py_int_new(0x10FFFF), "c", "[\U0010FFFF]"},
      {py_int_new(0xE000), "c", "[\uE000]"},
      {py_int_new(-1), "c", range},
      {py_int_new(0xD800), "c", range},
      {py_int_new(0xDFFF), "c", range},
      {py_int_new(0x110000), "c", range},
      {py_int_from_big(pow_ui(2, 70)), "c", range},
  });
  EXPECT_EQ(format_int(BigInt(65), "c")->value(), "A");  // a big integer that fits in 64 bits
  auto zero = py_format(py_int_new(0), "c");
  ASSERT_TRUE(zero.ok());
  // Built by count, because a "\0" literal read as a C string would end at once and compare as
  // empty.
  EXPECT_EQ(*zero, std::string(1, '\0'));
}

// Rounding works on the exact binary value: 0.125, 2.5 and 3.5 are true ties and go to the even
// digit. The sign of zero survives, also when rounding produces the zero, as in -0.0001 with .2f.
TEST(PyFormat, Floats) {
  // Upper-case types still write lower-case text, a NaN's own sign is dropped, and z and # change
  // nothing. Unknown types such as s, x or abc give the plain text. Grouping applies to what the
  // type wrote: 1234567 with ,g is already 1.23457e+06 and has a single leading digit, while
  // 123456 becomes 123,456.
  expect_cases({
      {py_float_new(1.5), "10.3f", "[     1.500]"},
      {py_float_new(1.5), "<10", "[1.5       ]"},
      {py_float_new(-1.5), "08.2f", "[-0001.50]"},
      {py_float_new(1.0 / 3), "+", "[+0.333333333333]"},       // no type: 12 digits
      {py_float_new(1.0 / 3), "10", "[0.3333333333333333]"},  // no type, padded: the repr
      {py_float_new(2.0), ".3", "[2]"},
      {py_float_new(2.5), ".0f", "[2]"},
      {py_float_new(3.5), ".0f", "[4]"},
      {py_float_new(0.125), ".2f", "[0.12]"},
      {py_float_new(0.35), ".1f", "[0.3]"},  // the double lies below 0.35
      {py_float_new(-0.0), "f", "[-0.000000]"},
      {py_float_new(-0.0001), ".2f", "[-0.00]"},
      {py_float_new(0.1), "%", "[10.000000%]"},
      {py_float_new(1234.5), ",.2f", "[1,234.50]"},
      {py_float_new(1234.5), "_.2f", "[1_234.50]"},
      {py_float_new(1234.5), "-.1f", "[1234.5]"},
      {py_float_new(1234567.0), ",g", "[1.23457e+06]"},
      {py_float_new(123456.0), ",g", "[123,456]"},
      {py_float_new(1e300), "e", "[1.000000e+300]"},
      {py_float_new(5e-7), ".0e", "[5e-07]"},
      {py_float_new(1e20), "G", "[1e+20]"},
      {py_float_new(1e20), "E", "[1.000000e+20]"},
      {py_float_new(-0.0), "z.1f", "[-0.0]"},
      {py_float_new(2.0), "#.0f", "[2]"},
      {py_float_new(kNan), "f", "[nan]"},
      {py_float_new(-kNan), "+F", "[+nan]"},
      {py_float_new(kInf), "+.2f", "[+inf]"},
      {py_float_new(kInf), "%", "[inf%]"},
      {py_float_new(-kInf), "e", "[-inf]"},
      {py_float_new(kNan), "*^7", "[**nan**]"},
      {py_float_new(1.5), "s", "[1.5]"},
      {py_float_new(1.5), "+x", "[+1.5]"},
      {py_float_new(1.5), "abc", "[1.5]"},
      {py_float_new(1.0 / 3), ".+3f", "[0.333]"},  // the plain reading takes a + after the point
      {py_float_new(1.0 / 3), ".f", "[0.333333]"},
      {py_float_new(1.5), " ", "[ 1.5]"},
      {py_float_new(-1.5), " 8", "[    -1.5]"},
      {py_float_new(1.5), "=+8.2f", "[+   1.50]"},
      {py_float_new(1.5), "+8", "[    +1.5]"},
  });
}

TEST(PyFormat, ComplexPartsAreFormattedApart) {
  // A "+" joins the parts unless the formatted imaginary part begins with "-". Padding hides that
  // minus, so -2 with 5.1f becomes " -2.0" and still gets the "+"; an explicit + sign yields "++".
  expect_cases({
      {py_complex_new(1, -2), ".1f", "[1.0-2.0j]"},
      {py_complex_new(1, 2), ".1f", "[1.0+2.0j]"},
      {py_complex_new(1, kNan), "e", "[1.000000e+00+nanj]"},
      {py_complex_new(0, -0.0), "g", "[0-0j]"},
      {py_complex_new(1, -2), "5.1f", "[  1.0+ -2.0j]"},  // each part padded
      {py_complex_new(1, 2), "+", "[+1++2j]"},
  });
}

TEST(PyFormat, Fractions) {
  // Callers pass lowest terms and a positive denominator, because GMP's two-number constructor
  // does not reduce the fraction.
  auto frac = [](long num, long den) { return py_fraction_new(BigRational(num, den)); };
  BigRational third_of_huge(pow_ui(10, 400), 3);
  // GMP expects rationals in canonical form. 10^400 is not divisible by 3, so the denominator
  // stays 3, as the last case below relies on.
  third_of_huge.canonicalize();
  // A plain .Nf works on the fraction itself, so 3/8 with .2f is a real tie, 0.375, and goes to
  // 0.38. Other types go through the nearest double.
  expect_cases({
      {frac(1, 3), ".3f", "[0.333]"},
      {frac(5, 2), ".0f", "[2]"},
      {frac(7, 2), ".0f", "[4]"},
      {frac(-1, 2), ".0f", "[-0]"},
      {frac(-1, 1000), ".2f", "[-0.00]"},
      {frac(1, 8), ".2f", "[0.12]"},
      {frac(3, 8), ".2f", "[0.38]"},
      {frac(7, 20), ".1f", "[0.4]"},  // exact: a tie rounded to even, where the double 0.35 gives 0.3
      {frac(1, 3), ".+2f", "[0.33]"},
      {frac(22, 7), ".30f", "[3.142857142857142857142857142857]"},
      {frac(1, 3), ".3", "[0.333]"},  // not .Nf: the nearest double
      {frac(1, 3), "10.3f", "[     0.333]"},
      {frac(1, 3), ".f", "[0.333333]"},
      {py_fraction_new(third_of_huge), ".2e", "[inf]"},  // beyond the double range: an infinity
      {py_fraction_new(-third_of_huge), "", "[-" + third_of_huge.get_num().get_str() + "/3]"},
  });
  // The same value that becomes inf with .2e keeps all its digits with .2f, since no double is
  // involved.
  auto exact = py_format(py_fraction_new(third_of_huge), ".2f");
  ASSERT_TRUE(exact.ok());
  EXPECT_EQ(*exact, std::string(400, '3') + ".33");
}

TEST(FormatSpec, ParsesEveryField) {
  // Sets every field in the order the grammar wants. The given fill and alignment win over the
  // zero flag, which would otherwise imply fill 0 and =.
  auto s = parse_format_spec("★^+z#012,.3f");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->fill, U'★');
  EXPECT_EQ(s->align, '^');
  EXPECT_EQ(s->sign, '+');
  EXPECT_TRUE(s->alternate);
  EXPECT_TRUE(s->zero);
  EXPECT_EQ(s->width, 12u);
  EXPECT_EQ(s->grouping, ',');
  EXPECT_EQ(s->precision, 3u);
  EXPECT_EQ(s->type, "f");

  // An alignment of 0 means none was given, and an absent precision differs from a precision of 0;
  // formatters need both to choose their defaults.
  auto plain = parse_format_spec("");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->fill, U' ');
  EXPECT_EQ(plain->align, 0);
  EXPECT_EQ(plain->sign, '-');
  EXPECT_FALSE(plain->precision);
  EXPECT_EQ(plain->type, "");

  auto zero = parse_format_spec("08");  // the zero flag alone implies fill 0 and =
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->fill, U'0');
  EXPECT_EQ(zero->align, '=');

  // The first character is a fill only because an alignment character follows it, even when both
  // are the same.
  auto fill_only = parse_format_spec("<<");
  ASSERT_TRUE(fill_only);
  EXPECT_EQ(fill_only->fill, U'<');
  EXPECT_EQ(fill_only->align, '<');

  // Both numbers are the largest accepted; one more in either is refused. The type is kept as
  // text, so a two-byte é stays whole.
  auto widest = parse_format_spec("1048576.18446744073709551615é");
  ASSERT_TRUE(widest);
  EXPECT_EQ(widest->width, kMaxFormatWidth);
  EXPECT_EQ(widest->precision, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(widest->type, "é");
}

// A width beyond the cap is one error for every value, numbers included,
// never a spec read some other way; the widest width is formatted.
TEST(PyFormat, WidthBeyondTheCapIsRefusedForEveryKind) {
  const PyValue values[] = {
      py_int_new(1),         py_bool_new(true),
      py_int_from_big(pow_ui(10, 30)), py_float_new(1.5),
      py_complex_new(1, 2),  py_fraction_new(BigRational(1, 3)),
      py_str_new("abc"),     py_none(),
      py_list_new({py_int_new(1)}),
  };
  // The last spec is 2^64, which would wrap to 0 in a 64-bit counter, so the check has to hold for
  // digits of any length. In 0=2000000.3f the 0 is a fill, not the zero flag.
  for (const char* spec : {">1048577d", "1048577", "0=2000000.3f", "*^1048577", "+z#01048577,.2e",
                           "99999999999999999999", "18446744073709551616"}) {
    // A failed parse alone does not say why: other invalid specs may still be formatted by a
    // looser reading, and width_beyond_cap keeps over-wide ones from getting there.
    EXPECT_TRUE(width_beyond_cap(spec)) << spec;
    EXPECT_FALSE(parse_format_spec(spec)) << spec;
    for (const PyValue& v : values)
      EXPECT_EQ(outcome(py_format(v, spec)), "!Unsupported [format spec " + std::string(spec) + " for this value]")
          << py_repr(v) << " with [" << spec << "]";
  }
  // Invalid for other reasons, or no width at all: not the cap's error.
  for (const char* spec : {"1048576", ".1048577", "x1048577", "1048576.", "ff"})
    EXPECT_FALSE(width_beyond_cap(spec)) << spec;
  // No alignment follows the x, so it is no fill and 1048577 is no width. The whole text counts as
  // an unknown type, which gives the float's repr.
  EXPECT_EQ(outcome(py_format(py_int_new(5), "x1048577")), "[5.0]");

  // The cap itself is allowed: 1048575 blanks and the digit.
  auto widest = py_format(py_int_new(1), ">1048576d");
  ASSERT_TRUE(widest.ok());
  EXPECT_EQ(widest->size(), kMaxFormatWidth);
  EXPECT_EQ(widest->substr(widest->size() - 2), " 1");
  auto widest_fraction = py_format(py_fraction_new(BigRational(1, 3)), "1048576");
  ASSERT_TRUE(widest_fraction.ok());
  EXPECT_EQ(widest_fraction->size(), kMaxFormatWidth);
}

// Rejected here does not mean an error from py_format: a float with .f or .+3f still gets a text.
// "<<<<" fails because fill and alignment use up two characters and the rest is no valid
// remainder.
TEST(FormatSpec, RejectsInvalidSpecs) {
  for (const char* spec : {"1048577", "99999999999999999999", ".", ".f", ".18446744073709551616", "ff", "fé", "10.",
                           ".+3f", ",,,", "<<<<"})
    EXPECT_FALSE(parse_format_spec(spec)) << spec;
}

// Precisions past what the digit generators take are clamped; below that the
// digits are the double's exact ones.
TEST(FormatFloat, LongPrecisions) {
  // The double nearest 0.1 has exactly 55 decimals, so this is its full value, with nothing
  // rounded.
  EXPECT_EQ(format_float(0.1, ".55f"), "0.1000000000000000055511151231257827021181583404541015625");
  EXPECT_EQ(format_float(1e23, ".30e"), "9.999999999999999161139200000000e+22");
  // The exact value ends after 53 significant digits, and g drops the zeros that would fill up to
  // 70.
  EXPECT_EQ(format_float(std::sqrt(2.0), ".70g"), "1.4142135623730951454746218587388284504413604736328125");
  // The smallest double, 2^-1074, has 1074 decimals, so the last six of the 1080 are zeros. The
  // size is those 1080 plus "0.".
  std::string tiny = format_float(5e-324, ".1080f");
  EXPECT_EQ(tiny.size(), 1082u);
  EXPECT_EQ(tiny.substr(tiny.size() - 12), "265625000000");

  EXPECT_EQ(format_float(1.0, ".65535f").size(), 65537u);
  // "1." and 65535 decimals make 65537 characters, and "e+300" adds five.
  EXPECT_EQ(format_float(1e300, ".65535e").size(), 65542u);
  EXPECT_EQ(format_float(1.0, ".99999f"), format_float(1.0, ".65535f"));
  EXPECT_EQ(format_float(1.0, ".99999e"), format_float(1.0, ".65535e"));
  // g counts significant digits, so its limit is one higher than for f and e, whose 65535 decimals
  // follow a leading digit.
  EXPECT_EQ(format_float(0.1, ".18446744073709551615g"), format_float(0.1, ".65536g"));
  // The clamp holds for fractions as well, although 1/3 has digits without end.
  EXPECT_EQ(*format_fraction(BigRational(1, 3), ".99999f"), *format_fraction(BigRational(1, 3), ".65535f"));
}

// Grouping starts after a sign and stops at the first character that is not a digit, so decimals
// and exponents stay as they are, and nan, -inf and the empty text pass through unchanged.
TEST(FormatHelpers, GroupThousandsTouchesOnlyTheLeadingDigits) {
  const std::pair<const char*, const char*> cases[] = {
      {"1234567.891", "1,234,567.891"}, {"-1234567", "-1,234,567"}, {"123", "123"},  {"1234e+05", "1,234e+05"},
      {"-0.001", "-0.001"},             {"nan", "nan"},             {"-inf", "-inf"}, {"", ""},
  };
  for (auto [text, grouped] : cases) EXPECT_EQ(group_thousands(text, ','), grouped) << text;
  EXPECT_EQ(group_thousands("1234567", '_'), "1_234_567");
}

}  // namespace
}  // namespace dwem
