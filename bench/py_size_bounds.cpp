// The size bounds of exact arithmetic refuse before any work: a power or a
// product that would pass 4,194,304 bits costs no more than a small one. The
// refusals here should take nanoseconds, whatever the operands' size.
#include <benchmark/benchmark.h>

#include "py/arith.h"

namespace {

using namespace dwem;

PyValue power_of_two(unsigned long e) {
  BigInt big;
  mpz_ui_pow_ui(big.get_mpz_t(), 2, e);
  return py_int_from_big(big);
}

void BM_RefusedIntegerPower(benchmark::State& state) {
  const PyValue two = py_int_new(2);
  const PyValue beyond = py_int_new(4194305);
  for (auto _ : state) {
    PyResult r = py_pow(two, beyond);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_RefusedIntegerPower);

void BM_RefusedFractionPower(benchmark::State& state) {
  const PyValue base = py_fraction_new(BigRational(3, 2));
  const PyValue beyond = py_int_new(100001);
  for (auto _ : state) {
    PyResult r = py_pow(base, beyond);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_RefusedFractionPower);

void BM_RefusedBigProduct(benchmark::State& state) {
  const PyValue a = power_of_two(40000000);
  for (auto _ : state) {
    PyResult r = py_mul(a, a);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_RefusedBigProduct);

}  // namespace

BENCHMARK_MAIN();
