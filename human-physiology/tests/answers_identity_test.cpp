// Every documented question, worked example and typical search answered
// exactly as before: the text of each answer, reading, ranking and figure
// list is compared, by its hash, with the table in data/answer_identity.txt.
// The engine's faster paths must not change a single byte of what it says.
// With HP_REGEN_ANSWER_IDENTITY=1 the test rewrites the table from what the
// engine answers now (review the diff: a changed hash is a changed answer).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "ask/ask.h"
#include "ask/search.h"
#include "engine/answer.h"
#include "engine/solve.h"
#include "figures/build.h"
#include "figures/last_solve.h"
#include "lib.h"
#include "py/value.h"
#include "test_data.h"

namespace dwem {
namespace {

std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (const char c : text) h = (h ^ static_cast<std::uint8_t>(c)) * 0x100000001b3u;
  return h;
}

std::string hex(std::uint64_t value) {
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
  return digits;
}

// The figure list of a request, after solving it and filing the result as the
// desktop's answer pipeline does. The build's clock stands still: its 250 ms
// stop would otherwise cut sweeps short on a slow (sanitizer, loaded) run and
// change the list for reasons that are not the code's.
std::string figures_of(const ModelData& model, std::string_view request_text) {
  const JsonParseResult parsed = parse_json(request_text);
  if (!parsed.ok()) return "unparsable request";
  const SolveRequest request = read_solve_request(parsed.value());
  const std::uint64_t before = work_meter().counter;
  const SolveResult result = solve_capability(model, request.key, request.inputs, request.target);
  remember_last_solve(model, parsed.value(), result, work_meter().counter - before);
  return figures_json(model, request_text, [] { return std::uint64_t{0}; });
}

std::string answer_of(const ModelData& model, std::string_view mode, std::string_view input) {
  if (mode == "solve") return answer_request_text(model, input);
  if (mode == "ask") return write_json(ask_question(model, input));
  if (mode == "search20") return search_capabilities(model, input, 20);
  if (mode == "search60") return search_capabilities(model, input, 60);
  if (mode == "figures") return figures_of(model, input);
  return "unknown mode";
}

struct Case {
  std::string mode, input, hash;
};

std::vector<Case> cases() {
  std::vector<Case> out;
  for (const std::string& line : testing::data_lines("answer_identity.txt")) {
    const std::size_t first = line.find('\t');
    const std::size_t last = line.rfind('\t');
    if (first == std::string::npos || last == first) {
      ADD_FAILURE() << "not mode<TAB>input<TAB>hash: " << line;
      continue;
    }
    out.push_back({line.substr(0, first), line.substr(first + 1, last - first - 1), line.substr(last + 1)});
  }
  return out;
}

TEST(AnswerIdentity, EveryDocumentedAnswerIsUnchanged) {
  const ModelData& model = physiology_model();
  const std::vector<Case> table = cases();
  ASSERT_GT(table.size(), 1000u);
  const char* regen = std::getenv("HP_REGEN_ANSWER_IDENTITY");
  if (regen != nullptr && std::string_view(regen) == "1") {
    const std::string path = std::string(DWEM_TEST_DATA) + "/answer_identity.txt";
    std::vector<std::string> header;
    {
      std::ifstream in(path);
      for (std::string line; std::getline(in, line) && line.starts_with('#');) header.push_back(line);
    }
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : header) out << line << '\n';
    for (const Case& c : table) out << c.mode << '\t' << c.input << '\t' << hex(fnv1a(answer_of(model, c.mode, c.input))) << '\n';
    return;
  }
  for (const Case& c : table) {
    const std::string answer = answer_of(model, c.mode, c.input);
    EXPECT_EQ(hex(fnv1a(answer)), c.hash) << c.mode << " \"" << c.input << "\" now answers:\n" << answer;
  }
}

}  // namespace
}  // namespace dwem
