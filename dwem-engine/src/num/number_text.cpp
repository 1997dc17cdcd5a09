#include "num/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "base/ascii.h"
#include "base/abort.h"
#include "base/utf8.h"

namespace dwem {
namespace {


bool equals_ignoring_case(std::string_view s, std::string_view lower) {
  return std::equal(s.begin(), s.end(), lower.begin(), lower.end(),
                    [](char c, char l) { return (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) == l; });
}

// Whether a nonzero literal beyond the double range is too large (rather than
// too small): its leading digit stands at 10**k with k >= 0. Huge exponents
// saturate.
bool is_beyond_max(std::string_view whole, std::string_view fraction, bool exp_negative, std::string_view exponent) {
  constexpr std::int64_t kCap = std::int64_t{1} << 50;
  std::int64_t e = 0;
  for (char c : exponent) e = std::min(kCap, e * 10 + (c - '0'));
  const std::string digits = std::string(whole) + std::string(fraction);
  const auto lead = static_cast<std::int64_t>(digits.find_first_not_of('0'));
  return static_cast<std::int64_t>(whole.size()) - lead + (exp_negative ? -e : e) > 0;
}

// A checked decimal literal without underscores or sign, given with its digit
// runs, correctly rounded: too large gives infinity, too small zero.
// Most literals have a few digits and a small exponent: with at most 15
// digits N (below 2**53) and a scale 10**k with |k| <= 22, both exact
// doubles, one multiplication or division rounds N * 10**k correctly.
constexpr std::size_t kExactDigits = 15;
double scaled_exactly(std::uint64_t n, int k) {
  static constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const auto digits = static_cast<double>(n);
  return k < 0 ? digits / kExactPowers[-k] : digits * kExactPowers[k];
}

// A plain decimal "[+-]digits[.digits]" of at most 15 digits, the usual
// number text, read without the general grammar; none for anything else.
std::optional<double> read_short_decimal(std::string_view t) {
  std::size_t i = t.empty() || (t[0] != '+' && t[0] != '-') ? 0 : 1;
  std::uint64_t n = 0;
  std::size_t digits = 0;
  int fraction = -1;  // digits after the point, once there is one
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') {
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
      ++digits;
      if (fraction >= 0) ++fraction;
    } else if (c == '.' && fraction < 0) {
      fraction = 0;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || digits > kExactDigits) return std::nullopt;
  const double d = scaled_exactly(n, fraction < 0 ? 0 : -fraction);
  return t[0] == '-' ? -d : d;
}

double read_literal(std::string_view literal, std::string_view whole, std::string_view fraction, bool exp_negative,
                    std::string_view exponent) {
  if (whole.size() + fraction.size() <= kExactDigits && exponent.size() <= 2) {
    std::uint64_t n = 0;
    for (const char c : whole) n = n * 10 + static_cast<std::uint64_t>(c - '0');
    for (const char c : fraction) n = n * 10 + static_cast<std::uint64_t>(c - '0');
    int k = 0;
    for (const char c : exponent) k = k * 10 + (c - '0');
    k = (exp_negative ? -k : k) - static_cast<int>(fraction.size());
    if (k >= -22 && k <= 22) return scaled_exactly(n, k);
  }
  double d = 0.0;
  const auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), d);
  if (end != literal.data() + literal.size()) abort_computation("a checked float literal did not read");
  // from_chars reports both overflow and underflow to zero as out of range.
  if (ec == std::errc::result_out_of_range) {
    d = is_beyond_max(whole, fraction, exp_negative, exponent) ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return d;
}

// A positive finite double as decimal digits D1...Dn and exponent e, so that the
// value is D1.D2...Dn times 10^e. precision < 0 asks for the shortest round
// trip, else for precision+1 correctly rounded digits.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

Decimal to_decimal(double x, int precision) {
  // Numbers are formatted on every output of every procedure: the usual
  // precisions fit a buffer on the stack.
  char small[64];
  std::vector<char> large;
  const std::size_t size = static_cast<std::size_t>(precision < 0 ? 32 : precision + 32);
  char* buf = small;
  if (size > sizeof small) {
    large.resize(size);
    buf = large.data();
  }
  auto res = precision < 0 ? std::to_chars(buf, buf + size, x, std::chars_format::scientific)
                           : std::to_chars(buf, buf + size, x, std::chars_format::scientific, precision);
  std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t e = text.find('e');
  Decimal d;
  // "D.DDDe+XX": the first digit, then the digits after the point.
  d.digits.assign(text.substr(0, 1));
  if (e > 2) d.digits.append(text.substr(2, e - 2));
  std::string_view exp = text.substr(e + 1);
  if (exp.front() == '+') exp.remove_prefix(1);
  std::from_chars(exp.data(), exp.data() + exp.size(), d.exponent);
  return d;
}

void strip_trailing_zeros(std::string& digits) {
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

// lay_out_number into a string; numbers of a few digits through a buffer on the stack.
void lay_out(std::string& out, std::string_view d, int e, int limit, bool force_point) {
  const std::size_t room = laid_out_number_size(d.size(), e, limit);
  char small[64];
  if (room <= sizeof small) {
    out.append(small, static_cast<std::size_t>(lay_out_number(small, d, e, limit, force_point) - small));
    return;
  }
  const std::size_t at = out.size();
  out.resize(at + room);
  char* const begin = out.data();
  out.resize(static_cast<std::size_t>(lay_out_number(begin + at, d, e, limit, force_point) - begin));
}

// The P <= 15 correctly rounded significant digits of a positive x below
// 10**P, as the integer n with 10**(P-1) <= n <= 10**P and the exponent of
// its first digit (n == 10**P when the rounding carries to a new digit), found
// with exact arithmetic: x * 10**s for an exact power 10**s (0 <= s <= 22) is
// prod + err exactly (the fma gives the rounding error), and n is accepted
// only when that exact value is clearly within half a unit of it. None when
// x is out of that range or sits near a tie: the general path decides those.
struct RoundedDigits {
  std::uint64_t n;
  int exponent;
};

std::optional<RoundedDigits> rounded_digits(double x, int P) {
  static constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr int kMaxScale = 22;
  if (P > 15 || !(x < kExactPowers[P])) return std::nullopt;
  const double low = kExactPowers[P - 1];
  const double high = kExactPowers[P];
  // 2**e2 <= x < 2**(e2 + 1) puts the first digit at floor(e2 * log10(2)) or one above.
  int e2 = 0;
  std::frexp(x, &e2);
  int s = P - 1 - ((e2 - 1) * 78913 >> 18);
  for (int tries = 0; tries < 3; ++tries) {
    if (s < 0 || s > kMaxScale) return std::nullopt;
    const double p = kExactPowers[s];
    const double prod = x * p;
    const double err = std::fma(x, p, -prod);
    if (prod > high || (prod == high && err >= 0)) {
      --s;
      continue;
    }
    if (prod < low || (prod == low && err < 0)) {
      ++s;
      continue;
    }
    const double n = std::nearbyint(prod);
    // prod and n are within one of each other and at least 10**(P-1): the difference is exact.
    const double r = prod - n;
    if (!(std::fabs(r) < 0.4999) || std::fabs(err) > 1e-4) return std::nullopt;
    return RoundedDigits{static_cast<std::uint64_t>(n), P - 1 - s};
  }
  return std::nullopt;
}

}  // namespace

bool is_digit_run(std::string_view s) {
  if (s.empty() || s.front() == '_' || s.back() == '_') return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '_' ? s[i - 1] == '_' : !is_ascii_digit(s[i])) return false;
  }
  return true;
}

void append_digits(std::string& out, std::string_view run) {
  for (char c : run)
    if (c != '_') out += c;
}

std::optional<double> parse_float_text(std::string_view text) {
  if (const std::optional<double> d = read_short_decimal(text)) return d;
  std::string_view t = trim_white_space(text);
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  constexpr double kInf = std::numeric_limits<double>::infinity();
  if (equals_ignoring_case(t, "inf") || equals_ignoring_case(t, "infinity")) return negative ? -kInf : kInf;
  if (equals_ignoring_case(t, "nan")) return std::numeric_limits<double>::quiet_NaN();

  // digits [. digits] [(e|E) [sign] digits], each run with its underscores.
  // The runs of a literal without underscores need only be non-empty.
  const bool plain = t.find('_') == std::string_view::npos;
  const auto valid_run = [plain](std::string_view run) { return plain ? !run.empty() : is_digit_run(run); };
  std::size_t pos = 0;
  auto take_run = [&] {
    const std::size_t from = pos;
    while (pos < t.size() && (is_ascii_digit(t[pos]) || t[pos] == '_')) ++pos;
    return t.substr(from, pos - from);
  };
  const std::string_view whole = take_run();
  std::string_view fraction;
  const bool point = pos < t.size() && t[pos] == '.';
  if (point) {
    ++pos;
    fraction = take_run();
  }
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if ((!whole.empty() && !valid_run(whole)) || (!fraction.empty() && !valid_run(fraction))) return std::nullopt;
  std::string_view exponent;
  bool exp_negative = false;
  const bool has_exponent = pos < t.size() && (t[pos] == 'e' || t[pos] == 'E');
  if (has_exponent) {
    ++pos;
    if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) exp_negative = t[pos++] == '-';
    exponent = take_run();
    if (!valid_run(exponent)) return std::nullopt;
  }
  if (pos != t.size()) return std::nullopt;

  // The underscores go before reading; a literal without any, the usual
  // case, is read as it stands.
  if (plain) {
    const double d = read_literal(t, whole, fraction, exp_negative, exponent);
    return negative ? -d : d;
  }
  std::string whole_digits, fraction_digits, exponent_digits;
  append_digits(whole_digits, whole);
  append_digits(fraction_digits, fraction);
  append_digits(exponent_digits, exponent);
  std::string clean = whole_digits;
  if (point) clean += "." + fraction_digits;
  if (has_exponent) clean += (exp_negative ? "e-" : "e") + exponent_digits;
  const double d = read_literal(clean, whole_digits, fraction_digits, exp_negative, exponent_digits);
  return negative ? -d : d;
}

std::optional<double> parse_decimal_text(std::string_view text) {
  return text.find('_') == std::string_view::npos ? parse_float_text(text) : std::nullopt;
}

std::optional<double> finite_number_from_text(std::string_view text, Underflow underflow) {
  const std::optional<double> d = parse_float_text(text);
  if (!d || !std::isfinite(*d)) return std::nullopt;
  if (*d == 0.0 && underflow == Underflow::Refused) {
    // Zero from a nonzero digit before the exponent is an underflow.
    const std::string_view mantissa = text.substr(0, text.find_first_of("eE"));
    if (mantissa.find_first_of("123456789") != std::string_view::npos) return std::nullopt;
  }
  return d;
}

std::string float_repr(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  if (x == 0.0) return std::signbit(x) ? "-0.0" : "0.0";
  Decimal d = to_decimal(std::fabs(x), -1);
  strip_trailing_zeros(d.digits);
  std::string out(x < 0 ? "-" : "");
  lay_out(out, d.digits, d.exponent, 16, true);
  return out;
}

std::string float_repr_bare(double x) {
  std::string s = float_repr(x);
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

std::string format_g(double x, unsigned p) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  std::string out(std::signbit(x) ? "-" : "");
  if (x == 0.0) return out + "0";
  int P = p == 0 ? 1 : static_cast<int>(p);
  // The shown values take a handful of digits: the digits are rounded here
  // exactly, without the general conversion, when that is clear-cut.
  if (const std::optional<RoundedDigits> rounded = rounded_digits(std::fabs(x), P)) {
    // The digits of n without trailing zeros; P + 1 of them (10**P) is a
    // carry: "1" at the next exponent.
    char digits[20];
    std::size_t size = 0;
    for (std::uint64_t n = rounded->n; n != 0; n /= 10) digits[size++] = static_cast<char>('0' + n % 10);
    std::reverse(digits, digits + size);
    const bool carried = size > static_cast<std::size_t>(P);
    if (carried) size = 1;
    while (size > 1 && digits[size - 1] == '0') --size;
    lay_out(out, std::string_view(digits, size), rounded->exponent + (carried ? 1 : 0), P, false);
    return out;
  }
  // Up to 17 digits, the text is printf's %.Pg, which std::to_chars writes
  // in one call into a buffer on the stack.
  if (P <= 17) {
    char buf[48];
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, P);
    return std::string(buf, res.ptr);
  }
  Decimal d = to_decimal(std::fabs(x), P - 1);
  strip_trailing_zeros(d.digits);
  lay_out(out, d.digits, d.exponent, P, false);
  return out;
}

}  // namespace dwem
