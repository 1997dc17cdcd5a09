// The Renal and Body fluids procedures through the dispatcher: SI inputs in,
// the cleaned outputs with the self-check residual, the rejection message or
// no answer out, for a table of requests whose answers CPython computed in
// each procedure's own operation order (tests/data/renal_dispatch_cases.txt,
// written by renal_gen_cases.py). Beside it, the behaviours a table of
// requests cannot reach: bodies called with values no request delivers, the
// Gibbs-Donnan root by the direct quadratic formula, and adapters that leave
// their keyword dict alone.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "coerce/coerce.h"
#include "json/json.h"
#include "procedures.h"
#include "py/builtins.h"
#include "py/convert.h"
#include "py/text.h"
#include "renal/renal.h"
#include "test_data.h"

namespace dwem {
namespace {

// The outcome as the data file writes it: "solved name=value ... residual=value"
// (a non-finite output, written as JSON null, as null), "rejected: message"
// or "no answer". Numbers are written as Python's repr() writes floats.
std::string describe(const ProcedureOutcome& outcome) {
  if (const auto* solved = std::get_if<ProcedureSolved>(&outcome)) {
    std::string text = "solved";
    for (const ProcedureOutput& out : solved->outputs) {
      text += " " + out.name + "=";
      text += out.value.is_number() ? float_repr(*parse_float_text(out.value.number_text())) : write_json(out.value);
    }
    return text + " residual=" + float_repr(solved->residual);
  }
  if (const auto* rejected = std::get_if<ProcedureRejected>(&outcome)) return "rejected: " + rejected->message;
  return "no answer";
}

// One input field of the table: symbol=1.5 (a float, nan and inf included),
// symbol=i:2 (an integer input) or symbol=s:male (a choice).
std::pair<std::string, TypedValue> input_field(const std::string& field) {
  const std::size_t eq = field.find('=');
  const std::string symbol = field.substr(0, eq);
  const std::string value = field.substr(eq + 1);
  if (value.starts_with("s:")) return {symbol, TypedValue::text(value.substr(2))};
  if (value.starts_with("i:")) return {symbol, TypedValue::integer(std::stoll(value.substr(2)))};
  double d = 0.0;
  std::from_chars(value.data(), value.data() + value.size(), d);
  return {symbol, TypedValue::number(d)};
}

struct TableCase {
  std::string key;
  InputMap inputs;
  std::string expected;
  std::string line;
};

std::vector<TableCase> table_cases() {
  std::vector<TableCase> cases;
  for (const std::string& line : testing::data_lines("renal_dispatch_cases.txt")) {
    const std::size_t bar1 = line.find(" | ");
    const std::size_t bar2 = line.find(" | ", bar1 + 3);
    TableCase c{line.substr(0, bar1), {}, line.substr(bar2 + 3), line};
    for (const std::string& field : testing::split_blanks(line.substr(bar1 + 3, bar2 - bar1 - 3))) {
      auto [symbol, value] = input_field(field);
      c.inputs.emplace(symbol, std::move(value));
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

TEST(RenalProcedures, AnswerThroughTheDispatcherAsCPython) {
  const std::vector<TableCase> cases = table_cases();
  ASSERT_GT(cases.size(), 150u);
  for (const TableCase& c : cases) {
    EXPECT_EQ(describe(dispatch_procedure(c.key, c.inputs)), c.expected) << c.line;
  }
  // Every key of both topics has rows, a solved one among them.
  for (std::string_view key :
       {"hp_renal_clearance", "hp_free_water_clearance", "hp_fractional_excretion", "hp_tubular_handling",
        "hp_pah_renal_flow", "hp_filtration_fraction", "hp_glucose_titration", "hp_creatinine_clearance_timed",
        "hp_cockcroft_gault", "hp_egfr_ckd_epi_2021", "hp_egfr_ckd_epi_2021_cys", "hp_plasma_osmolality",
        "hp_solution_osmolarity", "hp_osmotic_pressure", "hp_gibbs_donnan", "hp_watson_total_body_water",
        "hp_body_fluid_compartments", "hp_fluid_shift"}) {
    bool solved = false;
    for (const TableCase& c : cases) solved = solved || (c.key == key && c.expected.starts_with("solved"));
    EXPECT_TRUE(solved) << key;
  }
}

// --- Bodies called with values a request never delivers.

std::string describe(const PyResult& result) {
  if (result.ok()) return py_repr(*result);
  return error_kind_name(result.error().kind) + std::string(": ") + result.error().message();
}

TEST(SolutionOsmolarity, CountsOnlyWholeNumbersOfParticles) {
  const PyValue conc = py_float_new(9.0);
  const PyValue molar_mass = py_float_new(58.44);
  const PyValue ideal = py_float_new(1.0);
  const std::string not_whole = "Value: i must be a whole number of particles from 1 to 6";
  const std::string by_two = "{'molarity': 154.004106776, 'osmolarity': 308.008213552}";
  const std::pair<PyValue, std::string> cases[] = {
      {py_int_new(2), by_two},
      // A whole float counts as its int.
      {py_float_new(2.0), by_two},
      {py_float_new(2.5), not_whole},
      {py_int_new(0), not_whole},
      {py_int_new(7), not_whole},
      {py_float_new(6.0), "{'molarity': 154.004106776, 'osmolarity': 924.024640657}"},
      {py_float_new(-1.0), not_whole},
      // A bool is not a count, nor is a text.
      {py_bool_new(true), not_whole},
      {py_str_new("2"), not_whole},
      {py_none(), not_whole},
      // int() of a NaN refuses it in its own words; of an infinity it overflows.
      {py_float_new(std::nan("")), "Value: cannot convert float NaN to integer"},
      {py_float_new(INFINITY), "Overflow: "},
  };
  for (const auto& [i, expected] : cases) {
    EXPECT_EQ(describe(hp_solution_osmolarity_body(conc, molar_mass, i, ideal)), expected) << py_repr(i);
  }
  // The count is tested before phi, after conc and molar_mass.
  EXPECT_EQ(describe(hp_solution_osmolarity_body(conc, molar_mass, py_int_new(9), py_float_new(0.0))), not_whole);
  EXPECT_EQ(describe(hp_solution_osmolarity_body(conc, py_float_new(0.0), py_int_new(9), ideal)),
            "Value: molar_mass must be positive");
}

TEST(CheckedChoices, OnlyTheTwoExactSexTexts) {
  const std::string refused = "Value: sex must be female or male";
  for (const PyValue& sex : {py_str_new("Female"), py_str_new("male "), py_str_new(""), py_int_new(1), py_none()}) {
    EXPECT_EQ(describe(hp_cockcroft_gault_body(py_float_new(60), py_float_new(72), py_float_new(1), sex)), refused);
    EXPECT_EQ(describe(hp_egfr_ckd_epi_2021_body(py_float_new(1), py_float_new(50), sex)), refused);
    EXPECT_EQ(describe(hp_watson_total_body_water_body(py_float_new(40), py_float_new(175), py_float_new(70), sex)),
              refused);
  }
  // Ints pass the numeric checks as floats.
  EXPECT_EQ(describe(hp_egfr_ckd_epi_2021_body(py_int_new(1), py_int_new(50), py_str_new("male"))),
            "{'eGFR': 91.6914786098}");
}

// --- The Gibbs-Donnan root, by the direct quadratic formula.

TEST(GibbsDonnan, DirectQuadraticRootKeepsBothConditions) {
  const PyValue body_temperature = py_float_new(37.0);
  for (double A : {0.5, 5.0, 20.0, 80.0, 400.0}) {
    for (double c : {1.0, 20.0, 150.0, 300.0}) {
      const PyResult result = hp_gibbs_donnan_body(py_float_new(A), py_float_new(c), body_temperature);
      ASSERT_TRUE(result.ok()) << A << " " << c;
      const double na = py_as_float(*py_getitem_text(*result, "Na_in")).value();
      const double cl = py_as_float(*py_getitem_text(*result, "Cl_in")).value();
      // Electroneutrality inside and the Donnan product, to the 12 digits kept.
      EXPECT_NEAR(na - cl, A, 1e-9 * na) << A << " " << c;
      EXPECT_NEAR(na * cl / (c * c), 1.0, 1e-10) << A << " " << c;
      EXPECT_GT(py_as_float(*py_getitem_text(*result, "r")).value(), 1.0);
      EXPECT_LT(py_as_float(*py_getitem_text(*result, "V_mV")).value(), 0.0);
    }
  }
}

TEST(GibbsDonnan, HugeAnionChargeLosesTheBathTermWithoutAnError) {
  // 4 c^2 = 4 is lost beside A^2 = 1e18: sqrt gives A back and -A + A is 0.0.
  // The formula is kept as defined, so Cl_in is 0.0 (its true value is about
  // c^2/A = 1e-9) and Na_in equals A; the other outputs follow from these.
  const PyResult result = hp_gibbs_donnan_body(py_float_new(1e9), py_float_new(1.0), py_float_new(37.0));
  EXPECT_EQ(describe(result),
            "{'Na_in': 1000000000.0, 'Cl_in': 0.0, 'r': 1000000000.0, 'V_mV': -553.863661712, "
            "'osmotic_excess': 999999998.0}");
}

// --- Adapters read a converted copy and fill in their defaults.

TEST(RenalAdapters, LeaveTheKeywordDictUnchanged) {
  struct AdapterCase {
    ProcedureAdapter adapter;
    std::vector<std::pair<std::string_view, PyValue>> kwargs;
  };
  const PyValue ml_min = py_float_new(1.6666666666666667e-08);
  const AdapterCase cases[] = {
      {hp_renal_clearance_adapter, {{"U", py_float_new(30)}, {"V", ml_min}, {"P", py_float_new(0.25)}}},
      {hp_pah_renal_flow_adapter,
       {{"U_PAH", py_float_new(600)}, {"V", ml_min}, {"P_PAH", py_float_new(1)}, {"Hct", py_float_new(0.45)}}},
      {hp_creatinine_clearance_timed_adapter,
       {{"Ucr", py_float_new(100)}, {"Vurine", py_float_new(0.00144)}, {"hours", py_float_new(86400)},
        {"Pcr", py_float_new(1)}}},
      {hp_solution_osmolarity_adapter,
       {{"conc", py_float_new(9)}, {"molar_mass", py_float_new(0.05844)}, {"i", py_int_new(2)}}},
      {hp_gibbs_donnan_adapter, {{"A", py_float_new(20)}, {"c", py_float_new(150)}, {"T", py_float_new(300)}}},
      {hp_fluid_shift_adapter,
       {{"TBW", py_float_new(0.042)}, {"Posm", py_float_new(290)}, {"V_added", py_float_new(0.002)},
        {"C_added", py_float_new(0)}}},
  };
  for (const AdapterCase& c : cases) {
    std::vector<std::pair<PyValue, PyValue>> pairs;
    for (const auto& [symbol, value] : c.kwargs) pairs.emplace_back(py_str_new(symbol), value);
    const PyValue kwargs = py_dict_new(std::move(pairs));
    const std::string before = py_repr(kwargs);
    const PyResult result = c.adapter(kwargs);
    ASSERT_TRUE(result.ok()) << before;
    EXPECT_TRUE(result->is(Kind::Dict)) << before;
    EXPECT_EQ(py_repr(kwargs), before);
  }
}

TEST(RenalAdapters, DefaultsAreWorkingValuesNeverConverted) {
  // T=37.0 is already degC, BSA=1.73 already m^2, ICF_fraction the runtime's 2.0 / 3.0.
  const auto run = [](ProcedureAdapter adapter, std::vector<std::pair<std::string_view, double>> kwargs) {
    std::vector<std::pair<PyValue, PyValue>> pairs;
    for (const auto& [symbol, value] : kwargs) pairs.emplace_back(py_str_new(symbol), py_float_new(value));
    return describe(adapter(py_dict_new(std::move(pairs))));
  };
  EXPECT_EQ(run(hp_osmotic_pressure_adapter, {{"osm", 300}}),
            run(hp_osmotic_pressure_adapter, {{"osm", 300}, {"T", 310.15}}));
  EXPECT_EQ(run(hp_gibbs_donnan_adapter, {{"A", 20}, {"c", 150}}),
            run(hp_gibbs_donnan_adapter, {{"A", 20}, {"c", 150}, {"T", 310.15}}));
  EXPECT_EQ(run(hp_creatinine_clearance_timed_adapter,
                {{"Ucr", 80}, {"Vurine", 0.0018}, {"hours", 86400}, {"Pcr", 1.2}}),
            run(hp_creatinine_clearance_timed_adapter,
                {{"Ucr", 80}, {"Vurine", 0.0018}, {"hours", 86400}, {"Pcr", 1.2}, {"BSA", 1.73}}));
  EXPECT_EQ(run(hp_fluid_shift_adapter, {{"TBW", 0.042}, {"Posm", 290}, {"V_added", 0.002}, {"C_added", 0}}),
            run(hp_fluid_shift_adapter,
                {{"TBW", 0.042}, {"Posm", 290}, {"V_added", 0.002}, {"C_added", 0}, {"ICF_fraction", 2.0 / 3.0}}));
  EXPECT_EQ(run(hp_body_fluid_compartments_adapter, {{"weight", 70}}),
            run(hp_body_fluid_compartments_adapter, {{"weight", 70}, {"TBW_fraction", 0.6}}));
  EXPECT_EQ(run(hp_solution_osmolarity_adapter, {{"conc", 9}, {"molar_mass", 0.05844}, {"i", 2}}),
            run(hp_solution_osmolarity_adapter, {{"conc", 9}, {"molar_mass", 0.05844}, {"i", 2}, {"phi", 1.0}}));
  // Only a given measured osmolality adds the gap, and only a given one is checked.
  EXPECT_EQ(run(hp_plasma_osmolality_adapter, {{"Na", 140}, {"glucose", 90}, {"BUN", 14}}),
            "{'calculated': 290.0, 'effective': 285.0}");
}

}  // namespace
}  // namespace dwem
