// Tests of the oxygen procedures (dissociation curve, oxygen content,
// delivery, consumption and shunt, alveolar gas equation and A-a gradient):
// through the dispatcher with SI inputs (cleaned outputs in order, the
// self-check residual, rejections in the order of the checks, no answer for
// runtime failures), the shared helpers' unrounded bits, and end to end
// through solve_capability on the registered physiology model with the
// documented requests and the pack's documented forms. Expected values come
// from the same operations on Python floats, rounded as clean_outputs rounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "coerce/coerce.h"
#include "engine/solve.h"
#include "lib.h"
#include "procedures.h"
#include "py/builtins.h"
#include "respiratory/respiratory.h"
#include "dispatch_cases.h"

namespace dwem {
namespace {

using testing::Named;
using testing::RejectedCase;
using testing::SolvedCase;
using testing::number_of;
using testing::outputs_of;
using testing::si_inputs;

// Every ordered comparison with NaN is false, so a test such as "x <= 0" alone would let it
// through. The cases that use it therefore expect the "must be a finite number" message, also for
// SO2, whose other bad values get the fraction message.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Infinity is greater than zero and so meets a plain "must be positive" test. The cases that pass
// it for Hb and for n expect the finite-number message, which shows that finiteness is checked
// separately from sign.
constexpr double kInf = std::numeric_limits<double>::infinity();

// SI values of the working units, computed as the engine reads "40 mmHg",
// "39 degC" and "5 L/min".
constexpr double mmHg(double x) { return x * 133.322387415; }
constexpr double degC(double x) { return x * 1.0 + 273.15; }
// A litre is 0.001 m^3 and a minute 60 s, so 5 L/min is about 8.33333e-05 m^3/s. The factor is
// divided out first and then multiplied by x. Writing x * 0.001 / 60 would round in another order
// and could change the last bit of the input.
constexpr double lpm(double x) { return x * (0.001 / 60); }

// The fixture holds no state; it only ties a SolvedCase to the one test body below. Three
// instantiations feed it, and their prefixes (DissociationCurve, OxygenTransport, AlveolarGas)
// appear in the test names, so a failure shows its group. The same prefixes are used again for the
// rejected cases and the requests, which works because a prefix has to be unique only within its
// own suite.
class OxygenSolved : public ::testing::TestWithParam<SolvedCase> {};

// The second run gets every request input, undeclared ones included, and
// must compute what the first run did.
TEST_P(OxygenSolved, GivesCleanedOutputsInOrderWithZeroResidual) {
  const SolvedCase& c = GetParam();
  // This copy is extended while the loop builds the plain map afresh from the same case. The two
  // runs therefore differ in the added entry alone.
  InputMap with_extra = si_inputs(c.inputs);
  // The name "zz" is not an input of any case in the tables below, so this adds an entry and
  // replaces none. A procedure that counted its inputs or rejected unknown ones would fail in the
  // second run only.
  with_extra.insert_or_assign("zz", TypedValue::number(1.0));
  // Both runs are compared with the same expected outputs, so their agreement with each other
  // needs no check of its own. The braced list holds copies of the maps that live until the loop
  // ends, so the reference stays valid in the body.
  for (const InputMap& inputs : {si_inputs(c.inputs), with_extra}) {
    const ProcedureOutcome outcome = dispatch_procedure(c.key, inputs);
    // The outcome is a variant, and get_if gives null when it holds a rejection or no answer. The
    // assertion that follows has to be fatal, because the later lines dereference the pointer.
    const auto* solved = std::get_if<ProcedureSolved>(&outcome);
    ASSERT_NE(solved, nullptr);
    // The comparison is exact, with no tolerance. The expected numbers carry at most twelve
    // significant digits, such as 0.749464668094, so they match only after the procedure's output
    // has been rounded the same way. A change in the formula that moves one of these digits fails
    // here.
    EXPECT_EQ(outputs_of(*solved), c.outputs);
    // The residual must be exactly zero, not merely small, also for the inverse curve, whose root
    // is found by iteration. A NaN residual fails too, since NaN equals nothing.
    EXPECT_EQ(solved->residual, 0.0);
  }
}

// Some values can be checked by hand. At 40 mmHg the standard curve has 40^3 + 150 * 40 = 70000,
// and 1 / (1 + 23400 / 70000) = 0.749464668; the inverse cases feed that rounded result back and
// expect 40.0. For a tiny SO2 the cubic term vanishes and PO2 is 156 * SO2, hence 1.56e-298. The
// virtual PO2 is the measured one times the factor, 80 * 0.805722 = 64.4578, and its SO2 is read
// from the standard curve. In the fit through (30, 0.5) and (60, 0.9), n = ln 9 / ln 2 = 3.169925,
// and P50 is the half-saturated point, 30.
INSTANTIATE_TEST_SUITE_P(
    DissociationCurve, OxygenSolved,
    ::testing::Values(
        SolvedCase{"hp_severinghaus_saturation", {{"PO2", mmHg(40.0)}}, {{"SO2", 0.749464668094}}},
        SolvedCase{"hp_severinghaus_saturation", {{"PO2", mmHg(100.0)}}, {{"SO2", 0.977465331279}}},
        SolvedCase{"hp_severinghaus_po2", {{"SO2", 0.749464668094}}, {{"PO2", 40.0}}},
        SolvedCase{"hp_severinghaus_po2", {{"SO2", 0.977465331279}}, {{"PO2", 100.0}}},
        SolvedCase{"hp_severinghaus_po2", {{"SO2", 0.5}}, {{"PO2", 26.8568001431}}},
        // Near full saturation Cardano's formula loses digits that the Newton steps restore.
        SolvedCase{"hp_severinghaus_po2", {{"SO2", 0.9999}}, {{"PO2", 616.122331261}}},
        SolvedCase{"hp_severinghaus_po2", {{"SO2", 0.9999999}}, {{"PO2", 6162.23182949}}},
        // The two cube roots cancel to 0.0; the Newton steps alone find the root.
        SolvedCase{"hp_severinghaus_po2", {{"SO2", 1e-300}}, {{"PO2", 1.56e-298}}},
        SolvedCase{"hp_virtual_po2",
                   {{"PO2", mmHg(80.0)}, {"T", degC(39.0)}, {"pH", 7.3}, {"PCO2", mmHg(50.0)}},
                   {{"PO2_virtual", 64.4577862898}, {"SO2", 0.922227685947}, {"factor", 0.805722328622}}},
        SolvedCase{"hp_virtual_po2",
                   {{"PO2", mmHg(60.0)}, {"T", degC(37.0)}, {"pH", 7.45}, {"PCO2", mmHg(30.0)}},
                   {{"PO2_virtual", 63.921590795}, {"SO2", 0.920454139215}, {"factor", 1.06535984658}}},
        SolvedCase{"hp_virtual_po2",
                   // At standard conditions the factor is 1.0 exactly.
                   {{"PO2", mmHg(40.0)}, {"T", degC(37.0)}, {"pH", 7.4}, {"PCO2", mmHg(40.0)}},
                   {{"PO2_virtual", 40.0}, {"SO2", 0.749464668094}, {"factor", 1.0}}},
        SolvedCase{"hp_virtual_po2",
                   // The bounds of the range are admitted.
                   {{"PO2", mmHg(80.0)}, {"T", degC(25.0)}, {"pH", 6.8}, {"PCO2", mmHg(50.0)}},
                   {{"PO2_virtual", 88.1607723427}, {"SO2", 0.967582754334}, {"factor", 1.10200965428}}},
        SolvedCase{"hp_virtual_po2",
                   {{"PO2", mmHg(80.0)}, {"T", degC(43.0)}, {"pH", 7.8}, {"PCO2", mmHg(50.0)}},
                   {{"PO2_virtual", 81.8983941389}, {"SO2", 0.960000390033}, {"factor", 1.02372992674}}},
        SolvedCase{
            "hp_hill_saturation", {{"PO2", mmHg(40.0)}, {"P50", mmHg(26.8)}, {"n", 2.7}}, {{"SO2", 0.746737918393}}},
        // PO2 equal to P50 gives one half; PO2 = 0 is admitted.
        SolvedCase{"hp_hill_saturation", {{"PO2", mmHg(26.8)}, {"P50", mmHg(26.8)}, {"n", 2.7}}, {{"SO2", 0.5}}},
        SolvedCase{
            "hp_hill_saturation", {{"PO2", mmHg(60.0)}, {"P50", mmHg(27.0)}, {"n", 2.6}}, {{"SO2", 0.8885604124}}},
        SolvedCase{"hp_hill_saturation", {{"PO2", mmHg(0.0)}, {"P50", mmHg(26.8)}, {"n", 2.7}}, {{"SO2", 0.0}}},
        SolvedCase{"hp_hill_po2", {{"SO2", 0.75}, {"P50", mmHg(26.8)}, {"n", 2.7}}, {{"PO2", 40.2574599782}}},
        SolvedCase{"hp_hill_po2", {{"SO2", 0.9}, {"P50", mmHg(26.8)}, {"n", 2.7}}, {{"PO2", 60.4725031305}}},
        // Half saturation gives P50 back.
        SolvedCase{"hp_hill_po2", {{"SO2", 0.5}, {"P50", mmHg(26.8)}, {"n", 2.7}}, {{"PO2", 26.8}}},
        SolvedCase{"hp_hill_fit",
                   {{"P1", mmHg(20.0)}, {"S1", 0.312124018611}, {"P2", mmHg(60.0)}, {"S2", 0.898077644148}},
                   {{"n", 2.7}, {"P50", 26.8}}},
        SolvedCase{"hp_hill_fit",
                   {{"P1", mmHg(30.0)}, {"S1", 0.5}, {"P2", mmHg(60.0)}, {"S2", 0.9}},
                   {{"n", 3.16992500144}, {"P50", 30.0}}},
        SolvedCase{"hp_hill_fit",
                   // The same points in the other order.
                   {{"P1", mmHg(60.0)}, {"S1", 0.898077644148}, {"P2", mmHg(20.0)}, {"S2", 0.312124018611}},
                   {{"n", 2.7}, {"P50", 26.8}}}));

// With Hb 15, SaO2 0.98 and 100 mmHg, the bound part is 1.34 * 15 * 0.98 = 19.698 and the
// dissolved part 0.003 * 100 = 0.3, together 19.998. Delivery at 5 L/min is 5 * 19.998 * 10 =
// 999.9, where 10 turns a content per dL into one per litre. The venous content is 15.075 + 0.12 =
// 15.195, so consumption is 5 * 4.803 * 10 = 240.15 and the extraction 4.803 / 19.998 = 0.240174.
// In the case with SaO2 below SvO2, the 1.8 dissolved at 600 mmHg lifts the arterial content to
// 15.87, above 15.195.
INSTANTIATE_TEST_SUITE_P(
    OxygenTransport, OxygenSolved,
    ::testing::Values(
        SolvedCase{"hp_oxygen_content",
                   {{"Hb", 15.0}, {"SaO2", 0.98}, {"PaO2", mmHg(100.0)}},
                   {{"CaO2", 19.998}, {"bound", 19.698}, {"dissolved", 0.3}}},
        SolvedCase{"hp_oxygen_content",
                   {{"Hb", 12.0}, {"SaO2", 0.9}, {"PaO2", mmHg(60.0)}},
                   {{"CaO2", 14.652}, {"bound", 14.472}, {"dissolved", 0.18}}},
        SolvedCase{"hp_oxygen_content",
                   // Both ends of the saturation are admitted; PaO2 = 0 dissolves nothing.
                   {{"Hb", 15.0}, {"SaO2", 1.0}, {"PaO2", mmHg(0.0)}},
                   {{"CaO2", 20.1}, {"bound", 20.1}, {"dissolved", 0.0}}},
        SolvedCase{"hp_oxygen_content",
                   {{"Hb", 15.0}, {"SaO2", 0.0}, {"PaO2", mmHg(100.0)}},
                   {{"CaO2", 0.3}, {"bound", 0.0}, {"dissolved", 0.3}}},
        SolvedCase{"hp_oxygen_delivery",
                   {{"CO", lpm(5.0)}, {"Hb", 15.0}, {"SaO2", 0.98}, {"PaO2", mmHg(100.0)}},
                   {{"DO2", 999.9}, {"CaO2", 19.998}}},
        SolvedCase{"hp_oxygen_delivery",
                   {{"CO", lpm(4.0)}, {"Hb", 10.0}, {"SaO2", 1.0}, {"PaO2", mmHg(0.0)}},
                   {{"DO2", 536.0}, {"CaO2", 13.4}}},
        SolvedCase{"hp_oxygen_consumption",
                   {{"CO", lpm(5.0)},
                    {"Hb", 15.0},
                    {"SaO2", 0.98},
                    {"SvO2", 0.75},
                    {"PaO2", mmHg(100.0)},
                    {"PvO2", mmHg(40.0)}},
                   {{"VO2", 240.15}, {"O2ER", 0.240174017402}, {"CaO2", 19.998}, {"CvO2", 15.195}}},
        SolvedCase{"hp_oxygen_consumption",
                   {{"CO", lpm(6.0)},
                    {"Hb", 13.0},
                    {"SaO2", 0.97},
                    {"SvO2", 0.65},
                    {"PaO2", mmHg(90.0)},
                    {"PvO2", mmHg(35.0)}},
                   {{"VO2", 344.364}, {"O2ER", 0.334319698964}, {"CaO2", 17.1674}, {"CvO2", 11.428}}},
        SolvedCase{"hp_oxygen_consumption",
                   {{"CO", lpm(5.0)},
                    {"Hb", 15.0},
                    // A venous saturation above the arterial is admitted while the venous content stays below.
                    {"SaO2", 0.7},
                    {"SvO2", 0.75},
                    {"PaO2", mmHg(600.0)},
                    {"PvO2", mmHg(40.0)}},
                   {{"VO2", 33.75}, {"O2ER", 0.0425330812854}, {"CaO2", 15.87}, {"CvO2", 15.195}}},
        // The worked examples: 1/6 and 5/13 rounded.
        SolvedCase{"hp_shunt_fraction", {{"CcO2", 21.0}, {"CaO2", 20.0}, {"CvO2", 15.0}}, {{"Qs_Qt", 0.166666666667}}},
        SolvedCase{"hp_shunt_fraction", {{"CcO2", 20.5}, {"CaO2", 18.0}, {"CvO2", 14.0}}, {{"Qs_Qt", 0.384615384615}}},
        // CcO2 equal to CaO2 passes; CvO2 = 0 is admitted.
        SolvedCase{"hp_shunt_fraction", {{"CcO2", 21.0}, {"CaO2", 21.0}, {"CvO2", 15.0}}, {{"Qs_Qt", 0.0}}},
        SolvedCase{"hp_shunt_fraction", {{"CcO2", 21.0}, {"CaO2", 20.0}, {"CvO2", 0.0}}, {{"Qs_Qt", 0.047619047619}}}));

// The first case works out as PiO2 = 0.21 * (760 - 47) = 149.73 and PAO2 = 149.73 - 40 / 0.8 =
// 99.73. The full form subtracts 40 * (0.21 + 0.79 / 0.8) = 47.9 and gives 101.83. With RQ 1 the
// bracket is 1, so both forms subtract 40 and agree at 109.73. For the gradient, 99.73 - 90 =
// 9.73, 90 / 99.73 = 0.902437 and 90 / 0.21 = 428.571. With RQ 1.6 only 40 / 1.6 = 25 is
// subtracted, hence 124.73.
INSTANTIATE_TEST_SUITE_P(
    AlveolarGas, OxygenSolved,
    ::testing::Values(
        SolvedCase{"hp_alveolar_gas_equation",
                   {{"FiO2", 0.21}, {"Patm", mmHg(760.0)}, {"PH2O", mmHg(47.0)}, {"PaCO2", mmHg(40.0)}, {"RQ", 0.8}},
                   {{"PiO2", 149.73}, {"PAO2", 99.73}, {"PAO2_full", 101.83}}},
        SolvedCase{"hp_alveolar_gas_equation",
                   {{"FiO2", 0.5}, {"Patm", mmHg(700.0)}, {"PH2O", mmHg(47.0)}, {"PaCO2", mmHg(45.0)}, {"RQ", 0.8}},
                   {{"PiO2", 326.5}, {"PAO2", 270.25}, {"PAO2_full", 275.875}}},
        SolvedCase{"hp_alveolar_gas_equation",
                   // The structured example's rounded SI values.
                   {{"FiO2", 0.21}, {"Patm", 101325.0}, {"PH2O", 6266.15}, {"PaCO2", 5332.9}, {"RQ", 0.8}},
                   {{"PiO2", 149.729980741}, {"PAO2", 99.7299385182}, {"PAO2_full", 101.829940292}}},
        SolvedCase{"hp_alveolar_gas_equation",
                   // The bounds FiO2 = 1 and RQ = 1.5, and zero PH2O and PaCO2, are admitted; without CO2 both
                   // equations give the inspired PO2.
                   {{"FiO2", 1.0}, {"Patm", mmHg(760.0)}, {"PH2O", mmHg(0.0)}, {"PaCO2", mmHg(0.0)}, {"RQ", 1.5}},
                   {{"PiO2", 760.0}, {"PAO2", 760.0}, {"PAO2_full", 760.0}}},
        SolvedCase{"hp_alveolar_gas_equation",
                   // RQ = 1 leaves nothing for the nitrogen balance.
                   {{"FiO2", 0.21}, {"Patm", mmHg(760.0)}, {"PH2O", mmHg(47.0)}, {"PaCO2", mmHg(40.0)}, {"RQ", 1.0}},
                   {{"PiO2", 149.73}, {"PAO2", 109.73}, {"PAO2_full", 109.73}}},
        SolvedCase{"hp_alveolar_gas_equation",
                   // The alveolar gas equation has no lower bound on its result.
                   {{"FiO2", 0.21}, {"Patm", mmHg(760.0)}, {"PH2O", mmHg(47.0)}, {"PaCO2", mmHg(150.0)}, {"RQ", 0.8}},
                   {{"PiO2", 149.73}, {"PAO2", -37.77}, {"PAO2_full", -29.895}}},
        SolvedCase{
            "hp_aa_gradient",
            {{"FiO2", 0.21},
             {"Patm", mmHg(760.0)},
             {"PH2O", mmHg(47.0)},
             {"PaCO2", mmHg(40.0)},
             {"PaO2", mmHg(90.0)},
             {"RQ", 0.8}},
            {{"PAO2", 99.73}, {"Aa_gradient", 9.73}, {"a_A_ratio", 0.902436578763}, {"PF_ratio", 428.571428571}}},
        SolvedCase{"hp_aa_gradient",
                   {{"FiO2", 0.4},
                    {"Patm", mmHg(760.0)},
                    {"PH2O", mmHg(47.0)},
                    {"PaCO2", mmHg(35.0)},
                    {"PaO2", mmHg(80.0)},
                    {"RQ", 0.8}},
                   {{"PAO2", 241.45}, {"Aa_gradient", 161.45}, {"a_A_ratio", 0.331331538621}, {"PF_ratio", 200.0}}},
        SolvedCase{
            "hp_aa_gradient",
            // The structured example's rounded SI values.
            {{"FiO2", 0.21}, {"Patm", 101325.0}, {"PH2O", 6266.15}, {"PaCO2", 5332.9}, {"PaO2", 11999.0}, {"RQ", 0.8}},
            {{"PAO2", 99.7299385182},
             {"Aa_gradient", 9.7300500325},
             {"a_A_ratio", 0.902436016937},
             {"PF_ratio", 428.570897551}}},
        // No upper bound on RQ here, unlike the alveolar gas equation.
        SolvedCase{
            "hp_aa_gradient",
            {{"FiO2", 0.21},
             {"Patm", mmHg(760.0)},
             {"PH2O", mmHg(47.0)},
             {"PaCO2", mmHg(40.0)},
             {"PaO2", mmHg(90.0)},
             {"RQ", 1.6}},
            {{"PAO2", 124.73}, {"Aa_gradient", 34.73}, {"a_A_ratio", 0.721558566504}, {"PF_ratio", 428.571428571}}},
        // PaO2 above PAO2 would give a negative gradient, also a valid answer; FiO2 = 1 is admitted.
        SolvedCase{"hp_aa_gradient",
                   {{"FiO2", 1.0},
                    {"Patm", mmHg(760.0)},
                    {"PH2O", mmHg(47.0)},
                    {"PaCO2", mmHg(40.0)},
                    {"PaO2", mmHg(600.0)},
                    {"RQ", 0.8}},
                   {{"PAO2", 663.0}, {"Aa_gradient", 63.0}, {"a_A_ratio", 0.904977375566}, {"PF_ratio", 600.0}}}));

// This fixture is separate from the solved one because its parameter carries a message in place of
// outputs. It too has no state, and three instantiations with the same prefixes supply its cases.
class OxygenRejected : public ::testing::TestWithParam<RejectedCase> {};

// A case passes only if the procedure refuses the input itself. A solved outcome fails it, and so
// does a missing answer, which keeps rejections apart from the runtime failures tested under
// OxygenNoAnswer.
TEST_P(OxygenRejected, RejectsWithTheFirstFailingCheck) {
  const RejectedCase& c = GetParam();
  const ProcedureOutcome outcome = dispatch_procedure(c.key, si_inputs(c.inputs));
  const auto* rejected = std::get_if<ProcedureRejected>(&outcome);
  ASSERT_NE(rejected, nullptr);
  // The whole text is compared, so the message also identifies which check fired. Where a case
  // breaks two rules at once, this line is what fixes their order: swapping the two checks in the
  // procedure would still reject the input, but with the other text.
  EXPECT_EQ(rejected->message, c.message);
}

// The fit needs n to be positive. With saturation 0.9 at 20 mmHg and 0.3 at 60 mmHg, ln(0.3 / 0.7)
// - ln(0.9 / 0.1) is about -3.04, and divided by ln 3 it gives n of about -2.77, which the "must
// increase" check refuses. Two equal pressures would make the divisor ln 1 = 0, and two equal
// saturations would make n zero; both get the "must differ" message. The fractions here are open
// intervals: SO2, S1 and S2 may be neither 0 nor 1, since ln(S / (1 - S)) exists at neither end.
INSTANTIATE_TEST_SUITE_P(
    DissociationCurve, OxygenRejected,
    ::testing::Values(
        RejectedCase{"hp_severinghaus_saturation", {{"PO2", mmHg(0.0)}}, "PO2 must be positive"},
        RejectedCase{"hp_severinghaus_saturation", {{"PO2", kNaN}}, "PO2 must be a finite number"},
        RejectedCase{"hp_severinghaus_po2", {{"SO2", 1.0}}, "SO2 must be a fraction between 0 and 1"},
        RejectedCase{"hp_severinghaus_po2", {{"SO2", 0.0}}, "SO2 must be a fraction between 0 and 1"},
        RejectedCase{"hp_severinghaus_po2", {{"SO2", kNaN}}, "SO2 must be a finite number"},
        // One message for all four bounds of the range.
        RejectedCase{"hp_virtual_po2",
                     {{"PO2", mmHg(80.0)}, {"T", degC(50.0)}, {"pH", 7.3}, {"PCO2", mmHg(50.0)}},
                     "temperature 25-43 degC and pH 6.8-7.8"},
        RejectedCase{"hp_virtual_po2",
                     {{"PO2", mmHg(80.0)}, {"T", degC(24.9)}, {"pH", 7.3}, {"PCO2", mmHg(50.0)}},
                     "temperature 25-43 degC and pH 6.8-7.8"},
        RejectedCase{"hp_virtual_po2",
                     {{"PO2", mmHg(80.0)}, {"T", degC(39.0)}, {"pH", 7.81}, {"PCO2", mmHg(50.0)}},
                     "temperature 25-43 degC and pH 6.8-7.8"},
        RejectedCase{"hp_virtual_po2",
                     {{"PO2", mmHg(80.0)}, {"T", kNaN}, {"pH", 7.3}, {"PCO2", mmHg(50.0)}},
                     "T must be a finite number"},
        RejectedCase{"hp_virtual_po2",
                     {{"PO2", mmHg(80.0)}, {"T", degC(39.0)}, {"pH", kNaN}, {"PCO2", mmHg(50.0)}},
                     "pH must be a finite number"},
        // The single-input checks come before the range.
        RejectedCase{"hp_virtual_po2",
                     {{"PO2", mmHg(0.0)}, {"T", degC(50.0)}, {"pH", 7.3}, {"PCO2", mmHg(50.0)}},
                     "PO2 must be positive"},
        RejectedCase{"hp_virtual_po2",
                     {{"PO2", mmHg(80.0)}, {"T", degC(39.0)}, {"pH", 7.3}, {"PCO2", mmHg(0.0)}},
                     "PCO2 must be positive"},
        RejectedCase{
            "hp_hill_saturation", {{"PO2", mmHg(40.0)}, {"P50", mmHg(0.0)}, {"n", 2.7}}, "P50 must be positive"},
        RejectedCase{"hp_hill_saturation",
                     {{"PO2", mmHg(-1.0)}, {"P50", mmHg(26.8)}, {"n", 2.7}},
                     "PO2 must be zero or positive"},
        RejectedCase{
            "hp_hill_saturation", {{"PO2", mmHg(40.0)}, {"P50", mmHg(26.8)}, {"n", 0.0}}, "n must be positive"},
        RejectedCase{
            "hp_hill_po2", {{"SO2", 1.0}, {"P50", mmHg(26.8)}, {"n", 2.7}}, "SO2 must be a fraction between 0 and 1"},
        RejectedCase{
            "hp_hill_po2", {{"SO2", 0.0}, {"P50", mmHg(26.8)}, {"n", 2.7}}, "SO2 must be a fraction between 0 and 1"},
        RejectedCase{"hp_hill_po2", {{"SO2", 0.75}, {"P50", mmHg(26.8)}, {"n", kInf}}, "n must be a finite number"},
        RejectedCase{"hp_hill_fit",
                     {{"P1", mmHg(20.0)}, {"S1", 0.9}, {"P2", mmHg(60.0)}, {"S2", 0.3}},
                     "saturation must increase with PO2"},
        RejectedCase{"hp_hill_fit",
                     {{"P1", mmHg(40.0)}, {"S1", 0.5}, {"P2", mmHg(40.0)}, {"S2", 0.9}},
                     "the two points must differ"},
        RejectedCase{"hp_hill_fit",
                     {{"P1", mmHg(20.0)}, {"S1", 0.5}, {"P2", mmHg(60.0)}, {"S2", 0.5}},
                     "the two points must differ"},
        RejectedCase{"hp_hill_fit",
                     {{"P1", mmHg(20.0)}, {"S1", 0.0}, {"P2", mmHg(60.0)}, {"S2", 0.5}},
                     "S1 must be a fraction between 0 and 1"},
        RejectedCase{"hp_hill_fit",
                     {{"P1", mmHg(20.0)}, {"S1", 0.3}, {"P2", mmHg(60.0)}, {"S2", 1.0}},
                     "S2 must be a fraction between 0 and 1"},
        // The pressures are checked before the saturations.
        RejectedCase{
            "hp_hill_fit", {{"P1", mmHg(20.0)}, {"S1", 0.0}, {"P2", mmHg(0.0)}, {"S2", 0.5}}, "P2 must be positive"},
        // A pressure ratio that underflows to 0 fails in log, and a domain error is a rejection.
        RejectedCase{"hp_hill_fit",
                     {{"P1", mmHg(1e+300)}, {"S1", 0.9}, {"P2", mmHg(1e-300)}, {"S2", 0.3}},
                     "math domain error"}));

// The documented requests in working units, to change one or two values of.
const std::vector<Named> kConsumption = {{"CO", lpm(5)}, {"Hb", 15},          {"SaO2", 0.98},
                                         {"SvO2", 0.75}, {"PaO2", mmHg(100)}, {"PvO2", mmHg(40)}};
// Left unchanged, these values solve to a PAO2 of 99.73, as in the first solved case of the
// alveolar gas equation. A rejection built on them is therefore caused by the replaced values
// alone. Keep them valid if you edit them, or the cases below stop showing which check they
// exercise.
const std::vector<Named> kAlveolar = {
    {"FiO2", 0.21}, {"Patm", mmHg(760)}, {"PH2O", mmHg(47)}, {"PaCO2", mmHg(40)}, {"RQ", 0.8}};
// These are the inputs of the alveolar list plus PaO2, and unchanged they solve to a gradient of
// 9.73. The list is kept separate because the helper below only replaces values and could not add
// PaO2 to the other one.
const std::vector<Named> kGradient = {{"FiO2", 0.21},      {"Patm", mmHg(760)}, {"PH2O", mmHg(47)},
                                      {"PaCO2", mmHg(40)}, {"PaO2", mmHg(90)},  {"RQ", 0.8}};

// The inputs with some values replaced.
std::vector<Named> with(std::vector<Named> inputs, const std::vector<Named>& changes) {
  // Matching is by name, and the order of the entries is kept. A change whose name is not in the
  // list has no effect, so this helper can neither add an input nor remove one; the cases with a
  // missing input spell out their lists instead. If two changes name the same input, the later one
  // wins.
  for (const Named& change : changes)
    for (Named& in : inputs)
      if (in.name == change.name) in.value = change.value;
  // The list was taken by value, so the edits were made on a copy and the shared constants stay as
  // they were for the other cases. For example, replacing SaO2 and PaO2 in kConsumption leaves its
  // 0.98 and 100 mmHg in place for the next case.
  return inputs;
}

// The content check compares the computed contents, not the saturations. With SaO2 0.6 at 30 mmHg
// the arterial content is 12.06 + 0.09 = 12.15, below the venous 15.195. With SaO2 0.75 at 40 mmHg
// both are 15.195, and consumption would be zero. The shunt condition is strict on one side only:
// CaO2 equal to CvO2 is refused here, while CcO2 equal to CaO2 is among the solved cases. The
// delivery case with both CO and Hb at zero shows that CO is checked first.
INSTANTIATE_TEST_SUITE_P(
    OxygenTransport, OxygenRejected,
    ::testing::Values(
        // 120 % of the documented question reads as 1.2.
        RejectedCase{"hp_oxygen_content",
                     {{"Hb", 15.0}, {"SaO2", 1.2}, {"PaO2", mmHg(100.0)}},
                     "SaO2 must be a fraction between 0 and 1"},
        RejectedCase{
            "hp_oxygen_content", {{"Hb", 15.0}, {"SaO2", 0.98}, {"PaO2", mmHg(-1.0)}}, "PaO2 must be zero or positive"},
        RejectedCase{
            "hp_oxygen_content", {{"Hb", kInf}, {"SaO2", 0.98}, {"PaO2", mmHg(100.0)}}, "Hb must be a finite number"},
        RejectedCase{"hp_oxygen_delivery",
                     {{"CO", lpm(0.0)}, {"Hb", 15.0}, {"SaO2", 0.98}, {"PaO2", mmHg(100.0)}},
                     "CO must be positive"},
        RejectedCase{"hp_oxygen_delivery",
                     {{"CO", lpm(0.0)}, {"Hb", 0.0}, {"SaO2", 0.98}, {"PaO2", mmHg(100.0)}},
                     "CO must be positive"},
        RejectedCase{"hp_oxygen_consumption", with(kConsumption, {{"SaO2", 0.6}, {"PaO2", mmHg(30)}}),
                     "the venous oxygen content must be below the arterial"},
        // Equal contents are rejected too.
        RejectedCase{"hp_oxygen_consumption", with(kConsumption, {{"SaO2", 0.75}, {"PaO2", mmHg(40)}}),
                     "the venous oxygen content must be below the arterial"},
        // The pressures are checked before the saturations.
        RejectedCase{"hp_oxygen_consumption", with(kConsumption, {{"SaO2", 1.5}, {"PvO2", mmHg(-1)}}),
                     "PvO2 must be zero or positive"},
        RejectedCase{"hp_oxygen_consumption", with(kConsumption, {{"SvO2", -0.1}}),
                     "SvO2 must be a fraction between 0 and 1"},
        RejectedCase{"hp_shunt_fraction", {{"CcO2", 21.0}, {"CaO2", 20.0}, {"CvO2", 20.0}}, "need CcO2 >= CaO2 > CvO2"},
        RejectedCase{"hp_shunt_fraction", {{"CcO2", 18.0}, {"CaO2", 20.0}, {"CvO2", 15.0}}, "need CcO2 >= CaO2 > CvO2"},
        // Every check of a single input comes before the condition, in input order.
        RejectedCase{"hp_shunt_fraction", {{"CcO2", 0.0}, {"CaO2", 0.0}, {"CvO2", -1.0}}, "CcO2 must be positive"},
        RejectedCase{
            "hp_shunt_fraction", {{"CcO2", 21.0}, {"CaO2", 20.0}, {"CvO2", -1.0}}, "CvO2 must be zero or positive"},
        RejectedCase{"hp_shunt_fraction", {{"CcO2", 21.0}, {"CaO2", 0.0}, {"CvO2", 15.0}}, "CaO2 must be positive"}));

// The two procedures share inputs but not all limits. RQ 1.6 is refused by the alveolar gas
// equation and accepted by the gradient. A PaCO2 of 150 mmHg gives PAO2 = 149.73 - 187.5 = -37.77,
// which the alveolar gas equation returns as an answer and the gradient refuses, since it divides
// by PAO2. The gradient also divides by FiO2 for the P/F ratio, so zero is not admitted there.
// Patm equal to PH2O is refused as well as Patm below it, because no pressure would be left for
// the dry gas.
INSTANTIATE_TEST_SUITE_P(
    AlveolarGas, OxygenRejected,
    ::testing::Values(
        RejectedCase{"hp_alveolar_gas_equation", with(kAlveolar, {{"Patm", mmHg(40)}}),
                     "the barometric pressure must exceed the water vapour pressure"},
        RejectedCase{"hp_alveolar_gas_equation", with(kAlveolar, {{"Patm", mmHg(47)}}),
                     "the barometric pressure must exceed the water vapour pressure"},
        RejectedCase{"hp_alveolar_gas_equation", with(kAlveolar, {{"RQ", 1.6}}), "RQ must be at most 1.5"},
        RejectedCase{"hp_alveolar_gas_equation", with(kAlveolar, {{"RQ", 0.0}}), "RQ must be positive"},
        RejectedCase{"hp_alveolar_gas_equation", with(kAlveolar, {{"FiO2", 1.01}}),
                     "FiO2 must be a fraction between 0 and 1"},
        RejectedCase{"hp_alveolar_gas_equation", with(kAlveolar, {{"PaCO2", mmHg(-1)}}),
                     "PaCO2 must be zero or positive"},
        RejectedCase{"hp_aa_gradient", with(kGradient, {{"FiO2", 0.0}}), "FiO2 must be a fraction between 0 and 1"},
        // The first failing check decides.
        RejectedCase{"hp_aa_gradient", with(kGradient, {{"FiO2", 0.0}, {"Patm", 0.0}}),
                     "FiO2 must be a fraction between 0 and 1"},
        RejectedCase{"hp_aa_gradient", with(kGradient, {{"Patm", mmHg(47)}}),
                     "the barometric pressure must exceed the water vapour pressure"},
        RejectedCase{"hp_aa_gradient", with(kGradient, {{"PaCO2", mmHg(150)}}),
                     "the computed alveolar PO2 is not positive"},
        RejectedCase{"hp_aa_gradient", with(kGradient, {{"PaO2", 0.0}}), "PaO2 must be positive"},
        RejectedCase{"hp_aa_gradient", with(kGradient, {{"PH2O", kNaN}}), "PH2O must be a finite number"},
        RejectedCase{"hp_aa_gradient", with(kGradient, {{"RQ", 0.0}}), "RQ must be positive"}));

// Failures of the runtime are no rejection: the request gets no answer.
TEST(OxygenNoAnswer, RuntimeFailuresAndMissingInputs) {
  // The fit case mirrors the last rejected case of the dissociation curve. There P2 / P1
  // underflows to 0 and the logarithm raises a domain error, which counts as a rejection. Here the
  // ratio overflows, its logarithm is infinite, and n = 3.04 / inf = 0, so the failure is a
  // division by zero and counts as no answer. In the first case 1e103 cubed is 1e309, above the
  // largest double of about 1.8e308, although the input itself is finite and positive and so
  // passes its checks.
  const std::pair<const char*, std::vector<Named>> cases[] = {
      // The cube of the PO2 overflows inside the standard curve.
      {"hp_severinghaus_saturation", {{"PO2", mmHg(1e103)}}},
      // P2 / P1 overflows to inf, so n is 0.0 and 1.0 / n divides by zero.
      {"hp_hill_fit", {{"P1", mmHg(1e-300)}, {"S1", 0.3}, {"P2", mmHg(1e300)}, {"S2", 0.9}}},
      // A missing input: the adapter's Key error, or the dispatcher itself for a positional key.
      {"hp_aa_gradient",
       {{"FiO2", 0.21}, {"Patm", mmHg(760)}, {"PH2O", mmHg(47)}, {"PaCO2", mmHg(40)}, {"PaO2", mmHg(90)}}},
      {"hp_oxygen_content", {{"SaO2", 0.98}, {"PaO2", mmHg(100)}}},
      {"hp_shunt_fraction", {{"CaO2", 20}, {"CvO2", 15}}},
      {"hp_severinghaus_po2", {}},
  };
  // The cases run in a plain loop, not as parameters, so gtest does not name them one by one.
  for (const auto& [key, inputs] : cases) {
    const ProcedureOutcome outcome = dispatch_procedure(key, si_inputs(inputs));
    // The check is non-fatal, so the remaining cases still run after a failure, and the key is
    // added to the output to tell which one failed. Rejections and solved outcomes both fail it.
    EXPECT_TRUE(std::holds_alternative<ProcedureNoAnswer>(outcome)) << key;
  }
}

// Each adapter reads its inputs by subscript in the body's order, so the
// first missing one names the Key error.
TEST(OxygenAdapters, ReadInputsInTheBodysOrder) {
  // For hp_hill_po2 this leaves both P50 and n missing. The expected error names P50, which shows
  // that P50 is read before n. With SO2 also missing, the case could say nothing about the order
  // of the other two.
  const PyValue only_so2 = py_dict_new({{py_str_new("SO2"), py_float_new(0.75)}});
  // Here PO2 and P50 are both missing, and the error has to name PO2. The one input that is
  // present is the last in the usual order, so an adapter that read from the end would get past it
  // and name P50 instead.
  const PyValue only_n = py_dict_new({{py_str_new("n"), py_float_new(2.7)}});
  // The adapters are called directly, without the dispatcher, because the outcome checked in the
  // test above shows only that there was no answer, not which key was missing. The calls run while
  // this array is built, so the loop below merely inspects finished results. The inner quotes
  // belong to the expected text: a Python KeyError prints its key in quoted form. The fit adapter
  // gets an SO2 that it does not use, which must not disturb its complaint about P1.
  const std::pair<PyResult, const char*> cases[] = {
      {hp_hill_po2_adapter(only_so2), "'P50'"},
      {hp_hill_saturation_adapter(only_n), "'PO2'"},
      {hp_hill_fit_adapter(only_so2), "'P1'"},
      {hp_aa_gradient_adapter(py_dict_new({})), "'FiO2'"},
      {hp_oxygen_consumption_adapter(py_dict_new({{py_str_new("Hb"), py_float_new(15.0)}})), "'CO'"},
  };
  for (const auto& [result, message] : cases) {
    // The check is fatal because the next line asks for the error of a result that must have
    // failed. Success here would mean that an adapter filled in or skipped a missing input.
    ASSERT_FALSE(result.ok()) << message;
    // The whole error is compared with a key error built from the same text. An adapter that
    // reported the right name through another kind of error would fail too.
    EXPECT_EQ(result.error(), PyError::key(message));
  }
}

// The shared helpers give unrounded values to other procedures too, so their
// operation order shows in the last bits.
TEST(OxygenHelpers, StandardCurveAndContentKeepTheirOperationOrder) {
  // These numbers keep the digits that the rounding of outputs removes: 0.9774653312788907 appears
  // as 0.977465331279 in the solved cases, and 14.652000000000001 as 14.652. The third value is
  // 1.34 * 7 * 0.6 + 0.003 * 35 = 5.628 + 0.105, where floating point leaves a trailing 5 in the
  // sixteenth decimal. Regrouping the products is equal on paper but may move that last digit. The
  // helpers take pressures in mmHg, not pascals, so 100.0 is passed without conversion.
  const std::pair<PyResult, double> values[] = {
      {severinghaus_so2(py_float_new(100.0)), 0.9774653312788907},
      {severinghaus_so2(py_float_new(26.8)), 0.49859469377763727},
      {o2_content(py_float_new(7.0), py_float_new(0.6), py_float_new(35.0)), 5.7330000000000005},
      {o2_content(py_float_new(12.0), py_float_new(0.9), py_float_new(60.0)), 14.652000000000001},
  };
  for (const auto& [result, expected] : values) {
    ASSERT_TRUE(result.ok());
    // The kind is tested before the value is read as a float, and fatally, so a helper that
    // returned another kind of object stops the test at this line.
    ASSERT_TRUE(result->is(Kind::Float));
    // EXPECT_EQ is needed here. EXPECT_DOUBLE_EQ accepts values up to four units in the last place
    // apart, and would hide just the change of operation order that this test is meant to catch.
    EXPECT_EQ(result->as_float(), expected);
  }
  // They check nothing: a zero PO2 divides by zero, a huge one overflows.
  const PyResult at_zero = severinghaus_so2(py_float_new(0.0));
  // At zero the term p^3 + 150 * p is 0, and dividing by it fails. Through the dispatcher this
  // input does not get so far, because the saturation procedure first rejects it with "PO2 must be
  // positive". Another caller of the helper has to make that check itself.
  ASSERT_FALSE(at_zero.ok());
  EXPECT_EQ(at_zero.error().kind, ErrorKind::ZeroDivision);
  const PyResult huge = severinghaus_so2(py_float_new(1e103));
  ASSERT_FALSE(huge.ok());
  // The cube must raise an error and not become infinity. An infinite cube would make the quotient
  // 0 and the saturation exactly 1.0, a believable number from a failed computation. The same PO2
  // sent through the dispatcher is the first case of OxygenNoAnswer.
  EXPECT_EQ(huge.error().kind, ErrorKind::Overflow);
}

// --- End to end on the registered model.

using testing::Request;
using testing::expect_documented_answer;
using testing::n;
using testing::q;
using testing::x;

// The answer's value is this output of each capability.
const std::map<std::string, std::string> kPrimary = {
    {"hp_aa_gradient", "Aa_gradient"},
    {"hp_alveolar_gas_equation", "PAO2"},
    {"hp_hill_fit", "P50"},
    {"hp_hill_po2", "PO2"},
    {"hp_hill_saturation", "SO2"},
    {"hp_oxygen_consumption", "VO2"},
    {"hp_oxygen_content", "CaO2"},
    {"hp_oxygen_delivery", "DO2"},
    {"hp_severinghaus_po2", "PO2"},
    {"hp_severinghaus_saturation", "SO2"},
    {"hp_shunt_fraction", "Qs_Qt"},
    {"hp_virtual_po2", "SO2"},
};

// Each parameter is a request as a caller would write it, with the expected outcome, message and
// outputs. Unlike the two dispatcher fixtures, this one covers three outcomes in a single table:
// SOLVED, NEEDS_INPUT and INVALID_INPUT. Solved entries leave the message empty, and the other two
// leave the outputs empty.
class OxygenRequest : public ::testing::TestWithParam<Request> {};

TEST_P(OxygenRequest, AnswersAsDocumented) {
  // The lookup uses at(), which throws for a key that is not in kPrimary, so a request for a new
  // capability needs an entry there first. The same entry also brings the capability into the
  // forms test at the end. The primary output has to be looked up by name, because it is not
  // always the first: hp_hill_fit lists n before its primary P50, and hp_virtual_po2 lists
  // PO2_virtual before its primary SO2.
  expect_documented_answer(GetParam(), kPrimary.at(GetParam().key));
}

// The documented questions' requests (each pressure as written, 120 % read
// as 1.2), then the structured examples in SI.
INSTANTIATE_TEST_SUITE_P(
    DissociationCurve, OxygenRequest,
    ::testing::Values(
        Request{"hp_hill_fit",
                {{"P1", q("20 mmHg")}, {"S1", x(0.312124018611)}, {"P2", q("60 mmHg")}, {"S2", x(0.898077644148)}},
                "SOLVED",
                "",
                {{"n", 2.7}, {"P50", 26.8}}},
        Request{"hp_hill_fit",
                {{"S1", x(0.312124018611)}, {"P2", q("60 mmHg")}, {"S2", x(0.898077644148)}},
                "NEEDS_INPUT",
                "hp_hill_fit needs P1 (first PO2 (e.g. in mmHg)). Example: solve('hp_hill_fit', P1='2666.45 Pa', "
                "S1=0.312124, P2='7999.34 Pa', S2=0.898078).",
                {}},
        Request{
            "hp_hill_fit",
            {{"P1", q("20 mmHg")}, {"S1", x(0.9)}, {"P2", q("60 mmHg")}, {"S2", x(0.3)}},
            "INVALID_INPUT",
            "Hill coefficient and P50 from two points of the dissociation curve: saturation must increase with PO2.",
            {}},
        Request{"hp_hill_po2",
                {{"SO2", x(0.75)}, {"P50", q("26.8 mmHg")}, {"n", x(2.7)}},
                "SOLVED",
                "",
                {{"PO2", 40.2574599782}}},
        Request{"hp_hill_po2",
                {{"SO2", x(0.9)}, {"P50", q("26.8 mmHg")}, {"n", x(2.7)}},
                "SOLVED",
                "",
                {{"PO2", 60.4725031305}}},
        Request{"hp_hill_po2",
                {{"P50", q("26.8 mmHg")}, {"n", x(2.7)}},
                "NEEDS_INPUT",
                "hp_hill_po2 needs SO2 (fractional saturation). Example: solve('hp_hill_po2', SO2=0.75, P50='3573.04 "
                "Pa', n=2.7).",
                {}},
        Request{"hp_hill_po2",
                {{"SO2", x(1.0)}, {"P50", q("26.8 mmHg")}, {"n", x(2.7)}},
                "INVALID_INPUT",
                "PO2 at a given saturation by the Hill equation: SO2 must be a fraction between 0 and 1.",
                {}},
        Request{"hp_hill_saturation",
                {{"PO2", q("40 mmHg")}, {"P50", q("26.8 mmHg")}, {"n", x(2.7)}},
                "SOLVED",
                "",
                {{"SO2", 0.746737918393}}},
        Request{"hp_hill_saturation",
                {{"PO2", q("26.8 mmHg")}, {"P50", q("26.8 mmHg")}, {"n", x(2.7)}},
                "SOLVED",
                "",
                {{"SO2", 0.5}}},
        Request{"hp_hill_saturation",
                {{"PO2", q("60 mmHg")}, {"P50", q("27 mmHg")}, {"n", x(2.6)}},
                "SOLVED",
                "",
                {{"SO2", 0.8885604124}}},
        Request{"hp_hill_saturation",
                {{"P50", q("26.8 mmHg")}, {"n", x(2.7)}},
                "NEEDS_INPUT",
                "hp_hill_saturation needs PO2 (partial pressure of O2 (e.g. in mmHg)). Example: "
                "solve('hp_hill_saturation', PO2='5332.9 Pa', P50='3573.04 Pa', n=2.7).",
                {}},
        Request{"hp_hill_saturation",
                {{"PO2", q("40 mmHg")}, {"P50", q("0 mmHg")}, {"n", x(2.7)}},
                "INVALID_INPUT",
                "Oxyhemoglobin saturation by the Hill equation: P50 must be positive.",
                {}},
        Request{"hp_severinghaus_po2", {{"SO2", x(0.749464668094)}}, "SOLVED", "", {{"PO2", 40.0}}},
        Request{"hp_severinghaus_po2", {{"SO2", x(0.977465331279)}}, "SOLVED", "", {{"PO2", 100.0}}},
        Request{"hp_severinghaus_po2",
                {},
                "NEEDS_INPUT",
                "hp_severinghaus_po2 needs SO2 (fractional saturation). Example: solve('hp_severinghaus_po2', "
                "SO2=0.749465).",
                {}},
        Request{"hp_severinghaus_po2",
                {{"SO2", x(1.0)}},
                "INVALID_INPUT",
                "PO2 at a given saturation by the Severinghaus equation: SO2 must be a fraction between 0 and 1.",
                {}},
        Request{"hp_severinghaus_saturation", {{"PO2", q("40 mmHg")}}, "SOLVED", "", {{"SO2", 0.749464668094}}},
        Request{"hp_severinghaus_saturation", {{"PO2", q("100 mmHg")}}, "SOLVED", "", {{"SO2", 0.977465331279}}},
        Request{"hp_severinghaus_saturation",
                {},
                "NEEDS_INPUT",
                "hp_severinghaus_saturation needs PO2 (partial pressure of O2 (e.g. in mmHg)). Example: "
                "solve('hp_severinghaus_saturation', PO2='5332.9 Pa').",
                {}},
        Request{"hp_severinghaus_saturation",
                {{"PO2", q("0 mmHg")}},
                "INVALID_INPUT",
                "Saturation by the Severinghaus (1979) dissociation equation: PO2 must be positive.",
                {}},
        Request{"hp_virtual_po2",
                {{"PO2", q("80 mmHg")}, {"T", q("39 degC")}, {"pH", x(7.3)}, {"PCO2", q("50 mmHg")}},
                "SOLVED",
                "",
                {{"PO2_virtual", 64.4577862898}, {"SO2", 0.922227685947}, {"factor", 0.805722328622}}},
        Request{"hp_virtual_po2",
                {{"PO2", q("60 mmHg")}, {"T", q("37 degC")}, {"pH", x(7.45)}, {"PCO2", q("30 mmHg")}},
                "SOLVED",
                "",
                {{"PO2_virtual", 63.921590795}, {"SO2", 0.920454139215}, {"factor", 1.06535984658}}},
        Request{"hp_virtual_po2",
                {{"T", q("39 degC")}, {"pH", x(7.3)}, {"PCO2", q("50 mmHg")}},
                "NEEDS_INPUT",
                "hp_virtual_po2 needs PO2 (measured PO2 (e.g. in mmHg)). Example: solve('hp_virtual_po2', PO2='10665.8 "
                "Pa', T='312.15 K', pH=7.3, PCO2='6666.12 Pa').",
                {}},
        Request{"hp_virtual_po2",
                {{"PO2", q("80 mmHg")}, {"T", q("50 degC")}, {"pH", x(7.3)}, {"PCO2", q("50 mmHg")}},
                "INVALID_INPUT",
                "Temperature, pH and PCO2 correction of the dissociation curve (Severinghaus): temperature 25-43 degC "
                "and pH 6.8-7.8.",
                {}},
        Request{"hp_hill_fit",
                {{"P1", q("2666.45 Pa")}, {"S1", x(0.312124)}, {"P2", q("7999.34 Pa")}, {"S2", x(0.898078)}},
                "SOLVED",
                "",
                {{"n", 2.70000668991}, {"P50", 26.8000040576}}},
        Request{"hp_hill_po2",
                {{"SO2", x(0.75)}, {"P50", q("3573.04 Pa")}, {"n", x(2.7)}},
                "SOLVED",
                "",
                {{"PO2", 40.2574601729}}},
        Request{"hp_hill_saturation",
                {{"PO2", q("5332.9 Pa")}, {"P50", q("3573.04 Pa")}, {"n", x(2.7)}},
                "SOLVED",
                "",
                {{"SO2", 0.746738347125}}},
        Request{"hp_severinghaus_po2", {{"SO2", x(0.749465)}}, "SOLVED", "", {{"PO2", 40.000024997}}},
        Request{"hp_severinghaus_saturation", {{"PO2", q("5332.9 Pa")}}, "SOLVED", "", {{"SO2", 0.749465116596}}},
        Request{"hp_virtual_po2",
                {{"PO2", q("10665.8 Pa")}, {"T", q("312.15 K")}, {"pH", x(7.3)}, {"PCO2", q("6666.12 Pa")}},
                "SOLVED",
                "",
                {{"PO2_virtual", 64.4578403565}, {"SO2", 0.922227862238}, {"factor", 0.805722324059}}}));

// The requests with SI text give slightly different numbers because their inputs are rounded to
// six digits. 13332.2 Pa is 99.99971 mmHg, so the dissolved part is 0.299999128 instead of 0.3,
// while the bound part stays 19.698 because no pressure enters it. A flow of 8.33333e-05 m^3/s is
// just under 5 L/min and brings delivery down to 999.899556. These values must not be tidied to
// the round ones. An INVALID_INPUT text is the capability's title, a colon, the procedure's own
// rejection message and a full stop, so rewording a rejection breaks these cases as well as the
// dispatcher ones.
INSTANTIATE_TEST_SUITE_P(
    OxygenTransport, OxygenRequest,
    ::testing::Values(
        Request{"hp_oxygen_consumption",
                {{"CO", q("5 L/min")},
                 {"Hb", x(15.0)},
                 {"SaO2", x(0.98)},
                 {"SvO2", x(0.75)},
                 {"PaO2", q("100 mmHg")},
                 {"PvO2", q("40 mmHg")}},
                "SOLVED",
                "",
                {{"VO2", 240.15}, {"O2ER", 0.240174017402}, {"CaO2", 19.998}, {"CvO2", 15.195}}},
        Request{"hp_oxygen_consumption",
                {{"CO", q("6 L/min")},
                 {"Hb", x(13.0)},
                 {"SaO2", x(0.97)},
                 {"SvO2", x(0.65)},
                 {"PaO2", q("90 mmHg")},
                 {"PvO2", q("35 mmHg")}},
                "SOLVED",
                "",
                {{"VO2", 344.364}, {"O2ER", 0.334319698964}, {"CaO2", 17.1674}, {"CvO2", 11.428}}},
        Request{
            "hp_oxygen_consumption",
            {{"Hb", x(15.0)}, {"SaO2", x(0.98)}, {"SvO2", x(0.75)}, {"PaO2", q("100 mmHg")}, {"PvO2", q("40 mmHg")}},
            "NEEDS_INPUT",
            "hp_oxygen_consumption needs CO (cardiac output (e.g. in L/min)). Example: solve('hp_oxygen_consumption', "
            "CO='8.33333e-05 m^3/s', Hb=15, SaO2=0.98, SvO2=0.75, PaO2='13332.2 Pa', PvO2='5332.9 Pa').",
            {}},
        Request{"hp_oxygen_consumption",
                {{"CO", q("5 L/min")},
                 {"Hb", x(15.0)},
                 {"SaO2", x(0.6)},
                 {"SvO2", x(0.75)},
                 {"PaO2", q("30 mmHg")},
                 {"PvO2", q("40 mmHg")}},
                "INVALID_INPUT",
                "Oxygen consumption and extraction ratio (reverse Fick): the venous oxygen content must be below the "
                "arterial.",
                {}},
        Request{"hp_oxygen_content",
                {{"Hb", x(15.0)}, {"SaO2", x(0.98)}, {"PaO2", q("100 mmHg")}},
                "SOLVED",
                "",
                {{"CaO2", 19.998}, {"bound", 19.698}, {"dissolved", 0.3}}},
        Request{"hp_oxygen_content",
                {{"Hb", x(12.0)}, {"SaO2", x(0.9)}, {"PaO2", q("60 mmHg")}},
                "SOLVED",
                "",
                {{"CaO2", 14.652}, {"bound", 14.472}, {"dissolved", 0.18}}},
        Request{"hp_oxygen_content",
                {{"SaO2", x(0.98)}, {"PaO2", q("100 mmHg")}},
                "NEEDS_INPUT",
                "hp_oxygen_content needs Hb (hemoglobin in g/dL). Example: solve('hp_oxygen_content', Hb=15, "
                "SaO2=0.98, PaO2='13332.2 Pa').",
                {}},
        Request{"hp_oxygen_content",
                {{"Hb", x(15.0)}, {"SaO2", x(1.2)}, {"PaO2", q("100 mmHg")}},
                "INVALID_INPUT",
                "Arterial oxygen content: SaO2 must be a fraction between 0 and 1.",
                {}},
        Request{"hp_oxygen_delivery",
                {{"CO", q("5 L/min")}, {"Hb", x(15.0)}, {"SaO2", x(0.98)}, {"PaO2", q("100 mmHg")}},
                "SOLVED",
                "",
                {{"DO2", 999.9}, {"CaO2", 19.998}}},
        Request{"hp_oxygen_delivery",
                {{"CO", q("4 L/min")}, {"Hb", x(10.0)}, {"SaO2", x(1.0)}, {"PaO2", q("0 mmHg")}},
                "SOLVED",
                "",
                {{"DO2", 536.0}, {"CaO2", 13.4}}},
        Request{"hp_oxygen_delivery",
                {{"Hb", x(15.0)}, {"SaO2", x(0.98)}, {"PaO2", q("100 mmHg")}},
                "NEEDS_INPUT",
                "hp_oxygen_delivery needs CO (cardiac output (e.g. in L/min)). Example: solve('hp_oxygen_delivery', "
                "CO='8.33333e-05 m^3/s', Hb=15, SaO2=0.98, PaO2='13332.2 Pa').",
                {}},
        Request{"hp_oxygen_delivery",
                {{"CO", q("0 L/min")}, {"Hb", x(15.0)}, {"SaO2", x(0.98)}, {"PaO2", q("100 mmHg")}},
                "INVALID_INPUT",
                "Systemic oxygen delivery: CO must be positive.",
                {}},
        Request{"hp_shunt_fraction",
                {{"CcO2", x(21.0)}, {"CaO2", x(20.0)}, {"CvO2", x(15.0)}},
                "SOLVED",
                "",
                {{"Qs_Qt", 0.166666666667}}},
        Request{"hp_shunt_fraction",
                {{"CcO2", x(20.5)}, {"CaO2", x(18.0)}, {"CvO2", x(14.0)}},
                "SOLVED",
                "",
                {{"Qs_Qt", 0.384615384615}}},
        Request{"hp_shunt_fraction",
                {{"CaO2", x(20.0)}, {"CvO2", x(15.0)}},
                "NEEDS_INPUT",
                "hp_shunt_fraction needs CcO2 (end-capillary O2 content in mL/dL). Example: solve('hp_shunt_fraction', "
                "CcO2=21, CaO2=20, CvO2=15).",
                {}},
        Request{"hp_shunt_fraction",
                {{"CcO2", x(18.0)}, {"CaO2", x(20.0)}, {"CvO2", x(15.0)}},
                "INVALID_INPUT",
                "Physiological shunt fraction (shunt equation): need CcO2 >= CaO2 > CvO2.",
                {}},
        Request{"hp_oxygen_consumption",
                {{"CO", q("8.33333e-05 m^3/s")},
                 {"Hb", n(15)},
                 {"SaO2", x(0.98)},
                 {"SvO2", x(0.75)},
                 {"PaO2", q("13332.2 Pa")},
                 {"PvO2", q("5332.9 Pa")}},
                "SOLVED",
                "",
                {{"VO2", 240.149855286}, {"O2ER", 0.240173979212}, {"CaO2", 19.9979991282}, {"CvO2", 15.1950001013}}},
        Request{"hp_oxygen_content",
                {{"Hb", n(15)}, {"SaO2", x(0.98)}, {"PaO2", q("13332.2 Pa")}},
                "SOLVED",
                "",
                {{"CaO2", 19.9979991282}, {"bound", 19.698}, {"dissolved", 0.299999128245}}},
        Request{"hp_oxygen_delivery",
                {{"CO", q("8.33333e-05 m^3/s")}, {"Hb", n(15)}, {"SaO2", x(0.98)}, {"PaO2", q("13332.2 Pa")}},
                "SOLVED",
                "",
                {{"DO2", 999.899556452}, {"CaO2", 19.9979991282}}},
        Request{"hp_shunt_fraction",
                {{"CcO2", n(21)}, {"CaO2", n(20)}, {"CvO2", n(15)}},
                "SOLVED",
                "",
                {{"Qs_Qt", 0.166666666667}}}));

// The requests in mmHg must give the same numbers as the dispatcher cases, which ties the reading
// of the unit text to the conversion helpers at the top of the file. In the SI requests, 11999 Pa
// is about 89.99989 mmHg, and subtracting it from 99.7299385 gives the gradient 9.73005 instead of
// 9.73. A NEEDS_INPUT text names the missing symbol with its description and then shows a complete
// example call, whose values are those of the structured request. A changed description or example
// in the model therefore shows up here.
INSTANTIATE_TEST_SUITE_P(
    AlveolarGas, OxygenRequest,
    ::testing::Values(
        Request{"hp_aa_gradient",
                {{"FiO2", x(0.21)},
                 {"Patm", q("760 mmHg")},
                 {"PH2O", q("47 mmHg")},
                 {"PaCO2", q("40 mmHg")},
                 {"PaO2", q("90 mmHg")},
                 {"RQ", x(0.8)}},
                "SOLVED",
                "",
                {{"PAO2", 99.73}, {"Aa_gradient", 9.73}, {"a_A_ratio", 0.902436578763}, {"PF_ratio", 428.571428571}}},
        Request{"hp_aa_gradient",
                {{"FiO2", x(0.4)},
                 {"Patm", q("760 mmHg")},
                 {"PH2O", q("47 mmHg")},
                 {"PaCO2", q("35 mmHg")},
                 {"PaO2", q("80 mmHg")},
                 {"RQ", x(0.8)}},
                "SOLVED",
                "",
                {{"PAO2", 241.45}, {"Aa_gradient", 161.45}, {"a_A_ratio", 0.331331538621}, {"PF_ratio", 200.0}}},
        Request{"hp_aa_gradient",
                {{"Patm", q("760 mmHg")},
                 {"PH2O", q("47 mmHg")},
                 {"PaCO2", q("40 mmHg")},
                 {"PaO2", q("90 mmHg")},
                 {"RQ", x(0.8)}},
                "NEEDS_INPUT",
                "hp_aa_gradient needs FiO2 (inspired O2 fraction). Example: solve('hp_aa_gradient', FiO2=0.21, "
                "Patm='101325 Pa', PH2O='6266.15 Pa', PaCO2='5332.9 Pa', PaO2='11999 Pa', RQ=0.8).",
                {}},
        Request{"hp_aa_gradient",
                {{"FiO2", x(0.0)},
                 {"Patm", q("760 mmHg")},
                 {"PH2O", q("47 mmHg")},
                 {"PaCO2", q("40 mmHg")},
                 {"PaO2", q("90 mmHg")},
                 {"RQ", x(0.8)}},
                "INVALID_INPUT",
                "Alveolar-arterial oxygen gradient, a/A ratio and P/F ratio: FiO2 must be a fraction between 0 and 1.",
                {}},
        Request{"hp_alveolar_gas_equation",
                {{"FiO2", x(0.21)},
                 {"Patm", q("760 mmHg")},
                 {"PH2O", q("47 mmHg")},
                 {"PaCO2", q("40 mmHg")},
                 {"RQ", x(0.8)}},
                "SOLVED",
                "",
                {{"PiO2", 149.73}, {"PAO2", 99.73}, {"PAO2_full", 101.83}}},
        Request{"hp_alveolar_gas_equation",
                {{"FiO2", x(0.5)},
                 {"Patm", q("700 mmHg")},
                 {"PH2O", q("47 mmHg")},
                 {"PaCO2", q("45 mmHg")},
                 {"RQ", x(0.8)}},
                "SOLVED",
                "",
                {{"PiO2", 326.5}, {"PAO2", 270.25}, {"PAO2_full", 275.875}}},
        Request{
            "hp_alveolar_gas_equation",
            {{"Patm", q("760 mmHg")}, {"PH2O", q("47 mmHg")}, {"PaCO2", q("40 mmHg")}, {"RQ", x(0.8)}},
            "NEEDS_INPUT",
            "hp_alveolar_gas_equation needs FiO2 (inspired O2 fraction). Example: solve('hp_alveolar_gas_equation', "
            "FiO2=0.21, Patm='101325 Pa', PH2O='6266.15 Pa', PaCO2='5332.9 Pa', RQ=0.8).",
            {}},
        Request{"hp_alveolar_gas_equation",
                {{"FiO2", x(0.21)},
                 {"Patm", q("40 mmHg")},
                 {"PH2O", q("47 mmHg")},
                 {"PaCO2", q("40 mmHg")},
                 {"RQ", x(0.8)}},
                "INVALID_INPUT",
                "Alveolar gas equation: the barometric pressure must exceed the water vapour pressure.",
                {}},
        Request{"hp_aa_gradient",
                {{"FiO2", x(0.21)},
                 {"Patm", q("101325 Pa")},
                 {"PH2O", q("6266.15 Pa")},
                 {"PaCO2", q("5332.9 Pa")},
                 {"PaO2", q("11999 Pa")},
                 {"RQ", x(0.8)}},
                "SOLVED",
                "",
                {{"PAO2", 99.7299385182},
                 {"Aa_gradient", 9.7300500325},
                 {"a_A_ratio", 0.902436016937},
                 {"PF_ratio", 428.570897551}}},
        Request{"hp_alveolar_gas_equation",
                {{"FiO2", x(0.21)},
                 {"Patm", q("101325 Pa")},
                 {"PH2O", q("6266.15 Pa")},
                 {"PaCO2", q("5332.9 Pa")},
                 {"RQ", x(0.8)}},
                "SOLVED",
                "",
                {{"PiO2", 149.729980741}, {"PAO2", 99.7299385182}, {"PAO2_full", 101.829940292}}}));

// Every documented question of these capabilities has its form, and every
// solved form's inputs solve with the declared outputs in order.
TEST(OxygenForms, DocumentedFormsSolveWithTheDeclaredOutputs) {
  const ModelData& model = physiology_model();
  // The loop is driven by the twelve entries of kPrimary, not by the model. A capability that is
  // registered but has no entry in the map is not visited.
  for (const auto& [key, primary] : kPrimary) {
    const Capability* capability = find_procedure(model.procedures, key);
    // A missing capability ends the whole test, not just this turn of the loop, because the
    // pointer is used at once below.
    ASSERT_NE(capability, nullptr) << key;
    EXPECT_TRUE(capability->native) << key;
    // This compares the local table with the registered data. The request tests look up their
    // primary output in the table, so the two must not drift apart.
    EXPECT_EQ(capability->primary, primary);
    std::vector<std::string> declared;
    // The symbols are collected in the order of declaration, which is the order that the answer's
    // values are held to further down.
    for (const OutputSpec& o : capability->outputs) declared.push_back(o.symbol);
    for (const std::string& question : capability->questions) {
      const JsonValue* form = nullptr;
      // The form is found by the exact text of its question, so a change of one character in
      // either place breaks the link. An entry without a "q" member, or with one that is not a
      // string, is passed over before its text is read. The scan does not stop at a match, so if
      // two forms had the same question the later one would be used. Inside this statement q is
      // the JSON member and hides the request helper of the same name.
      for (const JsonValue& f : model.forms)
        if (const JsonValue* q = f.find("q"); q && q->is_string() && q->as_string() == question) form = &f;
      // A question without a form stops the test here with the question in the output. The lines
      // below dereference the form, so the check must be fatal.
      ASSERT_NE(form, nullptr) << question;
      // Forms that document a missing or invalid input end here, since they have no outputs to
      // compare; having a form is all that is asked of them. The "outcome" member is read without
      // a null check, so a form that matches a question must have one, and a solved form must also
      // have "key" and "inputs".
      if (form->find("outcome")->as_string() != "SOLVED") continue;
      // The search above looked at the question alone. This makes sure that the form found belongs
      // to the capability being visited, and not to another one documented with the same words.
      EXPECT_EQ(form->find("key")->as_string(), key);
      NamedInputs inputs;
      // The inputs are appended in the order in which the form lists them, and each JSON value is
      // converted as a request's input would be. The form is thus solved from its own data, with
      // no numbers repeated in this test.
      for (const auto& [name, value] : form->find("inputs")->members())
        inputs.emplace_back(name, input_from_json(value));
      const SolveResult result = solve_capability(model, key, inputs, std::nullopt);
      // The outcome is compared as text, in the same spelling that the forms use. The check is
      // non-fatal, so after a failure the list of names below is still compared and shows what
      // came back.
      EXPECT_EQ(outcome_text(result.outcome), "SOLVED") << question;
      std::vector<std::string> names;
      for (const OutputValue& v : result.values) names.push_back(v.name);
      // Comparing the two vectors checks number, names and order together. An output that is
      // declared but not returned fails, and so does an extra one or a swapped pair. The numbers
      // themselves are not checked here; that is left to the request tests above.
      EXPECT_EQ(names, declared) << question;
    }
  }
}

}  // namespace
}  // namespace dwem
