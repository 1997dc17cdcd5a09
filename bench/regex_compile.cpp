// Compiling regular expressions: the distinct patterns of regex_ordinary.py's
// default rows, each compiled once (BM_Compile/ordinary), and each of its
// lexers alone (BM_Compile/sql_keywords_600 and the others: the Python
// tokenizer, the SQL keyword lexers of 40 to 600 named groups, the key=value
// alternations and the rows of fields), from regex_compile_patterns.txt
// (written by regex_compile_patterns.py from the rows). BM_CompileSearch does
// the same and then one search of each pattern over a short line, since
// the engine leaves work to the first search: PCRE2's JIT compiles a form
// the first time it is searched, and RE2 builds its DFA's states as it reads.
//
// A pattern is compiled once per thread (the pattern cache, and RE2's
// programs), so each batch runs in a thread of its own, started and joined
// outside the time measured.
//
// Two builds compared by instructions: `--once=NAME` (a name that
// --benchmark_list_tests prints) runs that batch once in a fresh thread, after one
// run in another thread that the count leaves out (the process's one-time
// set-up), and callgrind counts only what the call to
// regex_compile_measured_batch runs:
//   valgrind --tool=callgrind --toggle-collect='*regex_compile_measured_batch*'
//     --callgrind-out-file=out.cg build/bin/bench-regex_compile --once=BM_Compile/ordinary
// (one command) and the "totals:" line of out.cg. bench/regex_compile_compare.sh
// does that for every batch of two builds and prints both counts and their
// ratio. A pattern that re_compile refuses is counted (--once prints it) and
// the batch goes on; where one build refuses what the other compiles,
// --patterns=FILE compares them on the patterns both compile.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "py/regex/regex.h"
#include "py/value.h"

namespace {

using namespace dwem;

struct Batch {
  std::string name;
  std::vector<std::string> patterns;
};

// The short line each pattern is searched once over: a little of each of
// the texts the rows read, so that most patterns try a few matches.
constexpr std::string_view kFirstText =
    "2024-03-15T08:12:00.000Z INFO [main] user=\"ann\" took 1.5s rows=12 <p class=\"x\">The quick brown "
    "fox, colour 72 bpm</p>\nSELECT id FROM t WHERE a = 1; key7=42 Ça va \"q\" # end\n";

// The file of patterns, or another of the same form (--patterns=FILE: a
// subset, say, to compare two builds on the patterns both compile).
std::string patterns_path = std::string(DWEM_SOURCE_DIR) + "/bench/regex_compile_patterns.txt";

std::vector<Batch> read_batches() {
  const std::string& path = patterns_path;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<Batch> batches{{"ordinary", {}}};
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab = line.find('\t');
    const std::string kind = line.substr(0, tab);
    if (kind == "ordinary" && tab != std::string::npos) {
      batches.front().patterns.push_back(line.substr(tab + 1));
      continue;
    }
    const std::size_t name_end = tab == std::string::npos ? tab : line.find('\t', tab + 1);
    if (kind != "lexer" || name_end == std::string::npos) throw std::runtime_error(path + ": " + line.substr(0, 80));
    batches.push_back({line.substr(tab + 1, name_end - tab - 1), {line.substr(name_end + 1)}});
  }
  return batches;
}

const std::vector<Batch>& batches() {
  static const std::vector<Batch> all = read_batches();
  return all;
}

// What a batch met besides compiled patterns: the patterns refused by
// re_compile and the searches that failed, with their messages.
struct Refusals {
  std::size_t compiles = 0;
  std::size_t searches = 0;
  std::vector<std::string> messages;
};

void note(std::size_t& count, std::vector<std::string>& messages, const std::string& what, const PyError& error) {
  ++count;
  messages.push_back(what + ": " + error.message());
}

// Every pattern compiled, and with `search` searched once. A refused
// pattern is counted and the batch goes on, so that a build that refuses it
// and one that compiles it run the same batch. The compiled patterns are
// kept, so that none is released inside.
[[gnu::always_inline]] inline void compile_batch(const Batch& batch, bool search, const PyValue& text,
                                                 std::vector<PyValue>& compiled, Refusals& refusals) {
  for (const std::string& source : batch.patterns) {
    PyResult pattern = re_compile(source);
    if (!pattern.ok()) {
      note(refusals.compiles, refusals.messages, "re_compile(" + source.substr(0, 80) + ")", pattern.error());
      continue;
    }
    if (search) {
      PyResult found = re_match(*pattern, ReMode::Search, text, 0);
      if (!found.ok()) note(refusals.searches, refusals.messages, "search of " + source.substr(0, 80), found.error());
      benchmark::DoNotOptimize(found);
    }
    compiled.push_back(std::move(*pattern));
  }
}

// The work measured, under a name of its own for callgrind's
// --toggle-collect, and the same work uncounted, for the run before it
// (noipa: neither inlined nor folded into the other, which is the same code).
[[gnu::noipa]] void regex_compile_measured_batch(const Batch& batch, bool search, const PyValue& text,
                                                 std::vector<PyValue>& compiled, Refusals& refusals) {
  compile_batch(batch, search, text, compiled, refusals);
}
[[gnu::noipa]] void regex_compile_uncounted_batch(const Batch& batch, bool search, const PyValue& text,
                                                  std::vector<PyValue>& compiled, Refusals& refusals) {
  compile_batch(batch, search, text, compiled, refusals);
}

struct Outcome {
  double seconds = 0;
  Refusals refusals;
  std::string failure;  // an exception: the batch stopped
};

// The batch in a fresh thread, whose pattern cache and RE2 programs are
// empty: its compiled patterns are released when the thread ends.
Outcome run_in_fresh_thread(const Batch& batch, bool search, bool counted = true) {
  Outcome outcome;
  std::thread worker([&] {
    try {
      const PyValue text = py_str_new(kFirstText);
      std::vector<PyValue> compiled;
      compiled.reserve(batch.patterns.size());
      const auto start = std::chrono::steady_clock::now();
      if (counted) {
        regex_compile_measured_batch(batch, search, text, compiled, outcome.refusals);
      } else {
        regex_compile_uncounted_batch(batch, search, text, compiled, outcome.refusals);
      }
      outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } catch (const std::exception& e) {
      outcome.failure = e.what();
    }
  });
  worker.join();
  return outcome;
}

void BM_Batch(benchmark::State& state, const Batch* batch, bool search) {
  Refusals refusals;
  for (auto _ : state) {
    const Outcome outcome = run_in_fresh_thread(*batch, search);
    if (!outcome.failure.empty()) {
      state.SkipWithError(outcome.failure.c_str());
      break;
    }
    state.SetIterationTime(outcome.seconds);
    refusals = outcome.refusals;
  }
  std::size_t bytes = 0;
  for (const std::string& p : batch->patterns) bytes += p.size();
  state.counters["patterns"] = static_cast<double>(batch->patterns.size());
  state.counters["pattern_bytes"] = static_cast<double>(bytes);
  state.counters["refused"] = static_cast<double>(refusals.compiles);
  if (search) state.counters["failed_searches"] = static_cast<double>(refusals.searches);
}

std::string benchmark_name(const Batch& batch, bool search) {
  return std::string(search ? "BM_CompileSearch/" : "BM_Compile/") + batch.name;
}

void register_batches() {
  for (bool search : {false, true}) {
    for (const Batch& batch : batches()) {
      benchmark::RegisterBenchmark(benchmark_name(batch, search).c_str(), BM_Batch, &batch, search)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
}

// --once=NAME: the batch of that benchmark once after one uncounted run.
int run_once(std::string_view name) {
  if (name.ends_with("/manual_time")) name.remove_suffix(std::strlen("/manual_time"));  // as listed
  for (bool search : {false, true}) {
    for (const Batch& batch : batches()) {
      if (benchmark_name(batch, search) != name) continue;
      Outcome outcome = run_in_fresh_thread(batch, search, false);
      if (outcome.failure.empty()) outcome = run_in_fresh_thread(batch, search);
      if (!outcome.failure.empty()) {
        std::fprintf(stderr, "%s: %s\n", std::string(name).c_str(), outcome.failure.c_str());
        return 1;
      }
      std::printf("%s: %zu patterns, %zu refused, %zu searches failed, %.3f ms\n", std::string(name).c_str(),
                  batch.patterns.size(), outcome.refusals.compiles, outcome.refusals.searches,
                  outcome.seconds * 1e3);
      for (const std::string& message : outcome.refusals.messages) std::printf("  %s\n", message.c_str());
      return 0;
    }
  }
  std::fprintf(stderr, "no batch %s (see --benchmark_list_tests)\n", std::string(name).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* once = nullptr;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--patterns=", 11) == 0) {
      patterns_path = argv[i] + 11;
    } else if (std::strncmp(argv[i], "--once=", 7) == 0) {
      once = argv[i] + 7;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  if (once != nullptr) return run_once(once);
  register_batches();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
