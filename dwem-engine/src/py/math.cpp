// Python's math module on runtime values. Arguments become doubles through
// py_as_float, except where Python stays exact: ceil, floor and trunc of
// integers and Fractions, and the logarithms of integers beyond the double
// range. gamma, lgamma and hypot follow Python's own algorithms operation by
// operation (the build forbids contraction into FMA), so their bits do not
// depend on the machine.
#include "py/math.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "num/bigint.h"
#include "py/convert.h"

namespace dwem {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

constexpr double kPi = 3.141592653589793;
constexpr double kLogPi = 1.1447298858494002;
constexpr double kLog10Of2 = 0.3010299956639812;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;

// gamma(n) = (n - 1)! for n = 1 to 23, each exact as a double.
// clang-format off
constexpr std::array<double, 23> kGammaIntegral = {
    1.0, 1.0, 2.0, 6.0, 24.0, 120.0, 720.0, 5040.0, 40320.0, 362880.0, 3628800.0, 39916800.0, 479001600.0,
    6227020800.0, 87178291200.0, 1307674368000.0, 20922789888000.0, 355687428096000.0, 6402373705728000.0,
    121645100408832000.0, 2432902008176640000.0, 51090942171709440000.0, 1124000727777607680000.0,
};
// clang-format on

constexpr double kLanczosG = 6.024680040776729583740234375;
constexpr double kLanczosGMinusHalf = 5.524680040776729583740234375;
// Numerator and denominator of the rational Lanczos sum, constant term first;
// the denominator is x(x+1)(x+2)...(x+11).
constexpr std::array<double, 13> kLanczosNum = {
    23531376880.41076,  42919803642.6491,   35711959237.35567,  17921034426.03721,  6039542586.352028,
    1439720407.3117216, 248874557.86205417, 31426415.585400194, 2876370.6289353725, 186056.26539522348,
    8071.672002365816,  210.82427775157936, 2.5066282746310002,
};
constexpr std::array<double, 13> kLanczosDen = {
    0.0,       39916800.0, 120543840.0, 150917976.0, 105258076.0, 45995730.0, 13339535.0,
    2637558.0, 357423.0,   32670.0,     1925.0,      66.0,        1.0,
};

// What a function does with its double, beyond calling `f`.
enum class Op : std::uint8_t {
  Plain,    // float f(x)
  Checked,  // f(x) through check_math_result
  Log,      // float f(x); a big int beyond the double range still has a logarithm
  IsNan,
  IsInf,
  IsFinite,
  Gamma,
  LGamma,
  Ceil,
  Floor,
  Trunc
};

// Where Python's math module accepts x; outside it is "math domain error".
// NaN is inside every domain but UnitClosed.
enum class Domain : std::uint8_t {
  All,
  NotNegative,    // x >= 0
  Positive,       // x > 0
  AboveMinusOne,  // x > -1
  NotInfinite,
  UnitClosed,  // |x| <= 1
  AtLeastOne,  // x >= 1
  UnitOpen,    // |x| < 1
};

bool in_domain(Domain d, double x) {
  switch (d) {
    case Domain::All: return true;
    case Domain::NotNegative: return !(x < 0.0);
    case Domain::Positive: return !(x <= 0.0);
    case Domain::AboveMinusOne: return !(x <= -1.0);
    case Domain::NotInfinite: return !std::isinf(x);
    case Domain::UnitClosed: return std::fabs(x) <= 1.0;
    case Domain::AtLeastOne: return !(x < 1.0);
    case Domain::UnitOpen: return !(std::fabs(x) >= 1.0);
  }
  return true;
}

struct MathFunction {
  std::string_view name;
  Op op;
  Domain domain;
  double (*f)(double);  // for Plain, Checked and Log
};

constexpr MathFunction kFunctions[] = {
    {"sqrt", Op::Plain, Domain::NotNegative, [](double x) { return std::sqrt(x); }},
    {"exp", Op::Checked, Domain::All, [](double x) { return std::exp(x); }},
    {"expm1", Op::Checked, Domain::All, [](double x) { return std::expm1(x); }},
    {"log", Op::Log, Domain::Positive, [](double x) { return std::log(x); }},
    {"log2", Op::Log, Domain::Positive, [](double x) { return std::log2(x); }},
    {"log10", Op::Log, Domain::Positive, [](double x) { return std::log10(x); }},
    {"log1p", Op::Plain, Domain::AboveMinusOne, [](double x) { return std::log1p(x); }},
    {"sin", Op::Plain, Domain::NotInfinite, [](double x) { return std::sin(x); }},
    {"cos", Op::Plain, Domain::NotInfinite, [](double x) { return std::cos(x); }},
    {"tan", Op::Plain, Domain::NotInfinite, [](double x) { return std::tan(x); }},
    {"asin", Op::Plain, Domain::UnitClosed, [](double x) { return std::asin(x); }},
    {"acos", Op::Plain, Domain::UnitClosed, [](double x) { return std::acos(x); }},
    {"atan", Op::Plain, Domain::All, [](double x) { return std::atan(x); }},
    {"sinh", Op::Checked, Domain::All, [](double x) { return std::sinh(x); }},
    {"cosh", Op::Checked, Domain::All, [](double x) { return std::cosh(x); }},
    {"tanh", Op::Plain, Domain::All, [](double x) { return std::tanh(x); }},
    {"asinh", Op::Plain, Domain::All, [](double x) { return std::asinh(x); }},
    {"acosh", Op::Plain, Domain::AtLeastOne, [](double x) { return std::acosh(x); }},
    {"atanh", Op::Plain, Domain::UnitOpen, [](double x) { return std::atanh(x); }},
    {"erf", Op::Plain, Domain::All, [](double x) { return std::erf(x); }},
    {"erfc", Op::Plain, Domain::All, [](double x) { return std::erfc(x); }},
    {"fabs", Op::Plain, Domain::All, [](double x) { return std::fabs(x); }},
    {"radians", Op::Plain, Domain::All, [](double x) { return x * kRadiansPerDegree; }},
    {"degrees", Op::Plain, Domain::All, [](double x) { return x * kDegreesPerRadian; }},
    {"isnan", Op::IsNan, Domain::All, nullptr},
    {"isinf", Op::IsInf, Domain::All, nullptr},
    {"isfinite", Op::IsFinite, Domain::All, nullptr},
    {"gamma", Op::Gamma, Domain::All, nullptr},
    {"lgamma", Op::LGamma, Domain::All, nullptr},
    {"ceil", Op::Ceil, Domain::All, nullptr},
    {"floor", Op::Floor, Domain::All, nullptr},
    {"trunc", Op::Trunc, Domain::All, nullptr},
};

const MathFunction* find_function(std::string_view name) {
  for (const MathFunction& f : kFunctions)
    if (f.name == name) return &f;
  return nullptr;
}

bool is_rounding(const MathFunction* f) { return f && (f->op == Op::Ceil || f->op == Op::Floor || f->op == Op::Trunc); }

PyValue round_exact(Op op, const BigRational& q) {
  BigInt r;
  switch (op) {
    case Op::Ceil: mpz_cdiv_q(r.get_mpz_t(), q.get_num_mpz_t(), q.get_den_mpz_t()); break;
    case Op::Floor: mpz_fdiv_q(r.get_mpz_t(), q.get_num_mpz_t(), q.get_den_mpz_t()); break;
    default: mpz_tdiv_q(r.get_mpz_t(), q.get_num_mpz_t(), q.get_den_mpz_t()); break;
  }
  return py_int_from_big(r);
}

PyResult round_float(Op op, double x) {
  if (std::isnan(x)) return PyError::value("cannot convert float NaN to integer");
  if (std::isinf(x)) return PyError::overflow();
  switch (op) {
    case Op::Ceil: return float_to_int(std::ceil(x));
    case Op::Floor: return float_to_int(std::floor(x));
    default: return float_to_int(std::trunc(x));
  }
}

// log, log2 or log10 of an integer beyond the double range, as
// log(u) + m log(2) with v = u 2^m: no double ever holds v itself.
PyResult log_beyond_doubles(std::string_view name, const BigInt& v) {
  if (v < 0) return math_domain_error();
  auto m = static_cast<std::int64_t>(bigint_bit_length(v));
  double u = *scaled_to_double(false, v, -m);  // in [0.5, 1]: cannot overflow
  if (u == 1.0) {
    u = 0.5;
    ++m;
  }
  const double per_bit = name == "log" ? std::log(2.0) : name == "log10" ? kLog10Of2 : 1.0;
  return py_float_new(log_of_big(name, u) + static_cast<double>(m) * per_bit);
}

PyResult from_double(Result<double> r) {
  if (!r.ok()) return std::move(r).error();
  return py_float_new(*r);
}

}  // namespace

PyError math_domain_error() { return PyError::value("math domain error"); }

PyResult check_math_result(double r, bool finite_argument) {
  if (finite_argument && std::isnan(r)) return math_domain_error();
  if (finite_argument && std::isinf(r)) return PyError::overflow();
  return py_float_new(r);
}

double log_of_big(std::string_view name, double u) {
  if (name == "log10") return std::log10(u);
  if (name == "log") return std::log(u);
  return std::log2(u);
}

PyResult math_call(std::string_view name, const PyValue& v) {
  const MathFunction* f = find_function(name);
  // Python stays exact where it can.
  switch (v.kind()) {
    case Kind::Int:
      if (is_rounding(f)) return v;
      break;
    case Kind::BigInt:
      if (is_rounding(f)) return v;
      if (f && f->op == Op::Log && !bigint_to_double(v.as_bigint()).ok())
        return log_beyond_doubles(name, v.as_bigint());
      break;
    case Kind::Fraction:
      if (is_rounding(f)) return round_exact(f->op, v.as_fraction());
      break;
    default: break;
  }
  DWEM_ASSIGN(const double x, py_as_float(v));
  if (!f) return PyError::unsupported("math." + std::string(name));
  if (!in_domain(f->domain, x)) return math_domain_error();
  switch (f->op) {
    case Op::Plain:
    case Op::Log: return py_float_new(f->f(x));
    case Op::Checked: return check_math_result(f->f(x), std::isfinite(x));
    case Op::IsNan: return py_bool_new(std::isnan(x));
    case Op::IsInf: return py_bool_new(std::isinf(x));
    case Op::IsFinite: return py_bool_new(std::isfinite(x));
    case Op::Gamma: return from_double(math_gamma(x));
    case Op::LGamma: return from_double(math_lgamma(x));
    case Op::Ceil:
    case Op::Floor:
    case Op::Trunc: return round_float(f->op, x);
  }
  return py_float_new(kNan);
}

PyResult math_atan2(const PyValue& y, const PyValue& x) {
  DWEM_ASSIGN(const double a, py_as_float(y));
  DWEM_ASSIGN(const double b, py_as_float(x));
  return py_float_new(std::atan2(a, b));
}

PyResult math_copysign(const PyValue& x, const PyValue& y) {
  DWEM_ASSIGN(const double a, py_as_float(x));
  DWEM_ASSIGN(const double b, py_as_float(y));
  return py_float_new(std::copysign(a, b));
}

PyResult math_hypot(std::span<const PyValue> args) {
  std::vector<double> values;
  values.reserve(args.size());
  double max = 0.0;
  bool found_nan = false;
  for (const PyValue& arg : args) {
    DWEM_ASSIGN(const double x, py_as_float(arg));
    const double a = std::fabs(x);
    values.push_back(a);
    found_nan |= std::isnan(a);
    if (a > max) max = a;  // a NaN never becomes the maximum, so an infinity can win over it
  }
  return py_float_new(vector_norm(values, max, found_nan));
}

double vector_norm(std::span<const double> values, double max, bool found_nan) {
  if (std::isinf(max)) return max;
  if (found_nan) return kNan;
  if (values.size() <= 1 || max == 0.0) return max;
  int e = 0;
  std::frexp(max, &e);
  if (e < -1023) {
    // 2^-e would overflow: lift the subnormals to normal numbers first (exact).
    std::vector<double> lifted(values.begin(), values.end());
    for (double& v : lifted) v *= 0x1p1022;
    return vector_norm(lifted, max * 0x1p1022, false) * 0x1p-1022;
  }
  const double scale = std::ldexp(1.0, -e);
  // csum + frac1 + frac2 carries the sum of squares almost exactly: each
  // square and each addition to csum leaves its rounding error in a frac.
  double csum = 1.0;
  double frac1 = 0.0;
  double frac2 = 0.0;
  auto add_exact = [&](double hi, double lo) {
    const double s = csum + hi;
    const double slo = (csum - s) + hi;
    csum = s;
    frac1 += lo;
    frac2 += slo;
  };
  for (double v : values) {
    const double t = v * scale;
    const double hi = t * t;
    add_exact(hi, std::fma(t, t, -hi));
  }
  double h = std::sqrt(csum - 1.0 + (frac1 + frac2));
  // One Newton step on the residual of h squared corrects the last bit.
  const double hi = -h * h;
  add_exact(hi, std::fma(-h, h, -hi));
  const double x = csum - 1.0 + (frac1 + frac2);
  h += x / (2.0 * h);
  return h / scale;
}

double lanczos_sum(double x) {
  double num = 0.0;
  double den = 0.0;
  // Horner's rule in x for small x, in 1/x for large x, so nothing overflows.
  if (x < 5.0) {
    for (std::size_t i = kLanczosNum.size(); i-- > 0;) {
      num = num * x + kLanczosNum[i];
      den = den * x + kLanczosDen[i];
    }
  } else {
    for (std::size_t i = 0; i < kLanczosNum.size(); ++i) {
      num = num / x + kLanczosNum[i];
      den = den / x + kLanczosDen[i];
    }
  }
  return num / den;
}

double sinpi(double x) {
  const double y = std::fmod(std::fabs(x), 2.0);
  if (std::isnan(y)) return y;
  // Reduce to an argument of at most pi/4 so the multiples of 1/2 are exact.
  double r = 0.0;
  switch (static_cast<int>(std::round(2.0 * y))) {
    case 0: r = std::sin(kPi * y); break;
    case 1: r = std::cos(kPi * (y - 0.5)); break;
    case 2: r = std::sin(kPi * (1.0 - y)); break;  // not -sin(pi (y - 1)): that is -0.0 at y = 1
    case 3: r = -std::cos(kPi * (y - 1.5)); break;
    default: r = std::sin(kPi * (y - 2.0)); break;
  }
  return (x < 0.0 ? -1.0 : 1.0) * r;
}

Result<double> math_gamma(double x) {
  if (std::isnan(x) || x == kInf) return x;
  if (x == -kInf || x == 0.0) return math_domain_error();
  if (x == std::floor(x)) {
    if (x < 0.0) return math_domain_error();
    if (x <= 23.0) return kGammaIntegral[static_cast<std::size_t>(x) - 1];
  }
  const double a = std::fabs(x);
  if (a < 1e-20) {
    const double r = 1.0 / x;
    if (std::isinf(r)) return PyError::overflow();
    return r;
  }
  if (a > 200.0) {
    if (x < 0.0) return 0.0 / sinpi(x);
    return PyError::overflow();
  }
  const double y = a + kLanczosGMinusHalf;
  // The rounding error of y, subtracted in the order that keeps it exact.
  const double q = a > kLanczosGMinusHalf ? (y - a) - kLanczosGMinusHalf : (y - kLanczosGMinusHalf) - a;
  const double z = q * kLanczosG / y;
  double r = 0.0;
  if (x < 0.0) {
    r = -kPi / sinpi(a) / a * std::exp(y) / lanczos_sum(a);
    r -= z * r;
    if (a < 140.0) {
      r /= std::pow(y, a - 0.5);
    } else {
      // y^(a - 0.5) alone would overflow before the division.
      const double s = std::pow(y, a / 2.0 - 0.25);
      r /= s;
      r /= s;
    }
  } else {
    r = lanczos_sum(a) / std::exp(y);
    r += z * r;
    if (a < 140.0) {
      r *= std::pow(y, a - 0.5);
    } else {
      const double s = std::pow(y, a / 2.0 - 0.25);
      r *= s;
      r *= s;
    }
  }
  if (std::isinf(r)) return PyError::overflow();
  return r;
}

Result<double> math_lgamma(double x) {
  if (std::isnan(x)) return x;
  if (std::isinf(x)) return kInf;
  if (x == std::floor(x) && x <= 2.0) {
    if (x <= 0.0) return math_domain_error();
    return 0.0;
  }
  const double a = std::fabs(x);
  if (a < 1e-20) return -std::log(a);
  double r = std::log(lanczos_sum(a)) - kLanczosG;
  r += (a - 0.5) * (std::log(a + kLanczosG - 0.5) - 1.0);
  // The reflection formula for negative x.
  if (x < 0.0) r = kLogPi - std::log(std::fabs(sinpi(a))) - std::log(a) - r;
  if (std::isinf(r)) return PyError::overflow();
  return r;
}

}  // namespace dwem
