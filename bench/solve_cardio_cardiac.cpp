// One whole solve of each heart procedure's worked example, request JSON text
// to answer JSON text: the request read, the inputs converted to SI and
// checked, the procedure run and run again for its self-check, the answer
// written. bench/solve_cardio_cardiac_ratio.py compares three of them with
// CPython running only the procedure's body on the same inputs.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "engine/answer.h"
#include "lib.h"

namespace {

using namespace dwem;

// The request is solved once before timing, and the benchmark runs on only if the answer text
// holds "outcome":"SOLVED". Without that check a request that was refused would still be timed and
// its figure would pass for a solve. The search matches exact characters with no space after the
// colon, so it depends on how the answer is spaced.
void BM_Solve(benchmark::State& state, std::string_view request) {
  // The model is fetched ahead of the loop, and the check below makes the first call on it, so
  // one-time work done by either stays out of the timings.
  const ModelData& model = physiology_model();
  if (answer_request_text(model, request).find(R"("outcome":"SOLVED")") == std::string::npos) {
    state.SkipWithError("the worked example does not solve");
    // SkipWithError marks the run as failed but does not leave the function, so the return does
    // that.
    return;
  }
  for (auto _ : state) {
    // The string is made and destroyed in each pass, so its allocation and release are part of the
    // measured time.
    std::string answer = answer_request_text(model, request);
    benchmark::DoNotOptimize(answer);
  }
}

BENCHMARK_CAPTURE(BM_Solve, cardiac_output,
                  R"({"key": "hp_cardiac_output", "inputs": {"HR": 72, "SV": "70 mL"}, "target": null})");
// The CO here is HR times SV of the request above: 72 times 70 mL is 5040 mL, or 5.04 L. The
// adjacent raw literals join into one JSON text, so the comma and space must stay at the end of
// the first.
BENCHMARK_CAPTURE(BM_Solve, cardiac_index,
                  R"({"key": "hp_cardiac_index", "inputs": {"CO": "5.04 L/min", "BSA": "1.8 m^2", "HR": 72}, )"
                  R"("target": null})");
BENCHMARK_CAPTURE(BM_Solve, fick_cardiac_output,
                  R"({"key": "hp_fick_cardiac_output", "inputs": {"VO2": "250 mL/min", "CaO2": 20, "CvO2": 15}, )"
                  R"("target": null})");
BENCHMARK_CAPTURE(BM_Solve, fick_saturations,
                  R"({"key": "hp_fick_saturations", "inputs": {"VO2": "250 mL/min", "Hb": 15, "SaO2": 0.98, )"
                  R"("SvO2": 0.75, "PaO2": "95 mmHg", "PvO2": "40 mmHg"}, "target": null})");
BENCHMARK_CAPTURE(BM_Solve, qp_qs,
                  R"({"key": "hp_qp_qs", "inputs": {"SaO2": 0.95, "SvO2": 0.65, "SpvO2": 0.98, "SpaO2": 0.8}, )"
                  R"("target": null})");
BENCHMARK_CAPTURE(BM_Solve, stroke_volume_ef,
                  R"({"key": "hp_stroke_volume_ef", "inputs": {"EDV": "120 mL", "ESV": "50 mL"}, "target": null})");
BENCHMARK_CAPTURE(BM_Solve, teichholz_volumes,
                  R"({"key": "hp_teichholz_volumes", "inputs": {"LVIDd": "5 cm", "LVIDs": "3.2 cm"}, "target": null})");
BENCHMARK_CAPTURE(BM_Solve, stroke_work,
                  R"({"key": "hp_stroke_work", "inputs": {"SV": "70 mL", "MAP": "100 mmHg", "HR": 72}, )"
                  R"("target": null})");
BENCHMARK_CAPTURE(BM_Solve, mean_arterial_pressure,
                  R"({"key": "hp_mean_arterial_pressure", "inputs": {"SBP": "120 mmHg", "DBP": "80 mmHg"}, )"
                  R"("target": null})");
BENCHMARK_CAPTURE(BM_Solve, hydrostatic_pressure,
                  R"({"key": "hp_hydrostatic_pressure", "inputs": {"h": "130 cm", "rho": "1060 kg/m^3"}, )"
                  R"("target": null})");
BENCHMARK_CAPTURE(BM_Solve, bernoulli_pressure_drop,
                  R"({"key": "hp_bernoulli_pressure_drop", "inputs": {"v1": "1 m/s", "v2": "4 m/s", )"
                  R"("rho": "1060 kg/m^3"}, "target": null})");
BENCHMARK_CAPTURE(BM_Solve, starling_filtration,
                  R"({"key": "hp_starling_filtration", "inputs": {"Pc": "35 mmHg", "Pi": "0 mmHg", "pic": "28 mmHg", )"
                  R"("pii": "3 mmHg", "Kf": 0.5}, "target": null})");
BENCHMARK_CAPTURE(BM_Solve, qt_correction,
                  R"({"key": "hp_qt_correction", "inputs": {"QT": "400 ms", "HR": 75}, "target": null})");
BENCHMARK_CAPTURE(BM_Solve, qrs_axis,
                  R"({"key": "hp_qrs_axis", "inputs": {"lead_I": 0.5, "aVF": -0.5}, "target": null})");

}  // namespace

// This defines main, so it stands outside the unnamed namespace, where main would not be the
// program's entry point.
BENCHMARK_MAIN();
