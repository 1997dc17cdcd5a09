// The substring searches of str (find, count, split and `in`) on the cases of
// text_search_cases.txt: long needles that nearly match everywhere, periodic
// needles, short needles in long texts and the common short call, each as
// the runtime answers it, the code-point position or the pieces included.
// bench/text_search_ratio.py runs the same searches in CPython and prints
// the ratios. Each case also times the search alone (the occurrences that
// count and split cut at, the first one for find and in) by TextSearch and
// by std::string_view::find, the search the runtime used before TextSearch.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_search.h"
#include "py/builtins.h"
#include "py/methods.h"

namespace {

using namespace dwem;

struct Case {
  std::string name;
  std::string method;
  std::string text_bytes;
  std::string needle_bytes;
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
    std::string text = repeated(f[2], f[3], f[4]);
    std::string needle = repeated(f[5], f[6], f[7]);
    PyValue text_value = py_str_new(text);
    PyValue needle_value = py_str_new(needle);
    cases.push_back({f[0], f[1], std::move(text), std::move(needle), text_value, needle_value});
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

// The search the runtime used before TextSearch, behind TextSearch's interface.
struct OldFind {
  explicit OldFind(std::string_view n) : needle(n) {}
  std::size_t find(std::string_view text, std::size_t from) const { return text.find(needle, from); }
  std::size_t size() const { return needle.size(); }
  std::string_view needle;
};

// The search alone: the needle made ready once per call, as the runtime
// does, then its occurrences one after another without overlap.
template <class Search>
void BM_SearchAlone(benchmark::State& state, const Case& c) {
  const std::string_view text = c.text_bytes;
  const bool every = c.method == "count" || c.method == "split";
  for (auto _ : state) {
    const Search search(c.needle_bytes);
    const std::size_t step = std::max<std::size_t>(search.size(), 1);
    std::size_t found = 0;
    for (std::size_t at = search.find(text, 0); at != std::string_view::npos; at = search.find(text, at + step)) {
      ++found;
      if (!every) break;
    }
    benchmark::DoNotOptimize(found);
  }
}

// The long needles nearly match at most places, where std::string_view::find
// compares them whole: seconds to hours a search, so they have no such peer.
constexpr std::size_t kOldFindLongest = 4096;

const bool kRegistered = [] {
  static const std::vector<Case> cases = read_cases();
  for (const Case& c : cases) {
    benchmark::RegisterBenchmark(("BM_TextSearch/" + c.name).c_str(), BM_TextSearch, c);
    benchmark::RegisterBenchmark(("BM_Search/" + c.name).c_str(), BM_SearchAlone<TextSearch>, c);
    if (c.needle_bytes.size() <= kOldFindLongest)
      benchmark::RegisterBenchmark(("BM_OldFind/" + c.name).c_str(), BM_SearchAlone<OldFind>, c);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
