// Tests of the Metabolism procedures through the dispatcher, with SI inputs
// as the solve layer hands them over: the cleaned outputs in order with a
// zero self-check residual, the rejections in the order of the checks, and no
// answer where a runtime error other than a Value error ends the procedure.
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

// Infinity is greater than zero, so a sign check alone would let it through; the cases expect the
// finiteness message instead.
constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN compares false with everything, so a test such as x <= 0 would not catch it. Its cases
// expect the finiteness message too.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// SI sizes of the units the cases are written in.
constexpr double kMlPerMin = 1.6666666666666667e-08;
// 0.001 m^3 over 3600 s, so 5 * kLPerH is about 1.38889e-06 m^3/s, the clearance of the worked
// elimination example.
constexpr double kLPerH = 2.7777777777777776e-07;
// In m^3. It has the same value as kG below, which is in kg, but the two stand for different
// dimensions and should not be swapped.
constexpr double kL = 0.001;
constexpr double kG = 0.001;
// In metres: 175 * kCm is the height that other cases write as 1.75.
constexpr double kCm = 0.01;
// In seconds: 30 * kMin is the 1800 that the first MET case writes out.
constexpr double kMin = 60.0;
// In seconds: 12 * kH is the 43200 that the worked elimination example writes out.
constexpr double kH = 3600.0;

using testing::DispatchCase;
using testing::choice;
using testing::expect_dispatched;
using testing::rejected;
using testing::si;
using testing::solved;

// An empty fixture that only binds the parameter type. The suites below share it and its one test
// body, and differ in their prefix and their cases, so a new procedure needs a new
// INSTANTIATE_TEST_SUITE_P and no new test.
class MetabolismDispatch : public ::testing::TestWithParam<DispatchCase> {};

// Runs once per listed case. No name generator is given, so GoogleTest numbers the cases from 0
// within each prefix: the first Weir case is
// Weir/MetabolismDispatch.GivesCleanedOutputsOrTheFirstFailingCheck/0. A case put in the middle of
// a list shifts the numbers after it, which matters to anyone who filters by number. The expected
// numbers carry at most twelve significant digits, and new ones should be rounded in the same way.
TEST_P(MetabolismDispatch, GivesCleanedOutputsOrTheFirstFailingCheck) { expect_dispatched(GetParam()); }

// The inputs arrive in m^3/s, but the expected energies fit rates in mL/min. With 250 and 200
// mL/min, RQ is 200 / 250 = 0.8 and EE is (3.941 * 250 + 1.106 * 200) * 1.44 = 1206.45 * 1.44 =
// 1737.288 kcal a day; times 4.184 that is 7268.812992 kJ. The rejections fix the order: VO2 is
// checked completely before VCO2, so an infinite VO2 beside a zero VCO2 reports VO2. A zero VO2
// has to be refused because RQ divides by it.
INSTANTIATE_TEST_SUITE_P(
    Weir, MetabolismDispatch,
    ::testing::Values(
        // The worked example: 4.16667e-06 m^3/s is a little above 250 mL/min.
        solved("hp_weir_energy_expenditure", {si("VO2", 4.16667e-06), si("VCO2", 3.33333e-06)},
               {{"RQ", 0.799998560001}, {"EE", 1737.28881648}, {"EE_kJ", 7268.81640815}}),
        solved("hp_weir_energy_expenditure", {si("VO2", 250 * kMlPerMin), si("VCO2", 200 * kMlPerMin)},
               {{"RQ", 0.8}, {"EE", 1737.288}, {"EE_kJ", 7268.812992}}),
        solved("hp_weir_energy_expenditure", {si("VO2", 300 * kMlPerMin), si("VCO2", 270 * kMlPerMin)},
               {{"RQ", 0.9}, {"EE", 2132.5248}, {"EE_kJ", 8922.4837632}}),
        // An RQ above 1 has no bound.
        solved("hp_weir_energy_expenditure", {si("VO2", 200 * kMlPerMin), si("VCO2", 250 * kMlPerMin)},
               {{"RQ", 1.25}, {"EE", 1533.168}, {"EE_kJ", 6414.774912}}),
        // EE_kJ from the unrounded EE (from the cleaned EE it would end in ...28).
        solved("hp_weir_energy_expenditure", {si("VO2", 3.16965e-06), si("VCO2", 2.25462e-06)},
               {{"RQ", 0.711315129431}, {"EE", 1294.72131197}, {"EE_kJ", 5417.11396927}}),
        rejected("hp_weir_energy_expenditure", {si("VO2", 0), si("VCO2", 200 * kMlPerMin)}, "VO2 must be positive"),
        rejected("hp_weir_energy_expenditure", {si("VO2", 0), si("VCO2", 0)}, "VO2 must be positive"),
        rejected("hp_weir_energy_expenditure", {si("VO2", 250 * kMlPerMin), si("VCO2", -kMlPerMin)},
                 "VCO2 must be positive"),
        rejected("hp_weir_energy_expenditure", {si("VO2", kInf), si("VCO2", 0)}, "VO2 must be a finite number"),
        rejected("hp_weir_energy_expenditure", {si("VO2", 250 * kMlPerMin), si("VCO2", kNaN)},
                 "VCO2 must be a finite number"),
        // A text where a number belongs is no finite number either.
        rejected("hp_weir_energy_expenditure", {choice("VO2", "250"), si("VCO2", 200 * kMlPerMin)},
                 "VO2 must be a finite number")));

// The first case traced: VO2 is 8 * 3.5 * 70 = 1960 mL/min, the rate is 1960 / 200 = 9.8 kcal/min,
// and 30 minutes give 294 kcal. If the duration were left in seconds, the total would be sixty
// times too large while the other two outputs stayed right, so only kcal guards that conversion.
// The checks run in the order MET, weight, duration, which the case with three bad values shows by
// reporting MET alone.
INSTANTIATE_TEST_SUITE_P(
    Met, MetabolismDispatch,
    ::testing::Values(
        // 1800 s reach the body as 30 min.
        solved("hp_met_energy", {si("MET", 8), si("weight", 70), si("duration", 1800)},
               {{"VO2", 1960.0}, {"kcal_per_min", 9.8}, {"kcal", 294.0}}),
        solved("hp_met_energy", {si("MET", 3.5), si("weight", 60), si("duration", 60 * kMin)},
               {{"VO2", 735.0}, {"kcal_per_min", 3.675}, {"kcal", 220.5}}),
        solved("hp_met_energy", {si("MET", 4.89), si("weight", 60), si("duration", 60 * kMin)},
               {{"VO2", 1026.9}, {"kcal_per_min", 5.1345}, {"kcal", 308.07}}),
        // kcal from the unrounded rate (from the cleaned kcal_per_min it would end in ...62).
        solved("hp_met_energy", {si("MET", 12.07), si("weight", 72.9), si("duration", 6575)},
               {{"VO2", 3079.6605}, {"kcal_per_min", 15.3983025}, {"kcal", 1687.39731563}}),
        rejected("hp_met_energy", {si("MET", 0), si("weight", 70), si("duration", 30 * kMin)}, "MET must be positive"),
        rejected("hp_met_energy", {si("MET", 8), si("weight", 0), si("duration", 30 * kMin)},
                 "weight must be positive"),
        rejected("hp_met_energy", {si("MET", 8), si("weight", 70), si("duration", 0)}, "duration must be positive"),
        rejected("hp_met_energy", {si("MET", -1), si("weight", 0), si("duration", 0)}, "MET must be positive"),
        rejected("hp_met_energy", {choice("MET", "8"), si("weight", 70), si("duration", 1800)},
                 "MET must be a finite number")));

// The amounts arrive in kg and count in grams: 300 * 4 + 70 * 9 + 80 * 4 = 2150 kcal, and 20 g of
// alcohol add 20 * 7 = 140 to make 2290. Zero is allowed for each amount but not for all of them
// together, hence the separate check on the total. That check must come last: with two zeros and a
// negative protein the total is not positive either, yet the expected message names protein.
// Alcohol may be left out, but a given value is checked like the others.
INSTANTIATE_TEST_SUITE_P(
    Atwater, MetabolismDispatch,
    ::testing::Values(
        solved("hp_atwater_energy", {si("carbohydrate", 0.3), si("fat", 0.07), si("protein", 0.08)},
               {{"kcal", 2150.0}, {"kJ", 8995.6}}),
        solved("hp_atwater_energy",
               {si("carbohydrate", 300 * kG), si("fat", 70 * kG), si("protein", 80 * kG), si("alcohol", 20 * kG)},
               {{"kcal", 2290.0}, {"kJ", 9581.36}}),
        // An omitted alcohol is no alcohol.
        solved("hp_atwater_energy",
               {si("carbohydrate", 300 * kG), si("fat", 70 * kG), si("protein", 80 * kG), si("alcohol", 0)},
               {{"kcal", 2150.0}, {"kJ", 8995.6}}),
        // Alcohol alone is enough.
        solved("hp_atwater_energy", {si("carbohydrate", 0), si("fat", 0), si("protein", 0), si("alcohol", 10 * kG)},
               {{"kcal", 70.0}, {"kJ", 292.88}}),
        rejected("hp_atwater_energy", {si("carbohydrate", 0), si("fat", 0), si("protein", 0)},
                 "at least one amount must be positive"),
        rejected("hp_atwater_energy", {si("carbohydrate", 0), si("fat", 0), si("protein", 0), si("alcohol", 0)},
                 "at least one amount must be positive"),
        // A negative amount is refused by its own check before the total is tested.
        rejected("hp_atwater_energy", {si("carbohydrate", 300 * kG), si("fat", -kG), si("protein", 80 * kG)},
                 "fat must be zero or positive"),
        rejected("hp_atwater_energy", {si("carbohydrate", -kG), si("fat", -kG), si("protein", 0)},
                 "carbohydrate must be zero or positive"),
        rejected("hp_atwater_energy", {si("carbohydrate", 0), si("fat", 0), si("protein", -kG)},
                 "protein must be zero or positive"),
        rejected("hp_atwater_energy",
                 {si("carbohydrate", 300 * kG), si("fat", 70 * kG), si("protein", 80 * kG), si("alcohol", -5 * kG)},
                 "alcohol must be zero or positive"),
        rejected("hp_atwater_energy",
                 {si("carbohydrate", 300 * kG), si("fat", 70 * kG), si("protein", 80 * kG), si("alcohol", kInf)},
                 "alcohol must be a finite number")));

// The heights arrive in metres and count in centimetres. The first case is 66.473 + 13.7516 * 70 +
// 5.0033 * 175 - 6.755 * 30 = 1702.0125 kcal a day. At 18 instead of 30 the same man gets 12 *
// 6.755 = 81.06 more, which is 1783.0725. Sex and version each choose another set of coefficients,
// so the four combinations have a solved case each. Both words must match exactly: "Male" is
// refused. Adulthood is tested last, so age 10 with a wrong version reports the version.
INSTANTIATE_TEST_SUITE_P(
    HarrisBenedict, MetabolismDispatch,
    ::testing::Values(
        solved("hp_bmr_harris_benedict",
               {si("weight", 70), si("height", 1.75), si("age", 30), choice("sex", "male"),
                choice("version", "original")},
               {{"BMR", 1702.0125}, {"BMR_kJ", 7121.2203}}),
        solved("hp_bmr_harris_benedict",
               {si("weight", 70), si("height", 175 * kCm), si("age", 30), choice("sex", "male"),
                choice("version", "revised")},
               {{"BMR", 1695.667}, {"BMR_kJ", 7094.670728}}),
        solved("hp_bmr_harris_benedict",
               {si("weight", 60), si("height", 165 * kCm), si("age", 40), choice("sex", "female"),
                choice("version", "original")},
               {{"BMR", 1347.0595}, {"BMR_kJ", 5636.096948}}),
        solved("hp_bmr_harris_benedict",
               {si("weight", 60), si("height", 165 * kCm), si("age", 40), choice("sex", "female"),
                choice("version", "revised")},
               {{"BMR", 1340.383}, {"BMR_kJ", 5608.162472}}),
        // 18 is adult; no upper age; a negative result is returned as it is.
        solved("hp_bmr_harris_benedict",
               {si("weight", 70), si("height", 175 * kCm), si("age", 18), choice("sex", "male"),
                choice("version", "original")},
               {{"BMR", 1783.0725}, {"BMR_kJ", 7460.37534}}),
        solved("hp_bmr_harris_benedict",
               {si("weight", 1), si("height", 1 * kCm), si("age", 200), choice("sex", "female"),
                choice("version", "original")},
               {{"BMR", -268.6115}, {"BMR_kJ", -1123.870516}}),
        rejected("hp_bmr_harris_benedict",
                 {si("weight", 70), si("height", 175 * kCm), si("age", 10), choice("sex", "male"),
                  choice("version", "original")},
                 "the equations are for adults"),
        rejected("hp_bmr_harris_benedict",
                 {si("weight", 70), si("height", 175 * kCm), si("age", 17.999), choice("sex", "male"),
                  choice("version", "original")},
                 "the equations are for adults"),
        // The checks in order: weight, height, age, sex, version, then adulthood.
        rejected("hp_bmr_harris_benedict",
                 {si("weight", 0), si("height", 0), si("age", 10), choice("sex", "x"), choice("version", "x")},
                 "weight must be positive"),
        rejected("hp_bmr_harris_benedict",
                 {si("weight", 70), si("height", -kCm), si("age", kNaN), choice("sex", "x"), choice("version", "x")},
                 "height must be positive"),
        rejected("hp_bmr_harris_benedict",
                 {si("weight", 70), si("height", 175 * kCm), si("age", kInf), choice("sex", "x"),
                  choice("version", "x")},
                 "age must be a finite number"),
        rejected("hp_bmr_harris_benedict",
                 {si("weight", 70), si("height", 175 * kCm), si("age", 10), choice("sex", "Male"),
                  choice("version", "1984")},
                 "sex must be female or male"),
        rejected("hp_bmr_harris_benedict",
                 {si("weight", 70), si("height", 175 * kCm), si("age", 10), choice("sex", "male"),
                  choice("version", "1984")},
                 "version must be original (1919) or revised (1984)"),
        // A sex or version that is no text at all.
        rejected("hp_bmr_harris_benedict",
                 {si("weight", 70), si("height", 175 * kCm), si("age", 30), si("sex", 1),
                  choice("version", "original")},
                 "sex must be female or male"),
        rejected("hp_bmr_harris_benedict",
                 {si("weight", 70), si("height", 175 * kCm), si("age", 30), choice("sex", "female"),
                  si("version", 1984)},
                 "version must be original (1919) or revised (1984)")));

INSTANTIATE_TEST_SUITE_P(
    MifflinStJeor, MetabolismDispatch,
    ::testing::Values(
        solved("hp_bmr_mifflin_st_jeor", {si("weight", 70), si("height", 1.75), si("age", 30), choice("sex", "male")},
               {{"REE", 1648.75}, {"REE_kJ", 6898.37}}),
        solved("hp_bmr_mifflin_st_jeor",
               {si("weight", 60), si("height", 165 * kCm), si("age", 40), choice("sex", "female")},
               {{"REE", 1270.25}, {"REE_kJ", 5314.726}}),
        rejected("hp_bmr_mifflin_st_jeor",
                 {si("weight", 0), si("height", 175 * kCm), si("age", 30), choice("sex", "male")},
                 "weight must be positive"),
        rejected("hp_bmr_mifflin_st_jeor",
                 {si("weight", 70), si("height", 175 * kCm), si("age", 17.5), choice("sex", "male")},
                 "the equation is for adults"),
        rejected("hp_bmr_mifflin_st_jeor",
                 {si("weight", 70), si("height", 175 * kCm), si("age", 10), choice("sex", "other")},
                 "sex must be female or male")));

// The lean mass is 70 * (1 - 0.2) = 56 kg, and BMR is 370 + 21.6 * 56 = 1579.6 kcal a day. The
// lower bound of the fraction is included and the upper one is not: 0 solves, while 1, which would
// leave no lean mass, is refused. The message does not show this, and the intensity of the heart
// rate suite accepts 1 under the same wording, so the two range checks cannot be merged. The last
// case has two bad values and shows that weight is checked first.
INSTANTIATE_TEST_SUITE_P(
    KatchMcArdle, MetabolismDispatch,
    ::testing::Values(
        solved("hp_bmr_katch_mcardle", {si("weight", 70), si("body_fat", 0.2)}, {{"LBM", 56.0}, {"BMR", 1579.6}}),
        solved("hp_bmr_katch_mcardle", {si("weight", 80), si("body_fat", 0.25)}, {{"LBM", 60.0}, {"BMR", 1666.0}}),
        // No body fat: the lean mass is the weight.
        solved("hp_bmr_katch_mcardle", {si("weight", 70), si("body_fat", 0)}, {{"LBM", 70.0}, {"BMR", 1882.0}}),
        rejected("hp_bmr_katch_mcardle", {si("weight", 70), si("body_fat", 1)},
                 "body_fat must be a fraction between 0 and 1"),
        rejected("hp_bmr_katch_mcardle", {si("weight", 70), si("body_fat", -0.01)},
                 "body_fat must be a fraction between 0 and 1"),
        // A percentage is not a fraction.
        rejected("hp_bmr_katch_mcardle", {si("weight", 70), si("body_fat", 20)},
                 "body_fat must be a fraction between 0 and 1"),
        rejected("hp_bmr_katch_mcardle", {si("weight", 70), si("body_fat", kNaN)}, "body_fat must be a finite number"),
        rejected("hp_bmr_katch_mcardle", {si("weight", -70), si("body_fat", 1)}, "weight must be positive")));

// The first case traced: HRmax is 220 - 40 = 180, the Tanaka value is 208 - 0.7 * 40 = 180, HRR is
// 180 - 60 = 120, and the target is 60 + 0.7 * 120 = 144. The two maxima agree only at age 40, so
// the cases at other ages are the ones that tell them apart. The resting rate must be strictly
// below HRmax: 179 solves with a reserve of 1, while 180 is refused. A negative age gets the range
// message, not one about being positive.
INSTANTIATE_TEST_SUITE_P(
    HeartRateReserve, MetabolismDispatch,
    ::testing::Values(
        solved("hp_heart_rate_reserve", {si("age", 40), si("HR_rest", 60), si("intensity", 0.7)},
               {{"HRmax", 180.0}, {"HRmax_Tanaka", 180.0}, {"HRR", 120.0}, {"target", 144.0}}),
        solved("hp_heart_rate_reserve", {si("age", 55), si("HR_rest", 65), si("intensity", 0.6)},
               {{"HRmax", 165.0}, {"HRmax_Tanaka", 169.5}, {"HRR", 100.0}, {"target", 125.0}}),
        solved("hp_heart_rate_reserve", {si("age", 55), si("HR_rest", 65), si("intensity", 0.92)},
               {{"HRmax", 165.0}, {"HRmax_Tanaka", 169.5}, {"HRR", 100.0}, {"target", 157.0}}),
        // Both age bounds, and the intensity bounds, are included.
        solved("hp_heart_rate_reserve", {si("age", 100), si("HR_rest", 60), si("intensity", 0.5)},
               {{"HRmax", 120.0}, {"HRmax_Tanaka", 138.0}, {"HRR", 60.0}, {"target", 90.0}}),
        solved("hp_heart_rate_reserve", {si("age", 5), si("HR_rest", 60), si("intensity", 0.5)},
               {{"HRmax", 215.0}, {"HRmax_Tanaka", 204.5}, {"HRR", 155.0}, {"target", 137.5}}),
        solved("hp_heart_rate_reserve", {si("age", 40), si("HR_rest", 60), si("intensity", 0)},
               {{"HRmax", 180.0}, {"HRmax_Tanaka", 180.0}, {"HRR", 120.0}, {"target", 60.0}}),
        solved("hp_heart_rate_reserve", {si("age", 40), si("HR_rest", 60), si("intensity", 1)},
               {{"HRmax", 180.0}, {"HRmax_Tanaka", 180.0}, {"HRR", 120.0}, {"target", 180.0}}),
        solved("hp_heart_rate_reserve", {si("age", 40), si("HR_rest", 179), si("intensity", 0.5)},
               {{"HRmax", 180.0}, {"HRmax_Tanaka", 180.0}, {"HRR", 1.0}, {"target", 179.5}}),
        // Only the Fox maximum bounds the resting rate: Tanaka's 194 does not.
        solved("hp_heart_rate_reserve", {si("age", 20), si("HR_rest", 195), si("intensity", 0.5)},
               {{"HRmax", 200.0}, {"HRmax_Tanaka", 194.0}, {"HRR", 5.0}, {"target", 197.5}}),
        rejected("hp_heart_rate_reserve", {si("age", 40), si("HR_rest", 180), si("intensity", 0.5)},
                 "the resting heart rate must be below the estimated maximum"),
        // 150 % read as the fraction 1.5.
        rejected("hp_heart_rate_reserve", {si("age", 40), si("HR_rest", 60), si("intensity", 1.5)},
                 "intensity must be a fraction between 0 and 1"),
        rejected("hp_heart_rate_reserve", {si("age", 40), si("HR_rest", 60), si("intensity", -0.1)},
                 "intensity must be a fraction between 0 and 1"),
        rejected("hp_heart_rate_reserve", {si("age", 4.5), si("HR_rest", 60), si("intensity", 0.5)},
                 "age must be between 5 and 100"),
        rejected("hp_heart_rate_reserve", {si("age", 100.5), si("HR_rest", 60), si("intensity", 0.5)},
                 "age must be between 5 and 100"),
        rejected("hp_heart_rate_reserve", {si("age", -40), si("HR_rest", 60), si("intensity", 0.5)},
                 "age must be between 5 and 100"),
        // The input checks come before the age range.
        rejected("hp_heart_rate_reserve", {si("age", 200), si("HR_rest", 0), si("intensity", 0.5)},
                 "HR_rest must be positive"),
        rejected("hp_heart_rate_reserve", {si("age", 200), si("HR_rest", 60), si("intensity", 2)},
                 "intensity must be a fraction between 0 and 1"),
        rejected("hp_heart_rate_reserve", {si("age", kNaN), si("HR_rest", 0), si("intensity", 2)},
                 "age must be a finite number")));

// Volumes and times are turned into litres and hours: k is 5 / 50 = 0.1 per hour, the half-life is
// ln 2 / 0.1 = 6.9314718056 h, and after 12 h the fraction left is exp(-0.1 * 12) =
// 0.301194211912. At a time of exactly one half-life it is 0.5. The number of outputs depends on
// whether t was given, not on its value, so a test for zero in place of a test for presence would
// drop the fraction at t = 0. The checks run in the order CL, Vd, t, as the cases with two bad
// values show.
INSTANTIATE_TEST_SUITE_P(
    Elimination, MetabolismDispatch,
    ::testing::Values(
        // The worked example: 1.38889e-06 m^3/s is a little above 5 L/h.
        solved("hp_elimination_half_life", {si("CL", 1.38889e-06), si("Vd", 0.05), si("t", 43200)},
               {{"k", 0.10000008}, {"half_life", 6.93146626043}, {"fraction_remaining", 0.301193922766}}),
        solved("hp_elimination_half_life", {si("CL", 5 * kLPerH), si("Vd", 50 * kL), si("t", 12 * kH)},
               {{"k", 0.1}, {"half_life", 6.9314718056}, {"fraction_remaining", 0.301194211912}}),
        solved("hp_elimination_half_life", {si("CL", 3 * kLPerH), si("Vd", 40 * kL), si("t", 24 * kH)},
               {{"k", 0.075}, {"half_life", 9.24196240747}, {"fraction_remaining", 0.165298888222}}),
        // Without t there is no fraction; t = 0 counts as given.
        solved("hp_elimination_half_life", {si("CL", 5 * kLPerH), si("Vd", 50 * kL)},
               {{"k", 0.1}, {"half_life", 6.9314718056}}),
        solved("hp_elimination_half_life", {si("CL", 5 * kLPerH), si("Vd", 50 * kL), si("t", 0)},
               {{"k", 0.1}, {"half_life", 6.9314718056}, {"fraction_remaining", 1.0}}),
        solved("hp_elimination_half_life", {si("CL", 5 * kLPerH), si("Vd", 50 * kL), si("t", 6.931471805599453 * kH)},
               {{"k", 0.1}, {"half_life", 6.9314718056}, {"fraction_remaining", 0.5}}),
        // The half-life from the unrounded k (from the cleaned k it would end in ...33).
        solved("hp_elimination_half_life", {si("CL", 4.17 * kLPerH), si("Vd", 18.2 * kL)},
               {{"k", 0.229120879121}, {"half_life", 3.02524668734}}),
        rejected("hp_elimination_half_life", {si("CL", 0), si("Vd", 50 * kL), si("t", 12 * kH)}, "CL must be positive"),
        rejected("hp_elimination_half_life", {si("CL", 0), si("Vd", 50 * kL), si("t", -1)}, "CL must be positive"),
        rejected("hp_elimination_half_life", {si("CL", 5 * kLPerH), si("Vd", 0), si("t", -1)}, "Vd must be positive"),
        rejected("hp_elimination_half_life", {si("CL", 5 * kLPerH), si("Vd", 50 * kL), si("t", -1)},
                 "t must be zero or positive"),
        rejected("hp_elimination_half_life", {si("CL", 5 * kLPerH), si("Vd", 50 * kL), si("t", kInf)},
                 "t must be a finite number")));

// The engine answers a missing required input before the call; a caller that
// skips that step gets no answer, never a rejection. A clearance so small
// against its volume that k underflows to 0.0 ends the half-life's division
// with ZeroDivision: no answer, not a rejection.
TEST(MetabolismDispatchNoAnswer, MissingInputsAndRuntimeErrors) {
  // Each of the eight procedures appears once with one required input left out: VO2, MET,
  // carbohydrate, version, sex, weight, age and CL in turn. Alcohol and t are optional and would
  // not serve here, since the suites above solve without them. The last case is complete and
  // passes the positivity checks, but 1e-300 / 1e300 would be 1e-600, far below the smallest
  // double of about 4.9e-324, so k becomes exactly 0.0.
  const std::pair<const char*, InputMap> cases[] = {
      {"hp_weir_energy_expenditure", {si("VCO2", 200 * kMlPerMin)}},
      {"hp_met_energy", {si("weight", 70), si("duration", 1800)}},
      {"hp_atwater_energy", {si("fat", 0.07), si("protein", 0.08), si("alcohol", 0.02)}},
      {"hp_bmr_harris_benedict", {si("weight", 70), si("height", 1.75), si("age", 30), choice("sex", "male")}},
      {"hp_bmr_mifflin_st_jeor", {si("weight", 70), si("height", 1.75), si("age", 30)}},
      {"hp_bmr_katch_mcardle", {si("body_fat", 0.2)}},
      {"hp_heart_rate_reserve", {si("HR_rest", 60), si("intensity", 0.7)}},
      {"hp_elimination_half_life", {si("Vd", 50 * kL), si("t", 12 * kH)}},
      {"hp_elimination_half_life", {si("CL", 1e-300), si("Vd", 1e300)}},
  };
  for (const auto& [key, inputs] : cases) {
    // Calls the dispatcher directly, because the engine would stop the incomplete inputs before
    // they got this far.
    const ProcedureOutcome outcome = dispatch_procedure(key, inputs);
    // The alternative itself is tested, so a rejection fails here whatever its message says. The
    // loop goes on after a failure and prints the key; the last two cases share one, so the key
    // alone does not tell them apart.
    EXPECT_TRUE(std::holds_alternative<ProcedureNoAnswer>(outcome)) << key;
  }
}

}  // namespace
}  // namespace dwem
