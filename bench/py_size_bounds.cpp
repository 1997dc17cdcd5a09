// The size bounds refuse before any work: a power or a product that would
// pass 4,194,304 bits costs no more than a small one, and a text or tree that
// would pass 128 MiB (a join, a repr, a JSON conversion, a substitution of a
// list or text that holds one long text many times) costs what counting its
// parts costs. The refusals here should take nanoseconds to microseconds,
// whatever the size they were asked for.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "py/arith.h"
#include "py/convert.h"
#include "py/methods.h"
#include "py/regex/regex.h"
#include "py/text.h"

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

// A list holding one 1 MB text 1200 times: 1.2 GB as a joined text, a repr or a JSON tree.
PyValue many_megas() { return py_list_new(std::vector<PyValue>(1200, py_str_new(std::string(1000000, 'a')))); }

void BM_RefusedJoin(benchmark::State& state) {
  const PyValue empty = py_str_new("");
  const std::vector<PyValue> args{many_megas()};
  for (auto _ : state) {
    PyResult r = py_call_method(empty, "join", args);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_RefusedJoin);

void BM_RefusedRepr(benchmark::State& state) {
  const PyValue list = many_megas();
  for (auto _ : state) {
    Result<std::string> r = py_repr_checked(list);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_RefusedRepr);

void BM_RefusedJson(benchmark::State& state) {
  const PyValue list = many_megas();
  for (auto _ : state) {
    Result<JsonValue> r = py_to_json_checked(list);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_RefusedJson);

// re.sub('', 'b' * 40000, 'a' * 30000): 1.2 GB, refused after measuring about 3300 matches.
void BM_RefusedSubstitution(benchmark::State& state) {
  const PyValue pattern = *re_compile("");
  const PyValue repl = py_str_new(std::string(40000, 'b'));
  const PyValue text = py_str_new(std::string(30000, 'a'));
  for (auto _ : state) {
    PyResult r = re_sub(pattern, repl, text);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_RefusedSubstitution)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
