// The substring searches of str (find, count, split and `in`) on the cases of
// text_search_cases.txt: long needles that nearly match everywhere, periodic
// needles, short needles in long texts and the common short call, each as
// the runtime answers it, the code-point position or the pieces included.
// bench/text_search_ratio.py runs the same searches in CPython and prints
// the ratios.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "py/builtins.h"
#include "py/methods.h"

namespace {

using namespace dwem;

struct Case {
  std::string name;
  std::string method;
  PyValue text;
  PyValue needle;
};

std::string repeated(const std::string& unit, const std::string& times, const std::string& tail) {
  std::string out;
  for (long i = std::stol(times); i > 0; --i) out += unit;
  return out + tail;
}

std::vector<Case> read_cases() {
  std::ifstream in(std::string(DWEM_SOURCE_DIR) + "/bench/text_search_cases.txt");
  std::vector<Case> cases;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '|');) f.push_back(field);
    if (line.back() == '|') f.emplace_back();
    if (f.size() != 8) throw std::runtime_error("text_search_cases.txt: " + line);
    cases.push_back({f[0], f[1], py_str_new(repeated(f[2], f[3], f[4])), py_str_new(repeated(f[5], f[6], f[7]))});
  }
  return cases;
}

void BM_TextSearch(benchmark::State& state, const Case& c) {
  const std::vector<PyValue> args{c.needle};
  for (auto _ : state) {
    if (c.method == "in") {
      Result<bool> r = py_in(c.text, c.needle);
      benchmark::DoNotOptimize(r);
    } else {
      PyResult r = py_call_method(c.text, c.method, args);
      benchmark::DoNotOptimize(r);
    }
  }
}

const bool kRegistered = [] {
  static const std::vector<Case> cases = read_cases();
  for (const Case& c : cases)
    benchmark::RegisterBenchmark(("BM_TextSearch/" + c.name).c_str(), BM_TextSearch, c);
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
