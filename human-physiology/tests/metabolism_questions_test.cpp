// The documented questions of the Metabolism and Body composition
// capabilities asked as typed through ask_question: each gets the outcome its
// form records (a solved one with the capability's inputs and cleaned values,
// a refusal with the capability's name and message, the others with the
// package's fixed text); which inputs each solved form learns as slots from
// its checks; and questions typed in a form's words with other values.
#include "ask/ask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ask/forms.h"
#include "ask/tokens.h"
#include "dispatch_cases.h"
#include "json/json.h"
#include "lib.h"

namespace dwem {
namespace {

using testing::Named;
using testing::number_of;

// Runs typed questions through ask_question and compares the JSON answer with table rows, then
// opens the model's form list to check how those questions are matched. One parameterized test
// body serves the five suites of rows, and the solved, refused and package helpers build rows
// whose null pointers choose the branch that body takes. The last test bypasses ask_question: it
// builds a StructuredForm from a model entry, then runs match_form on the entry's own question and
// on its checks. Both halves use the same physiology_model(), so a changed form list can break
// either. The constant below is the message expected in rows built by package().
constexpr std::string_view kPackageForm =
    "This documented question is not answered by the package: see the capability's guide for what it computes.";

// Returns a placeholder instead of dereferencing a missing or non-string member, so the caller's
// comparison fails with a readable text. For example, an answer without an outcome yields
// "<outcome not a text>".
std::string text_at(const JsonValue& object, std::string_view key) {
  const JsonValue* member = object.find(key);
  return member != nullptr && member->is_string() ? member->as_string() : "<" + std::string(key) + " not a text>";
}

// The values of a solved answer, in order.
std::vector<Named> answer_values(const JsonValue& answer) {
  // Stays empty when the answer has no solved part or no value list. A solved row lists at least
  // one value, so the comparison in the test then fails instead of reading through a null pointer.
  std::vector<Named> values;
  const JsonValue* solved = answer.find("answer");
  const JsonValue* list = solved != nullptr ? solved->find("values") : nullptr;
  if (list == nullptr) return values;
  // A value is an array with its name first and its number second, as in RQ and 0.8. The order of
  // the list is kept, so an expected row must name its values in the order the capability reports
  // them.
  for (const JsonValue& v : list->items()) values.push_back({v.items()[0].as_string(), number_of(v.items()[1])});
  return values;
}

// One table row. The pointers refer to string literals, which outlive the registration of the
// suites. Which of them are null matters: a null capability means the package's fixed text is
// expected, and a non-null message means a refusal by the capability's procedure. With a
// capability and no message the row is a solved one, and then inputs must be set.
struct Question {
  const char* q;
  const char* outcome;
  const char* capability;     // the key when solved or refused by its procedure, else null
  const char* inputs;         // the read inputs when solved
  std::vector<Named> values;  // when solved
  const char* message = nullptr;  // a refusal's message
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Question. Failing rows are then shown by their question text instead of a dump of the struct's
// bytes.
void PrintTo(const Question& c, std::ostream* os) { *os << c.q; }

// Needs no state of its own: the fixture exists so that several suites can be instantiated over
// one test body, and a row added to a suite is run without further code.
class MetabolismQuestion : public ::testing::TestWithParam<Question> {};

// Checks what the outcomes share first, then narrows down: package text, refusal, solved. The two
// early returns are needed, because a package row has a null capability and a refusal row has null
// inputs, and neither may reach the string comparisons further down.
TEST_P(MetabolismQuestion, GivesTheDocumentedOutcome) {
  const Question& c = GetParam();
  const JsonValue answer = ask_question(physiology_model(), c.q);
  EXPECT_EQ(text_at(answer, "outcome"), c.outcome);
  // Expected for every row, including those that end in NEEDS_INPUT or UNRECOGNIZED_FORMAT: these
  // outcomes too come from a form that fits the question, not from a failure to find one.
  EXPECT_EQ(text_at(answer, "reading"), "form");
  const JsonValue* capability = answer.find("capability");
  // An assertion and not an expectation, because the lines after it dereference the pointer. The
  // member must be present even when no capability answers; in that case its value is JSON null.
  ASSERT_NE(capability, nullptr);
  // Compares the row's pointer and not the answer, so the row decides which branch is checked. An
  // answer that names a capability where the row has none fails on the is_null check.
  if (c.capability == nullptr) {
    EXPECT_TRUE(capability->is_null());
    EXPECT_EQ(text_at(answer, "message"), kPackageForm);
    return;
  }
  EXPECT_EQ(text_at(answer, "capability"), c.capability);
  if (c.message != nullptr) {
    EXPECT_EQ(text_at(answer, "message"), c.message);
    // A refusal carries its outcome twice, at the top level and inside the nested answer, and the
    // two have to agree.
    EXPECT_EQ(text_at(*answer.find("answer"), "outcome"), c.outcome);
    return;
  }
  // The inputs are compared as serialized text, so member order and number spelling count. Names
  // stand in byte order, capitals first, which puts HR_rest before age. A bare number is written
  // as a JSON number, 8 becoming 8.0, while a value with a unit stays a text such as "70 kg".
  EXPECT_EQ(write_json(*answer.find("inputs")), c.inputs);
  EXPECT_EQ(text_at(*answer.find("answer"), "outcome"), "SOLVED");
  EXPECT_EQ(answer_values(answer), c.values);
}

// Leaves message at its null default, which is what leads the test past the refusal branch to the
// inputs and values.
Question solved(const char* q, const char* key, const char* inputs, std::vector<Named> values) {
  return {q, "SOLVED", key, inputs, std::move(values)};
}
// Fixes the outcome to INVALID_INPUT and leaves inputs null and values empty, since the test
// returns before it looks at them. The message has to hold the capability's title, a colon and the
// reason, exactly as the answer gives them.
Question refused(const char* q, const char* key, const char* message) {
  return {q, "INVALID_INPUT", key, nullptr, {}, message};
}
// The null capability sends the row to the fixed-text branch. The outcome stays a parameter
// because several share that text: NEEDS_INPUT, UNRECOGNIZED_FORMAT and, for the intensity written
// as 150%, INVALID_INPUT.
Question package(const char* q, const char* outcome) { return {q, outcome, nullptr, nullptr, {}}; }

// The expected numbers can be recomputed by hand. For 250 and 200 mL/min, RQ is 200/250 = 0.8 and
// EE is (3.941 x 0.25 + 1.106 x 0.2) x 1440 = 1737.288; times 4.184 this gives EE_kJ. For 8 MET at
// 70 kg, VO2 is 8 x 3.5 x 70 = 1960, which at 5 kcal per litre is 9.8 kcal a minute and 294 in 30
// minutes. Adding 20 g of alcohol at 7 kcal/g raises 2150 to 2290.
INSTANTIATE_TEST_SUITE_P(
    EnergyExpenditure, MetabolismQuestion,
    ::testing::Values(
        solved("Weir energy expenditure: VO2 = 250 mL/min, VCO2 = 200 mL/min", "hp_weir_energy_expenditure",
               R"({"VCO2":"200 mL/min","VO2":"250 mL/min"})",
               {{"RQ", 0.8}, {"EE", 1737.288}, {"EE_kJ", 7268.812992}}),
        solved("Weir energy expenditure: VO2 = 300 mL/min, VCO2 = 270 mL/min", "hp_weir_energy_expenditure",
               R"({"VCO2":"270 mL/min","VO2":"300 mL/min"})",
               {{"RQ", 0.9}, {"EE", 2132.5248}, {"EE_kJ", 8922.4837632}}),
        package("Weir energy expenditure: VCO2 = 200 mL/min", "NEEDS_INPUT"),
        package("Weir energy expenditure: VO2 = 250 mL/min, VCO2 = 200 mL/min, zz = 1", "UNRECOGNIZED_FORMAT"),
        refused("Weir energy expenditure: VO2 = 0 mL/min, VCO2 = 200 mL/min", "hp_weir_energy_expenditure",
                "Respiratory quotient and energy expenditure (Weir equation): VO2 must be positive."),
        solved("MET energy expenditure: MET = 8, weight = 70 kg, duration = 30 min", "hp_met_energy",
               R"({"MET":8.0,"duration":"30 min","weight":"70 kg"})",
               {{"VO2", 1960.0}, {"kcal_per_min", 9.8}, {"kcal", 294.0}}),
        solved("MET energy expenditure: MET = 3.5, weight = 60 kg, duration = 60 min", "hp_met_energy",
               R"({"MET":3.5,"duration":"60 min","weight":"60 kg"})",
               {{"VO2", 735.0}, {"kcal_per_min", 3.675}, {"kcal", 220.5}}),
        package("MET energy expenditure: weight = 70 kg, duration = 30 min", "NEEDS_INPUT"),
        package("MET energy expenditure: MET = 8, weight = 70 kg, duration = 30 min, zz = 1", "UNRECOGNIZED_FORMAT"),
        refused("MET energy expenditure: MET = 0, weight = 70 kg, duration = 30 min", "hp_met_energy",
                "Energy expenditure of an activity from METs: MET must be positive."),
        solved("Atwater energy: carbohydrate = 300 g, fat = 70 g, protein = 80 g", "hp_atwater_energy",
               R"({"carbohydrate":"300 g","fat":"70 g","protein":"80 g"})", {{"kcal", 2150.0}, {"kJ", 8995.6}}),
        solved("Atwater energy: carbohydrate = 300 g, fat = 70 g, protein = 80 g, alcohol = 20 g", "hp_atwater_energy",
               R"({"alcohol":"20 g","carbohydrate":"300 g","fat":"70 g","protein":"80 g"})",
               {{"kcal", 2290.0}, {"kJ", 9581.36}}),
        package("Atwater energy: fat = 70 g, protein = 80 g", "NEEDS_INPUT"),
        package("Atwater energy: carbohydrate = 300 g, fat = 70 g, protein = 80 g, zz = 1", "UNRECOGNIZED_FORMAT"),
        refused("Atwater energy: carbohydrate = 0 g, fat = 0 g, protein = 0 g", "hp_atwater_energy",
                "Food energy by the Atwater factors: at least one amount must be positive.")));

// Sex and version select different coefficients, so Harris-Benedict has a solved row for each of
// the four pairs and Mifflin-St Jeor one for each sex. Worked example for Mifflin-St Jeor: 10 x 70
// + 6.25 x 175 - 5 x 30 + 5 = 1648.75 for the man; for the woman the last term is -161, giving
// 1270.25. Katch-McArdle goes through LBM: 70 x 0.8 = 56, then 370 + 21.6 x 56 = 1579.6.
INSTANTIATE_TEST_SUITE_P(
    BasalMetabolicRate, MetabolismQuestion,
    ::testing::Values(
        solved("Harris-Benedict BMR: weight = 70 kg, height = 175 cm, age = 30, sex = male, version = original",
               "hp_bmr_harris_benedict",
               R"({"age":30.0,"height":"175 cm","sex":"male","version":"original","weight":"70 kg"})",
               {{"BMR", 1702.0125}, {"BMR_kJ", 7121.2203}}),
        solved("Harris-Benedict BMR: weight = 70 kg, height = 175 cm, age = 30, sex = male, version = revised",
               "hp_bmr_harris_benedict",
               R"({"age":30.0,"height":"175 cm","sex":"male","version":"revised","weight":"70 kg"})",
               {{"BMR", 1695.667}, {"BMR_kJ", 7094.670728}}),
        solved("Harris-Benedict BMR: weight = 60 kg, height = 165 cm, age = 40, sex = female, version = original",
               "hp_bmr_harris_benedict",
               R"({"age":40.0,"height":"165 cm","sex":"female","version":"original","weight":"60 kg"})",
               {{"BMR", 1347.0595}, {"BMR_kJ", 5636.096948}}),
        solved("Harris-Benedict BMR: weight = 60 kg, height = 165 cm, age = 40, sex = female, version = revised",
               "hp_bmr_harris_benedict",
               R"({"age":40.0,"height":"165 cm","sex":"female","version":"revised","weight":"60 kg"})",
               {{"BMR", 1340.383}, {"BMR_kJ", 5608.162472}}),
        package("Harris-Benedict BMR: height = 175 cm, age = 30, sex = male, version = original", "NEEDS_INPUT"),
        package("Harris-Benedict BMR: weight = 70 kg, height = 175 cm, age = 30, sex = male, version = original, "
                "zz = 1",
                "UNRECOGNIZED_FORMAT"),
        refused("Harris-Benedict BMR: weight = 70 kg, height = 175 cm, age = 10, sex = male, version = original",
                "hp_bmr_harris_benedict",
                "Basal metabolic rate by the Harris-Benedict equation: the equations are for adults."),
        solved("Mifflin-St Jeor: weight = 70 kg, height = 175 cm, age = 30, sex = male", "hp_bmr_mifflin_st_jeor",
               R"({"age":30.0,"height":"175 cm","sex":"male","weight":"70 kg"})",
               {{"REE", 1648.75}, {"REE_kJ", 6898.37}}),
        solved("Mifflin-St Jeor: weight = 60 kg, height = 165 cm, age = 40, sex = female", "hp_bmr_mifflin_st_jeor",
               R"({"age":40.0,"height":"165 cm","sex":"female","weight":"60 kg"})",
               {{"REE", 1270.25}, {"REE_kJ", 5314.726}}),
        package("Mifflin-St Jeor: height = 175 cm, age = 30, sex = male", "NEEDS_INPUT"),
        package("Mifflin-St Jeor: weight = 70 kg, height = 175 cm, age = 30, sex = male, zz = 1",
                "UNRECOGNIZED_FORMAT"),
        refused("Mifflin-St Jeor: weight = 0 kg, height = 175 cm, age = 30, sex = male", "hp_bmr_mifflin_st_jeor",
                "Resting energy expenditure by the Mifflin-St Jeor equation: weight must be positive."),
        solved("Katch-McArdle BMR: weight = 70 kg, body_fat = 0.2", "hp_bmr_katch_mcardle",
               R"({"body_fat":0.2,"weight":"70 kg"})", {{"LBM", 56.0}, {"BMR", 1579.6}}),
        solved("Katch-McArdle BMR: weight = 80 kg, body_fat = 0.25", "hp_bmr_katch_mcardle",
               R"({"body_fat":0.25,"weight":"80 kg"})", {{"LBM", 60.0}, {"BMR", 1666.0}}),
        package("Katch-McArdle BMR: body_fat = 0.2", "NEEDS_INPUT"),
        package("Katch-McArdle BMR: weight = 70 kg, body_fat = 0.2, zz = 1", "UNRECOGNIZED_FORMAT"),
        refused("Katch-McArdle BMR: weight = 70 kg, body_fat = 1", "hp_bmr_katch_mcardle",
                "Basal metabolic rate by the Katch-McArdle equation: body_fat must be a fraction between 0 and 1.")));

// At age 40 both maximum formulas agree, 220 - 40 and 208 - 0.7 x 40 being 180; the row at age 55
// tells them apart with 165 and 169.5. The target uses HRmax: 60 + 0.7 x (180 - 60) = 144. In the
// elimination rows t is optional: without it the answer stops at half_life, and with it
// fraction_remaining follows, exp(-0.1 x 12) = 0.3012.
INSTANTIATE_TEST_SUITE_P(
    HeartRateAndElimination, MetabolismQuestion,
    ::testing::Values(
        solved("Karvonen target heart rate: age = 40, HR_rest = 60, intensity = 0.7", "hp_heart_rate_reserve",
               R"({"HR_rest":60.0,"age":40.0,"intensity":0.7})",
               {{"HRmax", 180.0}, {"HRmax_Tanaka", 180.0}, {"HRR", 120.0}, {"target", 144.0}}),
        solved("Karvonen target heart rate: age = 55, HR_rest = 65, intensity = 0.6", "hp_heart_rate_reserve",
               R"({"HR_rest":65.0,"age":55.0,"intensity":0.6})",
               {{"HRmax", 165.0}, {"HRmax_Tanaka", 169.5}, {"HRR", 100.0}, {"target", 125.0}}),
        package("Karvonen target heart rate: HR_rest = 60, intensity = 0.7", "NEEDS_INPUT"),
        package("Karvonen target heart rate: age = 40, HR_rest = 60, intensity = 0.7, zz = 1", "UNRECOGNIZED_FORMAT"),
        // "150%" is two tokens where the solved forms have one, so no solved
        // form reads it: the refusal's own form answers with the package's text.
        package("Karvonen target heart rate: age = 40, HR_rest = 60, intensity = 150%", "INVALID_INPUT"),
        solved("elimination half-life: CL = 5 L/h, Vd = 50 L, t = 12 h", "hp_elimination_half_life",
               R"({"CL":"5 L/h","Vd":"50 L","t":"12 h"})",
               {{"k", 0.1}, {"half_life", 6.9314718056}, {"fraction_remaining", 0.301194211912}}),
        solved("elimination half-life: CL = 3 L/h, Vd = 40 L, t = 24 h", "hp_elimination_half_life",
               R"({"CL":"3 L/h","Vd":"40 L","t":"24 h"})",
               {{"k", 0.075}, {"half_life", 9.24196240747}, {"fraction_remaining", 0.165298888222}}),
        solved("elimination half-life: CL = 5 L/h, Vd = 50 L", "hp_elimination_half_life",
               R"({"CL":"5 L/h","Vd":"50 L"})", {{"k", 0.1}, {"half_life", 6.9314718056}}),
        package("elimination half-life: Vd = 50 L, t = 12 h", "NEEDS_INPUT"),
        package("elimination half-life: CL = 5 L/h, Vd = 50 L, t = 12 h, zz = 1", "UNRECOGNIZED_FORMAT"),
        refused("elimination half-life: CL = 0 L/h, Vd = 50 L, t = 12 h", "hp_elimination_half_life",
                "First-order elimination: rate constant and half-life from clearance and volume: CL must be "
                "positive.")));

// The hydrostatic rows chain several steps, so a wrong volume shows up in every later value: (70 -
// 3) / 0.9957 = 67.289, less the 1.2 L of RV and a further 0.1 L gives 65.989; 70 / 65.989 =
// 1.0608 is the density, and 495 / 1.0608 - 450 gives about 16.64 for fat_Siri. For Boer, LBM and
// fat_mass add up to the weight: 56.015 + 13.985 = 70.
INSTANTIATE_TEST_SUITE_P(
    BodyComposition, MetabolismQuestion,
    ::testing::Values(
        solved("body mass index: weight = 70 kg, height = 175 cm", "hp_bmi",
               R"({"height":"175 cm","weight":"70 kg"})", {{"BMI", 22.8571428571}}),
        solved("body mass index: weight = 95 kg, height = 182 cm", "hp_bmi",
               R"({"height":"182 cm","weight":"95 kg"})", {{"BMI", 28.6801110977}}),
        package("body mass index: height = 175 cm", "NEEDS_INPUT"),
        package("body mass index: weight = 70 kg, height = 175 cm, zz = 1", "UNRECOGNIZED_FORMAT"),
        refused("body mass index: weight = 70 kg, height = 0 cm", "hp_bmi",
                "Body mass index: height must be positive."),
        solved("body surface area: weight = 70 kg, height = 175 cm", "hp_body_surface_area",
               R"({"height":"175 cm","weight":"70 kg"})",
               {{"BSA_DuBois", 1.84814301812},
                {"BSA_Mosteller", 1.84466196843},
                {"BSA_Haycock", 1.84677634904},
                {"BSA_GehanGeorge", 1.85385329752}}),
        solved("body surface area: weight = 55 kg, height = 160 cm", "hp_body_surface_area",
               R"({"height":"160 cm","weight":"55 kg"})",
               {{"BSA_DuBois", 1.56317447234},
                {"BSA_Mosteller", 1.56347191994},
                {"BSA_Haycock", 1.56552681641},
                {"BSA_GehanGeorge", 1.57667221987}}),
        package("body surface area: height = 175 cm", "NEEDS_INPUT"),
        package("body surface area: weight = 70 kg, height = 175 cm, zz = 1", "UNRECOGNIZED_FORMAT"),
        refused("body surface area: weight = 0 kg, height = 175 cm", "hp_body_surface_area",
                "Body surface area (DuBois, Mosteller, Haycock, Gehan-George): weight must be positive."),
        solved("Boer lean body mass: weight = 70 kg, height = 175 cm, sex = male", "hp_lean_body_mass_boer",
               R"({"height":"175 cm","sex":"male","weight":"70 kg"})", {{"LBM", 56.015}, {"fat_mass", 13.985}}),
        solved("Boer lean body mass: weight = 60 kg, height = 165 cm, sex = female", "hp_lean_body_mass_boer",
               R"({"height":"165 cm","sex":"female","weight":"60 kg"})", {{"LBM", 44.865}, {"fat_mass", 15.135}}),
        package("Boer lean body mass: height = 175 cm, sex = male", "NEEDS_INPUT"),
        package("Boer lean body mass: weight = 70 kg, height = 175 cm, sex = male, zz = 1", "UNRECOGNIZED_FORMAT"),
        refused("Boer lean body mass: weight = 0 kg, height = 175 cm, sex = male", "hp_lean_body_mass_boer",
                "Lean body mass by the Boer formula: weight must be positive."),
        solved("body fat from density: density = 1.05 g/mL", "hp_body_fat_from_density",
               R"({"density":"1.05 g/mL"})", {{"fat_Siri", 21.4285714286}, {"fat_Brozek", 21.0380952381}}),
        solved("body fat from density: density = 1.07 g/mL", "hp_body_fat_from_density",
               R"({"density":"1.07 g/mL"})", {{"fat_Siri", 12.6168224299}, {"fat_Brozek", 12.9028037383}}),
        package("body fat from density: ", "NEEDS_INPUT"),
        package("body fat from density: density = 1.05 g/mL, zz = 1", "UNRECOGNIZED_FORMAT"),
        refused("body fat from density: density = 2 g/mL", "hp_body_fat_from_density",
                "Body fat from body density (Siri and Brozek): body density must be between 0.9 and 1.2 g/mL."),
        solved("hydrostatic weighing: mass_air = 70 kg, mass_water = 3 kg, water_density = 0.9957 g/mL, RV = 1.2 L",
               "hp_hydrostatic_weighing",
               R"({"RV":"1.2 L","mass_air":"70 kg","mass_water":"3 kg","water_density":"0.9957 g/mL"})",
               {{"volume", 65.98934418}, {"density", 1.06077732503}, {"fat_Siri", 16.6389338441}}),
        solved("hydrostatic weighing: mass_air = 80 kg, mass_water = 3.5 kg, water_density = 0.997 g/mL, RV = 1.5 L",
               "hp_hydrostatic_weighing",
               R"({"RV":"1.5 L","mass_air":"80 kg","mass_water":"3.5 kg","water_density":"0.997 g/mL"})",
               {{"volume", 75.1301905717}, {"density", 1.064818276}, {"fat_Siri", 14.8680541625}}),
        package("hydrostatic weighing: mass_water = 3 kg, water_density = 0.9957 g/mL, RV = 1.2 L", "NEEDS_INPUT"),
        package("hydrostatic weighing: mass_air = 70 kg, mass_water = 3 kg, water_density = 0.9957 g/mL, RV = 1.2 L, "
                "zz = 1",
                "UNRECOGNIZED_FORMAT"),
        refused("hydrostatic weighing: mass_air = 70 kg, mass_water = 80 kg, water_density = 0.9957 g/mL, RV = 1.2 L",
                "hp_hydrostatic_weighing",
                "Body density and fat by hydrostatic weighing: underwater mass below the mass in air; water density "
                "0.95-1.0 g/mL.")));

// Questions typed in a documented form's words with other values: a slot
// reads any value, a fixed input (a choice, or a value the checks never
// change) only its own, so the question goes to the form that fits it.
INSTANTIATE_TEST_SUITE_P(
    OtherValues, MetabolismQuestion,
    ::testing::Values(
        solved("Harris-Benedict BMR: weight = 80 kg, height = 180 cm, age = 50, sex = female, version = original",
               "hp_bmr_harris_benedict",
               R"({"age":50.0,"height":"180 cm","sex":"female","version":"original","weight":"80 kg"})",
               {{"BMR", 1519.3155}, {"BMR_kJ", 6356.816052}}),
        // Intensity is a slot of the second Karvonen form only.
        solved("Karvonen target heart rate: age = 30, HR_rest = 70, intensity = 0.8", "hp_heart_rate_reserve",
               R"({"HR_rest":70.0,"age":30.0,"intensity":0.8})",
               {{"HRmax", 190.0}, {"HRmax_Tanaka", 187.0}, {"HRR", 120.0}, {"target", 166.0}}),
        refused("Karvonen target heart rate: age = 40, HR_rest = 60, intensity = 1.5", "hp_heart_rate_reserve",
                "Maximal heart rate, heart rate reserve and Karvonen target: intensity must be a fraction between 0 "
                "and 1."),
        refused("body fat from density: density = 1.539 g/mL", "hp_body_fat_from_density",
                "Body fat from body density (Siri and Brozek): body density must be between 0.9 and 1.2 g/mL."),
        refused("hydrostatic weighing: mass_air = 70 kg, mass_water = 3 kg, water_density = 1.46411 g/mL, RV = 1.2 L",
                "hp_hydrostatic_weighing",
                "Body density and fat by hydrostatic weighing: underwater mass below the mass in air; water density "
                "0.95-1.0 g/mL.")));

// --- What the solved forms learn from their checks.

std::vector<Token> span_tokens(std::string_view question) {
  // Tokenizes as a whole first and cuts afterwards, since structured_span works on tokens and not
  // on characters. The test hands match_form this cut part, for documented questions and checks
  // alike.
  const std::vector<Token> tokens = tokenize_question(question);
  const auto [start, end] = structured_span(tokens);
  return copy_tokens(tokens, start, end);
}

// Turns the inputs recorded in the model into the type that match_form returns, passing the values
// through input_from_json so that the two can be compared directly. The pairs keep the order of
// the JSON members.
NamedInputs documented_inputs(const JsonValue& inputs) {
  NamedInputs named;
  for (const auto& [name, value] : inputs.members()) named.emplace_back(name, input_from_json(value));
  return named;
}

// Limits the form test to the thirteen capabilities whose questions the suites above ask; the
// model's other forms are skipped. A key added here also changes the number of solved forms
// expected at the end of that test, and its fixed inputs may need entries in the map.
bool ours(std::string_view key) {
  for (const char* k : {"hp_atwater_energy", "hp_bmr_harris_benedict", "hp_bmr_katch_mcardle", "hp_bmr_mifflin_st_jeor",
                        "hp_elimination_half_life", "hp_heart_rate_reserve", "hp_met_energy",
                        "hp_weir_energy_expenditure", "hp_bmi", "hp_body_fat_from_density", "hp_body_surface_area",
                        "hp_hydrostatic_weighing", "hp_lean_body_mass_boer"}) {
    // The string_view makes this a comparison of contents, not of pointers.
    if (key == k) return true;
  }
  return false;
}

// Choices are never slots; a value the checks do not change, or one written
// twice (60 kg and 60 min), stays fixed, and the checks that change it read
// nothing through that form.
TEST(MetabolismForms, SolvedFormsLearnTheirSlotsFromTheChecks) {
  // Maps a solved question to the names of its inputs that are not slots, joined by spaces in the
  // order the form holds them. A question without an entry is expected to have slots throughout.
  // The Karvonen form with intensity 0.7 is listed but the one with 0.6 is not, which is why a
  // question with intensity 0.8 can be read by the second form and not by the first.
  const std::map<std::string, std::string> fixed{
      {"Harris-Benedict BMR: weight = 70 kg, height = 175 cm, age = 30, sex = male, version = original", "sex version"},
      {"Harris-Benedict BMR: weight = 70 kg, height = 175 cm, age = 30, sex = male, version = revised", "sex version"},
      {"Harris-Benedict BMR: weight = 60 kg, height = 165 cm, age = 40, sex = female, version = original",
       "sex version"},
      {"Harris-Benedict BMR: weight = 60 kg, height = 165 cm, age = 40, sex = female, version = revised",
       "sex version"},
      {"Mifflin-St Jeor: weight = 70 kg, height = 175 cm, age = 30, sex = male", "sex"},
      {"Mifflin-St Jeor: weight = 60 kg, height = 165 cm, age = 40, sex = female", "sex"},
      {"Karvonen target heart rate: age = 40, HR_rest = 60, intensity = 0.7", "intensity"},
      {"MET energy expenditure: MET = 3.5, weight = 60 kg, duration = 60 min", "duration weight"},
      {"Boer lean body mass: weight = 70 kg, height = 175 cm, sex = male", "sex"},
      {"Boer lean body mass: weight = 60 kg, height = 165 cm, sex = female", "sex"},
  };
  // Both belong to the form with 60 kg and 60 min. Its weight and duration are fixed at 60, so a
  // check that moves either to 61 no longer fits the form's words.
  const std::vector<std::string> unread_checks{
      "MET energy expenditure: MET = 3.5, weight = 61 kg, duration = 60 min",
      "MET energy expenditure: MET = 3.5, weight = 60 kg, duration = 61 min",
  };
  const ModelData& model = physiology_model();
  std::size_t solved = 0;
  for (const JsonValue& entry : model.forms) {
    const JsonValue* key = entry.find("key");
    // Entries without a key are passed over before the key is read; the order of the two
    // conditions matters, since key may be null. Those that remain must all be solved forms, as
    // the assertions below require.
    if (key == nullptr || !ours(key->as_string())) continue;
    const std::string& question = entry.find("q")->as_string();
    // Adds the documented question to any failure reported in this round of the loop, where the
    // compared values alone would not tell which form is meant.
    SCOPED_TRACE(question);
    const std::optional<StructuredForm> form = read_documented_form(model, entry);
    // Guards the dereferences that follow. A failed assertion leaves the whole test, so later
    // forms go unchecked and the final count is not reached.
    ASSERT_TRUE(form.has_value());
    ASSERT_EQ(form->outcome, Outcome::Solved);
    ++solved;
    std::string names;
    for (const FormInput& input : form->inputs) {
      // An input's value is a variant: a FormSlot reads whatever the question has in that place,
      // and any other alternative is a fixed value. The separator goes in front of every name but
      // the first, giving "sex version" with no trailing space to upset the comparison.
      if (!std::holds_alternative<FormSlot>(input.value)) names += (names.empty() ? "" : " ") + input.name;
    }
    const auto expected = fixed.find(question);
    EXPECT_EQ(names, expected == fixed.end() ? "" : expected->second);
    // The form must still read the question it was built from, with slots and fixed inputs
    // together giving back exactly the recorded inputs.
    EXPECT_EQ(match_form(*form, span_tokens(question)), documented_inputs(*entry.find("inputs")));
    for (const JsonValue& check : entry.find("checks")->items()) {
      const std::string& check_question = check.find("q")->as_string();
      const std::optional<NamedInputs> read = match_form(*form, span_tokens(check_question));
      // The exceptions are looked up by full question text, so a check reworded in the model drops
      // out of the list and is then expected to be read.
      if (std::find(unread_checks.begin(), unread_checks.end(), check_question) != unread_checks.end()) {
        // An empty optional means that the form does not fit, which differs from a match with
        // wrong values. The question is streamed because the trace names the documented question
        // and not the check.
        EXPECT_EQ(read, std::nullopt) << check_question;
      } else {
        EXPECT_EQ(read, documented_inputs(*check.find("inputs"))) << check_question;
      }
    }
  }
  // Keeps the loop from passing with nothing matched. The number equals the solved rows of the
  // four documented suites: two for each of thirteen capabilities, two more for Harris-Benedict
  // and one more for the elimination question without t, so 26 + 2 + 1 = 29.
  EXPECT_EQ(solved, 29u);
}

}  // namespace
}  // namespace dwem
