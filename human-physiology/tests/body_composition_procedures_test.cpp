// Tests of the Body composition procedures through the dispatcher, with SI
// inputs as the solve layer hands them over: the cleaned outputs in order with
// a zero self-check residual, the rejections in the order of the checks, and
// no answer where the body mass index's square leaves the range of doubles.
// Expected values come from the same operations on CPython floats
// (tests/data/metabolism_reference.py), rounded as clean_outputs rounds.
#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "coerce/coerce.h"
#include "dispatch_cases.h"
#include "procedures.h"

namespace dwem {
namespace {

using testing::Named;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// SI sizes of the units the cases are written in.
constexpr double kL = 0.001;
constexpr double kCm = 0.01;
constexpr double kGPerMl = 1000.0000000000001;  // 0.001 / 1e-06

using testing::DispatchCase;
using testing::choice;
using testing::expect_dispatched;
using testing::rejected;
using testing::si;
using testing::solved;

class BodyCompositionDispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(BodyCompositionDispatch, GivesCleanedOutputsOrTheFirstFailingCheck) { expect_dispatched(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    BmiAndSurfaceArea, BodyCompositionDispatch,
    ::testing::Values(
        solved("hp_bmi", {si("weight", 70), si("height", 1.75)}, {{"BMI", 22.8571428571}}),
        solved("hp_bmi", {si("weight", 95), si("height", 182 * kCm)}, {{"BMI", 28.6801110977}}),
        rejected("hp_bmi", {si("weight", 70), si("height", 0)}, "height must be positive"),
        rejected("hp_bmi", {si("weight", 70), si("height", -1.75)}, "height must be positive"),
        rejected("hp_bmi", {si("weight", 0), si("height", 0)}, "weight must be positive"),
        rejected("hp_bmi", {si("weight", kNaN), si("height", 1.75)}, "weight must be a finite number"),
        rejected("hp_bmi", {si("weight", 70), si("height", kInf)}, "height must be a finite number"),
        solved("hp_body_surface_area", {si("weight", 70), si("height", 1.75)},
               {{"BSA_DuBois", 1.84814301812},
                {"BSA_Mosteller", 1.84466196843},
                {"BSA_Haycock", 1.84677634904},
                {"BSA_GehanGeorge", 1.85385329752}}),
        solved("hp_body_surface_area", {si("weight", 55), si("height", 160 * kCm)},
               {{"BSA_DuBois", 1.56317447234},
                {"BSA_Mosteller", 1.56347191994},
                {"BSA_Haycock", 1.56552681641},
                {"BSA_GehanGeorge", 1.57667221987}}),
        rejected("hp_body_surface_area", {si("weight", 0), si("height", 1.75)}, "weight must be positive"),
        rejected("hp_body_surface_area", {si("weight", 0), si("height", 0)}, "weight must be positive"),
        rejected("hp_body_surface_area", {si("weight", 70), si("height", -kInf)}, "height must be a finite number")));

INSTANTIATE_TEST_SUITE_P(
    LeanBodyMass, BodyCompositionDispatch,
    ::testing::Values(
        solved("hp_lean_body_mass_boer", {si("weight", 70), si("height", 1.75), choice("sex", "male")},
               {{"LBM", 56.015}, {"fat_mass", 13.985}}),
        solved("hp_lean_body_mass_boer", {si("weight", 60), si("height", 165 * kCm), choice("sex", "female")},
               {{"LBM", 44.865}, {"fat_mass", 15.135}}),
        rejected("hp_lean_body_mass_boer", {si("weight", 0), si("height", 0), choice("sex", "x")},
                 "weight must be positive"),
        rejected("hp_lean_body_mass_boer", {si("weight", 70), si("height", 0), choice("sex", "x")},
                 "height must be positive"),
        rejected("hp_lean_body_mass_boer", {si("weight", 70), si("height", 1.75), choice("sex", "x")},
                 "sex must be female or male"),
        // A lean mass below zero (about -1.78 kg), and one above the weight (about 46.4 kg of 30).
        rejected("hp_lean_body_mass_boer", {si("weight", 10), si("height", 50 * kCm), choice("sex", "male")},
                 "the formula gives no valid lean mass for these values"),
        rejected("hp_lean_body_mass_boer", {si("weight", 30), si("height", 200 * kCm), choice("sex", "male")},
                 "the formula gives no valid lean mass for these values")));

INSTANTIATE_TEST_SUITE_P(
    Densitometry, BodyCompositionDispatch,
    ::testing::Values(
        // 1050 kg/m^3 reach the equations one unit in the last place below 1.05 and clean to the same.
        solved("hp_body_fat_from_density", {si("density", 1050)},
               {{"fat_Siri", 21.4285714286}, {"fat_Brozek", 21.0380952381}}),
        solved("hp_body_fat_from_density", {si("density", 1.05 * kGPerMl)},
               {{"fat_Siri", 21.4285714286}, {"fat_Brozek", 21.0380952381}}),
        solved("hp_body_fat_from_density", {si("density", 1.07 * kGPerMl)},
               {{"fat_Siri", 12.6168224299}, {"fat_Brozek", 12.9028037383}}),
        rejected("hp_body_fat_from_density", {si("density", 2 * kGPerMl)},
                 "body density must be between 0.9 and 1.2 g/mL"),
        rejected("hp_body_fat_from_density", {si("density", 0.9 * kGPerMl)},
                 "body density must be between 0.9 and 1.2 g/mL"),
        rejected("hp_body_fat_from_density", {si("density", 1.2 * kGPerMl)},
                 "body density must be between 0.9 and 1.2 g/mL"),
        rejected("hp_body_fat_from_density", {si("density", 1.539 * kGPerMl)},
                 "body density must be between 0.9 and 1.2 g/mL"),
        rejected("hp_body_fat_from_density", {si("density", kNaN)}, "density must be a finite number"),
        // The worked example; GI takes its customary 0.1 L.
        solved("hp_hydrostatic_weighing",
               {si("mass_air", 70), si("mass_water", 3), si("water_density", 995.7), si("RV", 0.0012)},
               {{"volume", 65.98934418}, {"density", 1.06077732503}, {"fat_Siri", 16.6389338441}}),
        solved("hp_hydrostatic_weighing",
               {si("mass_air", 80), si("mass_water", 3.5), si("water_density", 0.997 * kGPerMl), si("RV", 1.5 * kL)},
               {{"volume", 75.1301905717}, {"density", 1.064818276}, {"fat_Siri", 14.8680541625}}),
        // A body that floats; no gastrointestinal gas; water at exactly 1 g/mL.
        solved("hp_hydrostatic_weighing",
               {si("mass_air", 70), si("mass_water", -5), si("water_density", 0.9957 * kGPerMl), si("RV", 1.2 * kL)},
               {{"volume", 74.0238927388}, {"density", 0.945640622373}, {"fat_Siri", 73.4546700813}}),
        solved("hp_hydrostatic_weighing",
               {si("mass_air", 70), si("mass_water", 3), si("water_density", 0.9957 * kGPerMl), si("RV", 0),
                si("GI", 0)},
               {{"volume", 67.28934418}, {"density", 1.04028358209}, {"fat_Siri", 25.831790987}}),
        solved("hp_hydrostatic_weighing",
               {si("mass_air", 70), si("mass_water", 3), si("water_density", 1 * kGPerMl), si("RV", 1.2 * kL)},
               {{"volume", 65.7}, {"density", 1.06544901065}, {"fat_Siri", 14.5928571429}}),
        rejected("hp_hydrostatic_weighing",
                 {si("mass_air", 70), si("mass_water", 80), si("water_density", 0.9957 * kGPerMl), si("RV", 1.2 * kL)},
                 "underwater mass below the mass in air; water density 0.95-1.0 g/mL"),
        rejected("hp_hydrostatic_weighing",
                 {si("mass_air", 70), si("mass_water", 70), si("water_density", 0.9957 * kGPerMl), si("RV", 1.2 * kL)},
                 "underwater mass below the mass in air; water density 0.95-1.0 g/mL"),
        rejected("hp_hydrostatic_weighing",
                 {si("mass_air", 70), si("mass_water", 3), si("water_density", 0.95 * kGPerMl), si("RV", 1.2 * kL)},
                 "underwater mass below the mass in air; water density 0.95-1.0 g/mL"),
        rejected("hp_hydrostatic_weighing",
                 {si("mass_air", 70), si("mass_water", 3), si("water_density", 1.46411 * kGPerMl), si("RV", 1.2 * kL)},
                 "underwater mass below the mass in air; water density 0.95-1.0 g/mL"),
        rejected("hp_hydrostatic_weighing",
                 {si("mass_air", 70), si("mass_water", 3), si("water_density", 0.9957 * kGPerMl), si("RV", 70 * kL)},
                 "the computed body volume is not positive"),
        rejected("hp_hydrostatic_weighing",
                 {si("mass_air", 70), si("mass_water", 3), si("water_density", 0.9957 * kGPerMl), si("RV", 10 * kL)},
                 "the computed density is outside 0.9-1.2 g/mL"),
        // A volume that overflows to infinity gives the density 0.0.
        rejected("hp_hydrostatic_weighing",
                 {si("mass_air", 1e308), si("mass_water", -1e308), si("water_density", 1 * kGPerMl),
                  si("RV", 1.2 * kL)},
                 "the computed density is outside 0.9-1.2 g/mL"),
        // The input checks come before the three range tests.
        rejected("hp_hydrostatic_weighing",
                 {si("mass_air", 70), si("mass_water", 80), si("water_density", 0.9957 * kGPerMl), si("RV", -kL)},
                 "RV must be zero or positive"),
        rejected("hp_hydrostatic_weighing",
                 {si("mass_air", 70), si("mass_water", 80), si("water_density", 2 * kGPerMl), si("RV", 1.2 * kL),
                  si("GI", -kL)},
                 "GI must be zero or positive"),
        rejected("hp_hydrostatic_weighing",
                 {si("mass_air", 0), si("mass_water", kNaN), si("water_density", 0), si("RV", -kL)},
                 "mass_air must be positive"),
        rejected("hp_hydrostatic_weighing",
                 {si("mass_air", 70), si("mass_water", kNaN), si("water_density", 0), si("RV", -kL)},
                 "mass_water must be a finite number"),
        rejected("hp_hydrostatic_weighing",
                 {si("mass_air", 70), si("mass_water", 3), si("water_density", 0), si("RV", -kL)},
                 "water_density must be positive")));

// The engine answers a missing required input before the call; a caller that
// skips that step gets no answer. A height whose square in metres overflows
// (py_pow fails with Overflow) or underflows to 0.0 (the division fails with
// ZeroDivision) gives the body mass index no answer either, not a rejection.
TEST(BodyCompositionDispatchNoAnswer, MissingInputsAndRuntimeErrors) {
  const std::pair<const char*, InputMap> cases[] = {
      {"hp_bmi", {si("height", 1.75)}},
      {"hp_body_surface_area", {si("height", 1.75)}},
      {"hp_lean_body_mass_boer", {si("weight", 70), si("height", 1.75)}},
      {"hp_body_fat_from_density", {}},
      {"hp_hydrostatic_weighing", {si("mass_water", 3), si("water_density", 995.7), si("RV", 0.0012), si("GI", 0)}},
      {"hp_bmi", {si("weight", 70), si("height", 1e155)}},
      {"hp_bmi", {si("weight", 70), si("height", 1e-163)}},
  };
  for (const auto& [key, inputs] : cases) {
    const ProcedureOutcome outcome = dispatch_procedure(key, inputs);
    EXPECT_TRUE(std::holds_alternative<ProcedureNoAnswer>(outcome)) << key;
  }
}

}  // namespace
}  // namespace dwem
