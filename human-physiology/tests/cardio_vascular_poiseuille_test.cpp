// Tests of the laminar-flow procedures (Poiseuille flow and resistance, the
// Reynolds number of a vessel, mean velocity by continuity): the shared tube
// resistance, then through the dispatcher with SI inputs (cleaned outputs in
// order, the self-check residual, rejections in the order of the checks, no
// answer for arithmetic out of range or a missing input), and end to end
// through solve_capability with the documented requests. Expected values come
// from the same operations on Python floats, rounded as clean_outputs rounds.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cardiovascular/vascular.h"
#include "coerce/coerce.h"
#include "dispatch_cases.h"
#include "engine/solve.h"
#include "lib.h"
#include "procedures.h"
#include "py/builtins.h"

namespace dwem {
namespace {

using testing::Named;
using testing::RejectedCase;
using testing::SolvedCase;
using testing::number_of;
using testing::outputs_of;
using testing::si_inputs;

// NaN fails every ordered comparison, so a check such as "not positive" alone could let it
// through. The rows that use it expect the message about a finite number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// SI sizes of the units the requests are written in.
constexpr double kPaPerMmHg = 133.322387415;
// One litre per minute in m^3/s: 0.001 m^3 divided by 60 s.
constexpr double kLPerMin = 1.6666666666666667e-05;
constexpr double kCm = 0.01;
constexpr double kMm = 0.001;
// Centimetres per second in m/s, equal in value to kCm but kept apart so that a row shows which
// quantity it scales.
constexpr double kCmPerS = 0.01;
// A square centimetre is 0.01 m times 0.01 m, so 4 * kCm2 is 0.0004 m^2.
constexpr double kCm2 = 0.0001;

// The unrounded resistance that both Poiseuille procedures start from: the
// products in their defined order give this double exactly.
TEST(TubeResistance, UnroundedInWorkingUnits) {
  // The arguments are in cP, cm and mm, not in SI. By hand, 8 * 0.0035 * 0.1 / (pi * 0.002^4) is
  // about 5.57e7 Pa s/m^3.
  const PyResult R = tube_resistance(py_float_new(3.5), py_float_new(10.0), py_float_new(2.0));
  ASSERT_TRUE(R.ok());
  ASSERT_TRUE(R->is(Kind::Float));
  // Compared exactly, not within a tolerance. Regrouping the factors could move the last digits,
  // and the cleaned 55704230.0822 in the tests below would hide such a change.
  EXPECT_EQ(R->as_float(), 55704230.08216336);
}

// Shared by two instantiations, one for the Poiseuille rows and one for the Reynolds and velocity
// rows, so a new case needs only a new row.
class PoiseuilleSolved : public ::testing::TestWithParam<SolvedCase> {};

// Goes through the dispatcher without the engine's coercion: the inputs are already plain numbers
// in the units the procedures take.
TEST_P(PoiseuilleSolved, GivesCleanedOutputsInOrderWithZeroResidual) {
  const SolvedCase& c = GetParam();
  const ProcedureOutcome outcome = dispatch_procedure(c.key, si_inputs(c.inputs));
  // get_if gives null when the outcome is a rejection or no answer; the assertion then stops the
  // case before the pointer is used.
  const auto* solved = std::get_if<ProcedureSolved>(&outcome);
  ASSERT_NE(solved, nullptr);
  EXPECT_EQ(outputs_of(*solved), c.outputs);
  // The residual must be exactly zero; a merely small one counts as a failure.
  EXPECT_EQ(solved->residual, 0.0);
}

// Lengths and pressures are in SI, but eta stays in cP, so 3.5 is passed as 3.5. In the first row
// Q = 1333.22 Pa / 5.57e7 = 2.393e-5 m^3/s, given as 23.93 mL/s and, times 60, as 1436 mL/min.
// Divided by pi * 0.002^2 it gives 1.9046 m/s, reported as 190.46 cm/s. R_mmHg is the same
// resistance per mL/min: 5.57e7 / 133.322 / 1e6 / 60 = 0.00696.
INSTANTIATE_TEST_SUITE_P(
    Poiseuille, PoiseuilleSolved,
    ::testing::Values(
        // tau_wall equals dP r / (2 L) in SI.
        SolvedCase{"hp_poiseuille_flow",
                   {{"dP", 10 * kPaPerMmHg}, {"eta", 3.5}, {"L", 0.1}, {"r", 0.002}},
                   {{"Q", 23.9339790207}, {"Q_mL_min", 1436.03874124}, {"v_mean", 190.46055345},
                    {"tau_wall", 13.3322387415}}},
        SolvedCase{"hp_poiseuille_flow",
                   {{"dP", 5 * kPaPerMmHg}, {"eta", 3}, {"L", 2 * kCm}, {"r", 1 * kMm}},
                   {{"Q", 4.36296492565}, {"Q_mL_min", 261.777895539}, {"v_mean", 138.877486891},
                    {"tau_wall", 16.6652984269}}},
        SolvedCase{"hp_poiseuille_flow",
                   {{"dP", 100 * kPaPerMmHg}, {"eta", 4}, {"L", 5 * kCm}, {"r", 0.5 * kMm}},
                   {{"Q", 1.63611184712}, {"Q_mL_min", 98.166710827}, {"v_mean", 208.316230336},
                    {"tau_wall", 66.6611937075}}},
        // The structured example, rounded to 6 digits in SI.
        SolvedCase{"hp_poiseuille_flow",
                   {{"dP", 1333.22}, {"eta", 3.5}, {"L", 0.1}, {"r", 0.002}},
                   {{"Q", 23.9339094721}, {"Q_mL_min", 1436.03456833}, {"v_mean", 190.46}, {"tau_wall", 13.3322}}},
        SolvedCase{"hp_poiseuille_resistance",
                   {{"eta", 3.5}, {"L", 0.1}, {"r", 0.002}},
                   {{"R", 55704230.0822}, {"R_mmHg", 0.00696360043278}}},
        SolvedCase{"hp_poiseuille_resistance",
                   {{"eta", 4}, {"L", 5 * kCm}, {"r", 1.5 * kMm}},
                   {{"R", 100601643.041}, {"R_mmHg", 0.0125762378186}}},
        SolvedCase{"hp_poiseuille_resistance",
                   {{"eta", 1}, {"L", 1 * kCm}, {"r", 1 * kMm}},
                   {{"R", 25464790.8947}, {"R_mmHg", 0.00318336019784}}}));

// First row: 1060 * 0.3 * 0.025 / 0.0035 = 2271.43, and the critical velocity is 2000 * 0.0035 /
// (1060 * 0.025) = 0.264 m/s, reported in cm/s. The third row feeds that velocity back with only
// 12 digits, and the cleaning still brings Re to 2000. For the mean velocity, 8.333e-5 m^3/s over
// 0.0004 m^2 is 0.2083 m/s, or 20.83 cm/s.
INSTANTIATE_TEST_SUITE_P(
    ReynoldsVelocity, PoiseuilleSolved,
    ::testing::Values(
        SolvedCase{"hp_vessel_reynolds",
                   {{"rho", 1060}, {"v", 0.3}, {"D", 0.025}, {"eta", 3.5}},
                   {{"Re", 2271.42857143}, {"v_critical", 26.4150943396}}},
        SolvedCase{"hp_vessel_reynolds",
                   {{"rho", 1050}, {"v", 5 * kCmPerS}, {"D", 4 * kMm}, {"eta", 4}},
                   {{"Re", 52.5}, {"v_critical", 190.476190476}}},
        // At the critical velocity Re is the laminar limit.
        SolvedCase{"hp_vessel_reynolds",
                   {{"rho", 1060}, {"v", 26.4150943396 * kCmPerS}, {"D", 0.025}, {"eta", 3.5}},
                   {{"Re", 2000.0}, {"v_critical", 26.4150943396}}},
        SolvedCase{"hp_blood_velocity_area", {{"Q", 5 * kLPerMin}, {"A", 4 * kCm2}}, {{"v", 20.8333333333}}},
        SolvedCase{"hp_blood_velocity_area", {{"Q", 5 * kLPerMin}, {"A", 3000 * kCm2}}, {{"v", 0.0277777777778}}},
        SolvedCase{"hp_blood_velocity_area", {{"Q", 8.33333e-05}, {"A", 0.0004}}, {{"v", 20.833325}}}));

// Kept apart from the solved fixture because its rows carry a message in place of outputs.
class PoiseuilleRejected : public ::testing::TestWithParam<RejectedCase> {};

TEST_P(PoiseuilleRejected, RejectsWithTheFirstFailingCheck) {
  const RejectedCase& c = GetParam();
  const ProcedureOutcome outcome = dispatch_procedure(c.key, si_inputs(c.inputs));
  const auto* rejected = std::get_if<ProcedureRejected>(&outcome);
  ASSERT_NE(rejected, nullptr);
  // The dispatcher gives the bare sentence. The capability's title in front and the full stop at
  // the end appear only in the end-to-end requests.
  EXPECT_EQ(rejected->message, c.message);
}

// Valid baselines, each equal to a solved row above. The rejection rows change one or two values
// of them, so the changed values are the only possible cause of the refusal.
const std::vector<Named> kFlow = {{"dP", 10 * kPaPerMmHg}, {"eta", 3.5}, {"L", 0.1}, {"r", 0.002}};
const std::vector<Named> kResistance = {{"eta", 3.5}, {"L", 0.1}, {"r", 0.002}};
const std::vector<Named> kReynolds = {{"rho", 1060}, {"v", 0.3}, {"D", 0.025}, {"eta", 3.5}};
const std::vector<Named> kVelocity = {{"Q", 5 * kLPerMin}, {"A", 4 * kCm2}};

// Takes the inputs by value, so the shared baselines stay unchanged. A change whose name matches
// no input is silently ignored: with a misspelt name the case runs on valid inputs and the
// rejection test fails.
std::vector<Named> with(std::vector<Named> inputs, const std::vector<Named>& changes) {
  for (const Named& change : changes)
    for (Named& in : inputs)
      if (in.name == change.name) in.value = change.value;
  return inputs;
}

// Rows with two bad values fix the order of the checks: with dP = 0 and eta = -1 the message is
// about dP, and with L = 0 and r = 0 it is about L. For a single input, finiteness comes before
// sign, since r = -infinity is reported as not finite rather than as not positive.
INSTANTIATE_TEST_SUITE_P(
    Poiseuille, PoiseuilleRejected,
    ::testing::Values(
        RejectedCase{"hp_poiseuille_flow", with(kFlow, {{"dP", 0}}), "dP must be positive"},
        RejectedCase{"hp_poiseuille_flow", with(kFlow, {{"dP", 0}, {"eta", -1}}), "dP must be positive"},
        RejectedCase{"hp_poiseuille_flow", with(kFlow, {{"dP", kInf}}), "dP must be a finite number"},
        // eta has no declared bounds: a negative viscosity reaches the body.
        RejectedCase{"hp_poiseuille_flow", with(kFlow, {{"eta", -3.5}}), "eta must be positive"},
        RejectedCase{"hp_poiseuille_flow", with(kFlow, {{"eta", kNaN}}), "eta must be a finite number"},
        RejectedCase{"hp_poiseuille_flow", with(kFlow, {{"L", 0}, {"r", 0}}), "L must be positive"},
        RejectedCase{"hp_poiseuille_flow", with(kFlow, {{"r", 0}}), "r must be positive"},
        RejectedCase{"hp_poiseuille_flow", with(kFlow, {{"r", -kInf}}), "r must be a finite number"},
        RejectedCase{"hp_poiseuille_resistance", with(kResistance, {{"eta", 0}}), "eta must be positive"},
        RejectedCase{"hp_poiseuille_resistance", with(kResistance, {{"L", -0.1}}), "L must be positive"},
        RejectedCase{"hp_poiseuille_resistance", with(kResistance, {{"r", 0}}), "r must be positive"},
        RejectedCase{"hp_poiseuille_resistance", with(kResistance, {{"r", kNaN}}), "r must be a finite number"}));

// The pairs show that rho is checked before D and Q before A. A velocity of -0.3 is refused too,
// so the direction of flow cannot be expressed by a sign.
INSTANTIATE_TEST_SUITE_P(
    ReynoldsVelocity, PoiseuilleRejected,
    ::testing::Values(
        RejectedCase{"hp_vessel_reynolds", with(kReynolds, {{"rho", 0}, {"D", 0}}), "rho must be positive"},
        RejectedCase{"hp_vessel_reynolds", with(kReynolds, {{"v", -0.3}}), "v must be positive"},
        RejectedCase{"hp_vessel_reynolds", with(kReynolds, {{"D", 0}}), "D must be positive"},
        RejectedCase{"hp_vessel_reynolds", with(kReynolds, {{"eta", 0}}), "eta must be positive"},
        RejectedCase{"hp_vessel_reynolds", with(kReynolds, {{"eta", kInf}}), "eta must be a finite number"},
        RejectedCase{"hp_blood_velocity_area", with(kVelocity, {{"Q", 0}, {"A", 0}}), "Q must be positive"},
        RejectedCase{"hp_blood_velocity_area", with(kVelocity, {{"A", 0}}), "A must be positive"},
        RejectedCase{"hp_blood_velocity_area", with(kVelocity, {{"A", kNaN}}), "A must be a finite number"}));

// Positive inputs so extreme that r^4 rounds to zero (a division by zero) or
// exceeds the doubles (Overflow) are errors of the arithmetic, not of the
// inputs; so is an adapter called without one of its inputs (a Key error).
TEST(PoiseuilleNoAnswer, ArithmeticOutOfRangeAndMissingInputs) {
  // With r in metres, 1e-83 to the fourth power is 1e-332, below the smallest double of about
  // 4.9e-324, and 1e78 gives 1e312, above the largest of about 1.8e308. The last four rows each
  // leave out one input: dP, eta, rho and A.
  const std::pair<const char*, std::vector<Named>> cases[] = {
      {"hp_poiseuille_resistance", with(kResistance, {{"r", 1e-83}})},
      {"hp_poiseuille_flow", with(kFlow, {{"r", 1e-83}})},
      {"hp_poiseuille_resistance", with(kResistance, {{"r", 1e78}})},
      {"hp_poiseuille_flow", {{"eta", 3.5}, {"L", 0.1}, {"r", 0.002}}},
      {"hp_poiseuille_resistance", {{"L", 0.1}, {"r", 0.002}}},
      {"hp_vessel_reynolds", {{"v", 0.3}, {"D", 0.025}, {"eta", 3.5}}},
      {"hp_blood_velocity_area", {{"Q", 5 * kLPerMin}}},
  };
  for (const auto& [key, inputs] : cases) {
    const ProcedureOutcome outcome = dispatch_procedure(key, si_inputs(inputs));
    // A rejection would fail here as well: the outcome must not blame an input. The key is printed
    // because the loop has no other label for its cases.
    EXPECT_TRUE(std::holds_alternative<ProcedureNoAnswer>(outcome)) << key;
  }
}

// --- End to end on the registered model, with the documented requests.

using testing::Request;
using testing::expect_documented_answer;
using testing::n;
using testing::q;
using testing::x;

// Unlike the fixtures above, its rows go through solve_capability, so units, missing inputs and
// the full wording of messages are covered too.
class PoiseuilleRequest : public ::testing::TestWithParam<Request> {};

TEST_P(PoiseuilleRequest, AnswersAsDocumented) {
  expect_documented_answer(GetParam());
}

// Each row holds the key, the inputs as a user gives them, the outcome, the message and the
// outputs. Solved rows have an empty message, the others have no outputs. A missing dP gives
// NEEDS_INPUT here, while the dispatcher alone gives no answer for it. The refusal is the
// capability's title, a colon, the sentence of the body and a full stop.
INSTANTIATE_TEST_SUITE_P(
    Poiseuille, PoiseuilleRequest,
    ::testing::Values(
        Request{"hp_poiseuille_flow",
                {{"dP", q("10 mmHg")}, {"eta", x(3.5)}, {"L", q("10 cm")}, {"r", q("2 mm")}},
                "SOLVED",
                "",
                {{"Q", 23.9339790207}, {"Q_mL_min", 1436.03874124}, {"v_mean", 190.46055345},
                 {"tau_wall", 13.3322387415}}},
        Request{"hp_poiseuille_flow",
                {{"dP", q("5 mmHg")}, {"eta", x(3)}, {"L", q("2 cm")}, {"r", q("1 mm")}},
                "SOLVED",
                "",
                {{"Q", 4.36296492565}, {"Q_mL_min", 261.777895539}, {"v_mean", 138.877486891},
                 {"tau_wall", 16.6652984269}}},
        Request{"hp_poiseuille_flow",
                {{"eta", x(3.5)}, {"L", q("10 cm")}, {"r", q("2 mm")}},
                "NEEDS_INPUT",
                "hp_poiseuille_flow needs dP (pressure drop along the vessel (e.g. in mmHg)). Example: "
                "solve('hp_poiseuille_flow', dP='1333.22 Pa', eta=3.5, L='0.1 m', r='0.002 m').",
                {}},
        Request{"hp_poiseuille_flow",
                {{"dP", q("10 mmHg")}, {"eta", x(-3.5)}, {"L", q("10 cm")}, {"r", q("2 mm")}},
                "INVALID_INPUT",
                "Poiseuille flow, mean velocity and wall shear stress in a vessel: eta must be positive.",
                {}},
        Request{"hp_poiseuille_resistance",
                {{"eta", x(3.5)}, {"L", q("10 cm")}, {"r", q("2 mm")}},
                "SOLVED",
                "",
                {{"R", 55704230.0822}, {"R_mmHg", 0.00696360043278}}},
        Request{"hp_poiseuille_resistance",
                {{"eta", x(4)}, {"L", q("5 cm")}, {"r", q("1.5 mm")}},
                "SOLVED",
                "",
                {{"R", 100601643.041}, {"R_mmHg", 0.0125762378186}}},
        Request{"hp_poiseuille_resistance",
                {{"L", q("10 cm")}, {"r", q("2 mm")}},
                "NEEDS_INPUT",
                "hp_poiseuille_resistance needs eta (blood viscosity in cP (mPa s)). Example: "
                "solve('hp_poiseuille_resistance', eta=3.5, L='0.1 m', r='0.002 m').",
                {}},
        Request{"hp_poiseuille_resistance",
                {{"eta", x(3.5)}, {"L", q("10 cm")}, {"r", q("0 mm")}},
                "INVALID_INPUT",
                "Poiseuille resistance of a blood vessel: r must be positive.",
                {}}));

INSTANTIATE_TEST_SUITE_P(
    ReynoldsVelocity, PoiseuilleRequest,
    ::testing::Values(
        Request{"hp_vessel_reynolds",
                {{"rho", q("1060 kg/m^3")}, {"v", q("30 cm/s")}, {"D", q("25 mm")}, {"eta", x(3.5)}},
                "SOLVED",
                "",
                {{"Re", 2271.42857143}, {"v_critical", 26.4150943396}}},
        Request{"hp_vessel_reynolds",
                {{"rho", q("1050 kg/m^3")}, {"v", q("5 cm/s")}, {"D", q("4 mm")}, {"eta", x(4)}},
                "SOLVED",
                "",
                {{"Re", 52.5}, {"v_critical", 190.476190476}}},
        Request{"hp_vessel_reynolds",
                {{"v", q("30 cm/s")}, {"D", q("25 mm")}, {"eta", x(3.5)}},
                "NEEDS_INPUT",
                "hp_vessel_reynolds needs rho (blood density (e.g. in kg/m^3)). Example: "
                "solve('hp_vessel_reynolds', rho='1060 kg/m^3', v='0.3 m/s', D='0.025 m', eta=3.5).",
                {}},
        Request{"hp_vessel_reynolds",
                {{"rho", q("1060 kg/m^3")}, {"v", q("30 cm/s")}, {"D", q("0 mm")}, {"eta", x(3.5)}},
                "INVALID_INPUT",
                "Reynolds number of blood flow in a vessel: D must be positive.",
                {}},
        Request{"hp_blood_velocity_area",
                {{"Q", q("5 L/min")}, {"A", q("4 cm^2")}},
                "SOLVED",
                "",
                {{"v", 20.8333333333}}},
        Request{"hp_blood_velocity_area",
                {{"Q", q("5 L/min")}, {"A", q("3000 cm^2")}},
                "SOLVED",
                "",
                {{"v", 0.0277777777778}}},
        Request{"hp_blood_velocity_area",
                {{"A", q("4 cm^2")}},
                "NEEDS_INPUT",
                "hp_blood_velocity_area needs Q (flow (e.g. in L/min)). Example: "
                "solve('hp_blood_velocity_area', Q='8.33333e-05 m^3/s', A='0.0004 m^2').",
                {}},
        Request{"hp_blood_velocity_area",
                {{"Q", q("5 L/min")}, {"A", q("0 cm^2")}},
                "INVALID_INPUT",
                "Mean blood velocity from flow and total cross-sectional area: A must be positive.",
                {}}));

}  // namespace
}  // namespace dwem
