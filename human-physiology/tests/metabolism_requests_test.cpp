// Tests of the Metabolism and Body composition capabilities end to end
// through solve_capability on the registered physiology model: the worked
// examples and the documented requests with their units, the requests that
// lack an input or name an unknown one, the choice coercion of the solve
// layer, the rejections with the capability's name, and the runtime errors
// that end as an internal error. Expected values come from the same
// operations on CPython floats (tests/data/metabolism_reference.py).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "coerce/coerce.h"
#include "dispatch_cases.h"
#include "engine/solve.h"
#include "lib.h"
#include "pack/pack.h"

namespace dwem {
namespace {

using testing::Named;
using testing::number_of;

// Two rows of the tables below expect this text, the clearance whose rate constant underflows and
// the height of 1e155 m. The adjacent literals join with nothing between them, so the space that
// ends the first one is part of the message: without it the text would read "with thequestion".
// Sharing one constant keeps both rows in step when the wording changes.
constexpr const char* kInternal =
    "Internal error: this is a defect in the engine, not a property of your question. Please report it with the "
    "question.";

using testing::Request;
using testing::expect_documented_answer;

// A value as a request writes it: a quantity or choice as text, a plain number.
std::pair<std::string, InputValue> q(const char* name, const char* written) {
  // The text goes in as written, unit included, and nothing is parsed here. That lets rows state
  // one amount in several units: "1.75 m" and "175 cm" both lead to a BMI of 22.8571428571.
  // Choices such as "male" take the same route, and so does a choice the solve layer must refuse,
  // such as "1984", which has to stay text to give that message.
  return {name, InputValue::str(written)};
}
// For inputs written as whole numbers. Kept apart from the real-number helper so that a row fixes
// which kind of number the request carries: MET is given once as the integer 8 and once as 8.0,
// and both rows expect 294 kcal.
std::pair<std::string, InputValue> n(const char* name, std::int64_t number) {
  // The integer kind survives into the request. The rows rely on this to show that a whole number
  // also reaches inputs that are really fractions: body_fat given as the integer 1 must be refused
  // by the range check, with that check's own message.
  return {name, InputValue::integer(number)};
}
// For fractions such as an intensity of 0.7, and for whole values deliberately written as reals,
// such as the age 40.0 in the revised Harris-Benedict row. Writing n there would cut a fraction
// down to an integer before the engine saw it, so 0.7 would become 0.
std::pair<std::string, InputValue> x(const char* name, double number) { return {name, InputValue::real(number)}; }

// A row that must be answered. The names in values are the output names of the capability, and the
// numbers are in the units of its outputs, not of its inputs: duration may come in seconds while
// the result is kcal per minute. An optional input left out can shorten the list, as in the
// elimination row without t.
Request solved(const char* key, NamedInputs inputs, std::vector<Named> values) {
  // The fields are filled by position, in the order key, inputs, outcome, message, values. Outcome
  // and message are both written as text here, so swapping them could go unnoticed by the compiler
  // and show up only as failing rows. The empty message stands for an answer without a refusal.
  return {key, std::move(inputs), "SOLVED", "", std::move(values)};
}
// A row that must not be answered. The caller names the outcome because the tables use three of
// them: NEEDS_INPUT for a missing input, INVALID_INPUT for an unknown name or a bad value, and
// INTERNAL_ERROR for a runtime error. The message is written out in full, so rewording an input's
// description or example in the model means editing these rows too.
Request refused(const char* key, NamedInputs inputs, const char* outcome, std::string message) {
  // The closing empty braces are the expected values: a refusal lists none. The field order is the
  // same as in solved, and a change to the fields of Request has to be followed in both helpers.
  return {key, std::move(inputs), outcome, std::move(message), {}};
}

// Holds no state of its own, since a row carries everything its test needs. It exists to give the
// four tables below one common name, so that they all run through the same test body. GoogleTest
// makes a fresh object for each row, so rows cannot affect one another through the fixture.
class MetabolismRequest : public ::testing::TestWithParam<Request> {};

// Runs once per row of every table. GoogleTest names a run by the table's prefix and the row's
// position from zero, as in BodyComposition/MetabolismRequest.AnswersAsDocumented/0, so a row
// inserted in the middle renumbers those after it. Add rows at the end if test filters rely on the
// numbers.
TEST_P(MetabolismRequest, AnswersAsDocumented) {
  // Solved and refused rows share this one call; the outcome stored in the row tells them apart,
  // so a new case needs a new row and no new test code.
  expect_documented_answer(GetParam());
}

// The SI row is not exactly 250 and 200 mL/min: 4.16667e-06 m^3/s is 250.0002 mL/min, hence RQ
// 0.79999856 instead of 0.8. Weir for the round values: (3.941 x 250 + 1.106 x 200) x 1.44 =
// 1737.288 kcal a day, times 4.184 for kJ. METs: 8 x 3.5 x 70 = 1960 mL/min, 9.8 kcal/min, 294
// kcal in 30 min. Atwater: 300 x 4 + 70 x 9 + 80 x 4 = 2150 kcal, and 20 g of alcohol adds 140. A
// single zero amount is not what the last row tests; there all three are zero.
INSTANTIATE_TEST_SUITE_P(
    EnergyExpenditure, MetabolismRequest,
    ::testing::Values(
        solved("hp_weir_energy_expenditure", {q("VO2", "4.16667e-06 m^3/s"), q("VCO2", "3.33333e-06 m^3/s")},
               {{"RQ", 0.799998560001}, {"EE", 1737.28881648}, {"EE_kJ", 7268.81640815}}),
        solved("hp_weir_energy_expenditure", {q("VO2", "250 mL/min"), q("VCO2", "200 mL/min")},
               {{"RQ", 0.8}, {"EE", 1737.288}, {"EE_kJ", 7268.812992}}),
        solved("hp_weir_energy_expenditure", {q("VO2", "300 mL/min"), q("VCO2", "270 mL/min")},
               {{"RQ", 0.9}, {"EE", 2132.5248}, {"EE_kJ", 8922.4837632}}),
        solved("hp_weir_energy_expenditure", {q("VO2", "251 mL/min"), q("VCO2", "200 mL/min")},
               {{"RQ", 0.796812749004}, {"EE", 1742.96304}, {"EE_kJ", 7292.55735936}}),
        refused("hp_weir_energy_expenditure", {q("VCO2", "200 mL/min")}, "NEEDS_INPUT",
                "hp_weir_energy_expenditure needs VO2 (oxygen consumption (e.g. in mL/min)). Example: "
                "solve('hp_weir_energy_expenditure', VO2='4.16667e-06 m^3/s', VCO2='3.33333e-06 m^3/s')."),
        refused("hp_weir_energy_expenditure", {q("VO2", "250 mL/min"), q("VCO2", "200 mL/min"), n("zz", 1)},
                "INVALID_INPUT",
                "'zz' is not an input of hp_weir_energy_expenditure. It takes: VO2 (oxygen consumption (e.g. in "
                "mL/min)), VCO2 (CO2 production (e.g. in mL/min))."),
        refused("hp_weir_energy_expenditure", {q("VO2", "0 mL/min"), q("VCO2", "200 mL/min")}, "INVALID_INPUT",
                "Respiratory quotient and energy expenditure (Weir equation): VO2 must be positive."),
        solved("hp_met_energy", {n("MET", 8), q("weight", "70 kg"), q("duration", "1800 s")},
               {{"VO2", 1960.0}, {"kcal_per_min", 9.8}, {"kcal", 294.0}}),
        solved("hp_met_energy", {x("MET", 8.0), q("weight", "70 kg"), q("duration", "30 min")},
               {{"VO2", 1960.0}, {"kcal_per_min", 9.8}, {"kcal", 294.0}}),
        solved("hp_met_energy", {x("MET", 3.5), q("weight", "60 kg"), q("duration", "60 min")},
               {{"VO2", 735.0}, {"kcal_per_min", 3.675}, {"kcal", 220.5}}),
        refused("hp_met_energy", {q("weight", "70 kg"), q("duration", "30 min")}, "NEEDS_INPUT",
                "hp_met_energy needs MET (activity intensity in METs). Example: solve('hp_met_energy', MET=8, "
                "weight='70 kg', duration='1800 s')."),
        refused("hp_met_energy", {n("MET", 0), q("weight", "70 kg"), q("duration", "30 min")}, "INVALID_INPUT",
                "Energy expenditure of an activity from METs: MET must be positive."),
        solved("hp_atwater_energy", {q("carbohydrate", "0.3 kg"), q("fat", "0.07 kg"), q("protein", "0.08 kg")},
               {{"kcal", 2150.0}, {"kJ", 8995.6}}),
        solved("hp_atwater_energy",
               {q("carbohydrate", "300 g"), q("fat", "70 g"), q("protein", "80 g"), q("alcohol", "20 g")},
               {{"kcal", 2290.0}, {"kJ", 9581.36}}),
        refused("hp_atwater_energy", {q("fat", "70 g"), q("protein", "80 g")}, "NEEDS_INPUT",
                "hp_atwater_energy needs carbohydrate (carbohydrate (e.g. in g)). Example: solve('hp_atwater_energy', "
                "carbohydrate='0.3 kg', fat='0.07 kg', protein='0.08 kg')."),
        refused("hp_atwater_energy",
                {q("carbohydrate", "300 g"), q("fat", "70 g"), q("protein", "80 g"), n("zz", 1)}, "INVALID_INPUT",
                "'zz' is not an input of hp_atwater_energy. It takes: carbohydrate (carbohydrate (e.g. in g)), fat "
                "(fat (e.g. in g)), protein (protein (e.g. in g)), alcohol (alcohol (e.g. in g) (optional; none if "
                "omitted))."),
        refused("hp_atwater_energy", {q("carbohydrate", "0 g"), q("fat", "0 g"), q("protein", "0 g")},
                "INVALID_INPUT", "Food energy by the Atwater factors: at least one amount must be positive.")));

// The rows pair sex and version so that different coefficient sets are used. Mifflin-St Jeor for
// the man: 10 x 70 + 6.25 x 175 - 5 x 30 + 5 = 1648.75, with height in cm although the request may
// say 1.75 m; for the woman the last term is -161, giving 1270.25. Katch-McArdle needs neither sex
// nor age: 70 x (1 - 0.2) = 56 kg lean mass, then 370 + 21.6 x 56 = 1579.6. Refusals by a
// procedure start with the capability's title, those of a choice with the input's name.
INSTANTIATE_TEST_SUITE_P(
    BasalMetabolicRate, MetabolismRequest,
    ::testing::Values(
        solved("hp_bmr_harris_benedict",
               {q("weight", "70 kg"), q("height", "1.75 m"), n("age", 30), q("sex", "male"), q("version", "original")},
               {{"BMR", 1702.0125}, {"BMR_kJ", 7121.2203}}),
        solved("hp_bmr_harris_benedict",
               {q("weight", "60 kg"), q("height", "165 cm"), x("age", 40.0), q("sex", "female"),
                q("version", "revised")},
               {{"BMR", 1340.383}, {"BMR_kJ", 5608.162472}}),
        refused("hp_bmr_harris_benedict",
                {q("height", "175 cm"), n("age", 30), q("sex", "male"), q("version", "original")}, "NEEDS_INPUT",
                "hp_bmr_harris_benedict needs weight (weight (e.g. in kg)). Example: "
                "solve('hp_bmr_harris_benedict', weight='70 kg', height='1.75 m', age=30, sex='male', "
                "version='original')."),
        refused("hp_bmr_harris_benedict",
                {q("weight", "70 kg"), q("height", "175 cm"), n("age", 10), q("sex", "male"), q("version", "original")},
                "INVALID_INPUT", "Basal metabolic rate by the Harris-Benedict equation: the equations are for adults."),
        // The solve layer refuses a choice outside its texts before the procedure runs.
        refused("hp_bmr_harris_benedict",
                {q("weight", "70 kg"), q("height", "175 cm"), n("age", 30), q("sex", "other"),
                 q("version", "original")},
                "INVALID_INPUT", "sex: one of female, male; got 'other'."),
        refused("hp_bmr_harris_benedict",
                {q("weight", "70 kg"), q("height", "175 cm"), n("age", 30), q("sex", "male"), q("version", "1984")},
                "INVALID_INPUT", "version: one of original, revised; got '1984'."),
        solved("hp_bmr_mifflin_st_jeor", {q("weight", "70 kg"), q("height", "1.75 m"), n("age", 30), q("sex", "male")},
               {{"REE", 1648.75}, {"REE_kJ", 6898.37}}),
        solved("hp_bmr_mifflin_st_jeor",
               {q("weight", "60 kg"), q("height", "165 cm"), n("age", 40), q("sex", "female")},
               {{"REE", 1270.25}, {"REE_kJ", 5314.726}}),
        refused("hp_bmr_mifflin_st_jeor", {q("height", "175 cm"), n("age", 30), q("sex", "male")}, "NEEDS_INPUT",
                "hp_bmr_mifflin_st_jeor needs weight (weight (e.g. in kg)). Example: solve('hp_bmr_mifflin_st_jeor', "
                "weight='70 kg', height='1.75 m', age=30, sex='male')."),
        refused("hp_bmr_mifflin_st_jeor", {q("weight", "0 kg"), q("height", "175 cm"), n("age", 30), q("sex", "male")},
                "INVALID_INPUT",
                "Resting energy expenditure by the Mifflin-St Jeor equation: weight must be positive."),
        solved("hp_bmr_katch_mcardle", {q("weight", "70 kg"), x("body_fat", 0.2)}, {{"LBM", 56.0}, {"BMR", 1579.6}}),
        solved("hp_bmr_katch_mcardle", {q("weight", "80 kg"), x("body_fat", 0.25)}, {{"LBM", 60.0}, {"BMR", 1666.0}}),
        refused("hp_bmr_katch_mcardle", {x("body_fat", 0.2)}, "NEEDS_INPUT",
                "hp_bmr_katch_mcardle needs weight (weight (e.g. in kg)). Example: solve('hp_bmr_katch_mcardle', "
                "weight='70 kg', body_fat=0.2)."),
        refused("hp_bmr_katch_mcardle", {q("weight", "70 kg"), n("body_fat", 1)}, "INVALID_INPUT",
                "Basal metabolic rate by the Katch-McArdle equation: body_fat must be a fraction between 0 and 1.")));

INSTANTIATE_TEST_SUITE_P(
    HeartRateAndElimination, MetabolismRequest,
    ::testing::Values(
        solved("hp_heart_rate_reserve", {n("age", 40), n("HR_rest", 60), x("intensity", 0.7)},
               {{"HRmax", 180.0}, {"HRmax_Tanaka", 180.0}, {"HRR", 120.0}, {"target", 144.0}}),
        solved("hp_heart_rate_reserve", {n("age", 55), n("HR_rest", 65), x("intensity", 0.6)},
               {{"HRmax", 165.0}, {"HRmax_Tanaka", 169.5}, {"HRR", 100.0}, {"target", 125.0}}),
        refused("hp_heart_rate_reserve", {n("HR_rest", 60), x("intensity", 0.7)}, "NEEDS_INPUT",
                "hp_heart_rate_reserve needs age (age in years). Example: solve('hp_heart_rate_reserve', age=40, "
                "HR_rest=60, intensity=0.7)."),
        // An intensity of 150 %, as the fraction 1.5.
        refused("hp_heart_rate_reserve", {n("age", 40), n("HR_rest", 60), x("intensity", 1.5)}, "INVALID_INPUT",
                "Maximal heart rate, heart rate reserve and Karvonen target: intensity must be a fraction between 0 "
                "and 1."),
        refused("hp_heart_rate_reserve", {n("age", 101), n("HR_rest", 60), x("intensity", 0.5)}, "INVALID_INPUT",
                "Maximal heart rate, heart rate reserve and Karvonen target: age must be between 5 and 100."),
        solved("hp_elimination_half_life", {q("CL", "1.38889e-06 m^3/s"), q("Vd", "0.05 m^3"), q("t", "43200 s")},
               {{"k", 0.10000008}, {"half_life", 6.93146626043}, {"fraction_remaining", 0.301193922766}}),
        solved("hp_elimination_half_life", {q("CL", "5 L/h"), q("Vd", "50 L"), q("t", "12 h")},
               {{"k", 0.1}, {"half_life", 6.9314718056}, {"fraction_remaining", 0.301194211912}}),
        solved("hp_elimination_half_life", {q("CL", "3 L/h"), q("Vd", "40 L"), q("t", "24 h")},
               {{"k", 0.075}, {"half_life", 9.24196240747}, {"fraction_remaining", 0.165298888222}}),
        solved("hp_elimination_half_life", {q("CL", "5 L/h"), q("Vd", "50 L")},
               {{"k", 0.1}, {"half_life", 6.9314718056}}),
        refused("hp_elimination_half_life", {q("Vd", "50 L"), q("t", "12 h")}, "NEEDS_INPUT",
                "hp_elimination_half_life needs CL (clearance (e.g. in L/h)). Example: "
                "solve('hp_elimination_half_life', CL='1.38889e-06 m^3/s', Vd='0.05 m^3', t='43200 s')."),
        refused("hp_elimination_half_life", {q("CL", "5 L/h"), q("Vd", "50 L"), q("t", "12 h"), n("zz", 1)},
                "INVALID_INPUT",
                "'zz' is not an input of hp_elimination_half_life. It takes: CL (clearance (e.g. in L/h)), Vd (volume "
                "of distribution (e.g. in L)), t (elapsed time (e.g. in h) (optional))."),
        refused("hp_elimination_half_life", {q("CL", "0 L/h"), q("Vd", "50 L"), q("t", "12 h")}, "INVALID_INPUT",
                "First-order elimination: rate constant and half-life from clearance and volume: CL must be "
                "positive."),
        // k underflows to 0.0: the half-life's ZeroDivision is no answer.
        refused("hp_elimination_half_life", {q("CL", "1e-300 m^3/s"), q("Vd", "1e300 m^3")}, "INTERNAL_ERROR",
                kInternal)));

// BMI is 70 / 1.75^2 = 22.857; a height of 1e155 m squares to 1e310, beyond the range of a double,
// so it ends as an internal error. Boer for 10 kg and 50 cm gives 4.07 + 13.35 - 19.2 = -1.78 kg,
// hence the refusal although both inputs are positive. Weighing: (70 - 3) / 0.9957 = 67.289 L,
// less 1.2 L of RV and a further 0.1 L, leaves 65.989 L. With an RV of 70 L the same sum turns
// negative, which is refused only after the volume is computed.
INSTANTIATE_TEST_SUITE_P(
    BodyComposition, MetabolismRequest,
    ::testing::Values(
        solved("hp_bmi", {q("weight", "70 kg"), q("height", "1.75 m")}, {{"BMI", 22.8571428571}}),
        solved("hp_bmi", {q("weight", "70 kg"), q("height", "175 cm")}, {{"BMI", 22.8571428571}}),
        solved("hp_bmi", {q("weight", "95 kg"), q("height", "182 cm")}, {{"BMI", 28.6801110977}}),
        refused("hp_bmi", {q("height", "175 cm")}, "NEEDS_INPUT",
                "hp_bmi needs weight (weight (e.g. in kg)). Example: solve('hp_bmi', weight='70 kg', "
                "height='1.75 m')."),
        refused("hp_bmi", {q("weight", "70 kg"), q("height", "175 cm"), n("zz", 1)}, "INVALID_INPUT",
                "'zz' is not an input of hp_bmi. It takes: weight (weight (e.g. in kg)), height (height (e.g. in "
                "cm))."),
        refused("hp_bmi", {q("weight", "70 kg"), q("height", "0 cm")}, "INVALID_INPUT",
                "Body mass index: height must be positive."),
        refused("hp_bmi", {q("weight", "70 kg"), q("height", "1e155 m")}, "INTERNAL_ERROR", kInternal),
        solved("hp_body_surface_area", {q("weight", "70 kg"), q("height", "175 cm")},
               {{"BSA_DuBois", 1.84814301812},
                {"BSA_Mosteller", 1.84466196843},
                {"BSA_Haycock", 1.84677634904},
                {"BSA_GehanGeorge", 1.85385329752}}),
        solved("hp_body_surface_area", {q("weight", "55 kg"), q("height", "160 cm")},
               {{"BSA_DuBois", 1.56317447234},
                {"BSA_Mosteller", 1.56347191994},
                {"BSA_Haycock", 1.56552681641},
                {"BSA_GehanGeorge", 1.57667221987}}),
        refused("hp_body_surface_area", {q("weight", "0 kg"), q("height", "175 cm")}, "INVALID_INPUT",
                "Body surface area (DuBois, Mosteller, Haycock, Gehan-George): weight must be positive."),
        solved("hp_lean_body_mass_boer", {q("weight", "70 kg"), q("height", "1.75 m"), q("sex", "male")},
               {{"LBM", 56.015}, {"fat_mass", 13.985}}),
        solved("hp_lean_body_mass_boer", {q("weight", "60 kg"), q("height", "165 cm"), q("sex", "female")},
               {{"LBM", 44.865}, {"fat_mass", 15.135}}),
        refused("hp_lean_body_mass_boer", {q("weight", "0 kg"), q("height", "175 cm"), q("sex", "male")},
                "INVALID_INPUT", "Lean body mass by the Boer formula: weight must be positive."),
        refused("hp_lean_body_mass_boer", {q("weight", "10 kg"), q("height", "50 cm"), q("sex", "male")},
                "INVALID_INPUT", "Lean body mass by the Boer formula: the formula gives no valid lean mass for these "
                "values."),
        solved("hp_body_fat_from_density", {q("density", "1050 kg/m^3")},
               {{"fat_Siri", 21.4285714286}, {"fat_Brozek", 21.0380952381}}),
        solved("hp_body_fat_from_density", {q("density", "1.07 g/mL")},
               {{"fat_Siri", 12.6168224299}, {"fat_Brozek", 12.9028037383}}),
        refused("hp_body_fat_from_density", {}, "NEEDS_INPUT",
                "hp_body_fat_from_density needs density (body density (e.g. in g/mL)). Example: "
                "solve('hp_body_fat_from_density', density='1050 kg/m^3')."),
        refused("hp_body_fat_from_density", {q("density", "2 g/mL")}, "INVALID_INPUT",
                "Body fat from body density (Siri and Brozek): body density must be between 0.9 and 1.2 g/mL."),
        solved("hp_hydrostatic_weighing",
               {q("mass_air", "70 kg"), q("mass_water", "3 kg"), q("water_density", "995.7 kg/m^3"),
                q("RV", "0.0012 m^3")},
               {{"volume", 65.98934418}, {"density", 1.06077732503}, {"fat_Siri", 16.6389338441}}),
        solved("hp_hydrostatic_weighing",
               {q("mass_air", "70 kg"), q("mass_water", "3 kg"), q("water_density", "0.9957 g/mL"), q("RV", "1.2 L")},
               {{"volume", 65.98934418}, {"density", 1.06077732503}, {"fat_Siri", 16.6389338441}}),
        solved("hp_hydrostatic_weighing",
               {q("mass_air", "80 kg"), q("mass_water", "3.5 kg"), q("water_density", "0.997 g/mL"), q("RV", "1.5 L")},
               {{"volume", 75.1301905717}, {"density", 1.064818276}, {"fat_Siri", 14.8680541625}}),
        refused("hp_hydrostatic_weighing",
                {q("mass_water", "3 kg"), q("water_density", "0.9957 g/mL"), q("RV", "1.2 L")}, "NEEDS_INPUT",
                "hp_hydrostatic_weighing needs mass_air (body mass in air (e.g. in kg)). Example: "
                "solve('hp_hydrostatic_weighing', mass_air='70 kg', mass_water='3 kg', water_density='995.7 kg/m^3', "
                "RV='0.0012 m^3')."),
        refused("hp_hydrostatic_weighing",
                {q("mass_air", "70 kg"), q("mass_water", "80 kg"), q("water_density", "0.9957 g/mL"),
                 q("RV", "1.2 L")},
                "INVALID_INPUT",
                "Body density and fat by hydrostatic weighing: underwater mass below the mass in air; water density "
                "0.95-1.0 g/mL."),
        refused("hp_hydrostatic_weighing",
                {q("mass_air", "70 kg"), q("mass_water", "3 kg"), q("water_density", "0.9957 g/mL"), q("RV", "70 L")},
                "INVALID_INPUT", "Body density and fat by hydrostatic weighing: the computed body volume is not "
                "positive.")));

}  // namespace
}  // namespace dwem
