// Tests of the vascular resistance procedures (systemic and pulmonary
// vascular resistance, beds in series or in parallel, radius and flow):
// through the dispatcher with SI inputs (cleaned outputs in order, the
// self-check residual, rejections in the order of the checks, no answer for a
// missing input or a power out of range), the positional bodies called with
// values the engine's coercion never lets through, and end to end through
// solve_capability with the documented requests. Expected values come from
// the same operations on Python floats, rounded as clean_outputs rounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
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

// Used to show that a value that is no number gets the finiteness message; being neither above nor
// below zero, it cannot be caught by a sign comparison.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Positive infinity would pass a plain check for a positive value, so the rows with it show that
// finiteness is tested separately.
constexpr double kInf = std::numeric_limits<double>::infinity();

// SI sizes of the units the requests are written in.
constexpr double kPaPerMmHg = 133.322387415;
// 0.001 m^3 over 60 s, so the cardiac output of 5 L/min in the rows below is 8.333e-5 m^3/s.
constexpr double kLPerMin = 1.6666666666666667e-05;

// Runs the rows of two instantiations, the vascular resistances and the radius ratios, through one
// test body.
class ResistanceSolved : public ::testing::TestWithParam<SolvedCase> {};

// The rows supply inputs already in SI, so a failure here lies in the procedure or the dispatcher,
// not in the reading of units.
TEST_P(ResistanceSolved, GivesCleanedOutputsInOrderWithZeroResidual) {
  const SolvedCase& c = GetParam();
  const ProcedureOutcome outcome = dispatch_procedure(c.key, si_inputs(c.inputs));
  // Null for a rejection or no answer, in which case the assertion ends the case before the
  // pointer is read.
  const auto* solved = std::get_if<ProcedureSolved>(&outcome);
  ASSERT_NE(solved, nullptr);
  // The expected numbers are the cleaned ones, which is why exact equality of doubles can be asked
  // for.
  EXPECT_EQ(outputs_of(*solved), c.outputs);
  // The self-check must agree exactly; there is no tolerance to absorb a small difference.
  EXPECT_EQ(solved->residual, 0.0);
}

// First row: (93 - 3) / 5 = 18 in mmHg min/L. In SI this is 90 * 133.322 Pa / 8.333e-5 m^3/s =
// 1.43988e8 Pa s/m^3, and dividing by 1e5 gives 1439.88 dyn s/cm^5. The pulmonary rows work alike,
// (15 - 8) / 5 = 1.4, and report the pressure difference of 7 mmHg as a third output. A wedge
// pressure of 0 is accepted, as the row with mPAP 25 shows.
INSTANTIATE_TEST_SUITE_P(
    VascularResistance, ResistanceSolved,
    ::testing::Values(
        SolvedCase{"hp_systemic_vascular_resistance",
                   {{"MAP", 93 * kPaPerMmHg}, {"CVP", 3 * kPaPerMmHg}, {"CO", 5 * kLPerMin}},
                   {{"SVR", 18.0}, {"SVR_dyn", 1439.88178408}}},
        // A central venous pressure of 0 is admitted.
        SolvedCase{"hp_systemic_vascular_resistance",
                   {{"MAP", 100 * kPaPerMmHg}, {"CVP", 0}, {"CO", 5 * kLPerMin}},
                   {{"SVR", 20.0}, {"SVR_dyn", 1599.86864898}}},
        SolvedCase{"hp_systemic_vascular_resistance",
                   {{"MAP", 90 * kPaPerMmHg}, {"CVP", 0.5 * kPaPerMmHg}, {"CO", 4.2 * kLPerMin}},
                   {{"SVR", 21.3095238095}, {"SVR_dyn", 1704.62195338}}},
        // The structured example, rounded to 6 digits in SI, is not quite 93/3/5.
        SolvedCase{"hp_systemic_vascular_resistance",
                   {{"MAP", 12399}, {"CVP", 399.967}, {"CO", 8.33333e-05}},
                   {{"SVR", 18.0000344012}, {"SVR_dyn", 1439.88453595}}},
        SolvedCase{"hp_pulmonary_vascular_resistance",
                   {{"mPAP", 15 * kPaPerMmHg}, {"PCWP", 8 * kPaPerMmHg}, {"CO", 5 * kLPerMin}},
                   {{"PVR", 1.4}, {"PVR_dyn", 111.990805429}, {"TPG", 7.0}}},
        SolvedCase{"hp_pulmonary_vascular_resistance",
                   {{"mPAP", 40 * kPaPerMmHg}, {"PCWP", 10 * kPaPerMmHg}, {"CO", 4 * kLPerMin}},
                   {{"PVR", 7.5}, {"PVR_dyn", 599.950743367}, {"TPG", 30.0}}},
        SolvedCase{"hp_pulmonary_vascular_resistance",
                   {{"mPAP", 25 * kPaPerMmHg}, {"PCWP", 0}, {"CO", 3.5 * kLPerMin}},
                   {{"PVR", 7.14285714286}, {"PVR_dyn", 571.38166035}, {"TPG", 25.0}}},
        SolvedCase{"hp_pulmonary_vascular_resistance",
                   {{"mPAP", 1999.84}, {"PCWP", 1066.58}, {"CO", 8.33333e-05}},
                   {{"PVR", 1.40000549255}, {"PVR_dyn", 111.991244796}, {"TPG", 7.00002466274}}}));

// The flow ratio is (r2 / r1)^4 and the resistance ratio its inverse: from 3 to 2 they are 16/81 =
// 0.1975 and 81/16 = 5.0625. The row with 1e-300 needs the division done before the power, since
// the fourth power of either radius alone would round to zero. The last row, 1e76, gives 1e304 and
// still fits in a double.
INSTANTIATE_TEST_SUITE_P(
    RadiusFlow, ResistanceSolved,
    ::testing::Values(
        SolvedCase{"hp_radius_flow_ratio", {{"r1", 1}, {"r2", 2}}, {{"flow_ratio", 16.0}, {"resistance_ratio", 0.0625}}},
        // 0.4096000000000001 before the cleaning.
        SolvedCase{"hp_radius_flow_ratio",
                   {{"r1", 1}, {"r2", 0.8}},
                   {{"flow_ratio", 0.4096}, {"resistance_ratio", 2.44140625}}},
        SolvedCase{"hp_radius_flow_ratio", {{"r1", 2}, {"r2", 2}}, {{"flow_ratio", 1.0}, {"resistance_ratio", 1.0}}},
        SolvedCase{"hp_radius_flow_ratio",
                   {{"r1", 3}, {"r2", 2}},
                   {{"flow_ratio", 0.197530864198}, {"resistance_ratio", 5.0625}}},
        // Only the ratio matters, however small the radii.
        SolvedCase{"hp_radius_flow_ratio",
                   {{"r1", 1e-300}, {"r2", 1e-300}},
                   {{"flow_ratio", 1.0}, {"resistance_ratio", 1.0}}},
        SolvedCase{"hp_radius_flow_ratio",
                   {{"r1", 1}, {"r2", 1e76}},
                   {{"flow_ratio", 1e+304}, {"resistance_ratio", 1e-304}}}));

// Its rows pair inputs with one expected sentence, so each shows which check spoke first.
class ResistanceRejected : public ::testing::TestWithParam<RejectedCase> {};

TEST_P(ResistanceRejected, RejectsWithTheFirstFailingCheck) {
  const RejectedCase& c = GetParam();
  const ProcedureOutcome outcome = dispatch_procedure(c.key, si_inputs(c.inputs));
  // A solved outcome or no answer leaves this null, so an input that slips past the checks fails
  // at the assertion below.
  const auto* rejected = std::get_if<ProcedureRejected>(&outcome);
  ASSERT_NE(rejected, nullptr);
  // Matches the whole sentence without the capability's title, which is added only on the way
  // through solve_capability.
  EXPECT_EQ(rejected->message, c.message);
}

// The valid inputs behind the rejection rows; they are the first solved rows of the two procedures
// above, so any refusal comes from the values put in by with().
const std::vector<Named> kSvr = {{"MAP", 93 * kPaPerMmHg}, {"CVP", 3 * kPaPerMmHg}, {"CO", 5 * kLPerMin}};
const std::vector<Named> kPvr = {{"mPAP", 15 * kPaPerMmHg}, {"PCWP", 8 * kPaPerMmHg}, {"CO", 5 * kLPerMin}};

// The inputs with some values replaced.
std::vector<Named> with(std::vector<Named> inputs, const std::vector<Named>& changes) {
  // Changes are applied in turn, so with the same name given twice the last one holds. A name that
  // is not among the inputs changes nothing and adds nothing.
  for (const Named& change : changes)
    for (Named& in : inputs)
      if (in.name == change.name) in.value = change.value;
  return inputs;
}

// The comparison of the two pressures has its own sentence, shared by several rows. It names no
// single input, because neither pressure is wrong alone.
constexpr const char* kSystemicOrder = "the mean arterial pressure must exceed the venous pressure";
// The same sentence appears after the capability's title in the end-to-end request with mPAP 8 and
// PCWP 15.
constexpr const char* kPulmonaryOrder = "the mean pulmonary artery pressure must exceed the wedge pressure";

// The comparison is strict: MAP = 3 mmHg is computed by the same product as CVP, so the two
// doubles are identical and the case is refused. The checks of single inputs differ: CVP and PCWP
// may be zero but not negative, CO must be above zero, and the arterial pressures are tested alone
// only for being finite. With mPAP = 1 Pa and CO = 0 both rules are broken, and the message is
// about CO.
INSTANTIATE_TEST_SUITE_P(
    VascularResistance, ResistanceRejected,
    ::testing::Values(
        RejectedCase{"hp_systemic_vascular_resistance", with(kSvr, {{"MAP", kNaN}}), "MAP must be a finite number"},
        RejectedCase{"hp_systemic_vascular_resistance", with(kSvr, {{"CVP", -kInf}}), "CVP must be a finite number"},
        RejectedCase{"hp_systemic_vascular_resistance", with(kSvr, {{"CVP", -1}}), "CVP must be zero or positive"},
        RejectedCase{"hp_systemic_vascular_resistance", with(kSvr, {{"CO", kInf}}), "CO must be a finite number"},
        RejectedCase{"hp_systemic_vascular_resistance", with(kSvr, {{"CO", 0}}), "CO must be positive"},
        // Equal pressures drive no flow; a negative MAP is refused by the comparison, not by a sign check.
        RejectedCase{"hp_systemic_vascular_resistance", with(kSvr, {{"MAP", 3 * kPaPerMmHg}}), kSystemicOrder},
        RejectedCase{"hp_systemic_vascular_resistance", with(kSvr, {{"MAP", -10}, {"CVP", 0}}), kSystemicOrder},
        RejectedCase{"hp_systemic_vascular_resistance", with(kSvr, {{"MAP", 0}, {"CVP", 0}}), kSystemicOrder},
        // Every single-input check runs before the comparison.
        RejectedCase{"hp_systemic_vascular_resistance", with(kSvr, {{"MAP", 0}, {"CO", 0}}), "CO must be positive"},
        RejectedCase{"hp_pulmonary_vascular_resistance", with(kPvr, {{"mPAP", kInf}}), "mPAP must be a finite number"},
        RejectedCase{"hp_pulmonary_vascular_resistance", with(kPvr, {{"PCWP", kNaN}}), "PCWP must be a finite number"},
        RejectedCase{"hp_pulmonary_vascular_resistance", with(kPvr, {{"PCWP", -0.5}}),
                     "PCWP must be zero or positive"},
        RejectedCase{"hp_pulmonary_vascular_resistance", with(kPvr, {{"CO", -1}}), "CO must be positive"},
        RejectedCase{"hp_pulmonary_vascular_resistance", with(kPvr, {{"mPAP", 8 * kPaPerMmHg}}), kPulmonaryOrder},
        RejectedCase{"hp_pulmonary_vascular_resistance",
                     with(kPvr, {{"mPAP", 8 * kPaPerMmHg}, {"PCWP", 15 * kPaPerMmHg}}), kPulmonaryOrder},
        RejectedCase{"hp_pulmonary_vascular_resistance", with(kPvr, {{"mPAP", 1}, {"CO", 0}}), "CO must be positive"}));

// With both radii zero the message is about r1, so r1 is checked first. Both must be above zero,
// although only their ratio enters the result.
INSTANTIATE_TEST_SUITE_P(
    RadiusFlow, ResistanceRejected,
    ::testing::Values(RejectedCase{"hp_radius_flow_ratio", {{"r1", 0}, {"r2", 2}}, "r1 must be positive"},
                      RejectedCase{"hp_radius_flow_ratio", {{"r1", 0}, {"r2", 0}}, "r1 must be positive"},
                      RejectedCase{"hp_radius_flow_ratio", {{"r1", kNaN}, {"r2", 2}}, "r1 must be a finite number"},
                      RejectedCase{"hp_radius_flow_ratio", {{"r1", 1}, {"r2", -2}}, "r2 must be positive"},
                      RejectedCase{"hp_radius_flow_ratio", {{"r1", 1}, {"r2", kInf}}, "r2 must be a finite number"}));

// A fourth power beyond the doubles (Overflow) or rounded to zero (then a
// division by zero) is an error of the arithmetic, not of the inputs; so is
// an adapter called without one of its inputs (a Key error).
TEST(ResistanceNoAnswer, ArithmeticOutOfRangeAndMissingInputs) {
  // The ratio 1e78 to the fourth power is 1e312, above the largest double of about 1.8e308. The
  // ratio 1e-82 gives 1e-328, which rounds to zero and leaves the resistance ratio without a
  // divisor. The other rows leave out r1, MAP and CO in turn.
  const std::pair<const char*, std::vector<Named>> cases[] = {
      {"hp_radius_flow_ratio", {{"r1", 1}, {"r2", 1e78}}},
      {"hp_radius_flow_ratio", {{"r1", 1}, {"r2", 1e-82}}},
      {"hp_radius_flow_ratio", {{"r2", 2}}},
      {"hp_systemic_vascular_resistance", {{"CVP", 3 * kPaPerMmHg}, {"CO", 5 * kLPerMin}}},
      {"hp_pulmonary_vascular_resistance", {{"mPAP", 15 * kPaPerMmHg}, {"PCWP", 8 * kPaPerMmHg}}},
  };
  for (const auto& [key, inputs] : cases) {
    const ProcedureOutcome outcome = dispatch_procedure(key, si_inputs(inputs));
    // The last input's value is printed beside the key because the radius key occurs three times;
    // 1e78, 1e-82 and 2 tell its rows apart. It needs at least one input in each row.
    EXPECT_TRUE(std::holds_alternative<ProcedureNoAnswer>(outcome)) << key << " " << inputs.back().value;
  }
}

// --- Beds in series or in parallel: R reaches the body as a list of floats.

InputMap beds(std::vector<double> R, std::string arrangement) {
  // Built by hand because the Named inputs of the other tests hold one number each, while R is a
  // list and the arrangement a text.
  InputMap map;
  // Nothing is checked here: a NaN, zero or negative entry goes on to the procedure unchanged,
  // which is what the rejection rows need.
  map.insert_or_assign("R", TypedValue::vector(std::move(R)));
  map.insert_or_assign("arrangement", TypedValue::text(std::move(arrangement)));
  return map;
}

// One row type serves both results, so a list and an arrangement can be solved or refused in the
// same table. Whether outputs is empty decides which of the two the test expects.
struct BedsCase {
  std::vector<double> R;
  const char* arrangement;
  std::vector<Named> outputs;  // empty for a rejection
  // Has a default so that solved rows can leave it out; a rejection row must set it, as the test
  // compares it with the real message.
  const char* message = "";
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// BedsCase. Without it a failing parameter would be shown as raw bytes instead of, say, "series 2
// 3 6".
void PrintTo(const BedsCase& c, std::ostream* os) {
  *os << c.arrangement;
  for (double r : c.R) *os << " " << r;
}

class SeriesParallel : public ::testing::TestWithParam<BedsCase> {};

TEST_P(SeriesParallel, ThroughTheDispatcher) {
  const BedsCase& c = GetParam();
  const ProcedureOutcome outcome = dispatch_procedure("hp_vessels_series_parallel", beds(c.R, c.arrangement));
  // An empty outputs list means that a rejection is expected, so a solved row whose outputs were
  // forgotten fails here instead of passing unnoticed.
  if (c.outputs.empty()) {
    const auto* rejected = std::get_if<ProcedureRejected>(&outcome);
    ASSERT_NE(rejected, nullptr);
    EXPECT_EQ(rejected->message, c.message);
    // Leaves before the solved checks, which would otherwise fail for every rejection.
    return;
  }
  const auto* solved = std::get_if<ProcedureSolved>(&outcome);
  ASSERT_NE(solved, nullptr);
  EXPECT_EQ(outputs_of(*solved), c.outputs);
  EXPECT_EQ(solved->residual, 0.0);
}

// In series the resistances add, 2 + 3 + 6 = 11, and G_total is 1/11. In parallel the conductances
// add: for 2 and 3 they make 0.8333, whose inverse is 1.2. For 1 to 10 the sum of inverses is
// 2.92896825397, so R_total is 0.3414. Zero is refused like a negative value. A NaN or infinite
// entry is reported under the name of the list, with no position given.
INSTANTIATE_TEST_SUITE_P(
    Beds, SeriesParallel,
    ::testing::Values(
        // The conductances sum to 0.9999999999999999: R_total 1.0000000000000002 and
        // G_total 0.9999999999999998 before the cleaning.
        BedsCase{{2, 3, 6}, "parallel", {{"R_total", 1.0}, {"G_total", 1.0}}},
        BedsCase{{2, 3, 6}, "series", {{"R_total", 11.0}, {"G_total", 0.0909090909091}}},
        BedsCase{{2, 3}, "parallel", {{"R_total", 1.2}, {"G_total", 0.833333333333}}},
        // One bed is itself in either arrangement (49.00000000000001 in parallel before the cleaning).
        BedsCase{{49}, "parallel", {{"R_total", 49.0}, {"G_total", 0.0204081632653}}},
        BedsCase{{49}, "series", {{"R_total", 49.0}, {"G_total", 0.0204081632653}}},
        // 0.6000000000000001 added from the left.
        BedsCase{{0.1, 0.2, 0.3}, "series", {{"R_total", 0.6}, {"G_total", 1.66666666667}}},
        BedsCase{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "series", {{"R_total", 55.0}, {"G_total", 0.0181818181818}}},
        BedsCase{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                 "parallel",
                 {{"R_total", 0.341417152147}, {"G_total", 2.92896825397}}},
        // The conductances are added one at a time from the left, as sum() adds
        // them: a compensated sum would give 4.381028417895 (cleaned 4.3810284179).
        BedsCase{{26.622, 83.3, 97.794, 5.936},
                 "parallel",
                 {{"R_total", 4.38102841789}, {"G_total", 0.228256907879}}},
        BedsCase{{49.5, 75.051, 30.4}, "parallel", {{"R_total", 15.0554726708}, {"G_total", 0.0664210298719}}},
        BedsCase{{2, -3}, "series", {}, "every resistance must be positive"},
        BedsCase{{2, 0}, "parallel", {}, "every resistance must be positive"},
        BedsCase{{2, kNaN}, "parallel", {}, "R must be a finite number"},
        BedsCase{{kInf}, "series", {}, "R must be a finite number"}));

// The body's own guards, met only by values that coercion never delivers.
struct BodyCase {
  // Printed with each failure, since the values themselves are Python objects without a short text
  // form here.
  const char* label;
  // Held as a general PyValue so that a row can pass a number or a text where a list belongs.
  PyValue R;
  PyValue arrangement;
  const char* message;
};

// Wraps plain doubles as a list of Python floats, the shape in which the engine hands R to the
// body. An empty vector would give an empty list.
PyValue floats(std::vector<double> xs) {
  std::vector<PyValue> items;
  for (double x : xs) items.push_back(py_float_new(x));
  return py_list_new(std::move(items));
}

TEST(SeriesParallelBody, GuardsItsInputsInOrder) {
  // A valid arrangement shared by the rows that test R, so only R can be the cause of their
  // errors.
  const PyValue series = py_str_new("series");
  // Each entry is a valid resistance, so only the length of the list can be refused.
  const std::vector<double> eleven(11, 1.0);
  // The rows run in the order of the guards: first that R is a list, then its entries and its
  // length, then the signs, and last the arrangement. A bool is refused as an entry although
  // Python counts it as an integer. "Series" with a capital is refused as well: the body compares
  // exactly, and ignoring case is left to the coercion in front of it.
  const BodyCase cases[] = {
      {"a number", py_float_new(2.0), series, "R must be a list of numbers"},
      {"a text", py_str_new("2, 3, 6"), series, "R must be a list of numbers"},
      {"no entries", py_list_new({}), series, "R needs between 1 and 10 entries"},
      {"eleven entries", floats(eleven), series, "R needs between 1 and 10 entries"},
      // Each entry is checked before the length.
      {"eleven entries, one a text", py_list_new({py_float_new(1.0), py_str_new("2"), py_float_new(3.0),
                                                  py_float_new(4.0), py_float_new(5.0), py_float_new(6.0),
                                                  py_float_new(7.0), py_float_new(8.0), py_float_new(9.0),
                                                  py_float_new(10.0), py_float_new(11.0)}),
       series, "R must be a finite number"},
      {"a bool entry", py_list_new({py_bool_new(true)}), series, "R must be a finite number"},
      {"a capitalised arrangement", floats({2, 3, 6}), py_str_new("Series"), "arrangement must be series or parallel"},
      {"an arrangement that is no text", floats({2, 3, 6}), py_float_new(1.0),
       "arrangement must be series or parallel"},
      // The resistances are checked before the arrangement.
      {"a negative bed and no arrangement", floats({2, -3}), py_str_new("mixed"), "every resistance must be positive"},
  };
  for (const BodyCase& c : cases) {
    // Called directly, without the dispatcher, so the result is the body's own error and not an
    // outcome made from it.
    const PyResult result = hp_vessels_series_parallel_body(c.R, c.arrangement);
    // The error is read next, so a case that unexpectedly succeeds must end the test here.
    ASSERT_FALSE(result.ok()) << c.label;
    // The kind matters as much as the text. A Value error is a complaint about the input, and the
    // same sentence for the list 2, -3 arrives as ProcedureRejected through the dispatcher.
    // Arithmetic and Key errors end as no answer instead.
    EXPECT_EQ(result.error().kind, ErrorKind::Value) << c.label;
    EXPECT_EQ(result.error().message(), c.message) << c.label;
  }
}

TEST(SeriesParallelBody, TakesATupleAndIntegersLikeAListOfFloats) {
  // Neither the tuple nor the integers match what coercion delivers, yet both are accepted: the
  // guard asks for a sequence of numbers, not for a list of floats.
  const PyResult result = hp_vessels_series_parallel_body(
      py_tuple_new({py_int_new(2), py_int_new(3), py_int_new(6)}), py_str_new("series"));
  ASSERT_TRUE(result.ok());
  // The body returns its outputs by name, and the lookup can itself fail, so its result is checked
  // before it is used.
  const PyResult R_total = py_getitem(*result, py_str_new("R_total"));
  ASSERT_TRUE(R_total.ok());
  ASSERT_TRUE(R_total->is(Kind::Float));  // the checked entries are floats, so the sum is one
  // 2 + 3 + 6 adds without rounding, so the uncleaned sum can be compared exactly.
  EXPECT_EQ(R_total->as_float(), 11.0);
}

// --- End to end on the registered model, with the documented requests.

using testing::Request;
using testing::expect_documented_answer;
using testing::n;
using testing::q;
using testing::x;
// Makes the list input of the requests from whole numbers, which is enough for the documented
// resistances. An empty list is allowed and is used to reach the lower bound on the number of
// entries.
InputValue list(std::vector<std::int64_t> numbers) {
  JsonValue::Array items;
  // JSON numbers are made from doubles here; whole numbers as small as these convert without loss.
  for (std::int64_t i : numbers) items.push_back(JsonValue::number(static_cast<double>(i)));
  return InputValue::array(std::move(items));
}

// The rows start from inputs as a caller writes them, so the coercion and the engine's own
// messages are tested together with the procedures.
class ResistanceRequest : public ::testing::TestWithParam<Request> {};

TEST_P(ResistanceRequest, AnswersAsDocumented) {
  // The shared helper does all the checking, so these requests are judged by the same rules as
  // those of the other vascular tests that call it.
  expect_documented_answer(GetParam());
}

// Two rows differ only in how the numbers are written: 93 mmHg gives exactly 18, while the rounded
// 12399 Pa gives 18.0000344012. A missing MAP leads to a question for it with an example call. An
// input the capability does not have, zz, is refused although all required ones are present, and
// the message lists the inputs it takes.
INSTANTIATE_TEST_SUITE_P(
    VascularResistance, ResistanceRequest,
    ::testing::Values(
        Request{"hp_systemic_vascular_resistance",
                {{"MAP", q("93 mmHg")}, {"CVP", q("3 mmHg")}, {"CO", q("5 L/min")}},
                "SOLVED",
                "",
                {{"SVR", 18.0}, {"SVR_dyn", 1439.88178408}}},
        Request{"hp_systemic_vascular_resistance",
                {{"MAP", q("100 mmHg")}, {"CVP", q("0 mmHg")}, {"CO", q("5 L/min")}},
                "SOLVED",
                "",
                {{"SVR", 20.0}, {"SVR_dyn", 1599.86864898}}},
        Request{"hp_systemic_vascular_resistance",
                {{"CVP", q("3 mmHg")}, {"CO", q("5 L/min")}},
                "NEEDS_INPUT",
                "hp_systemic_vascular_resistance needs MAP (mean arterial pressure (e.g. in mmHg)). Example: "
                "solve('hp_systemic_vascular_resistance', MAP='12399 Pa', CVP='399.967 Pa', CO='8.33333e-05 m^3/s').",
                {}},
        Request{"hp_systemic_vascular_resistance",
                {{"MAP", q("93 mmHg")}, {"CVP", q("3 mmHg")}, {"CO", q("5 L/min")}, {"zz", n(1)}},
                "INVALID_INPUT",
                "'zz' is not an input of hp_systemic_vascular_resistance. It takes: MAP (mean arterial pressure (e.g. "
                "in mmHg)), CVP (central venous pressure (e.g. in mmHg)), CO (cardiac output (e.g. in L/min)).",
                {}},
        Request{"hp_systemic_vascular_resistance",
                {{"MAP", q("93 mmHg")}, {"CVP", q("3 mmHg")}, {"CO", q("0 L/min")}},
                "INVALID_INPUT",
                "Systemic vascular resistance (total peripheral resistance): CO must be positive.",
                {}},
        Request{"hp_systemic_vascular_resistance",
                {{"MAP", q("12399 Pa")}, {"CVP", q("399.967 Pa")}, {"CO", q("8.33333e-05 m^3/s")}},
                "SOLVED",
                "",
                {{"SVR", 18.0000344012}, {"SVR_dyn", 1439.88453595}}},
        Request{"hp_pulmonary_vascular_resistance",
                {{"mPAP", q("15 mmHg")}, {"PCWP", q("8 mmHg")}, {"CO", q("5 L/min")}},
                "SOLVED",
                "",
                {{"PVR", 1.4}, {"PVR_dyn", 111.990805429}, {"TPG", 7.0}}},
        Request{"hp_pulmonary_vascular_resistance",
                {{"mPAP", q("40 mmHg")}, {"PCWP", q("10 mmHg")}, {"CO", q("4 L/min")}},
                "SOLVED",
                "",
                {{"PVR", 7.5}, {"PVR_dyn", 599.950743367}, {"TPG", 30.0}}},
        Request{"hp_pulmonary_vascular_resistance",
                {{"PCWP", q("8 mmHg")}, {"CO", q("5 L/min")}},
                "NEEDS_INPUT",
                "hp_pulmonary_vascular_resistance needs mPAP (mean pulmonary artery pressure (e.g. in mmHg)). "
                "Example: solve('hp_pulmonary_vascular_resistance', mPAP='1999.84 Pa', PCWP='1066.58 Pa', "
                "CO='8.33333e-05 m^3/s').",
                {}},
        Request{"hp_pulmonary_vascular_resistance",
                {{"mPAP", q("8 mmHg")}, {"PCWP", q("15 mmHg")}, {"CO", q("5 L/min")}},
                "INVALID_INPUT",
                "Pulmonary vascular resistance and transpulmonary gradient: the mean pulmonary artery pressure must "
                "exceed the wedge pressure.",
                {}}));

// Messages of two origins meet here. Eleven entries, no entries and "diagonal" are refused by the
// declared limits, with the input's name in front, so the body's sentence about 1 to 10 entries is
// not seen. The list 2, -3 passes those limits and is refused by the body, with the capability's
// title in front. In the last row r2 = 1e78 is a valid positive number, but its fourth power
// overflows, and the dispatcher's missing answer is reported as INTERNAL_ERROR rather than as
// invalid input.
INSTANTIATE_TEST_SUITE_P(
    BedsAndRadius, ResistanceRequest,
    ::testing::Values(
        Request{"hp_vessels_series_parallel",
                {{"R", list({2, 3, 6})}, {"arrangement", q("parallel")}},
                "SOLVED",
                "",
                {{"R_total", 1.0}, {"G_total", 1.0}}},
        Request{"hp_vessels_series_parallel",
                {{"R", list({2, 3, 6})}, {"arrangement", q("series")}},
                "SOLVED",
                "",
                {{"R_total", 11.0}, {"G_total", 0.0909090909091}}},
        // The choice is read without regard to case or surrounding blanks.
        Request{"hp_vessels_series_parallel",
                {{"R", list({2, 3, 6})}, {"arrangement", q(" Parallel ")}},
                "SOLVED",
                "",
                {{"R_total", 1.0}, {"G_total", 1.0}}},
        Request{"hp_vessels_series_parallel",
                {{"arrangement", q("parallel")}},
                "NEEDS_INPUT",
                "hp_vessels_series_parallel needs R (resistances of the beds (any one unit, e.g. mmHg min/L)). "
                "Example: solve('hp_vessels_series_parallel', R=[2, 3, 6], arrangement='parallel').",
                {}},
        Request{"hp_vessels_series_parallel",
                {{"R", list({2, -3})}, {"arrangement", q("series")}},
                "INVALID_INPUT",
                "Total resistance of vascular beds in series or in parallel: every resistance must be positive.",
                {}},
        // The declared bounds and choices hold before the body runs.
        Request{"hp_vessels_series_parallel",
                {{"R", list({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})}, {"arrangement", q("parallel")}},
                "INVALID_INPUT",
                "R: allows at most 10 entries, got 11.",
                {}},
        Request{"hp_vessels_series_parallel",
                {{"R", list({})}, {"arrangement", q("parallel")}},
                "INVALID_INPUT",
                "R: needs at least 1 entries, got 0.",
                {}},
        Request{"hp_vessels_series_parallel",
                {{"R", list({2, 3, 6})}, {"arrangement", q("diagonal")}},
                "INVALID_INPUT",
                "arrangement: one of series, parallel; got 'diagonal'.",
                {}},
        Request{"hp_radius_flow_ratio",
                {{"r1", n(1)}, {"r2", n(2)}},
                "SOLVED",
                "",
                {{"flow_ratio", 16.0}, {"resistance_ratio", 0.0625}}},
        Request{"hp_radius_flow_ratio",
                {{"r1", n(1)}, {"r2", x(0.8)}},
                "SOLVED",
                "",
                {{"flow_ratio", 0.4096}, {"resistance_ratio", 2.44140625}}},
        Request{"hp_radius_flow_ratio",
                {{"r2", n(2)}},
                "NEEDS_INPUT",
                "hp_radius_flow_ratio needs r1 (initial radius (any unit)). Example: "
                "solve('hp_radius_flow_ratio', r1=1, r2=2).",
                {}},
        Request{"hp_radius_flow_ratio",
                {{"r1", n(1)}, {"r2", n(0)}},
                "INVALID_INPUT",
                "Effect of a change of vessel radius on flow and resistance: r2 must be positive.",
                {}},
        Request{"hp_radius_flow_ratio",
                {{"r1", n(1)}, {"r2", x(1e78)}},
                "INTERNAL_ERROR",
                "Internal error: this is a defect in the engine, not a property of your question. Please report it "
                "with the question.",
                {}}));

}  // namespace
}  // namespace dwem
