// Tests of the Nerve and muscle procedures through the dispatcher, with the
// request's inputs in SI units as the engine hands them over: the cleaned
// outputs in order with a zero residual, the rejections in the order of the
// checks, and no answer where a runtime error other than a refusal ends the
// run; and a few bodies and adapters called directly, with values the
// dispatcher never passes. Expected values come from the same operations on
// CPython floats (tests/data/nerve_muscle_oracle.py), rounded as
// clean_outputs rounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "coerce/coerce.h"
#include "dispatch_cases.h"
#include "nerve_muscle/nerve_muscle.h"
#include "procedures.h"
#include "py/builtins.h"

namespace dwem {
namespace {

using testing::Named;
using testing::outputs_of;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// SI sizes of the units the cases are written in.
constexpr double kKelvinAt0C = 273.15;
constexpr double kMilli = 0.001;                  // mV, ms, mm
constexpr double kMicro = 1e-06;                  // um
constexpr double kNano = 1e-09;                   // nS
constexpr double kSquareMicron = 1e-12;           // um^2
constexpr double kUFPerCm2 = 0.009999999999999998;  // uF/cm^2

double degC(double t) { return t + kKelvinAt0C; }

std::pair<std::string, TypedValue> num(const char* name, double v) { return {name, TypedValue::number(v)}; }
std::pair<std::string, TypedValue> whole(const char* name, std::int64_t v) { return {name, TypedValue::integer(v)}; }
std::pair<std::string, TypedValue> text(const char* name, const char* v) { return {name, TypedValue::text(v)}; }

// One request to the dispatcher and what it must give: the outputs in order,
// or the rejection's message, or (neither) no answer.
struct Case {
  const char* key;
  InputMap inputs;
  std::vector<Named> outputs;
  std::string message;
};

Case solved(const char* key, InputMap inputs, std::vector<Named> outputs) {
  return {key, std::move(inputs), std::move(outputs), ""};
}
Case rejected(const char* key, InputMap inputs, std::string message) {
  return {key, std::move(inputs), {}, std::move(message)};
}
Case no_answer(const char* key, InputMap inputs) { return {key, std::move(inputs), {}, ""}; }

std::string describe(const Case& c) {
  std::string text = c.key;
  for (const auto& [name, value] : c.inputs) {
    text += " " + name + "=";
    if (const double* d = std::get_if<double>(&value.v)) text += std::to_string(*d);
    else if (const std::int64_t* i = std::get_if<std::int64_t>(&value.v)) text += std::to_string(*i);
    else if (const std::string* s = std::get_if<std::string>(&value.v)) text += "'" + *s + "'";
  }
  return text;
}

void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c));
    const ProcedureOutcome outcome = dispatch_procedure(c.key, c.inputs);
    if (!c.outputs.empty()) {
      const auto* s = std::get_if<ProcedureSolved>(&outcome);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(outputs_of(*s), c.outputs);
      EXPECT_EQ(s->residual, 0.0);
    } else if (!c.message.empty()) {
      const auto* r = std::get_if<ProcedureRejected>(&outcome);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->message, c.message);
    } else {
      EXPECT_TRUE(std::holds_alternative<ProcedureNoAnswer>(outcome));
    }
  }
}

// --- Membrane potentials.

TEST(NerveMuscleProcedures, NernstPotential) {
  const char* const key = "hp_nernst_potential";
  const std::string valence = "the valence must be a nonzero whole number from -3 to 3";
  const std::string range = "temperature must be between -20 and 100 degC";
  expect_cases({
      // Without T: body temperature, 37 degC.
      solved(key, {whole("z", 1), num("Cout", 4), num("Cin", 140)}, {{"E", -95.0225756641}, {"RT_F", 26.7266591121}}),
      solved(key, {whole("z", 1), num("Cout", 145), num("Cin", 12)}, {{"E", 66.598213271}, {"RT_F", 26.7266591121}}),
      solved(key, {whole("z", 2), num("Cout", 2.5), num("Cin", 0.0001)},
             {{"E", 135.325508733}, {"RT_F", 26.7266591121}}),
      solved(key, {whole("z", -1), num("Cout", 116), num("Cin", 4.2)}, {{"E", -88.6925696917}, {"RT_F", 26.7266591121}}),
      // Both ends of the valence range; a negative valence flips the sign.
      solved(key, {whole("z", 3), num("Cout", 4), num("Cin", 140)}, {{"E", -31.674191888}, {"RT_F", 26.7266591121}}),
      solved(key, {whole("z", -3), num("Cout", 4), num("Cin", 140)}, {{"E", 31.674191888}, {"RT_F", 26.7266591121}}),
      solved(key, {whole("z", 1), num("Cout", 140), num("Cin", 140)}, {{"E", 0.0}, {"RT_F", 26.7266591121}}),
      // T arrives in K and is worked in degC; just inside both open ends.
      solved(key, {whole("z", 1), num("Cout", 4), num("Cin", 140), num("T", degC(-19.5))},
             {{"E", -77.712320868}, {"RT_F", 21.857865819}}),
      solved(key, {whole("z", 1), num("Cout", 4), num("Cin", 140), num("T", degC(99.5))},
             {{"E", -114.171087607}, {"RT_F", 32.1124924008}}),
      solved(key, {whole("z", 1), num("Cout", 4), num("Cin", 140), num("T", degC(0))},
             {{"E", -83.6866565941}, {"RT_F", 23.5382458051}}),
      solved(key, {whole("z", 1), num("Cout", 4), num("Cin", 140), num("T", degC(20))},
             {{"E", -89.8141804157}, {"RT_F", 25.2617124575}}),

      // The engine's bounds stop z = 4 before the call; the procedure refuses it all the same.
      rejected(key, {whole("z", 0), num("Cout", 4), num("Cin", 140)}, valence),
      rejected(key, {whole("z", 4), num("Cout", 4), num("Cin", 140)}, valence),
      rejected(key, {whole("z", -4), num("Cout", 4), num("Cin", 140)}, valence),
      // The concentrations and T are checked before the valence.
      rejected(key, {whole("z", 0), num("Cout", 0), num("Cin", 140)}, "Cout must be positive"),
      rejected(key, {whole("z", 0), num("Cout", 4), num("Cin", -1)}, "Cin must be positive"),
      rejected(key, {whole("z", 0), num("Cout", 4), num("Cin", 140), num("T", kNaN)}, "T must be a finite number"),
      rejected(key, {whole("z", 1), num("Cout", kInf), num("Cin", 140)}, "Cout must be a finite number"),
      // The valence before the temperature range; both ends of the range are refused.
      rejected(key, {whole("z", 5), num("Cout", 4), num("Cin", 140), num("T", degC(150))}, valence),
      rejected(key, {whole("z", 1), num("Cout", 4), num("Cin", 140), num("T", degC(-20))}, range),
      rejected(key, {whole("z", 1), num("Cout", 4), num("Cin", 140), num("T", degC(100))}, range),
      rejected(key, {whole("z", 1), num("Cout", 4), num("Cin", 140), num("T", 0)}, range),
      // A ratio that underflows to 0.0 is refused by the logarithm.
      rejected(key, {whole("z", 1), num("Cout", 1e-200), num("Cin", 1e200)}, "math domain error"),
      no_answer(key, {num("Cout", 4), num("Cin", 140)}),
  });
}

TEST(NerveMuscleProcedures, GhkVoltage) {
  const char* const key = "hp_ghk_voltage";
  // Ten inputs: nine required, and T, which may be absent.
  const InputMap resting = {num("PK", 1),     num("PNa", 0.04), num("PCl", 0.45), num("K_o", 4),     num("K_i", 140),
                            num("Na_o", 145), num("Na_i", 12),  num("Cl_o", 116), num("Cl_i", 4.2)};
  auto with = [&](std::initializer_list<std::pair<std::string, TypedValue>> changes) {
    InputMap inputs = resting;
    for (const auto& [name, value] : changes) inputs.insert_or_assign(name, value);
    return inputs;
  };
  const std::string concentrations = "concentrations must be positive";
  expect_cases({
      solved(key, resting, {{"Vm", -74.8960368175}}),
      solved(key, with({num("T", degC(20))}), {{"Vm", -70.7908211931}}),
      solved(key, with({num("T", degC(0))}), {{"Vm", -65.9611557527}}),
      solved(key,
             {num("PK", 1), num("PNa", 0.05), num("PCl", 0), num("K_o", 5), num("K_i", 150), num("Na_o", 145),
              num("Na_i", 15), num("Cl_o", 110), num("Cl_i", 10)},
             {{"Vm", -67.0865041475}}),
      // Without sodium and chloride terms it is potassium's Nernst potential.
      solved(key, with({num("PNa", 0), num("PCl", 0)}), {{"Vm", -95.0225756641}}),
      // Chloride's inside concentration stands above the line.
      solved(key, with({num("PNa", 0)}), {{"Vm", -93.1499038032}}),

      rejected(key, with({num("PK", 0)}), "PK must be positive"),
      rejected(key, with({num("PK", kNaN), num("PNa", -1)}), "PK must be a finite number"),
      rejected(key, with({num("PNa", -0.01)}), "PNa must be zero or positive"),
      rejected(key, with({num("PCl", -0.01)}), "PCl must be zero or positive"),
      rejected(key, with({num("PCl", kInf)}), "PCl must be a finite number"),
      // One message for all six concentrations.
      rejected(key, with({num("K_o", 0)}), concentrations),
      rejected(key, with({num("K_i", -140)}), concentrations),
      rejected(key, with({num("Na_o", 0)}), concentrations),
      rejected(key, with({num("Na_i", 0)}), concentrations),
      rejected(key, with({num("Cl_o", 0)}), concentrations),
      rejected(key, with({num("Cl_i", 0), num("T", kNaN)}), concentrations),
      rejected(key, with({num("Cl_i", kNaN)}), "concentrations must be a finite number"),
      rejected(key, with({num("T", kInf)}), "T must be a finite number"),
      rejected(key, with({num("T", degC(-20))}), "temperature must be between -20 and 100 degC"),
      rejected(key, with({num("T", degC(100))}), "temperature must be between -20 and 100 degC"),
      // Far outside physiology: a ratio that underflows is refused by the logarithm, a
      // denominator that underflows divides by zero (no answer).
      rejected(key, with({num("PNa", 0), num("PCl", 0), num("K_o", 1e-200), num("K_i", 1e200)}), "math domain error"),
      no_answer(key, with({num("PK", 1e-200), num("PNa", 0), num("PCl", 0), num("K_o", 1), num("K_i", 1e-200)})),
      no_answer(key, {num("PNa", 0.04), num("PCl", 0.45), num("K_o", 4), num("K_i", 140), num("Na_o", 145),
                      num("Na_i", 12), num("Cl_o", 116), num("Cl_i", 4.2)}),
  });
}

TEST(NerveMuscleProcedures, ChordConductance) {
  const char* const key = "hp_chord_conductance";
  auto inputs = [](double gK, double gNa, double gCl, double EK, double ENa, double ECl) {
    return InputMap{num("gK", gK),           num("gNa", gNa),           num("gCl", gCl),
                    num("EK", EK * kMilli), num("ENa", ENa * kMilli), num("ECl", ECl * kMilli)};
  };
  expect_cases({
      solved(key, inputs(1, 0.05, 0.3, -95, 67, -90), {{"Vm", -87.8888888889}}),
      // The potentials in V, as the worked example writes them.
      solved(key,
             {num("gK", 1), num("gNa", 0.05), num("gCl", 0.3), num("EK", -0.095), num("ENa", 0.067),
              num("ECl", -0.09)},
             {{"Vm", -87.8888888889}}),
      solved(key, inputs(10, 1, 0, -90, 60, -70), {{"Vm", -76.3636363636}}),
      solved(key, inputs(10, 0, 0, -90, 60, -70), {{"Vm", -90.0}}),
      solved(key, inputs(1, 1, 1, -90, 60, -70), {{"Vm", -33.3333333333}}),
      // Only the ratios of the conductances count.
      solved(key, inputs(10, 0.5, 3, -95, 67, -90), {{"Vm", -87.8888888889}}),

      rejected(key, inputs(0, 0, 0, -95, 67, -90), "at least one conductance must be positive"),
      // A negative conductance is refused on its own, before the sum is tested.
      rejected(key, inputs(1, -1, 0.3, -95, 67, -90), "gNa must be zero or positive"),
      rejected(key, inputs(0, -1, 0, -95, 67, -90), "gNa must be zero or positive"),
      rejected(key, inputs(-1, 0.05, 0.3, -95, 67, -90), "gK must be zero or positive"),
      rejected(key, inputs(1, 0.05, -0.3, -95, 67, -90), "gCl must be zero or positive"),
      rejected(key, inputs(1, 0.05, 0.3, kNaN, 67, -90), "EK must be a finite number"),
      rejected(key, inputs(0, 0, 0, -95, kInf, -90), "ENa must be a finite number"),
      rejected(key, inputs(1, 0.05, 0.3, -95, 67, -kInf), "ECl must be a finite number"),
      no_answer(key, {num("gNa", 0.05), num("gCl", 0.3), num("EK", -0.095), num("ENa", 0.067), num("ECl", -0.09)}),
  });
}

// int() runs first, so its error comes before every check, even Cout's; a
// float valence is truncated.
TEST(NerveMuscleBodies, NernstReadsTheValenceWithInt) {
  const PyResult truncated =
      hp_nernst_potential_body(py_float_new(2.7), py_float_new(4.0), py_float_new(140.0), py_float_new(37.0));
  ASSERT_TRUE(truncated.ok());
  const PyResult E = py_getitem(*truncated, py_str_new("E"));
  ASSERT_TRUE(E.ok() && E->is(Kind::Float));
  EXPECT_EQ(E->as_float(), -47.5112878321);

  const PyResult nan_valence =
      hp_nernst_potential_body(py_float_new(kNaN), py_float_new(0.0), py_float_new(140.0), py_float_new(37.0));
  ASSERT_FALSE(nan_valence.ok());
  EXPECT_EQ(nan_valence.error().kind, ErrorKind::Value);
  EXPECT_EQ(nan_valence.error().message(), "cannot convert float NaN to integer");
}

// A T present as None is not replaced by the default: the check refuses it.
TEST(NerveMuscleBodies, TemperaturePresentAsNoneIsRefused) {
  const PyValue nernst = py_dict_new({{py_str_new("z"), py_int_new(1)},
                                      {py_str_new("Cout"), py_float_new(4.0)},
                                      {py_str_new("Cin"), py_float_new(140.0)},
                                      {py_str_new("T"), py_none()}});
  const PyResult result = hp_nernst_potential_adapter(nernst);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "T must be a finite number");
}

// --- Passive membrane.

TEST(NerveMuscleProcedures, MembraneTimeConstant) {
  const char* const key = "hp_membrane_time_constant";
  expect_cases({
      solved(key, {num("Rm", 20000), num("Cm", 1 * kUFPerCm2), num("t", 10 * kMilli)},
             {{"tau", 20.0}, {"fraction", 0.393469340287}}),
      solved(key, {num("Rm", 5000), num("Cm", 2 * kUFPerCm2), num("t", 5 * kMilli)},
             {{"tau", 10.0}, {"fraction", 0.393469340287}}),
      // The worked example: 0.01 F/m^2 is a hair above 1 uF/cm^2.
      solved(key, {num("Rm", 20000), num("Cm", 0.01), num("t", 0.01)}, {{"tau", 20.0}, {"fraction", 0.393469340287}}),
      // Without t the fraction is left out; t = 0 counts as given.
      solved(key, {num("Rm", 20000), num("Cm", 1 * kUFPerCm2)}, {{"tau", 20.0}}),
      solved(key, {num("Rm", 20000), num("Cm", 1 * kUFPerCm2), num("t", 0)}, {{"tau", 20.0}, {"fraction", 0.0}}),

      rejected(key, {num("Rm", 0), num("Cm", 1 * kUFPerCm2), num("t", 0.01)}, "Rm must be positive"),
      rejected(key, {num("Rm", 0), num("Cm", 0), num("t", 0.01)}, "Rm must be positive"),
      rejected(key, {num("Rm", kNaN), num("Cm", 0.01)}, "Rm must be a finite number"),
      rejected(key, {num("Rm", 20000), num("Cm", -0.01)}, "Cm must be positive"),
      rejected(key, {num("Rm", 20000), num("Cm", 0.01), num("t", -0.001)}, "t must be zero or positive"),
      rejected(key, {num("Rm", 20000), num("Cm", 0.01), num("t", kInf)}, "t must be a finite number"),
      // A time constant that underflows to 0.0 divides by zero once t is given.
      solved(key, {num("Rm", 1e-300), num("Cm", 1e-300)}, {{"tau", 0.0}}),
      no_answer(key, {num("Rm", 1e-300), num("Cm", 1e-300), num("t", 0.01)}),
      no_answer(key, {num("Cm", 0.01), num("t", 0.01)}),
  });
}

TEST(NerveMuscleProcedures, MembraneCharge) {
  const char* const key = "hp_membrane_charge";
  auto inputs = [](double Cm, double dV, double area) {
    return InputMap{num("Cm", Cm * kUFPerCm2), num("dV", dV * kMilli), num("area", area * kSquareMicron)};
  };
  expect_cases({
      solved(key, inputs(1, 100, 1000), {{"Q_pC", 1.0}, {"ions", 6241509.07446}}),
      solved(key, inputs(0.9, 80, 500), {{"Q_pC", 0.36}, {"ions", 2246943.26681}}),
      // A hyperpolarisation: the charge changes sign, the ions do not.
      solved(key, inputs(1, -100, 1000), {{"Q_pC", -1.0}, {"ions", 6241509.07446}}),
      solved(key, {num("Cm", 0.01), num("dV", 0.1), num("area", 1e-09)}, {{"Q_pC", 1.0}, {"ions", 6241509.07446}}),

      rejected(key, inputs(1, 0, 1000), "the voltage change must not be zero"),
      // The area is checked before the voltage change is tested.
      rejected(key, inputs(1, 0, 0), "area must be positive"),
      rejected(key, inputs(0, 100, 1000), "Cm must be positive"),
      rejected(key, inputs(1, kNaN, 0), "dV must be a finite number"),
      rejected(key, inputs(1, 100, -5), "area must be positive"),
      no_answer(key, {num("dV", 0.1), num("area", 1e-09)}),
  });
}

TEST(NerveMuscleProcedures, LengthConstant) {
  const char* const key = "hp_length_constant";
  expect_cases({
      solved(key, {num("Rm", 20000), num("Ri", 100), num("d", 10 * kMicro), num("x", 1 * kMilli)},
             {{"lambda", 2.2360679775}, {"attenuation", 0.639407319162}}),
      solved(key, {num("Rm", 5000), num("Ri", 200), num("d", 2 * kMicro), num("x", 0.5 * kMilli)},
             {{"lambda", 0.353553390593}, {"attenuation", 0.243116734434}}),
      solved(key, {num("Rm", 20000), num("Ri", 100), num("d", 1e-05), num("x", 0.001)},
             {{"lambda", 2.2360679775}, {"attenuation", 0.639407319162}}),
      solved(key, {num("Rm", 20000), num("Ri", 100), num("d", 10 * kMicro)}, {{"lambda", 2.2360679775}}),
      solved(key, {num("Rm", 20000), num("Ri", 100), num("d", 10 * kMicro), num("x", 0)},
             {{"lambda", 2.2360679775}, {"attenuation", 1.0}}),

      rejected(key, {num("Rm", 20000), num("Ri", 0), num("d", 10 * kMicro), num("x", 0.001)}, "Ri must be positive"),
      rejected(key, {num("Rm", 0), num("Ri", 0), num("d", 0)}, "Rm must be positive"),
      rejected(key, {num("Rm", 20000), num("Ri", kNaN), num("d", 0)}, "Ri must be a finite number"),
      rejected(key, {num("Rm", 20000), num("Ri", 100), num("d", -1e-05)}, "d must be positive"),
      rejected(key, {num("Rm", 20000), num("Ri", 100), num("d", 1e-05), num("x", -0.001)}, "x must be zero or positive"),
      // 4.0 x Ri overflows: the length constant is 0.0, and x divides by it.
      no_answer(key, {num("Rm", 20000), num("Ri", 1e308), num("d", 1e-05), num("x", 0.001)}),
      no_answer(key, {num("Ri", 100), num("d", 1e-05)}),
  });
}

TEST(NerveMuscleProcedures, IonicCurrent) {
  const char* const key = "hp_ionic_current";
  auto inputs = [](double g, double Vm, double E) {
    return InputMap{num("g", g * kNano), num("Vm", Vm * kMilli), num("E", E * kMilli)};
  };
  expect_cases({
      solved(key, inputs(10, -70, -95), {{"I", 250.0}, {"driving_force", 25.0}}),
      solved(key, inputs(2, -70, 60), {{"I", -260.0}, {"driving_force", -130.0}}),
      solved(key, {num("g", 1e-08), num("Vm", -0.07), num("E", -0.095)}, {{"I", 250.0}, {"driving_force", 25.0}}),
      // No conductance, no current (0 x a negative force is -0.0, cleaned to 0.0).
      solved(key, inputs(0, -70, 60), {{"I", 0.0}, {"driving_force", -130.0}}),
      solved(key, inputs(10, -70, -70), {{"I", 0.0}, {"driving_force", 0.0}}),

      rejected(key, inputs(-1, -70, -95), "g must be zero or positive"),
      rejected(key, inputs(kNaN, -70, -95), "g must be a finite number"),
      rejected(key, inputs(10, kInf, -95), "Vm must be a finite number"),
      rejected(key, inputs(10, -70, kNaN), "E must be a finite number"),
      no_answer(key, {num("Vm", -0.07), num("E", -0.095)}),
  });
}

// The cleaning turns the current's negative zero positive.
TEST(NerveMuscleBodies, NoConductanceGivesAPositiveZeroCurrent) {
  const PyResult result = hp_ionic_current_body(py_float_new(0.0), py_float_new(-70.0), py_float_new(60.0));
  ASSERT_TRUE(result.ok());
  const PyResult I = py_getitem(*result, py_str_new("I"));
  ASSERT_TRUE(I.ok() && I->is(Kind::Float));
  EXPECT_EQ(I->as_float(), 0.0);
  EXPECT_FALSE(std::signbit(I->as_float()));
}

// --- Excitation and conduction.

TEST(NerveMuscleProcedures, StrengthDuration) {
  const char* const key = "hp_strength_duration";
  auto inputs = [](double rheobase, double chronaxie, double t) {
    return InputMap{num("rheobase", rheobase), num("chronaxie", chronaxie * kMilli), num("t", t * kMilli)};
  };
  expect_cases({
      // A pulse as long as the chronaxie needs twice the rheobase by both laws.
      solved(key, inputs(1, 0.5, 0.5), {{"I_lapicque", 2.0}, {"I_weiss", 2.0}}),
      solved(key, inputs(1, 0.5, 0.1), {{"I_lapicque", 7.72502395887}, {"I_weiss", 6.0}}),
      solved(key, inputs(0.4, 0.3, 1), {{"I_lapicque", 0.444055927947}, {"I_weiss", 0.52}}),
      // A long pulse: expm1 reaches -1.0 and Lapicque gives the rheobase exactly.
      solved(key, inputs(1, 0.5, 100), {{"I_lapicque", 1.0}, {"I_weiss", 1.005}}),

      rejected(key, inputs(1, 0, 0.5), "chronaxie must be positive"),
      rejected(key, inputs(0, 0, 0.5), "rheobase must be positive"),
      rejected(key, inputs(1, 0.5, -0.5), "t must be positive"),
      rejected(key, inputs(kInf, 0.5, 0.5), "rheobase must be a finite number"),
      // A pulse so short that the exponent underflows: expm1 gives zero, the division fails.
      no_answer(key, {num("rheobase", 1), num("chronaxie", 1e6), num("t", 1e-320)}),
      no_answer(key, {num("chronaxie", 0.0005), num("t", 0.0005)}),
  });
}

TEST(NerveMuscleProcedures, NerveConductionVelocity) {
  const char* const key = "hp_nerve_conduction_velocity";
  auto inputs = [](double distance, double proximal, double distal) {
    return InputMap{num("distance", distance * kMilli), num("latency_proximal", proximal * kMilli),
                    num("latency_distal", distal * kMilli)};
  };
  const std::string order = "the proximal latency must exceed the distal latency";
  expect_cases({
      solved(key, inputs(250, 8.5, 3.5), {{"NCV", 50.0}}),
      solved(key, inputs(300, 9, 4), {{"NCV", 60.0}}),
      solved(key, inputs(250, 8.5, 0), {{"NCV", 29.4117647059}}),

      rejected(key, inputs(250, 3.5, 8.5), order),
      rejected(key, inputs(250, 8.5, 8.5), order),
      rejected(key, inputs(250, 8.5, -1), "latency_distal must be zero or positive"),
      rejected(key, inputs(0, 3.5, 8.5), "distance must be positive"),
      rejected(key, inputs(250, 0, 0), "latency_proximal must be positive"),
      rejected(key, inputs(250, 8.5, kNaN), "latency_distal must be a finite number"),
      no_answer(key, {num("latency_proximal", 0.0085), num("latency_distal", 0.0035)}),
  });
}

TEST(NerveMuscleProcedures, ConductionVelocityScaling) {
  const char* const key = "hp_conduction_velocity_scaling";
  auto inputs = [](double v1, double d1, double d2, const char* fiber) {
    return InputMap{num("v1", v1), num("d1", d1 * kMicro), num("d2", d2 * kMicro), text("fiber", fiber)};
  };
  expect_cases({
      solved(key, inputs(60, 10, 5, "myelinated"), {{"v2", 30.0}, {"ratio", 0.5}}),
      solved(key, inputs(60, 10, 5, "unmyelinated"), {{"v2", 42.4264068712}, {"ratio", 0.707106781187}}),
      solved(key, inputs(1, 1, 4, "unmyelinated"), {{"v2", 2.0}, {"ratio", 2.0}}),
      solved(key, {num("v1", 60), num("d1", 1e-05), num("d2", 5e-06), text("fiber", "myelinated")},
             {{"v2", 30.0}, {"ratio", 0.5}}),
      solved(key, inputs(60, 7, 7, "myelinated"), {{"v2", 60.0}, {"ratio", 1.0}}),
      solved(key, inputs(60, 7, 7, "unmyelinated"), {{"v2", 60.0}, {"ratio", 1.0}}),

      rejected(key, inputs(60, 0, 5, "myelinated"), "d1 must be positive"),
      rejected(key, inputs(0, 0, 5, "myelinated"), "v1 must be positive"),
      rejected(key, inputs(60, 10, kNaN, "myelinated"), "d2 must be a finite number"),
      // The engine passes a declared choice only; the body's own test compares exactly.
      rejected(key, inputs(60, 10, 5, "Myelinated"), "fiber must be myelinated or unmyelinated"),
      rejected(key, inputs(60, 10, 5, " myelinated"), "fiber must be myelinated or unmyelinated"),
      rejected(key, {num("v1", 60), num("d1", 1e-05), num("d2", 5e-06), num("fiber", 1)},
               "fiber must be myelinated or unmyelinated"),
      no_answer(key, {num("d1", 1e-05), num("d2", 5e-06), text("fiber", "myelinated")}),
  });
}

// --- Muscle mechanics.

TEST(NerveMuscleProcedures, HillForceVelocity) {
  const char* const key = "hp_hill_force_velocity";
  auto inputs = [](double F0, double a, double b, double v) {
    return InputMap{num("F0", F0), num("a", a), num("b", b), num("v", v)};
  };
  const std::string too_fast = "the shortening velocity cannot exceed vmax = b F0/a";
  expect_cases({
      solved(key, inputs(100, 25, 0.3, 0.1), {{"F", 68.75}, {"power", 6.875}, {"vmax", 1.2}}),
      solved(key, inputs(400, 80, 0.5, 0.3), {{"F", 220.0}, {"power", 66.0}, {"vmax", 2.5}}),
      // Isometric, and at vmax, where the force is not clamped to zero.
      solved(key, inputs(100, 25, 0.3, 0), {{"F", 100.0}, {"power", 0.0}, {"vmax", 1.2}}),
      solved(key, inputs(100, 25, 0.3, 1.2), {{"F", 0.0}, {"power", 0.0}, {"vmax", 1.2}}),
      solved(key, inputs(365.53, 283, 0.94, 1.2141279151943463),
             {{"F", -2.63881352913e-14}, {"power", -3.2038571687e-14}, {"vmax", 1.21412791519}}),

      rejected(key, inputs(100, 25, 0.3, 5), too_fast),
      rejected(key, inputs(100, 25, 0.3, -0.1), "v must be zero or positive"),
      rejected(key, inputs(0, 0, 0.3, 0.1), "F0 must be positive"),
      rejected(key, inputs(100, 0, 0.3, 0.1), "a must be positive"),
      rejected(key, inputs(100, 25, kInf, 0.1), "b must be a finite number"),
      no_answer(key, {num("a", 25), num("b", 0.3), num("v", 0.1)}),
  });
}

TEST(NerveMuscleProcedures, MuscleMaxPower) {
  const char* const key = "hp_muscle_max_power";
  expect_cases({
      solved(key, {num("F0", 100), num("a", 25), num("b", 0.3)},
             {{"v_opt", 0.37082039325}, {"F_opt", 30.9016994375}, {"P_max", 11.4589803375}, {"vmax", 1.2}}),
      solved(key, {num("F0", 400), num("a", 80), num("b", 0.5)},
             {{"v_opt", 0.724744871392}, {"F_opt", 115.959179423}, {"P_max", 84.0408205773}, {"vmax", 2.5}}),

      rejected(key, {num("F0", 100), num("a", 0), num("b", 0.3)}, "a must be positive"),
      rejected(key, {num("F0", 0), num("a", 0), num("b", 0.3)}, "F0 must be positive"),
      rejected(key, {num("F0", 100), num("a", 25), num("b", -0.3)}, "b must be positive"),
      no_answer(key, {num("a", 25), num("b", 0.3)}),
  });
}

// An output that ends up NaN cannot be compared with itself: the self-check's
// residual is infinite, so the engine withholds the answer.
TEST(NerveMuscleProcedures, NaNOutputFailsTheSelfCheck) {
  const ProcedureOutcome outcome =
      dispatch_procedure("hp_muscle_max_power", {num("F0", 1e308), num("a", 1e-10), num("b", 0.3)});
  const auto* s = std::get_if<ProcedureSolved>(&outcome);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->residual, kInf);
}

}  // namespace
}  // namespace dwem
