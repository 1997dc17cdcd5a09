// Tests of the q-th powers that trial division takes out of an integer, on
// numbers of tens of thousands of bits, where the divisors are found from a
// common factor with the product of the small primes instead of one by one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sym/power.h"

namespace dwem::sym {
namespace {

BigInt power(unsigned long b, unsigned long e) {
  BigInt r;
  mpz_ui_pow_ui(r.get_mpz_t(), b, e);
  return r;
}

BigInt prime_after(const BigInt& n) {
  BigInt p;
  mpz_nextprime(p.get_mpz_t(), n.get_mpz_t());
  return p;
}

TEST(SymPowerFactor, LargeNumbers) {
  const BigInt big_prime = prime_after(power(2, 1000));  // no trial divisor
  BigInt p17;
  mpz_pow_ui(p17.get_mpz_t(), big_prime.get_mpz_t(), 17);
  struct Case {
    const char* what;
    BigInt n;
    std::uint32_t q;
    BigInt s, t;
  };
  const std::vector<Case> cases = {
      {"2**20000 * 3**7 * 5", power(2, 20000) * power(3, 7) * 5, 3, power(2, 6666) * 9, BigInt(4 * 3 * 5)},
      {"3**20000 * 7", power(3, 20000) * 7, 2, power(3, 10000), BigInt(7)},
      {"6**10000 * 99991**5", power(6, 10000) * power(99991, 5), 4, power(6, 2500) * 99991, power(99991, 1)},
      {"p**3 * 2**20001", big_prime * big_prime * big_prime * power(2, 20001), 3, power(2, 6667) * big_prime,
       BigInt(1)},
      {"p**17 * 2**5", p17 * 32, 17, BigInt(1), p17 * 32},
      {"p**17", p17, 17, big_prime, BigInt(1)},
      {"p**2 * 100003**2", big_prime * big_prime * power(100003, 2), 2, big_prime * 100003, BigInt(1)},
      {"p * 2**3 * 3**3 * 5 * 7**6000", big_prime * 8 * 27 * 5 * power(7, 6000), 3, 6 * power(7, 2000),
       big_prime * 5},
  };
  for (const Case& c : cases) {
    const auto [s, t] = split_power_factor(c.n, c.q);
    EXPECT_EQ(s, c.s) << c.what;
    EXPECT_EQ(t, c.t) << c.what;
    BigInt sq;
    mpz_pow_ui(sq.get_mpz_t(), s.get_mpz_t(), c.q);
    EXPECT_EQ(c.n, sq * t) << c.what;
  }
}

}  // namespace
}  // namespace dwem::sym
