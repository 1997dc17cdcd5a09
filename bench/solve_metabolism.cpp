// One whole solve of the worked example of each Metabolism and Body
// composition capability, request JSON text to answer JSON text: the request
// read, the inputs converted to SI and checked, the procedure run and run
// again for its self-check, the answer written. For three of the longest
// procedures also one run of the adapter alone on the SI keyword dict, to
// tell the procedure's share from the solve layer's. bench/solve_metabolism_ratio.py
// compares these with CPython running only the procedure's body on the same
// inputs.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "body_composition/body_composition.h"
#include "engine/answer.h"
#include "lib.h"
#include "metabolism/metabolism.h"
#include "procedures.h"
#include "py/value.h"

namespace {

using namespace dwem;

// Takes one request through the full path from text to text. The solve before the loop decides
// whether there is anything to time: an answer without the SOLVED outcome ends the run with an
// error instead of a misleading figure.
void BM_Solve(benchmark::State& state, std::string_view request) {
  const ModelData& model = physiology_model();
  if (answer_request_text(model, request).find(R"("outcome":"SOLVED")") == std::string::npos) {
    state.SkipWithError("the worked example does not solve");
    return;
  }
  for (auto _ : state) {
    // The request text is parsed afresh in each pass, so reading it counts towards the time,
    // unlike in BM_Adapter, whose inputs are prepared once.
    std::string answer = answer_request_text(model, request);
    benchmark::DoNotOptimize(answer);
  }
}

// The volumes are per second: 4.16667e-06 m^3/s times 60 is 0.00025 m^3, or 250 mL per minute, and
// 3.33333e-06 m^3/s is 200 mL per minute.
BENCHMARK_CAPTURE(BM_Solve, hp_weir_energy_expenditure,
                  R"({"key": "hp_weir_energy_expenditure", "inputs": {"VO2": "4.16667e-06 m^3/s", )"
                  R"("VCO2": "3.33333e-06 m^3/s"}, "target": null})");
BENCHMARK_CAPTURE(BM_Solve, hp_met_energy,
                  R"({"key": "hp_met_energy", "inputs": {"MET": 8, "weight": "70 kg", "duration": "1800 s"}, )"
                  R"("target": null})");
BENCHMARK_CAPTURE(BM_Solve, hp_atwater_energy,
                  R"({"key": "hp_atwater_energy", "inputs": {"carbohydrate": "0.3 kg", "fat": "0.07 kg", )"
                  R"("protein": "0.08 kg"}, "target": null})");
BENCHMARK_CAPTURE(BM_Solve, hp_bmr_harris_benedict,
                  R"({"key": "hp_bmr_harris_benedict", "inputs": {"weight": "70 kg", "height": "1.75 m", "age": 30, )"
                  R"("sex": "male", "version": "original"}, "target": null})");
BENCHMARK_CAPTURE(BM_Solve, hp_bmr_mifflin_st_jeor,
                  R"({"key": "hp_bmr_mifflin_st_jeor", "inputs": {"weight": "70 kg", "height": "1.75 m", "age": 30, )"
                  R"("sex": "male"}, "target": null})");
BENCHMARK_CAPTURE(BM_Solve, hp_bmr_katch_mcardle,
                  R"({"key": "hp_bmr_katch_mcardle", "inputs": {"weight": "70 kg", "body_fat": 0.2}, "target": null})");
BENCHMARK_CAPTURE(BM_Solve, hp_heart_rate_reserve,
                  R"({"key": "hp_heart_rate_reserve", "inputs": {"age": 40, "HR_rest": 60, "intensity": 0.7}, )"
                  R"("target": null})");
// In larger units CL is 5 L per hour (1.38889e-06 times 3600 is 0.005 m^3), Vd is 50 L and t is 12
// hours.
BENCHMARK_CAPTURE(BM_Solve, hp_elimination_half_life,
                  R"({"key": "hp_elimination_half_life", "inputs": {"CL": "1.38889e-06 m^3/s", "Vd": "0.05 m^3", )"
                  R"("t": "43200 s"}, "target": null})");
BENCHMARK_CAPTURE(BM_Solve, hp_bmi,
                  R"({"key": "hp_bmi", "inputs": {"weight": "70 kg", "height": "1.75 m"}, "target": null})");
BENCHMARK_CAPTURE(BM_Solve, hp_body_surface_area,
                  R"({"key": "hp_body_surface_area", "inputs": {"weight": "70 kg", "height": "1.75 m"}, )"
                  R"("target": null})");
BENCHMARK_CAPTURE(BM_Solve, hp_lean_body_mass_boer,
                  R"({"key": "hp_lean_body_mass_boer", "inputs": {"weight": "70 kg", "height": "1.75 m", )"
                  R"("sex": "male"}, "target": null})");
BENCHMARK_CAPTURE(BM_Solve, hp_body_fat_from_density,
                  R"({"key": "hp_body_fat_from_density", "inputs": {"density": "1050 kg/m^3"}, "target": null})");
BENCHMARK_CAPTURE(BM_Solve, hp_hydrostatic_weighing,
                  R"({"key": "hp_hydrostatic_weighing", "inputs": {"mass_air": "70 kg", "mass_water": "3 kg", )"
                  R"("water_density": "995.7 kg/m^3", "RV": "0.0012 m^3"}, "target": null})");

// The keyword dict the dispatcher builds: SI numbers, choices as texts.
struct Given {
  // Must be spelled as the input's name in the request. The pointer is not owned; the string
  // literals used below last for the whole program.
  const char* symbol;
  PyValue value;
};

// Turns the list into key and value pairs, in the order given. The elements of an initializer_list
// are const, so each value is copied into its pair, and only the finished vector is moved. A
// symbol should appear once in a list.
PyValue keyword_dict(std::initializer_list<Given> inputs) {
  std::vector<std::pair<PyValue, PyValue>> pairs;
  for (const Given& g : inputs) pairs.emplace_back(py_str_new(g.symbol), g.value);
  return py_dict_new(std::move(pairs));
}

// Times the procedure's adapter without the request, unit and answer steps. Its time and that of
// BM_Solve for the same capability differ by more than those steps, because a solve runs the
// procedure twice: if a solve took 10 microseconds and the adapter 2, about 6 would belong to the
// solve layer.
void BM_Adapter(benchmark::State& state, ProcedureAdapter adapter, std::initializer_list<Given> inputs) {
  // Built once outside the loop, so making the dict is not timed. The passes share it, so they
  // time equal work only while the adapter leaves it unchanged.
  const PyValue kwargs = keyword_dict(inputs);
  // There is no answer text to search here, so success is judged by the result's own ok().
  if (!adapter(kwargs).ok()) {
    state.SkipWithError("the worked example does not solve");
    return;
  }
  for (auto _ : state) {
    PyResult result = adapter(kwargs);
    benchmark::DoNotOptimize(result);
  }
}

// These numbers repeat the hp_hydrostatic_weighing request above without the units. Change both
// together, or the two timings no longer describe the same inputs.
BENCHMARK_CAPTURE(BM_Adapter, hp_hydrostatic_weighing, hp_hydrostatic_weighing_adapter,
                  {{"mass_air", py_float_new(70.0)},
                   {"mass_water", py_float_new(3.0)},
                   {"water_density", py_float_new(995.7)},
                   {"RV", py_float_new(0.0012)}});
BENCHMARK_CAPTURE(BM_Adapter, hp_body_surface_area, hp_body_surface_area_adapter,
                  {{"weight", py_float_new(70.0)}, {"height", py_float_new(1.75)}});
// The age is 30 in the request but a float here, as are the other numbers, while sex and version
// stay texts.
BENCHMARK_CAPTURE(BM_Adapter, hp_bmr_harris_benedict, hp_bmr_harris_benedict_adapter,
                  {{"weight", py_float_new(70.0)},
                   {"height", py_float_new(1.75)},
                   {"age", py_float_new(30.0)},
                   {"sex", py_str_new("male")},
                   {"version", py_str_new("original")}});

}  // namespace

BENCHMARK_MAIN();
