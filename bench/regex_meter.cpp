// The work meter of regular expressions against the work the engines do,
// construct by construct: each family (scans of a class, of any and of a
// dotall any; lazy items; group passes; look-arounds; back references;
// atomic groups; alternations) runs over texts in which every start position
// reads `reach` bytes ahead (10 to 10,000), at 0.1 and 1 MB (10 MB with
// --sizes=0.1,1,10), and each row prints the thread's CPU time, the steps
// the meter charged, and steps per microsecond of CPU. The ceiling of an
// operation is its CPU time itself (the row's time is what the ceiling
// counts); the steps are shown to tell how far a count in steps would part
// from the work, family by family (the summary: the least and most steps per
// microsecond of each family, and their spread over all).
//
// Instructions: `--row=K` (K as --list prints) runs that row once, its work
// in regex_meter_measured_row, for callgrind:
//   valgrind --tool=callgrind --toggle-collect='*regex_meter_measured_row*'
//     --callgrind-out-file=out.cg build/bin/bench-regex_meter --row=K
// bench/regex_meter_instructions.sh does that for every row of 0.1 MB and
// reach up to 1,000, and prints instructions per step beside CPU.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/thread_clock.h"
#include "py/regex/regex.h"
#include "py/value.h"

namespace {

using namespace dwem;

constexpr const char* kWords[] = {"blood", "flow",   "rate",   "cell",  "pressure", "volume", "kidney", "tissue",
                                  "muscle", "nerve", "vessel", "plasma", "sodium", "renal",  "cardiac", "output"};

// Exactly n bytes of words from the generator, without the letters x, z or
// a period, no blank at either end.
std::string words(std::mt19937& rng, std::size_t n, char separator = ' ') {
  std::string out;
  while (out.size() < n) {
    if (!out.empty()) out += separator;
    out += kWords[rng() % std::size(kWords)];
  }
  out.resize(n);
  if (!out.empty() && out.back() == separator) out.back() = 'a';
  return out;
}

// Lines of `reach` bytes with their newline, from make(rng, line, length of the content), to about `size` bytes.
template <class Make>
std::string lines(std::size_t reach, std::size_t size, Make make) {
  std::mt19937 rng(static_cast<unsigned>(reach));
  std::string out;
  for (std::size_t i = 0; out.size() < size; ++i) {
    std::string line = make(rng, i, reach - 1);
    line.resize(reach - 1, 'a');
    out += line;
    out += '\n';
  }
  return out;
}

struct Family {
  const char* name;
  const char* op;  // "sub" or "search"
  const char* pattern;
  std::string (*text)(std::size_t reach, std::size_t size);
};

const Family kFamilies[] = {
    {"scan of a class", "sub", "(?m),(?=[^\"\\n]*$)",
     [](std::size_t reach, std::size_t size) {
       return lines(reach, size, [](std::mt19937& rng, std::size_t, std::size_t n) { return words(rng, n, ','); });
     }},
    {"scan of any", "sub", "\\w+(?=.*zebra)",
     [](std::size_t reach, std::size_t size) {
       return lines(reach, size, [](std::mt19937& rng, std::size_t, std::size_t n) { return words(rng, n); });
     }},
    {"scan of a dotall any", "sub", "(?s)(?=.*zebra)\\w+",
     [](std::size_t reach, std::size_t size) {
       return lines(reach, size, [](std::mt19937& rng, std::size_t, std::size_t n) {
         return n < 8 ? std::string("zebra") : words(rng, (n - 7) / 2) + " zebra " + words(rng, n - 7 - (n - 7) / 2);
       });
     }},
    {"lazy items", "sub", "<b>.*?</b>",
     [](std::size_t reach, std::size_t size) {
       return lines(reach + 8, size, [](std::mt19937& rng, std::size_t, std::size_t n) {
         return "<b>" + words(rng, n - 7) + "</b>";
       });
     }},
    {"group passes", "sub", "(\\d)(?=(?:\\d{3})+(?!\\d))",
     [](std::size_t reach, std::size_t size) {
       return lines(reach, size, [](std::mt19937& rng, std::size_t, std::size_t n) {
         std::string digits(n, '0');
         for (char& c : digits) c = static_cast<char>('0' + rng() % 10);
         return digits;
       });
     }},
    {"look-arounds", "sub", "(?s)\\w+(?=(?:(?!\\n\\n).)*\\n\\n)",
     [](std::size_t reach, std::size_t size) {
       return lines(reach, size, [](std::mt19937& rng, std::size_t, std::size_t n) {
         return n < 2 ? std::string(n, '\n') : words(rng, n - 1) + "\n";
       });
     }},
    {"back references", "sub", "\\b(\\w+)\\b(?=.*\\b\\1\\b)",
     [](std::size_t reach, std::size_t size) {
       return lines(reach, size, [](std::mt19937& rng, std::size_t, std::size_t n) { return words(rng, n); });
     }},
    {"atomic groups", "search", "(?>a*),x",
     [](std::size_t reach, std::size_t size) {
       return lines(reach, size, [](std::mt19937&, std::size_t, std::size_t n) { return std::string(n, 'a'); });
     }},
    {"alternations", "search", "(?:blood|flow|rate|cell|[a-z ])++\\.",
     [](std::size_t reach, std::size_t size) {
       return lines(reach, size, [](std::mt19937& rng, std::size_t, std::size_t n) { return words(rng, n); });
     }},
};

constexpr std::size_t kReaches[] = {10, 100, 1000, 10000};

struct Row {
  const Family* family;
  std::size_t reach;
  double megabytes;
};

std::vector<Row> rows_of(const std::vector<double>& sizes) {
  std::vector<Row> rows;
  for (const Family& family : kFamilies)
    for (std::size_t reach : kReaches)
      for (double megabytes : sizes) rows.push_back({&family, reach, megabytes});
  return rows;
}

struct Outcome {
  bool refused = false;
  std::uint64_t steps = 0;
};

// The row's operation, once; named for callgrind's --toggle-collect.
extern "C" [[gnu::noinline]] Outcome regex_meter_measured_row(const PyValue& pattern, const PyValue& text,
                                                              std::string_view op) {
  Outcome outcome;
  if (op == "sub") {
    PyResult r = re_sub(pattern, py_str_new("#"), text);
    outcome.refused = !r.ok();
  } else {
    PyResult r = re_match(pattern, ReMode::Search, text, 0);
    outcome.refused = !r.ok();
  }
  outcome.steps = re_last_steps();
  return outcome;
}

struct Measured {
  Outcome outcome;
  double cpu_ms;
};

Measured run(const Row& row) {
  const std::string text = row.family->text(row.reach, static_cast<std::size_t>(row.megabytes * 1e6));
  PyResult compiled = re_compile(row.family->pattern);
  if (!compiled.ok()) {
    std::fprintf(stderr, "%s does not compile\n", row.family->pattern);
    std::exit(2);
  }
  const PyValue& pattern = *compiled;
  const PyValue value = py_str_new(text);
  const std::uint64_t before = thread_cpu_ns();
  const Outcome outcome = regex_meter_measured_row(pattern, value, row.family->op);
  return {outcome, static_cast<double>(thread_cpu_ns() - before) / 1e6};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<double> sizes = {0.1, 1};
  long only_row = -1;
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--sizes=")) {
      sizes.clear();
      for (const char* p = argv[i] + 8; *p != '\0';) {
        char* end = nullptr;
        sizes.push_back(std::strtod(p, &end));
        p = *end == ',' ? end + 1 : end;
      }
    } else if (arg.starts_with("--row=")) {
      only_row = std::strtol(argv[i] + 6, nullptr, 10);
    } else if (arg == "--list") {
      list = true;
    } else {
      std::fprintf(stderr, "usage: %s [--sizes=0.1,1] [--list] [--row=K]\n", argv[0]);
      return 2;
    }
  }
  const std::vector<Row> rows = rows_of(sizes);
  if (list) {
    for (std::size_t k = 0; k < rows.size(); ++k)
      std::printf("%zu\t%s\t%s\treach %zu\t%g MB\n", k, rows[k].family->name, rows[k].family->pattern, rows[k].reach,
                  rows[k].megabytes);
    return 0;
  }
  if (only_row >= 0) {
    if (static_cast<std::size_t>(only_row) >= rows.size()) return 2;
    const Measured m = run(rows[static_cast<std::size_t>(only_row)]);
    std::printf("%s %llu steps %.1f ms\n", m.outcome.refused ? "refused" : "answered",
                static_cast<unsigned long long>(m.outcome.steps), m.cpu_ms);
    return 0;
  }
  std::printf("%-22s %-34s %6s %5s %9s %10s %12s %9s\n", "family", "pattern", "reach", "MB", "answer", "CPU ms",
              "steps", "steps/us");
  struct Span {
    double least = 1e300, most = 0;
  };
  std::map<std::string, Span> spans;
  Span all;
  for (const Row& row : rows) {
    const Measured m = run(row);
    const double rate = m.cpu_ms > 0 ? static_cast<double>(m.outcome.steps) / (m.cpu_ms * 1e3) : 0;
    std::printf("%-22s %-34s %6zu %5g %9s %10.1f %12llu %9.2f\n", row.family->name, row.family->pattern, row.reach,
                row.megabytes, m.outcome.refused ? "refused" : "answered", m.cpu_ms,
                static_cast<unsigned long long>(m.outcome.steps), rate);
    std::fflush(stdout);
    // Rows of a few milliseconds are mostly the operation's fixed costs.
    if (m.cpu_ms < 5 || m.outcome.steps == 0) continue;
    Span& span = spans[row.family->name];
    span.least = std::min(span.least, rate);
    span.most = std::max(span.most, rate);
    all.least = std::min(all.least, rate);
    all.most = std::max(all.most, rate);
  }
  std::printf("\nSteps per microsecond of CPU, rows of 5 ms or more (the ceiling counts the CPU time itself):\n");
  for (const Family& family : kFamilies) {
    const auto found = spans.find(family.name);
    if (found == spans.end()) continue;
    std::printf("%-22s %9.2f to %9.2f  (%.1fx)\n", family.name, found->second.least, found->second.most,
                found->second.most / found->second.least);
  }
  if (all.most > 0)
    std::printf("%-22s %9.2f to %9.2f  (%.1fx)\n", "all families", all.least, all.most, all.most / all.least);
  return 0;
}
