// One whole solve of the worked example of each Renal and Body fluids key,
// request JSON text to answer JSON text: the request read, the inputs
// converted to SI and checked, the procedure run and run again for its
// self-check, the answer written. The examples are the model document's SI
// values, written with their SI units. bench/solve_renal_ratio.py compares
// the longest procedures' solves with CPython running only their bodies on
// the same inputs.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "engine/answer.h"
#include "lib.h"

namespace {

using namespace dwem;

struct Example {
  // Used only in the benchmark's name. The procedure that runs is chosen by the "key" inside the
  // request, so the two must be kept equal by hand.
  const char* key;
  // Points at a string literal, which lasts for the whole program, so the views made from it at
  // registration stay valid when the benchmarks run later.
  const char* request;
};

// Long decimals are kept to the last digit, since 0.0014399999999999999 and 0.00144 read as
// different doubles. The flow 1.6666666666666667e-08 m^3/s is 1 mL per minute, so the first
// example, U times V over P, is 30 times 1 over 0.25: 120 mL per minute, the 2e-06 m^3/s given as
// GFR further down.
constexpr Example kExamples[] = {
    {"hp_renal_clearance",
     R"({"key": "hp_renal_clearance", )"
     R"("inputs": {"U": 30, "V": "1.6666666666666667e-08 m^3/s", "P": 0.25}, "target": null})"},
    {"hp_free_water_clearance",
     R"({"key": "hp_free_water_clearance", )"
     R"("inputs": {"V": "3.3333333333333334e-08 m^3/s", "Uosm": 150, "Posm": 300}, "target": null})"},
    {"hp_fractional_excretion",
     R"({"key": "hp_fractional_excretion", )"
     R"("inputs": {"Ux": 40, "Px": 140, "Ucr": 100, "Pcr": 1}, "target": null})"},
    {"hp_tubular_handling",
     R"({"key": "hp_tubular_handling", )"
     R"("inputs": {"GFR": "2e-06 m^3/s", "Px": 100, "Ux": 0, "V": "1.6666666666666667e-08 m^3/s"}, "target": null})"},
    {"hp_pah_renal_flow",
     R"({"key": "hp_pah_renal_flow", )"
     R"("inputs": {"U_PAH": 600, "V": "1.6666666666666667e-08 m^3/s", "P_PAH": 1, "Hct": 0.45, "E": 0.9}, )"
     R"("target": null})"},
    {"hp_filtration_fraction",
     R"({"key": "hp_filtration_fraction", )"
     R"("inputs": {"GFR": "2e-06 m^3/s", "RPF": "1e-05 m^3/s"}, "target": null})"},
    {"hp_glucose_titration",
     R"({"key": "hp_glucose_titration", )"
     R"("inputs": {"GFR": "2.0833333333333334e-06 m^3/s", "Pglucose": 400, "Tm": "6.25e-06 kg/s"}, "target": null})"},
    {"hp_creatinine_clearance_timed",
     R"({"key": "hp_creatinine_clearance_timed", )"
     R"("inputs": {"Ucr": 100, "Vurine": "0.0014399999999999999 m^3", "hours": "86400 s", "Pcr": 1}, "target": null})"},
    {"hp_cockcroft_gault",
     R"({"key": "hp_cockcroft_gault", )"
     R"("inputs": {"age": 60, "weight": "72 kg", "Scr": 1, "sex": "male"}, "target": null})"},
    {"hp_egfr_ckd_epi_2021",
     R"({"key": "hp_egfr_ckd_epi_2021", )"
     R"("inputs": {"Scr": 1, "age": 50, "sex": "male"}, "target": null})"},
    {"hp_egfr_ckd_epi_2021_cys",
     R"({"key": "hp_egfr_ckd_epi_2021_cys", )"
     R"("inputs": {"Scr": 1, "Scys": "0.001 kg/m^3", "age": 50, "sex": "male"}, "target": null})"},
    {"hp_plasma_osmolality",
     R"({"key": "hp_plasma_osmolality", )"
     R"("inputs": {"Na": "140 mol/m^3", "glucose": 90, "BUN": 14}, "target": null})"},
    {"hp_solution_osmolarity",
     R"({"key": "hp_solution_osmolarity", )"
     R"("inputs": {"conc": "9 kg/m^3", "molar_mass": "0.05844 kg/mol", "i": 2}, "target": null})"},
    {"hp_osmotic_pressure",
     R"({"key": "hp_osmotic_pressure", )"
     R"("inputs": {"osm": 300}, "target": null})"},
    {"hp_gibbs_donnan",
     R"({"key": "hp_gibbs_donnan", )"
     R"("inputs": {"A": 20, "c": "150 mol/m^3"}, "target": null})"},
    {"hp_watson_total_body_water",
     R"({"key": "hp_watson_total_body_water", )"
     R"("inputs": {"age": 40, "height": "1.75 m", "weight": "70 kg", "sex": "male"}, "target": null})"},
    {"hp_body_fluid_compartments",
     R"({"key": "hp_body_fluid_compartments", )"
     R"("inputs": {"weight": "70 kg"}, "target": null})"},
    {"hp_fluid_shift",
     R"({"key": "hp_fluid_shift", )"
     R"("inputs": {"TBW": "0.042 m^3", "Posm": 290, "V_added": "0.002 m^3", "C_added": 0}, "target": null})"},
};

// Solves once before timing and gives up with an error unless the answer reports SOLVED, so that
// each reported time belongs to a completed solve. The loop then repeats the same call, parsing
// included.
void solve_example(benchmark::State& state, std::string_view request) {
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

// The variable exists to run this lambda during static initialization, before main looks for
// benchmarks. The table is constexpr and therefore ready by then, whatever the order of the other
// initializers. A new table entry is registered without further code.
const bool kRegistered = [] {
  for (const Example& e : kExamples) {
    // The first entry becomes BM_SolveRenal/hp_renal_clearance. The joined name is a temporary
    // that ends with this statement; the library keeps its own copy. The lambda captures its view
    // by value, because the loop reference e is gone when the benchmark runs.
    benchmark::RegisterBenchmark((std::string("BM_SolveRenal/") + e.key).c_str(),
                                 [request = std::string_view(e.request)](benchmark::State& state) {
                                   solve_example(state, request);
                                 });
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
