// Tests of the wall-mechanics and pulsatile-flow procedures (Laplace wall
// tension, compliance and elastance, Moens-Korteweg pulse wave velocity, the
// Womersley number): through the dispatcher with SI inputs (cleaned outputs in
// order, the optional wall thickness, the self-check residual, rejections in
// the order of the checks, no answer for a missing input), the Laplace body's
// own shape guard, and end to end through solve_capability with the
// documented requests. Expected values come from the same operations on
// Python floats, rounded as clean_outputs rounds.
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
using testing::number_of;
using testing::outputs_of;

// Every comparison with NaN is false, so a test such as `x <= 0` lets it through. The rows that
// use it expect the "must be a finite number" message, not the "must be positive" one.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Infinity is greater than zero and so passes a positivity test; like NaN, it has to be caught by
// the finiteness check.
constexpr double kInf = std::numeric_limits<double>::infinity();

// SI sizes of the units the requests are written in.
constexpr double kPaPerMmHg = 133.322387415;
// Cubic metres in one millilitre. Products such as `50 * kMl` are rounded in binary floating
// point, so the value converted back to mL may be off in its last digits; the cleaned outputs
// absorb that.
constexpr double kMl = 1e-06;
constexpr double kCm = 0.01;
constexpr double kMm = 0.001;

// Named SI values, and `shape` as the text a coerced choice delivers.
InputMap wall_inputs(const std::vector<Named>& numbers, const char* shape = nullptr) {
  InputMap map = testing::si_inputs(numbers);
  // Added only for a non-null `shape`, so the keys without a choice get a map of numbers alone. An
  // entry already named "shape" would be replaced, not kept.
  if (shape != nullptr) map.insert_or_assign("shape", TypedValue::text(shape));
  return map;
}

// One successful dispatch: the key, its inputs and the complete list of expected outputs. The
// pointers refer to string literals, which live as long as the program, so rows can be copied
// freely.
struct WallCase {
  const char* key;
  std::vector<Named> inputs;  // SI
  const char* shape;          // for the Laplace key, else null
  // The whole expected list in order. An output left out here must also be absent from the result,
  // which is how the rows without a thickness prove that no stress is reported.
  std::vector<Named> outputs;
};

// GoogleTest finds this printer by argument-dependent lookup, so it must stay in the same
// namespace as `WallCase`. Without it a failing row would be shown as raw bytes.
void PrintTo(const WallCase& c, std::ostream* os) {
  *os << c.key;
  for (const Named& in : c.inputs) *os << " " << in.name << "=" << in.value;
  // Streaming a null `const char*` is undefined behaviour, so rows without a shape must skip this.
  if (c.shape != nullptr) *os << " shape=" << c.shape;
}

class WallSolved : public ::testing::TestWithParam<WallCase> {};

// Runs once for each row of both instantiations below, `Laplace` and `ComplianceAndPulse`. A new
// row needs no new test code, only inputs in SI and the rounded outputs.
TEST_P(WallSolved, GivesCleanedOutputsInOrderWithZeroResidual) {
  const WallCase& c = GetParam();
  const ProcedureOutcome outcome = dispatch_procedure(c.key, wall_inputs(c.inputs, c.shape));
  const auto* solved = std::get_if<ProcedureSolved>(&outcome);
  // The pointer is null when the outcome holds another alternative. The fatal assertion ends the
  // test there, before the next lines dereference it.
  ASSERT_NE(solved, nullptr);
  // Compares the entire vector with no tolerance: names, order and values must match exactly.
  // Expected numbers therefore have to be written as rounded, with at most 12 significant digits.
  EXPECT_EQ(outputs_of(*solved), c.outputs);
  EXPECT_EQ(solved->residual, 0.0);
}

// The cylinder rows follow T = P·r and the sphere rows T = P·r/2, with stress = T/h given in kPa.
// For 100 mmHg and 0.015 m, 13332.2387 Pa × 0.015 m gives 199.98 N/m; divided by 0.002 m that is
// 99992 Pa, or 99.99 kPa.
INSTANTIATE_TEST_SUITE_P(
    Laplace, WallSolved,
    ::testing::Values(
        WallCase{"hp_laplace_wall_tension",
                 {{"P", 100 * kPaPerMmHg}, {"r", 0.015}, {"h", 0.002}},
                 "cylinder",
                 {{"T", 199.983581123}, {"stress", 99.9917905613}}},
        // The sphere halves T; a 1 mm wall makes the stress in kPa equal T in N/m.
        WallCase{"hp_laplace_wall_tension",
                 {{"P", 20 * kPaPerMmHg}, {"r", 5 * kCm}, {"h", 1 * kMm}},
                 "sphere",
                 {{"T", 66.6611937075}, {"stress", 66.6611937075}}},
        // Without a thickness there is no stress entry at all.
        WallCase{"hp_laplace_wall_tension",
                 {{"P", 100 * kPaPerMmHg}, {"r", 0.015}},
                 "cylinder",
                 {{"T", 199.983581123}}},
        WallCase{"hp_laplace_wall_tension", {{"P", 100 * kPaPerMmHg}, {"r", 0.015}}, "sphere", {{"T", 99.9917905613}}},
        // The structured example, rounded to 6 digits in SI.
        WallCase{"hp_laplace_wall_tension",
                 {{"P", 13332.2}, {"r", 0.015}, {"h", 0.002}},
                 "cylinder",
                 {{"T", 199.983}, {"stress", 99.9915}}}));

// Outputs are in clinical units although inputs are SI: 7e-05 m³ over 5332.895 Pa is 70 mL over 40
// mmHg, so C = 1.75 and E = 40/70 = 0.5714. The Moens-Korteweg rows follow sqrt(E·h/(rho·D)):
// 750/26.5 = 28.30, whose root is 5.32 m/s. For Womersley, 72 beats per minute gives omega =
// 2π·72/60 = 7.54 rad/s, and 3.5 cP enters as 0.0035 Pa·s, so alpha =
// 0.0125·sqrt(7.54·1060/0.0035) = 18.89.
INSTANTIATE_TEST_SUITE_P(
    ComplianceAndPulse, WallSolved,
    ::testing::Values(
        WallCase{"hp_vascular_compliance", {{"dV", 7e-05}, {"dP", 5332.8954966}}, nullptr, {{"C", 1.75}, {"E", 0.571428571429}}},
        // 50 mL arrives as 50.00000000000001 mL.
        WallCase{"hp_vascular_compliance", {{"dV", 50 * kMl}, {"dP", 25 * kPaPerMmHg}}, nullptr, {{"C", 2.0}, {"E", 0.5}}},
        WallCase{"hp_vascular_compliance",
                 {{"dV", 3 * kMl}, {"dP", 7 * kPaPerMmHg}},
                 nullptr,
                 {{"C", 0.428571428571}, {"E", 2.33333333333}}},
        WallCase{"hp_vascular_compliance",
                 {{"dV", 7e-05}, {"dP", 5332.9}},
                 nullptr,
                 {{"C", 1.7499985222}, {"E", 0.571429053975}}},
        WallCase{"hp_moens_korteweg",
                 {{"E", 500000}, {"h", 0.0015}, {"D", 0.025}, {"rho", 1060}},
                 nullptr,
                 {{"PWV", 5.31995176599}}},
        WallCase{"hp_moens_korteweg",
                 {{"E", 1000000}, {"h", 0.001}, {"D", 0.02}, {"rho", 1050}},
                 nullptr,
                 {{"PWV", 6.90065559342}}},
        // HR is beats per minute and eta centipoise, as given.
        WallCase{"hp_womersley_number",
                 {{"r", 0.0125}, {"HR", 72}, {"rho", 1060}, {"eta", 3.5}},
                 nullptr,
                 {{"alpha", 18.8890223584}, {"omega", 7.53982236862}}},
        WallCase{"hp_womersley_number",
                 {{"r", 0.002}, {"HR", 60}, {"rho", 1050}, {"eta", 4}},
                 nullptr,
                 {{"alpha", 2.56852965187}, {"omega", 6.28318530718}}}));

// One refused dispatch. It has no outputs, only the message, which names the input whose check
// fails first.
struct WallRejectedCase {
  const char* key;
  std::vector<Named> inputs;
  const char* shape;
  const char* message;
};

// Prints key and message rather than the inputs, since the message already tells which check the
// row aims at. Like the printer above, it has to share its type's namespace.
void PrintTo(const WallRejectedCase& c, std::ostream* os) { *os << c.key << ": " << c.message; }

class WallRejected : public ::testing::TestWithParam<WallRejectedCase> {};

// Checks the procedure's bare message. The end-to-end rows further down expect the same kind of
// text with the procedure's title in front.
TEST_P(WallRejected, RejectsWithTheFirstFailingCheck) {
  const WallRejectedCase& c = GetParam();
  const ProcedureOutcome outcome = dispatch_procedure(c.key, wall_inputs(c.inputs, c.shape));
  const auto* rejected = std::get_if<ProcedureRejected>(&outcome);
  ASSERT_NE(rejected, nullptr);
  EXPECT_EQ(rejected->message, c.message);
}

// Valid baselines: both sets of values also appear as solved rows above. A rejection built from
// them can thus be put down to the values that `with` changes.
const std::vector<Named> kMoens = {{"E", 500000}, {"h", 0.0015}, {"D", 0.025}, {"rho", 1060}};
const std::vector<Named> kWomersley = {{"r", 0.0125}, {"HR", 72}, {"rho", 1060}, {"eta", 3.5}};

// Takes `inputs` by value, so the shared baselines are never altered. For example, `with(kMoens,
// {{"h", -0.001}, {"D", 0}})` keeps E = 500000 and rho = 1060 and replaces the other two in place.
std::vector<Named> with(std::vector<Named> inputs, const std::vector<Named>& changes) {
  // Only names already present are changed. A misspelt name is skipped silently and nothing is
  // added, so the row would then carry the valid baseline and fail as not rejected.
  for (const Named& change : changes)
    for (Named& in : inputs)
      if (in.name == change.name) in.value = change.value;
  return inputs;
}

// Rows with two bad inputs pin the order of the checks: P before r, dV before dP, and h before D.
// Reordering the checks in a procedure changes which message comes out and breaks these rows. The
// other rows spoil one input each, by zero, a negative value, NaN or infinity.
INSTANTIATE_TEST_SUITE_P(
    Wall, WallRejected,
    ::testing::Values(
        WallRejectedCase{"hp_laplace_wall_tension", {{"P", 0}, {"r", 0}, {"h", 0.002}}, "cylinder", "P must be positive"},
        WallRejectedCase{"hp_laplace_wall_tension", {{"P", kNaN}, {"r", 0.015}}, "sphere", "P must be a finite number"},
        WallRejectedCase{"hp_laplace_wall_tension", {{"P", 13332.2}, {"r", 0}, {"h", 0.002}}, "cylinder",
                         "r must be positive"},
        // A zero thickness is refused although T alone could be given.
        WallRejectedCase{"hp_laplace_wall_tension", {{"P", 13332.2}, {"r", 0.015}, {"h", 0}}, "cylinder",
                         "h must be positive"},
        WallRejectedCase{"hp_laplace_wall_tension", {{"P", 13332.2}, {"r", 0.015}, {"h", kInf}}, "sphere",
                         "h must be a finite number"},
        WallRejectedCase{"hp_vascular_compliance", {{"dV", 0}, {"dP", 0}}, nullptr, "dV must be positive"},
        WallRejectedCase{"hp_vascular_compliance", {{"dV", 7e-05}, {"dP", 0}}, nullptr, "dP must be positive"},
        WallRejectedCase{"hp_vascular_compliance", {{"dV", 7e-05}, {"dP", kNaN}}, nullptr, "dP must be a finite number"},
        WallRejectedCase{"hp_moens_korteweg", with(kMoens, {{"E", 0}}), nullptr, "E must be positive"},
        WallRejectedCase{"hp_moens_korteweg", with(kMoens, {{"h", -0.001}, {"D", 0}}), nullptr, "h must be positive"},
        WallRejectedCase{"hp_moens_korteweg", with(kMoens, {{"D", 0}}), nullptr, "D must be positive"},
        WallRejectedCase{"hp_moens_korteweg", with(kMoens, {{"rho", kInf}}), nullptr, "rho must be a finite number"},
        WallRejectedCase{"hp_womersley_number", with(kWomersley, {{"r", 0}}), nullptr, "r must be positive"},
        WallRejectedCase{"hp_womersley_number", with(kWomersley, {{"HR", 0}}), nullptr, "HR must be positive"},
        WallRejectedCase{"hp_womersley_number", with(kWomersley, {{"rho", -1}}), nullptr, "rho must be positive"},
        WallRejectedCase{"hp_womersley_number", with(kWomersley, {{"eta", kNaN}}), nullptr,
                         "eta must be a finite number"}));

// The shape reaches the body checked by the engine's coercion; called
// directly, the body guards it itself, after P and r.
TEST(LaplaceBody, GuardsItsShapeAfterThePressureAndRadius) {
  // The first two rows have a valid radius, so the shape guard must be what answers. "Cylinder"
  // shows that the body matches case exactly. The last row has two faults, and the radius message
  // must win.
  const struct {
    double r;
    const char* shape;
    const char* message;
  } cases[] = {
      {1.5, "cone", "shape must be cylinder or sphere"},
      {1.5, "Cylinder", "shape must be cylinder or sphere"},
      {0.0, "cone", "r must be positive"},
  };
  for (const auto& c : cases) {
    // The arguments are positional: pressure, radius, shape, thickness. Passing `None` for the
    // last one leaves the thickness out, so it cannot cause the error.
    const PyResult result =
        hp_laplace_wall_tension_body(py_float_new(100.0), py_float_new(c.r), py_str_new(c.shape), py_none());
    // Fatal, because the lines below read the error of a result that must have failed. It stops
    // the whole loop, and the streamed shape tells which row was accepted.
    ASSERT_FALSE(result.ok()) << c.shape;
    EXPECT_EQ(result.error().kind, ErrorKind::Value);
    EXPECT_EQ(result.error().message(), c.message);
  }
}

// A missing input is a different outcome from a bad one: the adapter returns `ProcedureNoAnswer`,
// not a rejection with a message.
TEST(WallNoAnswer, AdapterWithoutARequiredInput) {
  // Each row drops a single required input: P, dV, E and r in turn. The thickness is optional and
  // could not serve here.
  const std::pair<const char*, std::vector<Named>> cases[] = {
      {"hp_laplace_wall_tension", {{"r", 0.015}, {"h", 0.002}}},
      {"hp_vascular_compliance", {{"dP", 5332.9}}},
      {"hp_moens_korteweg", {{"h", 0.0015}, {"D", 0.025}, {"rho", 1060}}},
      {"hp_womersley_number", {{"HR", 72}, {"rho", 1060}, {"eta", 3.5}}},
  };
  for (const auto& [key, inputs] : cases) {
    // The shape is passed to every key so that the Laplace row lacks nothing but its pressure. The
    // other three rows carry it as an extra entry, and the outcome must still be no answer.
    const ProcedureOutcome outcome = dispatch_procedure(key, wall_inputs(inputs, "cylinder"));
    EXPECT_TRUE(std::holds_alternative<ProcedureNoAnswer>(outcome)) << key;
  }
}

// --- End to end on the registered model, with the documented requests.

using testing::Request;
using testing::expect_documented_answer;
using testing::n;
using testing::q;
using testing::x;

// Parameterised on whole requests, whose quantities are written with their units as a caller would
// give them, in contrast to the SI rows of `WallSolved`.
class WallRequest : public ::testing::TestWithParam<Request> {};

TEST_P(WallRequest, AnswersAsDocumented) {
  expect_documented_answer(GetParam());
}

// Repeats the SI cases through unit conversion, so 100 mmHg and 1.5 cm must give the same
// 199.983581123. The two refusals come from different places: a zero radius gets the procedure's
// message behind its title, while "cone" is stopped by the coercion with its own wording, not the
// body's "shape must be cylinder or sphere". Rows that are not solved expect no outputs.
INSTANTIATE_TEST_SUITE_P(
    Laplace, WallRequest,
    ::testing::Values(
        Request{"hp_laplace_wall_tension",
                {{"P", q("100 mmHg")}, {"r", q("1.5 cm")}, {"shape", q("cylinder")}, {"h", q("2 mm")}},
                "SOLVED",
                "",
                {{"T", 199.983581123}, {"stress", 99.9917905613}}},
        Request{"hp_laplace_wall_tension",
                {{"P", q("20 mmHg")}, {"r", q("5 cm")}, {"shape", q("sphere")}, {"h", q("1 mm")}},
                "SOLVED",
                "",
                {{"T", 66.6611937075}, {"stress", 66.6611937075}}},
        Request{"hp_laplace_wall_tension",
                {{"P", q("100 mmHg")}, {"r", q("1.5 cm")}, {"shape", q("cylinder")}},
                "SOLVED",
                "",
                {{"T", 199.983581123}}},
        // The choice is read without regard to case.
        Request{"hp_laplace_wall_tension",
                {{"P", q("100 mmHg")}, {"r", q("1.5 cm")}, {"shape", q("SPHERE")}},
                "SOLVED",
                "",
                {{"T", 99.9917905613}}},
        Request{"hp_laplace_wall_tension",
                {{"r", q("1.5 cm")}, {"shape", q("cylinder")}, {"h", q("2 mm")}},
                "NEEDS_INPUT",
                "hp_laplace_wall_tension needs P (transmural pressure (e.g. in mmHg)). Example: "
                "solve('hp_laplace_wall_tension', P='13332.2 Pa', r='0.015 m', shape='cylinder', h='0.002 m').",
                {}},
        Request{"hp_laplace_wall_tension",
                {{"P", q("100 mmHg")}, {"r", q("0 cm")}, {"shape", q("cylinder")}, {"h", q("2 mm")}},
                "INVALID_INPUT",
                "Laplace wall tension and wall stress of a vessel or chamber: r must be positive.",
                {}},
        Request{"hp_laplace_wall_tension",
                {{"P", q("100 mmHg")}, {"r", q("1.5 cm")}, {"shape", q("cone")}},
                "INVALID_INPUT",
                "shape: one of cylinder, sphere; got 'cone'.",
                {}}));

// For each procedure there are solved rows, one with its first input missing and one with a zero
// input. HR and eta are given as bare numbers, the other inputs with units. The texts are matched
// in full, so rewording an input description, a title or a structured example means updating the
// rows here. The example's rounded 5332.9 Pa is not quite 40 mmHg, which is why its SI row above
// gives 1.7499985222 and the request here 1.75.
INSTANTIATE_TEST_SUITE_P(
    ComplianceAndPulse, WallRequest,
    ::testing::Values(
        Request{"hp_vascular_compliance",
                {{"dV", q("70 mL")}, {"dP", q("40 mmHg")}},
                "SOLVED",
                "",
                {{"C", 1.75}, {"E", 0.571428571429}}},
        Request{"hp_vascular_compliance", {{"dV", q("50 mL")}, {"dP", q("25 mmHg")}}, "SOLVED", "", {{"C", 2.0}, {"E", 0.5}}},
        Request{"hp_vascular_compliance",
                {{"dP", q("40 mmHg")}},
                "NEEDS_INPUT",
                "hp_vascular_compliance needs dV (volume change (e.g. in mL)). Example: "
                "solve('hp_vascular_compliance', dV='7e-05 m^3', dP='5332.9 Pa').",
                {}},
        Request{"hp_vascular_compliance",
                {{"dV", q("70 mL")}, {"dP", q("0 mmHg")}},
                "INVALID_INPUT",
                "Compliance and elastance: dP must be positive.",
                {}},
        Request{"hp_moens_korteweg",
                {{"E", q("500 kPa")}, {"h", q("1.5 mm")}, {"D", q("25 mm")}, {"rho", q("1060 kg/m^3")}},
                "SOLVED",
                "",
                {{"PWV", 5.31995176599}}},
        Request{"hp_moens_korteweg",
                {{"E", q("1000 kPa")}, {"h", q("1 mm")}, {"D", q("20 mm")}, {"rho", q("1050 kg/m^3")}},
                "SOLVED",
                "",
                {{"PWV", 6.90065559342}}},
        Request{"hp_moens_korteweg",
                {{"h", q("1.5 mm")}, {"D", q("25 mm")}, {"rho", q("1060 kg/m^3")}},
                "NEEDS_INPUT",
                "hp_moens_korteweg needs E (wall elastic modulus (e.g. in kPa)). Example: "
                "solve('hp_moens_korteweg', E='500000 Pa', h='0.0015 m', D='0.025 m', rho='1060 kg/m^3').",
                {}},
        Request{"hp_moens_korteweg",
                {{"E", q("0 kPa")}, {"h", q("1.5 mm")}, {"D", q("25 mm")}, {"rho", q("1060 kg/m^3")}},
                "INVALID_INPUT",
                "Pulse wave velocity by the Moens-Korteweg equation: E must be positive.",
                {}},
        Request{"hp_womersley_number",
                {{"r", q("12.5 mm")}, {"HR", x(72)}, {"rho", q("1060 kg/m^3")}, {"eta", x(3.5)}},
                "SOLVED",
                "",
                {{"alpha", 18.8890223584}, {"omega", 7.53982236862}}},
        Request{"hp_womersley_number",
                {{"r", q("2 mm")}, {"HR", x(60)}, {"rho", q("1050 kg/m^3")}, {"eta", x(4)}},
                "SOLVED",
                "",
                {{"alpha", 2.56852965187}, {"omega", 6.28318530718}}},
        Request{"hp_womersley_number",
                {{"HR", x(72)}, {"rho", q("1060 kg/m^3")}, {"eta", x(3.5)}},
                "NEEDS_INPUT",
                "hp_womersley_number needs r (vessel radius (e.g. in mm)). Example: "
                "solve('hp_womersley_number', r='0.0125 m', HR=72, rho='1060 kg/m^3', eta=3.5).",
                {}},
        Request{"hp_womersley_number",
                {{"r", q("12.5 mm")}, {"HR", x(0)}, {"rho", q("1060 kg/m^3")}, {"eta", x(3.5)}},
                "INVALID_INPUT",
                "Womersley number of pulsatile blood flow: HR must be positive.",
                {}}));

}  // namespace
}  // namespace dwem
