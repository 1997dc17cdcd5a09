// The routines every procedure shares: the input checks with their fixed
// rejection sentences and the 12-digit cleaning of outputs. Each step gives what the runtime's own
// operation gives (comparison, subtraction, division, format(), float()) and
// charges the work it charges, so a procedure's results and its work are
// those of its Python definition; the checks compare floats directly and the
// cleaning rounds without a str.
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "procedures.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/convert.h"
#include "py/math.h"

namespace dwem {
namespace {

[[gnu::cold]] PyError rejection(std::string_view name, std::string_view ending) {
  std::string message(name);
  message += ending;
  return PyError::value(std::move(message));
}

// x as a finite double, or the rejection of check_finite.
[[gnu::noinline]] Result<double> other_finite_value(const PyValue& x, std::string_view name) {
  switch (x.kind()) {
    case Kind::Float:
      if (!std::isfinite(x.as_float())) return rejection(name, " must be a finite number");
      return x.as_float();
    case Kind::Int:
    case Kind::BigInt: {
      // math.isfinite refuses an int too large for a float.
      DWEM_ASSIGN(const PyValue finite, math_call("isfinite", x));
      if (!py_truthy(finite)) return rejection(name, " must be a finite number");
      return py_as_float(x);
    }
    default:  // bool, and every kind that is not a real number
      return rejection(name, " must be a finite number");
  }
}

// The common finite float in line, every other value out of line.
inline Result<double> finite_value(const PyValue& x, std::string_view name) {
  if (x.is(Kind::Float) && std::isfinite(x.as_float())) return x.as_float();
  return other_finite_value(x, name);
}

// The range tests of a checked float against the int literal 0 or 1: the unit
// of work that the runtime's < and <= charge, then their comparison of the
// two as doubles.
inline Result<bool> less(double a, double b) {
  DWEM_TRY(count_work());
  return a < b;
}
inline Result<bool> less_equal(double a, double b) {
  DWEM_TRY(count_work());
  return a <= b;
}

// x rounded once, half to even, to 12 significant digits: the 12 digits N
// as an integer, and the decimal exponent k of the reading N / 10**k.
struct TwelveDigits {
  std::uint64_t digits;
  int scale;
};

constexpr int kMaxExactScale = 22;  // 10**22 is the largest power of ten a double holds exactly

constexpr auto kPowersOf5 = [] {
  std::array<std::uint64_t, kMaxExactScale + 1> p{1};
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 5;
  return p;
}();

constexpr auto kPowersOf10 = [] {
  std::array<double, kMaxExactScale + 1> p{1.0};
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10.0;
  return p;
}();

// For a positive finite a in [1e-11, 1e12) the digits follow exactly from a's
// significand m (a = m * 2**(e2 - 52)): a * 10**k = m * 5**k / 2**shift, with
// the product in 128 bits and the shift between 13 and 67 bits. None for any
// other a.
std::optional<TwelveDigits> twelve_digits(double a) {
  constexpr std::uint64_t kLow = 100'000'000'000;  // 10**11
  constexpr std::uint64_t kHigh = 10 * kLow;        // 10**12
  const auto bits = std::bit_cast<std::uint64_t>(a);
  const int e2 = static_cast<int>(bits >> 52) - 1023;  // 2**e2 <= a < 2**(e2 + 1)
  if (e2 < -37 || e2 > 39) return std::nullopt;        // outside [2**-37, 2**40), which holds the range
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  // floor(log10(a)) is floor(e2 * log10(2)) or one more.
  const int low_exponent = (e2 * 78913) >> 18;
  for (int e10 = low_exponent; e10 <= low_exponent + 1; ++e10) {
    const int k = 11 - e10;
    if (k < 0 || k > kMaxExactScale) continue;
    __extension__ using Wide = unsigned __int128;
    const Wide scaled = static_cast<Wide>(m) * kPowersOf5[k];
    const int shift = 52 - e2 - k;
    const Wide whole = scaled >> shift;
    if (whole >= kHigh) continue;
    if (whole < kLow) return std::nullopt;
    auto n = static_cast<std::uint64_t>(whole);
    const Wide rest = scaled & ((Wide{1} << shift) - 1);
    const Wide half = Wide{1} << (shift - 1);
    if (rest > half || (rest == half && (n & 1) != 0)) ++n;
    return TwelveDigits{n, k};
  }
  return std::nullopt;
}

// float(format(x, ".12g")) + 0.0 of a finite x (-0.0 becomes 0.0).
double rounded_to_12_digits(double x) {
  // Both the digits and 10**k are exact doubles, so the one division rounds
  // N / 10**k correctly, as reading the digits does.
  if (const std::optional<TwelveDigits> d = twelve_digits(std::fabs(x))) {
    const double magnitude = static_cast<double>(d->digits) / kPowersOf10[d->scale];
    return x < 0 ? -magnitude : magnitude;
  }
  // Elsewhere the exponent form gives the digits without a str.
  char digits[32];
  const auto written = std::to_chars(digits, digits + sizeof digits, x, std::chars_format::scientific, 11);
  double rounded = 0.0;
  std::from_chars(digits, written.ptr, rounded);
  return rounded + 0.0;
}

}  // namespace

PyResult check_finite(const PyValue& x, std::string_view name) {
  DWEM_ASSIGN(const double v, finite_value(x, name));
  return py_float_new(v);
}

PyResult check_positive(const PyValue& x, std::string_view name) {
  DWEM_ASSIGN(const double v, finite_value(x, name));
  DWEM_ASSIGN(const bool positive, less(0.0, v));
  if (!positive) return rejection(name, " must be positive");
  return py_float_new(v);
}

PyResult check_nonnegative(const PyValue& x, std::string_view name) {
  DWEM_ASSIGN(const double v, finite_value(x, name));
  DWEM_ASSIGN(const bool nonnegative, less_equal(0.0, v));
  if (!nonnegative) return rejection(name, " must be zero or positive");
  return py_float_new(v);
}

PyResult check_fraction(const PyValue& x, std::string_view name, bool open_at_0, bool open_at_1) {
  DWEM_ASSIGN(const double v, finite_value(x, name));
  DWEM_ASSIGN(bool inside, open_at_0 ? less(0.0, v) : less_equal(0.0, v));
  if (inside) {
    DWEM_ASSIGN(inside, open_at_1 ? less(v, 1.0) : less_equal(v, 1.0));
  }
  if (!inside) return rejection(name, " must be a fraction between 0 and 1");
  return py_float_new(v);
}

Status require(const PyValue& condition, std::string_view message) { return require(py_truthy(condition), message); }

Status require(bool condition, std::string_view message) {
  if (condition) return {};
  return PyError::value(std::string(message));
}

Result<bool> is_female(const PyValue& sex) {
  // `sex in ("female", "male")`: a str equals only a str of the same text.
  std::string_view text = sex.is(Kind::Str) ? sex.as_str() : std::string_view();
  if (!sex.is(Kind::Str) || (text != "female" && text != "male")) return PyError::value("sex must be female or male");
  return text == "female";
}

PyResult clean_outputs(const PyValue& value) {
  switch (value.kind()) {
    case Kind::Float: {
      const double x = value.as_float();
      if (!std::isfinite(x)) return value;
      return py_float_new(rounded_to_12_digits(x));
    }
    case Kind::List:
    case Kind::Tuple: {
      // A container that holds itself ends at the nesting limit.
      const NestingGuard guard;
      if (guard.too_deep()) return recursion_error("");
      DWEM_ASSIGN(std::vector<PyValue> items, py_iter_list(value));
      std::vector<PyValue> cleaned;
      cleaned.reserve(items.size());
      for (const PyValue& item : items) {
        DWEM_ASSIGN(PyValue c, clean_outputs(item));
        cleaned.push_back(std::move(c));
      }
      return py_list_new(std::move(cleaned));
    }
    case Kind::Dict: {
      const NestingGuard guard;
      if (guard.too_deep()) return recursion_error("");
      auto& dict = value.payload<DictObject>();
      ReadBorrow read(dict.borrow);
      std::vector<std::pair<PyValue, PyValue>> entries;
      entries.reserve(dict.items.size());
      for (const auto& [key, item] : dict.items) {
        DWEM_ASSIGN(PyValue clean, clean_outputs(item));
        entries.emplace_back(key, std::move(clean));
      }
      return py_dict_new(std::move(entries));
    }
    default:  // None, bool, the integers and str, and kinds that are not rounded
      return value;
  }
}

}  // namespace dwem
