// One whole solve of each Nerve and muscle capability's worked example,
// request JSON text to answer JSON text: the request read, the inputs converted
// to SI and checked, the procedure run and run again for its self-check, the
// answer written. bench/solve_nerve_muscle_ratio.py compares three of them
// with CPython running only the procedure's body on the same inputs.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "engine/answer.h"
#include "lib.h"

namespace {

using namespace dwem;

// Solves the request once untimed, then repeatedly in the loop. The first solve guards the figure:
// if its answer lacks the SOLVED outcome, the run ends in an error, so a broken example cannot
// look like a fast one.
void BM_SolveNerveMuscle(benchmark::State& state, std::string_view request) {
  const ModelData& model = physiology_model();
  if (answer_request_text(model, request).find(R"("outcome":"SOLVED")") == std::string::npos) {
    state.SkipWithError("the worked example does not solve");
    return;
  }
  for (auto _ : state) {
    std::string answer = answer_request_text(model, request);
    // Nothing else reads the answer, so this keeps the compiler from treating the work behind it
    // as unused.
    benchmark::DoNotOptimize(answer);
  }
}

BENCHMARK_CAPTURE(BM_SolveNerveMuscle, hp_nernst_potential,
                  R"({"key": "hp_nernst_potential", "inputs": {"z": 1, "Cout": 4, "Cin": 140}, "target": null})");
// The K_o and K_i values are the Cout and Cin of the request above, 4 and 140.
BENCHMARK_CAPTURE(BM_SolveNerveMuscle, hp_ghk_voltage,
                  R"({"key": "hp_ghk_voltage", "inputs": {"PK": 1, "PNa": 0.04, "PCl": 0.45, "K_o": 4, "K_i": 140, )"
                  R"("Na_o": 145, "Na_i": 12, "Cl_o": 116, "Cl_i": 4.2}, "target": null})");
BENCHMARK_CAPTURE(BM_SolveNerveMuscle, hp_chord_conductance,
                  R"({"key": "hp_chord_conductance", "inputs": {"gK": 1, "gNa": 0.05, "gCl": 0.3, "EK": "-0.095 V", )"
                  R"("ENa": "0.067 V", "ECl": "-0.09 V"}, "target": null})");
BENCHMARK_CAPTURE(BM_SolveNerveMuscle, hp_membrane_time_constant,
                  R"({"key": "hp_membrane_time_constant", "inputs": {"Rm": 20000, "Cm": "0.01 F/m^2", "t": "0.01 s"}, )"
                  R"("target": null})");
BENCHMARK_CAPTURE(BM_SolveNerveMuscle, hp_membrane_charge,
                  R"({"key": "hp_membrane_charge", "inputs": {"Cm": "0.01 F/m^2", "dV": "0.1 V", "area": "1e-09 m^2"}, )"
                  R"("target": null})");
BENCHMARK_CAPTURE(BM_SolveNerveMuscle, hp_length_constant,
                  R"({"key": "hp_length_constant", "inputs": {"Rm": 20000, "Ri": 100, "d": "1e-05 m", "x": "0.001 m"}, )"
                  R"("target": null})");
// Both voltages are negative, yet Vm minus E is positive: -0.07 minus -0.095 is 0.025 V.
BENCHMARK_CAPTURE(BM_SolveNerveMuscle, hp_ionic_current,
                  R"({"key": "hp_ionic_current", "inputs": {"g": "1e-08 S", "Vm": "-0.07 V", "E": "-0.095 V"}, )"
                  R"("target": null})");
// The duration t equals the chronaxie, the point where the threshold is by definition twice the
// rheobase, so 2 for a rheobase of 1.
BENCHMARK_CAPTURE(BM_SolveNerveMuscle, hp_strength_duration,
                  R"({"key": "hp_strength_duration", "inputs": {"rheobase": 1, "chronaxie": "0.0005 s", )"
                  R"("t": "0.0005 s"}, "target": null})");
// The latencies differ by 0.0085 minus 0.0035, or 0.005 s, and 0.25 m over that time is 50 m/s.
// The proximal latency has to be the longer one for a positive velocity.
BENCHMARK_CAPTURE(BM_SolveNerveMuscle, hp_nerve_conduction_velocity,
                  R"({"key": "hp_nerve_conduction_velocity", "inputs": {"distance": "0.25 m", )"
                  R"("latency_proximal": "0.0085 s", "latency_distal": "0.0035 s"}, "target": null})");
BENCHMARK_CAPTURE(BM_SolveNerveMuscle, hp_conduction_velocity_scaling,
                  R"({"key": "hp_conduction_velocity_scaling", "inputs": {"v1": "60 m/s", "d1": "1e-05 m", )"
                  R"("d2": "5e-06 m", "fiber": "myelinated"}, "target": null})");
// Hill's relation, (F + a)(v + b) = (F0 + a)b, gives F = 125 times 0.3 over 0.4, less 25, which is
// 68.75 N. The speed is well below the limit F0 times b over a, 1.2 m/s, where the force reaches
// zero.
BENCHMARK_CAPTURE(BM_SolveNerveMuscle, hp_hill_force_velocity,
                  R"({"key": "hp_hill_force_velocity", "inputs": {"F0": "100 N", "a": "25 N", "b": "0.3 m/s", )"
                  R"("v": "0.1 m/s"}, "target": null})");
// The same muscle constants as the request above, without a speed.
BENCHMARK_CAPTURE(BM_SolveNerveMuscle, hp_muscle_max_power,
                  R"({"key": "hp_muscle_max_power", "inputs": {"F0": "100 N", "a": "25 N", "b": "0.3 m/s"}, )"
                  R"("target": null})");

}  // namespace

BENCHMARK_MAIN();
