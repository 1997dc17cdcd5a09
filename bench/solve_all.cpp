// Whole solves, request JSON text to answer JSON text, of the requests in a
// file (one per line, each with its "key"): the request read, the inputs
// converted to SI and checked, the procedure run and run again for its
// self-check, the answer written. bench/solve_all_ratio.py hands it every
// procedure's worked example and sets the solves beside CPython running the
// procedure bodies it has.
//
//   bench-solve_all --requests=FILE [benchmark options]
//     one benchmark BM_Solve/<key> per request;
//   bench-solve_all --requests=FILE --only=KEY --count=N
//     N solves of KEY's request and nothing else, for an instruction count.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/answer.h"
#include "json/json.h"
#include "lib.h"

namespace {

using namespace dwem;

struct Request {
  std::string key;
  std::string text;
};

std::vector<Request> read_requests(const std::string& path) {
  std::vector<Request> requests;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const JsonParseResult parsed = parse_json(line);
    if (!parsed.ok() || parsed.value().find("key") == nullptr || !parsed.value().find("key")->is_string()) continue;
    requests.push_back({parsed.value().find("key")->as_string(), line});
  }
  return requests;
}

// The value of --name=VALUE among the arguments, removed from them.
std::string take_option(int& argc, char** argv, std::string_view name) {
  const std::string prefix = "--" + std::string(name) + "=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!arg.starts_with(prefix)) continue;
    std::string value(arg.substr(prefix.size()));
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
    return value;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = take_option(argc, argv, "requests");
  const std::string only = take_option(argc, argv, "only");
  const std::string count = take_option(argc, argv, "count");
  const std::vector<Request> requests = read_requests(path);
  if (requests.empty()) {
    std::fprintf(stderr, "usage: bench-solve_all --requests=FILE [--only=KEY --count=N]\n");
    return 2;
  }
  const ModelData& model = physiology_model();
  if (!only.empty()) {
    for (const Request& r : requests) {
      if (r.key != only) continue;
      const long n = std::strtol(count.c_str(), nullptr, 10);
      for (long i = 0; i < n; ++i) {
        std::string answer = answer_request_text(model, r.text);
        benchmark::DoNotOptimize(answer);
      }
      return 0;
    }
    std::fprintf(stderr, "no request for %s\n", only.c_str());
    return 2;
  }
  for (const Request& r : requests) {
    benchmark::RegisterBenchmark(("BM_Solve/" + r.key).c_str(), [&model, text = r.text](benchmark::State& state) {
      for (auto _ : state) {
        std::string answer = answer_request_text(model, text);
        benchmark::DoNotOptimize(answer);
      }
    })->Unit(benchmark::kNanosecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
