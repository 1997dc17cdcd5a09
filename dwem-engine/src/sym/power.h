// The canonical constructors of everything that is not a plain sum or product:
// powers (exact rational powers and roots), the fifteen functions (exact values
// at rational multiples of pi and at a few special arguments), quotients,
// negation and square roots. Undefined results are zoo or nan; what cannot be
// simplified exactly stays an unevaluated Pow or Func. They never fail.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "sym/expr.h"

namespace dwem::sym {

Expr expr_pow(Expr base, Expr exponent);
Expr expr_func(FuncId id, Expr arg);
Expr expr_div(Expr num, Expr den);  // num * den**-1, in this order
Expr expr_neg(Expr x);              // -1 * x
Expr expr_sqrt(Expr x);             // x**(1/2)

// a**b exactly: a rational, or a coefficient times roots of integers; none
// when there is no exact form here (a negative base under a root, a root
// degree of 2**32 or more, an exponent beyond 64 bits) or when the exact
// result would pass `kMaxExactPowerBits`.
std::optional<Expr> exact_rational_power(const BigRational& a, const BigRational& b);

// The size above which an exact power is left unevaluated: the same bound in
// bits as the runtime's integer power, so that no exponent exhausts memory.
inline constexpr std::uint64_t kMaxExactPowerBits = 4194304;

// (s, t) with n = s**q * t: the q-th powers that trial division by 2..99999
// finds, and t itself when it is a perfect q-th power. n must be positive.
std::pair<BigInt, BigInt> split_power_factor(const BigInt& n, std::uint32_t q);

// sin(q*pi) at the multiples of pi/6 and pi/4; none elsewhere.
std::optional<Expr> exact_sin_pi(const BigRational& q);

// The canonical -x when x carries a minus sign (of two signed forms only the
// step from the greater to the smaller is taken); none otherwise.
std::optional<Expr> extract_minus_sign(const Expr& x);
bool has_minus_sign(const Expr& x);

BigRational small_rational(std::int64_t num, std::uint64_t den);

}  // namespace dwem::sym
