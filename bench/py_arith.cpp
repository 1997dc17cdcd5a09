// Arithmetic on runtime values as procedure code does it: float operators one
// at a time and the alveolar-gas expression FiO2 * (Patm - PH2O) - PaCO2 / RQ
// with every step checked. bench/cpython_ratio.py compares BM_Expression with
// CPython evaluating the same expression.
#include <benchmark/benchmark.h>

#include "py/arith.h"

namespace {

using namespace dwem;

PyResult inspired_minus_alveolar_co2(const PyValue& fio2, const PyValue& patm, const PyValue& ph2o,
                                     const PyValue& paco2, const PyValue& rq) {
  DWEM_ASSIGN(const PyValue dry, py_sub(patm, ph2o));
  DWEM_ASSIGN(const PyValue inspired, py_mul(fio2, dry));
  DWEM_ASSIGN(const PyValue co2, py_truediv(paco2, rq));
  return py_sub(inspired, co2);
}

void BM_Expression(benchmark::State& state) {
  const PyValue fio2 = py_float_new(0.21);
  const PyValue patm = py_float_new(760.0);
  const PyValue ph2o = py_float_new(47.0);
  const PyValue paco2 = py_float_new(40.0);
  const PyValue rq = py_float_new(0.8);
  for (auto _ : state) {
    PyResult r = inspired_minus_alveolar_co2(fio2, patm, ph2o, paco2, rq);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Expression);

template <PyResult (*Op)(const PyValue&, const PyValue&)>
void BM_FloatOp(benchmark::State& state) {
  const PyValue a = py_float_new(760.0);
  const PyValue b = py_float_new(0.8);
  for (auto _ : state) {
    PyResult r = Op(a, b);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_FloatOp<py_add>)->Name("BM_FloatAdd");
BENCHMARK(BM_FloatOp<py_mul>)->Name("BM_FloatMul");
BENCHMARK(BM_FloatOp<py_truediv>)->Name("BM_FloatDiv");

// A float meeting an int, and two ints: the other pairs of the fast path.
void BM_FloatTimesInt(benchmark::State& state) {
  const PyValue a = py_float_new(0.5);
  const PyValue b = py_int_new(3);
  for (auto _ : state) {
    PyResult r = py_mul(a, b);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_FloatTimesInt);

void BM_IntAdd(benchmark::State& state) {
  const PyValue a = py_int_new(40);
  const PyValue b = py_int_new(2);
  for (auto _ : state) {
    PyResult r = py_add(a, b);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_IntAdd);

}  // namespace

BENCHMARK_MAIN();
