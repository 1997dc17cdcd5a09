// libFuzzer target for the solve entry: any bytes, taken as one request line
// of `dwem-eval solve`, go through the same path (request JSON, solve_capability
// on the fixture pack, the compact "answer" object) without a crash, a hang or
// a sanitizer report. A small native procedure stands in for the physiology
// dispatcher so that solved answers and refusals are reached too; every answer
// must read back as JSON with the answer's four leading members.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "coerce/coerce.h"
#include "engine/answer.h"
#include "engine/solve.h"
#include "pack/pack.h"

namespace {

using dwem::InputMap;
using dwem::JsonValue;
using dwem::ProcedureOutcome;

double number_input(const InputMap& inputs, const std::string& symbol, double otherwise) {
  const auto found = inputs.find(symbol);
  if (found == inputs.end()) return otherwise;
  if (const double* d = std::get_if<double>(&found->second.v)) return *d;
  if (const std::int64_t* i = std::get_if<std::int64_t>(&found->second.v)) return static_cast<double>(*i);
  return otherwise;
}

// The fixture's native procedures, computed plainly; negative arterial
// pressures are refused, an unknown key gives no answer.
ProcedureOutcome fake_dispatch(std::string_view key, const InputMap& inputs) {
  if (key == "fx_gradient") {
    const double pao2 = number_input(inputs, "PaO2", 0);
    if (pao2 < 0) return dwem::ProcedureRejected{"PaO2 must not be negative"};
    const double alveolar = number_input(inputs, "FiO2", 0) * (number_input(inputs, "Patm", 0) - 6266.0) -
                            number_input(inputs, "PaCO2", 0) / number_input(inputs, "RQ", 1);
    return dwem::ProcedureSolved{{{"PAO2", JsonValue::number(alveolar)}, {"AaG", JsonValue::number(alveolar - pao2)}},
                                 0.0};
  }
  if (key == "fx_echo") {
    double sum = 0;
    for (const char* symbol : {"x", "q", "v", "P", "T", "dT", "f"}) sum += number_input(inputs, symbol, 0);
    return dwem::ProcedureSolved{{{"y", JsonValue::number(sum)}}, sum > 1e300 ? std::numeric_limits<double>::quiet_NaN() : 0.0};
  }
  if (key == "fx_series") {
    double total = 0;
    JsonValue parts = JsonValue::array();
    if (const auto r = inputs.find("R"); r != inputs.end()) {
      if (const auto* xs = std::get_if<std::vector<double>>(&r->second.v)) {
        for (double x : *xs) {
          total += x;
          parts.push_back(JsonValue::number(x));
        }
      }
    }
    return dwem::ProcedureSolved{
        {{"total", JsonValue::number(total * number_input(inputs, "n", 1))}, {"parts", std::move(parts)}}, 0.0};
  }
  if (key == "fx_constant") return dwem::ProcedureSolved{{{"c", JsonValue::integer(42)}}, 0.0};
  return dwem::ProcedureNoAnswer{};
}

const dwem::ModelData& fixture() {
  static const dwem::ModelData model = [] {
    std::ifstream in(DWEM_SOURCE_DIR "/dwem-engine/tests/data/packs/fixture.json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    dwem::Result<dwem::ModelData> loaded = dwem::load_pack(text.str());
    if (!loaded.ok()) __builtin_trap();
    dwem::ModelData m = std::move(loaded).value();
    m.native = &fake_dispatch;
    return m;
  }();
  return model;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::string answer = dwem::answer_request_text(fixture(), line);
  const dwem::JsonParseResult parsed = dwem::parse_json(answer);
  if (!parsed.ok() || !parsed.value().is_object()) __builtin_trap();
  const JsonValue::Object& members = parsed.value().members();
  if (members.size() < 4 || members[0].first != "outcome" || members[1].first != "message" ||
      members[2].first != "value" || members[3].first != "unit") {
    __builtin_trap();
  }
  // A request read straight from the text is the one the JSON tree gives.
  if (const std::optional<dwem::SolveRequest> plain = dwem::read_plain_request_text(line)) {
    const dwem::JsonParseResult tree = dwem::parse_json(line);
    if (!tree.ok()) __builtin_trap();
    const dwem::SolveRequest general = dwem::read_solve_request(tree.value());
    if (plain->key != general.key || plain->target != general.target ||
        plain->inputs.size() != general.inputs.size()) {
      __builtin_trap();
    }
    for (std::size_t i = 0; i < general.inputs.size(); ++i) {
      if (plain->inputs[i].first != general.inputs[i].first ||
          dwem::describe_input_value(plain->inputs[i].second) != dwem::describe_input_value(general.inputs[i].second)) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
