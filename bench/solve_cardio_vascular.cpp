// One whole solve of the worked example of each vascular procedure, request
// JSON text to answer JSON text: the request read, the inputs converted to SI
// and checked, the procedure run and run again for its self-check, the answer
// written. bench/solve_cardio_vascular_ratio.py compares the longest of them
// with CPython running only the procedure's body on the same inputs.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "engine/answer.h"
#include "lib.h"

namespace {

using namespace dwem;

struct Example {
  const char* name;  // the benchmark's name
  std::string_view request;
};

// The worked examples in SI, as the model document stores them.
constexpr Example kExamples[] = {
    {"BM_SolveSystemicVascularResistance",
     R"({"key": "hp_systemic_vascular_resistance", "inputs": {"MAP": "12398.982029595001 Pa", )"
     R"("CVP": "399.96716224500005 Pa", "CO": "8.333333333333334e-05 m^3/s"}, "target": null})"},
    {"BM_SolvePulmonaryVascularResistance",
     R"({"key": "hp_pulmonary_vascular_resistance", "inputs": {"mPAP": "1999.835811225 Pa", )"
     R"("PCWP": "1066.57909932 Pa", "CO": "8.333333333333334e-05 m^3/s"}, "target": null})"},
    {"BM_SolveVesselsSeriesParallel",
     R"({"key": "hp_vessels_series_parallel", "inputs": {"R": [2, 3, 6], "arrangement": "parallel"}, )"
     R"("target": null})"},
    {"BM_SolveRadiusFlowRatio", R"({"key": "hp_radius_flow_ratio", "inputs": {"r1": 1, "r2": 2}, "target": null})"},
    {"BM_SolvePoiseuilleFlow",
     R"({"key": "hp_poiseuille_flow", "inputs": {"dP": "1333.22387415 Pa", "eta": 3.5, "L": "0.1 m", )"
     R"("r": "0.002 m"}, "target": null})"},
    {"BM_SolvePoiseuilleResistance",
     R"({"key": "hp_poiseuille_resistance", "inputs": {"eta": 3.5, "L": "0.1 m", "r": "0.002 m"}, "target": null})"},
    {"BM_SolveVesselReynolds",
     R"({"key": "hp_vessel_reynolds", "inputs": {"rho": "1060 kg/m^3", "v": "0.3 m/s", "D": "0.025 m", )"
     R"("eta": 3.5}, "target": null})"},
    {"BM_SolveBloodVelocityArea",
     R"({"key": "hp_blood_velocity_area", "inputs": {"Q": "8.333333333333334e-05 m^3/s", "A": "0.0004 m^2"}, )"
     R"("target": null})"},
    {"BM_SolveLaplaceWallTension",
     R"({"key": "hp_laplace_wall_tension", "inputs": {"P": "13332.238741500001 Pa", "r": "0.015 m", )"
     R"("shape": "cylinder", "h": "0.002 m"}, "target": null})"},
    {"BM_SolveVascularCompliance",
     R"({"key": "hp_vascular_compliance", "inputs": {"dV": "7e-05 m^3", "dP": "5332.8954966 Pa"}, "target": null})"},
    {"BM_SolveMoensKorteweg",
     R"({"key": "hp_moens_korteweg", "inputs": {"E": "500000 Pa", "h": "0.0015 m", "D": "0.025 m", )"
     R"("rho": "1060 kg/m^3"}, "target": null})"},
    {"BM_SolveWomersleyNumber",
     R"({"key": "hp_womersley_number", "inputs": {"r": "0.0125 m", "HR": 72, "rho": "1060 kg/m^3", "eta": 3.5}, )"
     R"("target": null})"},
};

void solve(benchmark::State& state, std::string_view request) {
  const ModelData& model = physiology_model();
  if (answer_request_text(model, request).find(R"("outcome":"SOLVED")") == std::string::npos) {
    state.SkipWithError("the worked example does not solve");
    return;
  }
  for (auto _ : state) {
    std::string answer = answer_request_text(model, request);
    benchmark::DoNotOptimize(answer);
  }
}

const bool kRegistered = [] {
  for (const Example& e : kExamples) benchmark::RegisterBenchmark(e.name, solve, e.request);
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
