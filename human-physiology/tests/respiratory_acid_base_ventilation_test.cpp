// The acid-base and ventilation procedures of the Respiratory topic: through
// the dispatcher (SI inputs in, the cleaned outputs, the rejection message or
// no answer out, with the self-check residual) and end to end through the
// solver on the registered physiology model. The expected numbers are
// CPython's, computed in each procedure's own operation order and rounded as
// clean_outputs rounds them.
#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "coerce/coerce.h"
#include "engine/solve.h"
#include "json/json.h"
#include "lib.h"
#include "procedures.h"
#include "py/text.h"
#include "respiratory/respiratory.h"

namespace dwem {
namespace {

// NaN and infinity probe the finite-number check, which must answer before the sign or range
// check. A pH of minus infinity is expected to be refused as not finite, not as outside 6.5 to
// 8.0, and a NaN HCO3 is named first even when PaCO2 is 0.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// SI values of amounts in working units, as the engine reads "40 mmHg" or "500 mL".
constexpr double mmHg(double x) { return x * 133.322387415; }
// Volumes go in as cubic metres, so 500 mL becomes about 0.0005. The product can be off in the
// last bit of the double, and the expected numbers still hold because outputs are rounded to 12
// significant digits before they are compared.
constexpr double mL(double x) { return x * 1e-06; }
constexpr double litre(double x) { return x * 0.001; }
// One mL/min is 1e-06 m^3 over 60 s. 200 mL/min is therefore about 3.33333e-06 m^3/s. The
// structured example writes just those six digits, which is why its VA is 4.31472753498 and not
// 4.31473549332.
constexpr double mL_min(double x) { return x * 1.6666666666666667e-08; }

// An outcome written out for comparison: the outputs in order with their JSON
// number text and the residual, the rejection message, or "no answer".
std::string describe(const ProcedureOutcome& outcome) {
  // get_if gives a null pointer when the variant holds another alternative, so each branch runs
  // just for its own kind and whatever is left falls through to "no answer".
  if (const auto* solved = std::get_if<ProcedureSolved>(&outcome)) {
    std::string text = "solved";
    for (const ProcedureOutput& out : solved->outputs)
      text += " " + out.name + "=" + (out.value.is_number() ? out.value.number_text() : write_json(out.value));
    // The residual is part of the compared text. Any difference between the two runs, however
    // small, makes the text differ from the "residual 0.0" that solved() writes, even when the
    // outputs match.
    return text + " residual " + json_number_text(solved->residual);
  }
  if (const auto* rejected = std::get_if<ProcedureRejected>(&outcome)) return "rejected: " + rejected->message;
  return "no answer";
}

using Outputs = std::initializer_list<std::pair<std::string_view, double>>;

// Shared by solved() and answered(), and it must write pairs exactly as the describe() overloads
// do: a leading space, the name, "=", then the JSON number text. {{"VD_VT", 0.3}, {"VD", 150.0}}
// becomes " VD_VT=0.3 VD=150.0". Since whole strings are compared, a missing, extra or reordered
// output fails the row as surely as a wrong digit.
std::string outputs_text(Outputs outputs) {
  std::string text;
  for (const auto& [name, value] : outputs) text += " " + std::string(name) + "=" + json_number_text(value);
  return text;
}

// Both runs agree on a solved request: the residual is 0.
std::string solved(Outputs outputs) { return "solved" + outputs_text(outputs) + " residual 0.0"; }
// Takes the bare message of the procedure, with no title and no final full stop. Those two appear
// at the solver level, where invalid() is used instead.
std::string rejected(std::string_view message) { return "rejected: " + std::string(message); }
// Stands for two different situations in the tables: a required input left out, and arithmetic
// that overflows. The outcome carries no message, so the text cannot tell one from the other.
std::string no_answer() { return "no answer"; }

// One row of a dispatcher table. Inputs are doubles, so a whole number such as RR = 12 is
// delivered as a float, and integer or text inputs cannot be expressed here. The order of the
// inputs also fixes how the request is printed on failure.
struct DispatchCase {
  std::string_view key;
  std::vector<std::pair<std::string, double>> inputs;  // SI values
  std::string expected;
};

// Turns a row into the dispatcher's input map and compares the written-out outcome with the
// expected text. No unit conversion happens here: the row must already hold SI values, which is
// what the mmHg(), mL(), litre() and mL_min() helpers are for.
void expect_dispatch(const DispatchCase& c) {
  InputMap inputs;
  std::string request;
  for (const auto& [symbol, si] : c.inputs) {
    inputs.emplace(symbol, TypedValue::number(si));
    // Collected just for the failure message. It shows the SI value that was passed, so 40 mmHg is
    // printed as roughly 5332.9, and NaN or infinity stays readable.
    request += " " + symbol + "=" + float_repr(si);
  }
  // EXPECT rather than ASSERT, so one wrong row is reported with its key and inputs and the rest
  // of the table still runs.
  EXPECT_EQ(describe(dispatch_procedure(c.key, inputs)), c.expected) << c.key << request;
}

// The numbers follow pH = 6.1 + log10(HCO3 / (0.03 * PaCO2)) with PaCO2 in mmHg. For 24 and 40 the
// ratio is 20, its logarithm 1.30103 and the pH 7.40103; H is then 10^(9 - pH), about 39.716. With
// HCO3 = 1e-300 and 1e10 mmHg the pH is near -302.4, so H would be about 10^311, beyond a double,
// while at 1e300 mmHg the ratio itself underflows to zero.
TEST(AcidBaseProcedures, AnswerThroughTheDispatcher) {
  // The albumin rows agree with AG + 2.5 * (4 - albumin): a gap of 12 becomes 17 at albumin 2 and
  // 9.5 at 5, and 13.6 becomes 15.85 at 3.1. Leaving albumin out gives the same result as 4, but a
  // given albumin of 0 is refused, so absent and zero must stay distinct. A negative gap, as with
  // Na = 100, is a valid answer.
  const DispatchCase cases[] = {
      // H comes from the unrounded pH: the rounded 7.40102999566 would give 39.7164117366.
      {"hp_ph_henderson_hasselbalch", {{"HCO3", 24}, {"PaCO2", mmHg(40)}},
       solved({{"pH", 7.40102999566}, {"H", 39.7164117362}})},
      {"hp_ph_henderson_hasselbalch", {{"HCO3", 12}, {"PaCO2", mmHg(25)}},
       solved({{"pH", 7.30411998266}, {"H", 49.6455146703}})},
      {"hp_ph_henderson_hasselbalch", {{"HCO3", 200}, {"PaCO2", mmHg(1)}},
       solved({{"pH", 9.92390874094}, {"H", 0.119149235209}})},
      {"hp_ph_henderson_hasselbalch", {{"HCO3", 0}, {"PaCO2", mmHg(40)}}, rejected("HCO3 must be positive")},
      {"hp_ph_henderson_hasselbalch", {{"HCO3", -24}, {"PaCO2", mmHg(40)}}, rejected("HCO3 must be positive")},
      {"hp_ph_henderson_hasselbalch", {{"HCO3", kNaN}, {"PaCO2", 0}}, rejected("HCO3 must be a finite number")},
      {"hp_ph_henderson_hasselbalch", {{"HCO3", 24}, {"PaCO2", 0}}, rejected("PaCO2 must be positive")},
      {"hp_ph_henderson_hasselbalch", {{"HCO3", 24}, {"PaCO2", kInf}}, rejected("PaCO2 must be a finite number")},
      // A ratio that is zero in floating point has no logarithm; a pH so low that
      // 10.0 ** (9.0 - pH) passes the largest double is no answer.
      {"hp_ph_henderson_hasselbalch", {{"HCO3", 1e-300}, {"PaCO2", mmHg(1e300)}}, rejected("math domain error")},
      {"hp_ph_henderson_hasselbalch", {{"HCO3", 1e-300}, {"PaCO2", mmHg(1e10)}}, no_answer()},
      // An input the procedure does not declare reaches only the second run, which ignores it.
      {"hp_ph_henderson_hasselbalch", {{"HCO3", 24}, {"PaCO2", mmHg(40)}, {"pH", 7.0}},
       solved({{"pH", 7.40102999566}, {"H", 39.7164117362}})},
      {"hp_pco2_from_ph", {{"pH", 7.4}, {"HCO3", 24}}, solved({{"PaCO2", 40.0949786902}})},
      {"hp_pco2_from_ph", {{"pH", 7.2}, {"HCO3", 15}}, solved({{"PaCO2", 39.7164117362}})},
      // The pH range is closed at both ends; the single-input checks come before it.
      {"hp_pco2_from_ph", {{"pH", 6.5}, {"HCO3", 24}}, solved({{"PaCO2", 318.485736443}})},
      {"hp_pco2_from_ph", {{"pH", 8.0}, {"HCO3", 24}}, solved({{"PaCO2", 10.0714032944}})},
      {"hp_pco2_from_ph", {{"pH", 6.49}, {"HCO3", 24}}, rejected("pH must be between 6.5 and 8.0")},
      {"hp_pco2_from_ph", {{"pH", 8.01}, {"HCO3", 24}}, rejected("pH must be between 6.5 and 8.0")},
      {"hp_pco2_from_ph", {{"pH", 6}, {"HCO3", 24}}, rejected("pH must be between 6.5 and 8.0")},
      {"hp_pco2_from_ph", {{"pH", 9}, {"HCO3", 0}}, rejected("HCO3 must be positive")},
      {"hp_pco2_from_ph", {{"pH", kNaN}, {"HCO3", 0}}, rejected("pH must be a finite number")},
      {"hp_pco2_from_ph", {{"pH", -kInf}, {"HCO3", 24}}, rejected("pH must be a finite number")},
      {"hp_pco2_from_ph", {{"pH", 7.4}, {"HCO3", kInf}}, rejected("HCO3 must be a finite number")},
      {"hp_bicarbonate_from_ph", {{"pH", 7.4}, {"PaCO2", mmHg(40)}}, solved({{"HCO3", 23.9431477796}})},
      {"hp_bicarbonate_from_ph", {{"pH", 7.25}, {"PaCO2", mmHg(60)}}, solved({{"HCO3", 25.4256758032}})},
      {"hp_bicarbonate_from_ph", {{"pH", 6.5}, {"PaCO2", mmHg(40)}}, solved({{"HCO3", 3.01426371781}})},
      {"hp_bicarbonate_from_ph", {{"pH", 8.0}, {"PaCO2", mmHg(40)}}, solved({{"HCO3", 95.3193881669}})},
      {"hp_bicarbonate_from_ph", {{"pH", 9}, {"PaCO2", mmHg(40)}}, rejected("pH must be between 6.5 and 8.0")},
      {"hp_bicarbonate_from_ph", {{"pH", 6.49}, {"PaCO2", mmHg(40)}}, rejected("pH must be between 6.5 and 8.0")},
      {"hp_bicarbonate_from_ph", {{"pH", 9}, {"PaCO2", 0}}, rejected("PaCO2 must be positive")},
      {"hp_bicarbonate_from_ph", {{"pH", 9}, {"PaCO2", kNaN}}, rejected("PaCO2 must be a finite number")},
      {"hp_bicarbonate_from_ph", {{"pH", kInf}, {"PaCO2", 0}}, rejected("pH must be a finite number")},
      {"hp_anion_gap", {{"Na", 140}, {"Cl", 104}, {"HCO3", 24}}, solved({{"AG", 12.0}, {"AG_corrected", 12.0}})},
      {"hp_anion_gap", {{"Na", 140}, {"Cl", 104}, {"HCO3", 24}, {"albumin", 2}},
       solved({{"AG", 12.0}, {"AG_corrected", 17.0}})},
      {"hp_anion_gap", {{"Na", 140}, {"Cl", 104}, {"HCO3", 24}, {"albumin", 4}},
       solved({{"AG", 12.0}, {"AG_corrected", 12.0}})},
      {"hp_anion_gap", {{"Na", 140}, {"Cl", 104}, {"HCO3", 24}, {"albumin", 5}},
       solved({{"AG", 12.0}, {"AG_corrected", 9.5}})},
      {"hp_anion_gap", {{"Na", 138.5}, {"Cl", 101.2}, {"HCO3", 23.7}, {"albumin", 3.1}},
       solved({{"AG", 13.6}, {"AG_corrected", 15.85}})},
      {"hp_anion_gap", {{"Na", 100}, {"Cl", 104}, {"HCO3", 24}}, solved({{"AG", -28.0}, {"AG_corrected", -28.0}})},
      // Na - (Cl + HCO3): subtracting one after the other would give -2.77555756156e-17.
      {"hp_anion_gap", {{"Na", 0.3}, {"Cl", 0.1}, {"HCO3", 0.2}},
       solved({{"AG", -5.55111512313e-17}, {"AG_corrected", -5.55111512313e-17}})},
      // The first failing check wins, in the order Na, Cl, HCO3, albumin.
      {"hp_anion_gap", {{"Na", 0}, {"Cl", 104}, {"HCO3", 24}}, rejected("Na must be positive")},
      {"hp_anion_gap", {{"Na", 0}, {"Cl", 0}, {"HCO3", 24}}, rejected("Na must be positive")},
      {"hp_anion_gap", {{"Na", 140}, {"Cl", -1}, {"HCO3", kNaN}}, rejected("Cl must be positive")},
      {"hp_anion_gap", {{"Na", 140}, {"Cl", 104}, {"HCO3", kInf}}, rejected("HCO3 must be a finite number")},
      {"hp_anion_gap", {{"Na", 140}, {"Cl", 104}, {"HCO3", 24}, {"albumin", 0}}, rejected("albumin must be positive")},
      {"hp_anion_gap", {{"Na", 140}, {"Cl", 104}, {"HCO3", 24}, {"albumin", kNaN}},
       rejected("albumin must be a finite number")},
      // A missing required input fails the adapter's subscript: no answer.
      {"hp_anion_gap", {{"Cl", 104}, {"HCO3", 24}}, no_answer()},  };
  for (const DispatchCase& c : cases) expect_dispatch(c);
}

// The limits differ between procedures. A dead space equal to the tidal volume and an expired PCO2
// equal to the arterial one are refused, but FEV1 equal to FVC is accepted with ratio 1.0. Zero is
// allowed for VD, PECO2, IRV and ERV, and refused for VT, TV and RV. Rows with two bad inputs fix
// the order of the checks: RR = 0 together with VD above VT must report RR, because comparisons
// between inputs come after the checks of single inputs.
TEST(VentilationProcedures, AnswerThroughTheDispatcher) {
  // Worked by hand, 500 mL at 12 breaths gives VE = 500 * 12 / 1000 = 6.0, VA = (500 - 150) * 12 /
  // 1000 = 4.2 and VD_VT = 150 / 500 = 0.3. The Bohr fraction for 40 and 28 mmHg is (40 - 28) / 40
  // = 0.3, hence VD = 150. The four capacities are sums: 500 + 3000 = 3500, 1100 + 1200 = 2300,
  // 500 + 3000 + 1100 = 4600, and all four volumes 5800. In the first two rows VCO2 / PaCO2 is 5
  // both times, so VA must be identical.
  const DispatchCase cases[] = {
      {"hp_alveolar_ventilation_co2", {{"VCO2", mL_min(200)}, {"PaCO2", mmHg(40)}}, solved({{"VA", 4.31473549332}})},
      {"hp_alveolar_ventilation_co2", {{"VCO2", mL_min(250)}, {"PaCO2", mmHg(50)}}, solved({{"VA", 4.31473549332}})},
      // The structured example.
      {"hp_alveolar_ventilation_co2", {{"VCO2", 3.33333e-06}, {"PaCO2", 5332.9}}, solved({{"VA", 4.31472753498}})},
      {"hp_alveolar_ventilation_co2", {{"VCO2", mL_min(200)}, {"PaCO2", 0}}, rejected("PaCO2 must be positive")},
      {"hp_alveolar_ventilation_co2", {{"VCO2", 0}, {"PaCO2", 0}}, rejected("VCO2 must be positive")},
      {"hp_alveolar_ventilation_co2", {{"VCO2", kNaN}, {"PaCO2", mmHg(40)}}, rejected("VCO2 must be a finite number")},
      // VT reaches the body as 500.00000000000006 mL, VE is 6.000000000000001 before the rounding.
      {"hp_minute_ventilation", {{"VT", mL(500)}, {"RR", 12}, {"VD", mL(150)}},
       solved({{"VE", 6.0}, {"VA", 4.2}, {"VD_VT", 0.3}})},
      {"hp_minute_ventilation", {{"VT", mL(300)}, {"RR", 30}, {"VD", mL(150)}},
       solved({{"VE", 9.0}, {"VA", 4.5}, {"VD_VT", 0.5}})},
      {"hp_minute_ventilation", {{"VT", mL(500)}, {"RR", 12}, {"VD", 0}},
       solved({{"VE", 6.0}, {"VA", 6.0}, {"VD_VT", 0.0}})},
      {"hp_minute_ventilation", {{"VT", mL(500)}, {"RR", 12}, {"VD", mL(500)}},
       rejected("the dead space must be smaller than the tidal volume")},
      {"hp_minute_ventilation", {{"VT", mL(500)}, {"RR", 12}, {"VD", mL(600)}},
       rejected("the dead space must be smaller than the tidal volume")},
      {"hp_minute_ventilation", {{"VT", mL(500)}, {"RR", 0}, {"VD", mL(600)}}, rejected("RR must be positive")},
      {"hp_minute_ventilation", {{"VT", kInf}, {"RR", 12}, {"VD", mL(150)}}, rejected("VT must be a finite number")},
      {"hp_minute_ventilation", {{"VT", 0}, {"RR", 12}, {"VD", mL(150)}}, rejected("VT must be positive")},
      {"hp_minute_ventilation", {{"VT", mL(500)}, {"RR", kNaN}, {"VD", mL(150)}},
       rejected("RR must be a finite number")},
      {"hp_minute_ventilation", {{"VT", mL(500)}, {"RR", 12}, {"VD", mL(-1)}}, rejected("VD must be zero or positive")},
      // An input the procedure does not declare reaches only the second run, which ignores it.
      {"hp_minute_ventilation", {{"VT", mL(500)}, {"RR", 12}, {"VD", mL(150)}, {"PaCO2", mmHg(40)}},
       solved({{"VE", 6.0}, {"VA", 4.2}, {"VD_VT", 0.3}})},
      {"hp_bohr_dead_space", {{"PaCO2", mmHg(40)}, {"PECO2", mmHg(28)}, {"VT", mL(500)}},
       solved({{"VD_VT", 0.3}, {"VD", 150.0}})},
      {"hp_bohr_dead_space", {{"PaCO2", mmHg(50)}, {"PECO2", mmHg(25)}, {"VT", mL(400)}},
       solved({{"VD_VT", 0.5}, {"VD", 200.0}})},
      // The structured example.
      {"hp_bohr_dead_space", {{"PaCO2", 5332.9}, {"PECO2", 3733.03}, {"VT", 0.0005}},
       solved({{"VD_VT", 0.3}, {"VD", 150.0}})},
      {"hp_bohr_dead_space", {{"PaCO2", mmHg(40)}, {"PECO2", 0}, {"VT", mL(500)}},
       solved({{"VD_VT", 1.0}, {"VD", 500.0}})},
      // VD from the unrounded fraction: the rounded 0.952380952381 would give 476.190476191.
      {"hp_bohr_dead_space", {{"PaCO2", mmHg(21)}, {"PECO2", mmHg(1)}, {"VT", mL(500)}},
       solved({{"VD_VT", 0.952380952381}, {"VD", 476.19047619}})},
      {"hp_bohr_dead_space", {{"PaCO2", mmHg(40)}, {"PECO2", mmHg(40)}, {"VT", mL(500)}},
       rejected("the mixed expired PCO2 must be below the arterial PCO2")},
      {"hp_bohr_dead_space", {{"PaCO2", mmHg(30)}, {"PECO2", mmHg(40)}, {"VT", mL(500)}},
       rejected("the mixed expired PCO2 must be below the arterial PCO2")},
      {"hp_bohr_dead_space", {{"PaCO2", 0}, {"PECO2", mmHg(40)}, {"VT", 0}}, rejected("PaCO2 must be positive")},
      {"hp_bohr_dead_space", {{"PaCO2", mmHg(40)}, {"PECO2", mmHg(-1)}, {"VT", 0}},
       rejected("PECO2 must be zero or positive")},
      {"hp_bohr_dead_space", {{"PaCO2", mmHg(40)}, {"PECO2", mmHg(28)}, {"VT", 0}}, rejected("VT must be positive")},
      {"hp_bohr_dead_space", {{"PaCO2", mmHg(40)}, {"PECO2", kNaN}, {"VT", mL(500)}},
       rejected("PECO2 must be a finite number")},
      {"hp_lung_capacities", {{"TV", mL(500)}, {"IRV", mL(3000)}, {"ERV", mL(1100)}, {"RV", mL(1200)}},
       solved({{"IC", 3500.0}, {"FRC", 2300.0}, {"VC", 4600.0}, {"TLC", 5800.0}})},
      {"hp_lung_capacities", {{"TV", mL(400)}, {"IRV", mL(2000)}, {"ERV", mL(900)}, {"RV", mL(1000)}},
       solved({{"IC", 2400.0}, {"FRC", 1900.0}, {"VC", 3300.0}, {"TLC", 4300.0}})},
      // The structured example.
      {"hp_lung_capacities", {{"TV", 0.0005}, {"IRV", 0.003}, {"ERV", 0.0011}, {"RV", 0.0012}},
       solved({{"IC", 3500.0}, {"FRC", 2300.0}, {"VC", 4600.0}, {"TLC", 5800.0}})},
      {"hp_lung_capacities", {{"TV", mL(500)}, {"IRV", 0}, {"ERV", 0}, {"RV", mL(1200)}},
       solved({{"IC", 500.0}, {"FRC", 1200.0}, {"VC", 500.0}, {"TLC", 1700.0}})},
      {"hp_lung_capacities", {{"TV", 0}, {"IRV", mL(3000)}, {"ERV", mL(1100)}, {"RV", mL(1200)}},
       rejected("TV must be positive")},
      {"hp_lung_capacities", {{"TV", mL(500)}, {"IRV", mL(3000)}, {"ERV", mL(1100)}, {"RV", 0}},
       rejected("RV must be positive")},
      {"hp_lung_capacities", {{"TV", mL(500)}, {"IRV", mL(3000)}, {"ERV", mL(-1)}, {"RV", 0}},
       rejected("ERV must be zero or positive")},
      {"hp_lung_capacities", {{"TV", mL(500)}, {"IRV", kNaN}, {"ERV", mL(-1)}, {"RV", mL(1200)}},
       rejected("IRV must be a finite number")},
      {"hp_fev1_fvc_ratio", {{"FEV1", litre(3.2)}, {"FVC", litre(4)}}, solved({{"ratio", 0.8}, {"percent", 80.0}})},
      {"hp_fev1_fvc_ratio", {{"FEV1", 0.0015}, {"FVC", 0.003}}, solved({{"ratio", 0.5}, {"percent", 50.0}})},
      {"hp_fev1_fvc_ratio", {{"FEV1", litre(4)}, {"FVC", litre(4)}}, solved({{"ratio", 1.0}, {"percent", 100.0}})},
      {"hp_fev1_fvc_ratio", {{"FEV1", 0.001}, {"FVC", 0.003}},
       solved({{"ratio", 0.333333333333}, {"percent", 33.3333333333}})},
      // percent is (100.0 * FEV1) / FVC; 100.0 * ratio would give 90.0079145232.
      {"hp_fev1_fvc_ratio", {{"FEV1", mL(4549)}, {"FVC", mL(5054)}},
       solved({{"ratio", 0.900079145232}, {"percent", 90.0079145231}})},
      {"hp_fev1_fvc_ratio", {{"FEV1", litre(5)}, {"FVC", litre(4)}}, rejected("FEV1 cannot exceed FVC")},
      {"hp_fev1_fvc_ratio", {{"FEV1", 0}, {"FVC", litre(4)}}, rejected("FEV1 must be positive")},
      {"hp_fev1_fvc_ratio", {{"FEV1", 0}, {"FVC", 0}}, rejected("FEV1 must be positive")},
      {"hp_fev1_fvc_ratio", {{"FEV1", litre(3.2)}, {"FVC", litre(-1)}}, rejected("FVC must be positive")},
      {"hp_fev1_fvc_ratio", {{"FEV1", kInf}, {"FVC", kInf}}, rejected("FEV1 must be a finite number")},
      // A missing required input fails the adapter's subscript: no answer.
      {"hp_fev1_fvc_ratio", {{"FVC", litre(4)}}, no_answer()},  };
  for (const DispatchCase& c : cases) expect_dispatch(c);
}

// An adapter reads a converted copy: the keyword dict it is given keeps its SI values.
TEST(AcidBaseVentilationAdapters, LeaveTheKeywordDictUnchanged) {
  // Adapters are called directly here, without the dispatcher, because the dict they receive has
  // to be inspected after the call.
  struct AdapterCase {
    ProcedureAdapter adapter;
    // SI values, as in the dispatcher rows. A procedure that converts units therefore has
    // something to change, and writing the converted value back into the dict would be noticed.
    std::vector<std::pair<std::string_view, double>> kwargs;
  };
  const AdapterCase cases[] = {
      {hp_ph_henderson_hasselbalch_adapter, {{"HCO3", 24}, {"PaCO2", mmHg(40)}}},
      {hp_pco2_from_ph_adapter, {{"pH", 7.4}, {"HCO3", 24}}},
      {hp_bicarbonate_from_ph_adapter, {{"pH", 7.4}, {"PaCO2", mmHg(40)}}},
      {hp_anion_gap_adapter, {{"Na", 140}, {"Cl", 104}, {"HCO3", 24}}},
      {hp_alveolar_ventilation_co2_adapter, {{"VCO2", mL_min(200)}, {"PaCO2", mmHg(40)}}},
      {hp_minute_ventilation_adapter, {{"VT", mL(500)}, {"RR", 12}, {"VD", mL(150)}}},
      {hp_bohr_dead_space_adapter, {{"PaCO2", mmHg(40)}, {"PECO2", mmHg(28)}, {"VT", mL(500)}}},
      {hp_lung_capacities_adapter, {{"TV", mL(500)}, {"IRV", mL(3000)}, {"ERV", mL(1100)}, {"RV", mL(1200)}}},
      {hp_fev1_fvc_ratio_adapter, {{"FEV1", litre(3.2)}, {"FVC", litre(4)}}},
  };
  for (const AdapterCase& c : cases) {
    // Built anew for each adapter, since the vector is moved into the dict below and must not be
    // used again afterwards.
    std::vector<std::pair<PyValue, PyValue>> pairs;
    for (const auto& [symbol, si] : c.kwargs) pairs.emplace_back(py_str_new(symbol), py_float_new(si));
    const PyValue kwargs = py_dict_new(std::move(pairs));
    // Taken before the call and kept as text. A string cannot change along with the dict, so an
    // edit made in place by the adapter shows up when the repr is taken a second time.
    const std::string before = py_repr(kwargs);
    const PyResult result = c.adapter(kwargs);
    // Must be an ASSERT: the next line reaches into the result through ->, which needs a
    // successful one. A failure here ends the test, and later adapters are not tried.
    ASSERT_TRUE(result.ok()) << before;
    // Just the kind of the result is tested. Its numbers are covered by the dispatcher tables
    // above.
    EXPECT_TRUE(result->is(Kind::Dict)) << before;
    // Comparing the repr covers keys, their order and the value types as well as the numbers, so
    // an added default or a replaced value fails too.
    EXPECT_EQ(py_repr(kwargs), before);
  }
}

// --- End to end, on the registered physiology model.

// A request's inputs as the desktop writes them: a number, or a text with its unit.
NamedInputs request(std::string_view json_text) {
  // Held in a named local because the loop below walks the members of the parsed value, which has
  // to stay alive until the loop ends.
  JsonParseResult parsed = parse_json(json_text);
  NamedInputs inputs;
  // Malformed JSON yields an empty list and no failure of its own. The solver then sees a request
  // without inputs, so when a row in AnswersRequests gives an unexpected result, check its literal
  // first.
  if (!parsed.ok()) return inputs;
  // input_from_json takes both forms used in the rows: a bare number such as "pH": 7.4 and a text
  // with a unit such as "24 mmol/L". Turning the unit into SI is therefore not done by the test.
  for (const auto& [name, value] : parsed.value().members()) inputs.emplace_back(name, input_from_json(value));
  return inputs;
}

// The solver's answer written out: the outcome, then the answer's value and
// every output, or the message.
std::string describe(const SolveResult& result) {
  // Differs from the dispatcher's text in three ways: it starts with the outcome name, it has a
  // separate headline value, and it shows no residual.
  std::string text(outcome_text(result.outcome));
  // The value is optional. A refused request is expected to have none, so a value left on an
  // INVALID_INPUT result would break the match with invalid().
  if (result.value) text += " value=" + json_number_text(*result.value);
  for (const OutputValue& out : result.values)
    text += " " + out.name + "=" + (out.value.is_number() ? out.value.number_text() : write_json(out.value));
  // Appended whatever the outcome is, so a solved result that also carried a message would not
  // match answered().
  if (!result.message.empty()) text += ": " + result.message;
  return text;
}

// The headline value is passed separately because it is not always the first output. It is the pH,
// listed first, for blood pH, but VA (4.2), listed second, for minute ventilation and TLC (5800),
// listed last, for the lung capacities. Choosing another output as the headline fails the row even
// if every output is right.
std::string answered(double value, Outputs outputs) {
  return "SOLVED value=" + json_number_text(value) + outputs_text(outputs);
}
// Expects the full sentence the solver builds: the procedure's title, a colon, the procedure's own
// message and a full stop. "Na must be positive" from the dispatcher becomes "Serum anion gap and
// albumin-corrected anion gap: Na must be positive." Renaming a procedure in the model therefore
// changes these expectations.
std::string invalid(std::string_view message) { return "INVALID_INPUT: " + std::string(message); }

// Goes straight to the solver with a known key, so no question text is matched on this path. Units
// are still read, because the inputs arrive as the request's texts.
SolveResult solve(std::string_view key, std::string_view inputs) {
  return solve_capability(physiology_model(), key, request(inputs), std::nullopt);
}

// The documented questions that solve, each answered from the key and inputs
// that its form in the pack names.
TEST(AcidBaseVentilationModel, SolvesTheDocumentedQuestions) {
  // The question is used only to find the form; its text is not parsed here. It has to equal the
  // form's "q" character for character, spaces included, so rewording a question in the pack means
  // changing it here too.
  const std::pair<std::string_view, std::string> cases[] = {
      {"blood pH: HCO3 = 24 mmol/L, PaCO2 = 40 mmHg",
       answered(7.40102999566, {{"pH", 7.40102999566}, {"H", 39.7164117362}})},
      {"blood pH: HCO3 = 12 mmol/L, PaCO2 = 25 mmHg",
       answered(7.30411998266, {{"pH", 7.30411998266}, {"H", 49.6455146703}})},
      {"PCO2 from pH: pH = 7.4, HCO3 = 24 mmol/L", answered(40.0949786902, {{"PaCO2", 40.0949786902}})},
      {"PCO2 from pH: pH = 7.2, HCO3 = 15 mmol/L", answered(39.7164117362, {{"PaCO2", 39.7164117362}})},
      {"bicarbonate from pH: pH = 7.4, PaCO2 = 40 mmHg", answered(23.9431477796, {{"HCO3", 23.9431477796}})},
      {"bicarbonate from pH: pH = 7.25, PaCO2 = 60 mmHg", answered(25.4256758032, {{"HCO3", 25.4256758032}})},
      {"anion gap: Na = 140 mmol/L, Cl = 104 mmol/L, HCO3 = 24 mmol/L",
       answered(12.0, {{"AG", 12.0}, {"AG_corrected", 12.0}})},
      {"anion gap: Na = 140 mmol/L, Cl = 104 mmol/L, HCO3 = 24 mmol/L, albumin = 2",
       answered(12.0, {{"AG", 12.0}, {"AG_corrected", 17.0}})},
      {"alveolar ventilation from CO2 output: VCO2 = 200 mL/min, PaCO2 = 40 mmHg",
       answered(4.31473549332, {{"VA", 4.31473549332}})},
      {"alveolar ventilation from CO2 output: VCO2 = 250 mL/min, PaCO2 = 50 mmHg",
       answered(4.31473549332, {{"VA", 4.31473549332}})},
      {"minute ventilation: VT = 500 mL, RR = 12, VD = 150 mL",
       answered(4.2, {{"VE", 6.0}, {"VA", 4.2}, {"VD_VT", 0.3}})},
      {"minute ventilation: VT = 300 mL, RR = 30, VD = 150 mL",
       answered(4.5, {{"VE", 9.0}, {"VA", 4.5}, {"VD_VT", 0.5}})},
      {"Bohr dead space: PaCO2 = 40 mmHg, PECO2 = 28 mmHg, VT = 500 mL",
       answered(0.3, {{"VD_VT", 0.3}, {"VD", 150.0}})},
      {"Bohr dead space: PaCO2 = 50 mmHg, PECO2 = 25 mmHg, VT = 400 mL",
       answered(0.5, {{"VD_VT", 0.5}, {"VD", 200.0}})},
      {"lung capacities: TV = 500 mL, IRV = 3000 mL, ERV = 1100 mL, RV = 1200 mL",
       answered(5800.0, {{"IC", 3500.0}, {"FRC", 2300.0}, {"VC", 4600.0}, {"TLC", 5800.0}})},
      {"lung capacities: TV = 400 mL, IRV = 2000 mL, ERV = 900 mL, RV = 1000 mL",
       answered(4300.0, {{"IC", 2400.0}, {"FRC", 1900.0}, {"VC", 3300.0}, {"TLC", 4300.0}})},
      {"FEV1/FVC ratio: FEV1 = 3.2 L, FVC = 4 L", answered(0.8, {{"ratio", 0.8}, {"percent", 80.0}})},
      {"FEV1/FVC ratio: FEV1 = 1.5 L, FVC = 3 L", answered(0.5, {{"ratio", 0.5}, {"percent", 50.0}})},
  };
  const ModelData& model = physiology_model();
  for (const auto& [question, expected] : cases) {
    // Points into model.forms and is reset for each question, so a question without a form cannot
    // reuse the previous one.
    const JsonValue* form = nullptr;
    for (const JsonValue& f : model.forms) {
      const JsonValue* q = f.find("q");
      // The search does not stop at the first hit. Should two forms have the same question, the
      // later one is used.
      if (q != nullptr && q->is_string() && q->as_string() == question) form = &f;
    }
    // Ends the test before the null pointer would be followed, and names the question that has no
    // form.
    ASSERT_NE(form, nullptr) << question;
    const JsonValue* outcome = form->find("outcome");
    const JsonValue* key = form->find("key");
    const JsonValue* inputs = form->find("inputs");
    ASSERT_TRUE(outcome && key && inputs) << question;
    // An EXPECT, so a form that documents another outcome is reported and its inputs are still
    // solved below. This ties what the pack promises to what the solver does.
    EXPECT_EQ(outcome->as_string(), "SOLVED") << question;
    NamedInputs named;
    for (const auto& [name, value] : inputs->members()) named.emplace_back(name, input_from_json(value));
    // The key comes from the form and not from the table, so a form that names the wrong procedure
    // shows up as different output names or numbers.
    EXPECT_EQ(describe(solve_capability(model, key->as_string(), named, std::nullopt)), expected) << question;
  }
}

// The structured examples of the pack and the documented questions that the
// procedures refuse, as requests.
TEST(AcidBaseVentilationModel, AnswersRequests) {
  struct SolveCase {
    std::string_view key;
    std::string_view inputs;
    std::string expected;
  };
  // The structured examples use rounded pascals, which shifts the last digits: 5332.9 Pa is
  // slightly more than 40 mmHg (about 5332.8955 Pa), so the pH is 7.40102962892 and not
  // 7.40102999566. Concentrations are unaffected, since 1 mol/m^3 equals 1 mmol/L. Do not copy
  // expected values between the two kinds of row.
  const SolveCase cases[] = {
      // Structured examples.
      {"hp_ph_henderson_hasselbalch", R"({"HCO3": "24 mol/m^3", "PaCO2": "5332.9 Pa"})",
       answered(7.40102962892, {{"pH", 7.40102962892}, {"H", 39.716445275}})},
      {"hp_pco2_from_ph", R"({"pH": 7.4, "HCO3": "24 mol/m^3"})", answered(40.0949786902, {{"PaCO2", 40.0949786902}})},
      {"hp_bicarbonate_from_ph", R"({"pH": 7.4, "PaCO2": "5332.9 Pa"})",
       answered(23.9431679986, {{"HCO3", 23.9431679986}})},
      {"hp_anion_gap", R"({"Na": "140 mol/m^3", "Cl": "104 mol/m^3", "HCO3": "24 mol/m^3"})",
       answered(12.0, {{"AG", 12.0}, {"AG_corrected", 12.0}})},
      {"hp_alveolar_ventilation_co2", R"({"VCO2": "3.33333e-06 m^3/s", "PaCO2": "5332.9 Pa"})",
       answered(4.31472753498, {{"VA", 4.31472753498}})},
      {"hp_minute_ventilation", R"({"VT": "0.0005 m^3", "RR": 12, "VD": "0.00015 m^3"})",
       answered(4.2, {{"VE", 6.0}, {"VA", 4.2}, {"VD_VT", 0.3}})},
      {"hp_bohr_dead_space", R"({"PaCO2": "5332.9 Pa", "PECO2": "3733.03 Pa", "VT": "0.0005 m^3"})",
       answered(0.3, {{"VD_VT", 0.3}, {"VD", 150.0}})},
      {"hp_lung_capacities", R"({"TV": "0.0005 m^3", "IRV": "0.003 m^3", "ERV": "0.0011 m^3", "RV": "0.0012 m^3"})",
       answered(5800.0, {{"IC", 3500.0}, {"FRC", 2300.0}, {"VC", 4600.0}, {"TLC", 5800.0}})},
      {"hp_fev1_fvc_ratio", R"({"FEV1": "0.0032 m^3", "FVC": "0.004 m^3"})",
       answered(0.8, {{"ratio", 0.8}, {"percent", 80.0}})},
      // The documented questions that break an assumption.
      {"hp_ph_henderson_hasselbalch", R"({"HCO3": "0 mmol/L", "PaCO2": "40 mmHg"})",
       invalid("Blood pH by the Henderson-Hasselbalch equation: HCO3 must be positive.")},
      {"hp_pco2_from_ph", R"({"pH": 6, "HCO3": "24 mmol/L"})",
       invalid("PCO2 from pH and bicarbonate (Henderson-Hasselbalch): pH must be between 6.5 and 8.0.")},
      {"hp_bicarbonate_from_ph", R"({"pH": 9, "PaCO2": "40 mmHg"})",
       invalid("Bicarbonate from pH and PCO2 (Henderson-Hasselbalch): pH must be between 6.5 and 8.0.")},
      {"hp_anion_gap", R"({"Na": "0 mmol/L", "Cl": "104 mmol/L", "HCO3": "24 mmol/L"})",
       invalid("Serum anion gap and albumin-corrected anion gap: Na must be positive.")},
      {"hp_alveolar_ventilation_co2", R"({"VCO2": "200 mL/min", "PaCO2": "0 mmHg"})",
       invalid("Alveolar ventilation from CO2 output and arterial PCO2: PaCO2 must be positive.")},
      {"hp_minute_ventilation", R"({"VT": "500 mL", "RR": 12, "VD": "600 mL"})",
       invalid("Minute and alveolar ventilation: the dead space must be smaller than the tidal volume.")},
      {"hp_bohr_dead_space", R"({"PaCO2": "30 mmHg", "PECO2": "40 mmHg", "VT": "500 mL"})",
       invalid("Physiological dead space by the Bohr (Enghoff) equation: the mixed expired PCO2 must be below the "
               "arterial PCO2.")},
      {"hp_lung_capacities", R"({"TV": "0 mL", "IRV": "3000 mL", "ERV": "1100 mL", "RV": "1200 mL"})",
       invalid("Lung capacities from the four lung volumes: TV must be positive.")},
      {"hp_fev1_fvc_ratio", R"({"FEV1": "5 L", "FVC": "4 L"})", invalid("FEV1/FVC ratio: FEV1 cannot exceed FVC.")},
  };
  for (const SolveCase& c : cases) EXPECT_EQ(describe(solve(c.key, c.inputs)), c.expected) << c.key << c.inputs;
}

// The documented questions that leave out a required input never reach the procedure.
TEST(AcidBaseVentilationModel, AsksForAMissingRequiredInput) {
  // Each row drops exactly one required input. The optional albumin is absent from the anion gap
  // row as well, but that request fails for want of Na. The same omission sent straight to the
  // dispatcher gives "no answer", so it is the solver that turns it into a request for input.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"hp_ph_henderson_hasselbalch", R"({"PaCO2": "40 mmHg"})"},
      {"hp_pco2_from_ph", R"({"HCO3": "24 mmol/L"})"},
      {"hp_bicarbonate_from_ph", R"({"PaCO2": "40 mmHg"})"},
      {"hp_anion_gap", R"({"Cl": "104 mmol/L", "HCO3": "24 mmol/L"})"},
      {"hp_alveolar_ventilation_co2", R"({"PaCO2": "40 mmHg"})"},
      {"hp_minute_ventilation", R"({"RR": 12, "VD": "150 mL"})"},
      {"hp_bohr_dead_space", R"({"PECO2": "28 mmHg", "VT": "500 mL"})"},
      {"hp_lung_capacities", R"({"IRV": "3000 mL", "ERV": "1100 mL", "RV": "1200 mL"})"},
      {"hp_fev1_fvc_ratio", R"({"FVC": "4 L"})"},
  };
  // Compares the outcome alone and leaves the wording of the message free to change.
  for (const auto& [key, inputs] : cases) EXPECT_EQ(outcome_text(solve(key, inputs).outcome), "NEEDS_INPUT") << key << inputs;
}

}  // namespace
}  // namespace dwem
