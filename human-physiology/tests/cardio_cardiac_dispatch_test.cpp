// Tests of the heart's procedures through the dispatcher with SI inputs:
// cleaned outputs in order with a zero self-check residual, optional inputs
// that add outputs only when given, rejections in the order of the checks,
// no answer for runtime failures and missing inputs, and the unrounded bits of
// the Teichholz volume. Expected values come from the same operations on
// Python floats, rounded as clean_outputs rounds.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cardiovascular/cardiac.h"
#include "coerce/coerce.h"
#include "dispatch_cases.h"
#include "procedures.h"
#include "py/builtins.h"
#include "test_data.h"

namespace dwem {
namespace {

using testing::Named;
using testing::RejectedCase;
using testing::SolvedCase;
using testing::outputs_of;
using testing::si_inputs;

// NaN compares false with every number, so a plain "x <= 0" test lets it through. The cases that
// use it expect the "must be a finite number" message, which needs a check of its own.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Used without a unit helper, because scaling infinity by a positive factor leaves it infinite. It
// passes a positivity test, so only a finite check can refuse it as HR or SV.
constexpr double kInf = std::numeric_limits<double>::infinity();

// SI values of the working units, computed as the engine reads "70 mL",
// "5 L/min", "250 mL/min", "40 mmHg", "5 cm" and "400 ms".
constexpr double mL(double x) { return x * 1e-06; }
// One litre per minute is 0.001 m3 over 60 s, so lpm(6.0) is about 1e-4 m3/s. The factor is a
// single literal because dividing by 1000 and then by 60 could end in a different last bit.
constexpr double lpm(double x) { return x * 1.6666666666666667e-05; }
// A thousandth of lpm: mlpm(250.0) is about 4.1667e-06 m3/s.
constexpr double mlpm(double x) { return x * 1.6666666666666667e-08; }
// Pascals per mmHg: mmHg(100.0) is 13332.2387415 Pa. mmHg(120.0) is about 15998.6865, while the
// structured example passes 15998.7, which is why its MAP ends in 93.3334 and not 93.3333.
constexpr double mmHg(double x) { return x * 133.322387415; }
// Metres: cm(130.0) is 1.3, and 1060 x 9.80665 x 1.3 gives the 13513.5637 Pa expected of
// hp_hydrostatic_pressure.
constexpr double cm(double x) { return x * 0.01; }
// Seconds: ms(400.0) is 0.4, while the corrected QT values are expected back in milliseconds.
constexpr double ms(double x) { return x * 0.001; }

// Holds no state; each case comes from the INSTANTIATE_TEST_SUITE_P tables below. An instance name
// such as Volumes may be used once per fixture, so CardiacRejected can use the same four names
// again. The leading :: is needed because a plain testing inside dwem means dwem::testing.
class CardiacSolved : public ::testing::TestWithParam<SolvedCase> {};

// The second run gets every request input, undeclared ones included, and
// must compute what the first run did.
TEST_P(CardiacSolved, GivesCleanedOutputsInOrderWithZeroResidual) {
  const SolvedCase& c = GetParam();
  InputMap with_extra = si_inputs(c.inputs);
  // No case declares an input named "zz", so the second map differs from the first by exactly one
  // undeclared name. A dispatcher that refused unknown names, or handed them on to the body, would
  // show up in the second run.
  with_extra.insert_or_assign("zz", TypedValue::number(1.0));
  // The braces copy both maps into a list that lives as long as the loop, so the reference to the
  // temporary from si_inputs stays valid.
  for (const InputMap& inputs : {si_inputs(c.inputs), with_extra}) {
    // The outcome must stay a named variable, because get_if returns a pointer into it.
    const ProcedureOutcome outcome = dispatch_procedure(c.key, inputs);
    const auto* solved = std::get_if<ProcedureSolved>(&outcome);
    // The pointer is null for a rejection or for no answer. ASSERT leaves the test there, so the
    // lines below can dereference it, and a failure of the first run skips the second.
    ASSERT_NE(solved, nullptr);
    // There is no tolerance: the expected numbers are written with the 12 significant digits that
    // cleaning leaves, so 70 / 1.8 must come back as 38.8888888889. An output that is missing,
    // surplus or out of place fails too.
    EXPECT_EQ(outputs_of(*solved), c.outputs);
    // Exact on purpose: a tiny leftover fails, and so does NaN, which equals nothing.
    EXPECT_EQ(solved->residual, 0.0);
  }
}

// A fixture separate from CardiacSolved because these cases carry a message in place of outputs
// and run a different body.
class CardiacRejected : public ::testing::TestWithParam<RejectedCase> {};

// Where a case breaks two rules at once, the expected message fixes which check runs first.
// Changing the order of checks in a procedure therefore breaks cases here even if the same
// requests are still refused.
TEST_P(CardiacRejected, RejectsWithTheFirstFailingCheck) {
  const RejectedCase& c = GetParam();
  const ProcedureOutcome outcome = dispatch_procedure(c.key, si_inputs(c.inputs));
  const auto* rejected = std::get_if<ProcedureRejected>(&outcome);
  // Null also when the request got no answer, so a runtime failure cannot pass for a rejection.
  ASSERT_NE(rejected, nullptr);
  // The whole text is compared, so rewording a message in a procedure means changing it here as
  // well.
  EXPECT_EQ(rejected->message, c.message);
}

// The expected values can be followed by hand. 72 beats/min x 70 mL is 5040 mL/min, or 5.04 L/min;
// over 1.8 m2 that is a CI of 2.8, and 5040 / 72 gives back the SV of 70. For Fick, contents are
// per decilitre, so 250 / ((20 - 15) x 10) is 5 L/min. From saturations, the arterial content is
// 1.34 x 15 x 0.98 + 0.003 x 95 = 19.983. Qp_Qs is (0.95 - 0.65) / (0.98 - 0.8) = 1.6667. HR, Hb,
// BSA, contents and saturations are written without a unit helper.
INSTANTIATE_TEST_SUITE_P(
    CardiacOutput, CardiacSolved,
    ::testing::Values(
        SolvedCase{"hp_cardiac_output", {{"HR", 72.0}, {"SV", mL(70.0)}}, {{"CO", 5.04}, {"CO_mL", 5040.0}}},
        SolvedCase{"hp_cardiac_output", {{"HR", 60.0}, {"SV", mL(80.0)}}, {{"CO", 4.8}, {"CO_mL", 4800.0}}},
        SolvedCase{"hp_cardiac_index",
                   {{"CO", lpm(5.04)}, {"BSA", 1.8}, {"HR", 72.0}},
                   {{"CI", 2.8}, {"SVI", 38.8888888889}, {"SV", 70.0}}},
        SolvedCase{"hp_cardiac_index",
                   {{"CO", lpm(6.0)}, {"BSA", 2.0}, {"HR", 75.0}},
                   {{"CI", 3.0}, {"SVI", 40.0}, {"SV", 80.0}}},
        // Without HR the answer has CI alone.
        SolvedCase{"hp_cardiac_index", {{"CO", lpm(5.04)}, {"BSA", 1.8}}, {{"CI", 2.8}}},
        SolvedCase{"hp_fick_cardiac_output",
                   {{"VO2", mlpm(250.0)}, {"CaO2", 20.0}, {"CvO2", 15.0}},
                   {{"CO", 5.0}, {"avDO2", 5.0}}},
        SolvedCase{"hp_fick_cardiac_output",
                   {{"VO2", mlpm(300.0)}, {"CaO2", 19.5}, {"CvO2", 14.5}},
                   {{"CO", 6.0}, {"avDO2", 5.0}}},
        // A venous content of zero is admitted.
        SolvedCase{"hp_fick_cardiac_output",
                   {{"VO2", mlpm(250.0)}, {"CaO2", 20.0}, {"CvO2", 0.0}},
                   {{"CO", 1.25}, {"avDO2", 20.0}}},
        // CO from the unrounded contents.
        SolvedCase{"hp_fick_saturations",
                   {{"VO2", mlpm(250.0)}, {"Hb", 15.0}, {"SaO2", 0.98}, {"SvO2", 0.75}, {"PaO2", mmHg(95.0)}, {"PvO2", mmHg(40.0)}},
                   {{"CO", 5.22138680033}, {"CaO2", 19.983}, {"CvO2", 15.195}}},
        // Both ends of the saturations are admitted.
        SolvedCase{"hp_fick_saturations",
                   {{"VO2", mlpm(250.0)}, {"Hb", 15.0}, {"SaO2", 1.0}, {"SvO2", 0.0}, {"PaO2", mmHg(95.0)}, {"PvO2", mmHg(40.0)}},
                   {{"CO", 1.2336540834}, {"CaO2", 20.385}, {"CvO2", 0.12}}},
        // Zero pressures dissolve nothing.
        SolvedCase{"hp_fick_saturations",
                   {{"VO2", mlpm(250.0)}, {"Hb", 15.0}, {"SaO2", 0.98}, {"SvO2", 0.75}, {"PaO2", mmHg(0.0)}, {"PvO2", mmHg(0.0)}},
                   {{"CO", 5.40774388925}, {"CaO2", 19.698}, {"CvO2", 15.075}}},
        SolvedCase{"hp_qp_qs",
                   {{"SaO2", 0.95}, {"SvO2", 0.65}, {"SpvO2", 0.98}, {"SpaO2", 0.8}},
                   {{"Qp_Qs", 1.66666666667}}},
        SolvedCase{"hp_qp_qs",
                   {{"SaO2", 0.97}, {"SvO2", 0.7}, {"SpvO2", 0.98}, {"SpaO2", 0.85}},
                   {{"Qp_Qs", 2.07692307692}}},
        // A ratio below 1 is an answer.
        SolvedCase{"hp_qp_qs",
                   {{"SaO2", 0.9}, {"SvO2", 0.8}, {"SpvO2", 0.98}, {"SpaO2", 0.6}},
                   {{"Qp_Qs", 0.263157894737}}},
        // Saturations of exactly 0 and 1.
        SolvedCase{"hp_qp_qs", {{"SaO2", 1.0}, {"SvO2", 0.0}, {"SpvO2", 1.0}, {"SpaO2", 0.0}}, {{"Qp_Qs", 1.0}}}));

INSTANTIATE_TEST_SUITE_P(
    Volumes, CardiacSolved,
    ::testing::Values(
        SolvedCase{"hp_stroke_volume_ef",
                   {{"EDV", mL(120.0)}, {"ESV", mL(50.0)}},
                   {{"SV", 70.0}, {"EF", 0.583333333333}, {"EF_percent", 58.3333333333}}},
        SolvedCase{"hp_stroke_volume_ef",
                   {{"EDV", mL(150.0)}, {"ESV", mL(90.0)}},
                   {{"SV", 60.0}, {"EF", 0.4}, {"EF_percent", 40.0}}},
        // An empty ventricle at end-systole is admitted.
        SolvedCase{"hp_stroke_volume_ef",
                   {{"EDV", mL(120.0)}, {"ESV", mL(0.0)}},
                   {{"SV", 120.0}, {"EF", 1.0}, {"EF_percent", 100.0}}},
        // (100.0 x SV) / EDV is 57.142857142857146, EF x 100 57.14285714285714; both round alike.
        SolvedCase{"hp_stroke_volume_ef",
                   {{"EDV", mL(7.0)}, {"ESV", mL(3.0)}},
                   {{"SV", 4.0}, {"EF", 0.571428571429}, {"EF_percent", 57.1428571429}}},
        SolvedCase{"hp_teichholz_volumes",
                   {{"LVIDd", cm(5.0)}, {"LVIDs", cm(3.2)}},
                   {{"EDV", 118.243243243}, {"ESV", 40.96}, {"EF", 0.653595428571}, {"FS", 0.36}}},
        SolvedCase{"hp_teichholz_volumes",
                   {{"LVIDd", cm(5.5)}, {"LVIDs", cm(4.5)}},
                   {{"EDV", 147.420886076}, {"ESV", 92.4456521739}, {"EF", 0.372913468134}, {"FS", 0.181818181818}}},
        SolvedCase{"hp_stroke_work",
                   {{"SV", mL(70.0)}, {"MAP", mmHg(100.0)}, {"HR", 72.0}},
                   {{"SW", 0.933256711905}, {"SW_gm", 95.1657}, {"power", 1.11990805429}}},
        // At 60 beats/min the power equals SW.
        SolvedCase{"hp_stroke_work",
                   {{"SV", mL(80.0)}, {"MAP", mmHg(90.0)}, {"HR", 60.0}},
                   {{"SW", 0.959921189388}, {"SW_gm", 97.88472}, {"power", 0.959921189388}}},
        // Without HR there is no power entry.
        SolvedCase{"hp_stroke_work",
                   {{"SV", mL(70.0)}, {"MAP", mmHg(100.0)}},
                   {{"SW", 0.933256711905}, {"SW_gm", 95.1657}}}));

// MAP is DBP plus a third of the pulse pressure: 80 + 40 / 3 = 93.333. The Bernoulli drop is 0.5 x
// 1060 x (16 - 1) = 7950 Pa, while dP_simplified is 4 x v2^2 = 64 and leaves out v1 and rho, so it
// stays 64 when v1 becomes 0. Starling's net pressure is (Pc - Pi) - sigma x (pic - pii): with
// sigma 1 that is 35 - 25 = 10, with 0.5 it is 35 - 12.5 = 22.5, and with 0 the oncotic term drops
// out. Jv is Kf times the net pressure.
INSTANTIATE_TEST_SUITE_P(
    Pressures, CardiacSolved,
    ::testing::Values(
        SolvedCase{"hp_mean_arterial_pressure",
                   {{"SBP", mmHg(120.0)}, {"DBP", mmHg(80.0)}},
                   {{"MAP", 93.3333333333}, {"PP", 40.0}}},
        SolvedCase{"hp_mean_arterial_pressure",
                   {{"SBP", mmHg(150.0)}, {"DBP", mmHg(90.0)}},
                   {{"MAP", 110.0}, {"PP", 60.0}}},
        // The structured example's rounded pascals.
        SolvedCase{"hp_mean_arterial_pressure",
                   {{"SBP", 15998.7}, {"DBP", 10665.8}},
                   {{"MAP", 93.3334121493}, {"PP", 40.0000337783}}},
        SolvedCase{"hp_hydrostatic_pressure",
                   {{"h", cm(130.0)}, {"rho", 1060.0}},
                   {{"dP", 13513.5637}, {"dP_mmHg", 101.360048841}}},
        SolvedCase{"hp_hydrostatic_pressure",
                   {{"h", cm(50.0)}, {"rho", 1000.0}},
                   {{"dP", 4903.325}, {"dP_mmHg", 36.7779567638}}},
        // Any finite height: zero, or negative for the upper point.
        SolvedCase{"hp_hydrostatic_pressure", {{"h", cm(0.0)}, {"rho", 1060.0}}, {{"dP", 0.0}, {"dP_mmHg", 0.0}}},
        SolvedCase{"hp_hydrostatic_pressure",
                   {{"h", cm(-130.0)}, {"rho", 1060.0}},
                   {{"dP", -13513.5637}, {"dP_mmHg", -101.360048841}}},
        SolvedCase{"hp_bernoulli_pressure_drop",
                   {{"v1", 1.0}, {"v2", 4.0}, {"rho", 1060.0}},
                   {{"dP", 7950.0}, {"dP_mmHg", 59.6298952797}, {"dP_simplified", 64.0}}},
        SolvedCase{"hp_bernoulli_pressure_drop",
                   {{"v1", 0.5}, {"v2", 3.0}, {"rho", 1000.0}},
                   {{"dP", 4375.0}, {"dP_mmHg", 32.8151939432}, {"dP_simplified", 36.0}}},
        // Flow from rest is admitted.
        SolvedCase{"hp_bernoulli_pressure_drop",
                   {{"v1", 0.0}, {"v2", 4.0}, {"rho", 1060.0}},
                   {{"dP", 8480.0}, {"dP_mmHg", 63.6052216317}, {"dP_simplified", 64.0}}},
        // Without sigma the membrane is ideal.
        SolvedCase{"hp_starling_filtration",
                   {{"Pc", mmHg(35.0)}, {"Pi", mmHg(0.0)}, {"pic", mmHg(28.0)}, {"pii", mmHg(3.0)}, {"Kf", 0.5}},
                   {{"NFP", 10.0}, {"Jv", 5.0}}},
        SolvedCase{"hp_starling_filtration",
                   {{"Pc", mmHg(35.0)}, {"Pi", mmHg(0.0)}, {"pic", mmHg(28.0)}, {"pii", mmHg(3.0)}, {"Kf", 0.5}, {"sigma", 1.0}},
                   {{"NFP", 10.0}, {"Jv", 5.0}}},
        SolvedCase{"hp_starling_filtration",
                   {{"Pc", mmHg(55.0)}, {"Pi", mmHg(15.0)}, {"pic", mmHg(30.0)}, {"pii", mmHg(0.0)}, {"Kf", 12.5}},
                   {{"NFP", 10.0}, {"Jv", 125.0}}},
        SolvedCase{"hp_starling_filtration",
                   {{"Pc", mmHg(35.0)}, {"Pi", mmHg(0.0)}, {"pic", mmHg(28.0)}, {"pii", mmHg(3.0)}, {"Kf", 0.5}, {"sigma", 0.5}},
                   {{"NFP", 22.5}, {"Jv", 11.25}}},
        SolvedCase{"hp_starling_filtration",
                   {{"Pc", mmHg(35.0)}, {"Pi", mmHg(0.0)}, {"pic", mmHg(28.0)}, {"pii", mmHg(3.0)}, {"Kf", 0.5}, {"sigma", 0.0}},
                   {{"NFP", 35.0}, {"Jv", 17.5}}},
        // A negative net pressure is absorption; hydrostatic pressures may be negative.
        SolvedCase{"hp_starling_filtration",
                   {{"Pc", mmHg(15.0)}, {"Pi", mmHg(0.0)}, {"pic", mmHg(28.0)}, {"pii", mmHg(3.0)}, {"Kf", 0.5}},
                   {{"NFP", -10.0}, {"Jv", -5.0}}},
        SolvedCase{"hp_starling_filtration",
                   {{"Pc", mmHg(35.0)}, {"Pi", mmHg(-5.0)}, {"pic", mmHg(28.0)}, {"pii", mmHg(3.0)}, {"Kf", 0.5}},
                   {{"NFP", 15.0}, {"Jv", 7.5}}},
        // The structured example's rounded pascals.
        SolvedCase{"hp_starling_filtration",
                   {{"Pc", 4666.28}, {"Pi", 0.0}, {"pic", 3733.03}, {"pii", 399.967}, {"Kf", 0.5}},
                   {{"NFP", 9.99994843964}, {"Jv", 4.99997421982}}}));

INSTANTIATE_TEST_SUITE_P(
    Electrocardiogram, CardiacSolved,
    ::testing::Values(
        SolvedCase{"hp_qt_correction",
                   {{"QT", ms(400.0)}, {"HR", 75.0}},
                   {{"RR", 0.8}, {"QTc_Bazett", 447.2135955}, {"QTc_Fridericia", 430.886938006}, {"QTc_Framingham", 430.8}}},
        SolvedCase{"hp_qt_correction",
                   {{"QT", ms(360.0)}, {"HR", 100.0}},
                   {{"RR", 0.6}, {"QTc_Bazett", 464.758001545}, {"QTc_Fridericia", 426.827196539}, {"QTc_Framingham", 421.6}}},
        // At 60 beats/min every correction gives QT back.
        SolvedCase{"hp_qt_correction",
                   {{"QT", ms(400.0)}, {"HR", 60.0}},
                   {{"RR", 1.0}, {"QTc_Bazett", 400.0}, {"QTc_Fridericia", 400.0}, {"QTc_Framingham", 400.0}}},
        SolvedCase{"hp_qrs_axis", {{"lead_I", 0.5}, {"aVF", -0.5}}, {{"axis", -45.0}, {"amplitude", 0.707106781187}}},
        SolvedCase{"hp_qrs_axis",
                   {{"lead_I", -0.2}, {"aVF", 0.8}},
                   {{"axis", 104.036243468}, {"amplitude", 0.824621125124}}},
        // The axes of the hexaxial frame; -0.0 takes the lower half-turn.
        SolvedCase{"hp_qrs_axis", {{"lead_I", 1.0}, {"aVF", 0.0}}, {{"axis", 0.0}, {"amplitude", 1.0}}},
        SolvedCase{"hp_qrs_axis", {{"lead_I", 0.0}, {"aVF", 1.0}}, {{"axis", 90.0}, {"amplitude", 1.0}}},
        SolvedCase{"hp_qrs_axis", {{"lead_I", 0.0}, {"aVF", -1.0}}, {{"axis", -90.0}, {"amplitude", 1.0}}},
        SolvedCase{"hp_qrs_axis", {{"lead_I", -1.0}, {"aVF", 0.0}}, {{"axis", 180.0}, {"amplitude", 1.0}}},
        SolvedCase{"hp_qrs_axis", {{"lead_I", -1.0}, {"aVF", -0.0}}, {{"axis", -180.0}, {"amplitude", 1.0}}},
        SolvedCase{"hp_qrs_axis", {{"lead_I", 3.0}, {"aVF", 4.0}}, {{"axis", 53.1301023542}, {"amplitude", 5.0}}}));

// The limits sit where the formulas break down. Equal arterial and venous contents would make the
// Fick divisor zero, and equal SpvO2 and SpaO2 would do the same for Qp_Qs, so equality is refused
// along with the reversed order. Equal SaO2 and SvO2 are refused too, although they would only
// make the ratio 0. Both Qp_Qs orderings share one message, which does not say which pair failed.
// For the saturations the comparison is made on the computed contents, so its message speaks of
// contents and not of SaO2 or SvO2.
INSTANTIATE_TEST_SUITE_P(
    CardiacOutput, CardiacRejected,
    ::testing::Values(
        RejectedCase{"hp_cardiac_output", {{"HR", 0.0}, {"SV", mL(70.0)}}, "HR must be positive"},
        RejectedCase{"hp_cardiac_output", {{"HR", kNaN}, {"SV", mL(70.0)}}, "HR must be a finite number"},
        RejectedCase{"hp_cardiac_output", {{"HR", 72.0}, {"SV", mL(0.0)}}, "SV must be positive"},
        RejectedCase{"hp_cardiac_output", {{"HR", 72.0}, {"SV", kInf}}, "SV must be a finite number"},
        RejectedCase{"hp_cardiac_index", {{"CO", lpm(0.0)}, {"BSA", 1.8}, {"HR", 72.0}}, "CO must be positive"},
        RejectedCase{"hp_cardiac_index", {{"CO", lpm(5.0)}, {"BSA", 0.0}, {"HR", 70.0}}, "BSA must be positive"},
        RejectedCase{"hp_cardiac_index", {{"CO", lpm(5.0)}, {"BSA", kNaN}}, "BSA must be a finite number"},
        // A bad HR refuses the whole request, CI included.
        RejectedCase{"hp_cardiac_index", {{"CO", lpm(5.04)}, {"BSA", 1.8}, {"HR", 0.0}}, "HR must be positive"},
        RejectedCase{"hp_cardiac_index",
                     {{"CO", lpm(5.04)}, {"BSA", 1.8}, {"HR", kInf}},
                     "HR must be a finite number"},
        RejectedCase{"hp_fick_cardiac_output",
                     {{"VO2", mlpm(0.0)}, {"CaO2", 20.0}, {"CvO2", 15.0}},
                     "VO2 must be positive"},
        RejectedCase{"hp_fick_cardiac_output",
                     {{"VO2", mlpm(250.0)}, {"CaO2", 0.0}, {"CvO2", 15.0}},
                     "CaO2 must be positive"},
        RejectedCase{"hp_fick_cardiac_output",
                     {{"VO2", mlpm(250.0)}, {"CaO2", 20.0}, {"CvO2", -1.0}},
                     "CvO2 must be zero or positive"},
        RejectedCase{"hp_fick_cardiac_output",
                     {{"VO2", mlpm(250.0)}, {"CaO2", 20.0}, {"CvO2", kNaN}},
                     "CvO2 must be a finite number"},
        RejectedCase{"hp_fick_cardiac_output",
                     {{"VO2", mlpm(250.0)}, {"CaO2", 15.0}, {"CvO2", 20.0}},
                     "the venous oxygen content must be below the arterial"},
        RejectedCase{"hp_fick_cardiac_output",
                     {{"VO2", mlpm(250.0)}, {"CaO2", 20.0}, {"CvO2", 20.0}},
                     "the venous oxygen content must be below the arterial"},
        // The arterial content 15.36 lies below the venous 19.818.
        RejectedCase{"hp_fick_saturations",
                     {{"VO2", mlpm(250.0)}, {"Hb", 15.0}, {"SaO2", 0.75}, {"SvO2", 0.98}, {"PaO2", mmHg(95.0)}, {"PvO2", mmHg(40.0)}},
                     "the venous oxygen content must be below the arterial"},
        // Equal saturations and pressures give equal contents.
        RejectedCase{"hp_fick_saturations",
                     {{"VO2", mlpm(250.0)}, {"Hb", 15.0}, {"SaO2", 0.75}, {"SvO2", 0.75}, {"PaO2", mmHg(40.0)}, {"PvO2", mmHg(40.0)}},
                     "the venous oxygen content must be below the arterial"},
        // A saturation in percent.
        RejectedCase{"hp_fick_saturations",
                     {{"VO2", mlpm(250.0)}, {"Hb", 15.0}, {"SaO2", 98.0}, {"SvO2", 0.75}, {"PaO2", mmHg(95.0)}, {"PvO2", mmHg(40.0)}},
                     "SaO2 must be a fraction between 0 and 1"},
        // Positivity before fractions.
        RejectedCase{"hp_fick_saturations",
                     {{"VO2", mlpm(0.0)}, {"Hb", 15.0}, {"SaO2", 98.0}, {"SvO2", 0.75}, {"PaO2", mmHg(95.0)}, {"PvO2", mmHg(40.0)}},
                     "VO2 must be positive"},
        // Pressures before fractions.
        RejectedCase{"hp_fick_saturations",
                     {{"VO2", mlpm(250.0)}, {"Hb", 15.0}, {"SaO2", 1.5}, {"SvO2", 0.75}, {"PaO2", mmHg(95.0)}, {"PvO2", mmHg(-1.0)}},
                     "PvO2 must be zero or positive"},
        RejectedCase{"hp_fick_saturations",
                     {{"VO2", mlpm(250.0)}, {"Hb", 0.0}, {"SaO2", 0.98}, {"SvO2", 0.75}, {"PaO2", mmHg(95.0)}, {"PvO2", mmHg(40.0)}},
                     "Hb must be positive"},
        RejectedCase{"hp_fick_saturations",
                     {{"VO2", mlpm(250.0)}, {"Hb", 15.0}, {"SaO2", 0.98}, {"SvO2", 0.75}, {"PaO2", kNaN}, {"PvO2", mmHg(40.0)}},
                     "PaO2 must be a finite number"},
        RejectedCase{"hp_fick_saturations",
                     {{"VO2", mlpm(250.0)}, {"Hb", 15.0}, {"SaO2", 0.98}, {"SvO2", -0.1}, {"PaO2", mmHg(95.0)}, {"PvO2", mmHg(40.0)}},
                     "SvO2 must be a fraction between 0 and 1"},
        RejectedCase{"hp_qp_qs",
                     {{"SaO2", 0.6}, {"SvO2", 0.65}, {"SpvO2", 0.98}, {"SpaO2", 0.8}},
                     "need SaO2 > SvO2 and SpvO2 > SpaO2"},
        RejectedCase{"hp_qp_qs",
                     {{"SaO2", 0.95}, {"SvO2", 0.95}, {"SpvO2", 0.98}, {"SpaO2", 0.8}},
                     "need SaO2 > SvO2 and SpvO2 > SpaO2"},
        RejectedCase{"hp_qp_qs",
                     {{"SaO2", 0.95}, {"SvO2", 0.65}, {"SpvO2", 0.8}, {"SpaO2", 0.8}},
                     "need SaO2 > SvO2 and SpvO2 > SpaO2"},
        RejectedCase{"hp_qp_qs",
                     {{"SaO2", 1.01}, {"SvO2", 0.65}, {"SpvO2", 0.98}, {"SpaO2", 0.8}},
                     "SaO2 must be a fraction between 0 and 1"},
        RejectedCase{"hp_qp_qs",
                     {{"SaO2", 0.95}, {"SvO2", 0.65}, {"SpvO2", 0.98}, {"SpaO2", kNaN}},
                     "SpaO2 must be a finite number"},
        // Every fraction is checked before the ordering.
        RejectedCase{"hp_qp_qs",
                     {{"SaO2", 0.6}, {"SvO2", 0.65}, {"SpvO2", -0.1}, {"SpaO2", 0.8}},
                     "SpvO2 must be a fraction between 0 and 1"}));

// The checks on single inputs come before the comparison of the pair: ESV of infinity is reported
// as not finite, not as larger than EDV, and two zero diameters give "LVIDd must be positive", not
// the message about the diameters' order. When both values of a pair are bad the first is named,
// as with SV and MAP both 0. ESV may be exactly 0 but must stay below EDV, since equal volumes are
// refused as well.
INSTANTIATE_TEST_SUITE_P(
    Volumes, CardiacRejected,
    ::testing::Values(
        RejectedCase{"hp_stroke_volume_ef", {{"EDV", mL(100.0)}, {"ESV", mL(120.0)}}, "ESV must be smaller than EDV"},
        RejectedCase{"hp_stroke_volume_ef", {{"EDV", mL(120.0)}, {"ESV", mL(120.0)}}, "ESV must be smaller than EDV"},
        RejectedCase{"hp_stroke_volume_ef", {{"EDV", mL(0.0)}, {"ESV", mL(-5.0)}}, "EDV must be positive"},
        RejectedCase{"hp_stroke_volume_ef", {{"EDV", mL(120.0)}, {"ESV", mL(-5.0)}}, "ESV must be zero or positive"},
        RejectedCase{"hp_stroke_volume_ef", {{"EDV", kNaN}, {"ESV", mL(50.0)}}, "EDV must be a finite number"},
        RejectedCase{"hp_stroke_volume_ef", {{"EDV", mL(120.0)}, {"ESV", kInf}}, "ESV must be a finite number"},
        RejectedCase{"hp_teichholz_volumes",
                     {{"LVIDd", cm(3.0)}, {"LVIDs", cm(5.0)}},
                     "the end-systolic diameter must be smaller than the end-diastolic"},
        RejectedCase{"hp_teichholz_volumes",
                     {{"LVIDd", cm(5.0)}, {"LVIDs", cm(5.0)}},
                     "the end-systolic diameter must be smaller than the end-diastolic"},
        // Unlike ESV, a zero diameter is refused.
        RejectedCase{"hp_teichholz_volumes", {{"LVIDd", cm(5.0)}, {"LVIDs", cm(0.0)}}, "LVIDs must be positive"},
        RejectedCase{"hp_teichholz_volumes", {{"LVIDd", cm(0.0)}, {"LVIDs", cm(0.0)}}, "LVIDd must be positive"},
        RejectedCase{"hp_teichholz_volumes", {{"LVIDd", kInf}, {"LVIDs", cm(3.2)}}, "LVIDd must be a finite number"},
        RejectedCase{"hp_teichholz_volumes", {{"LVIDd", cm(5.0)}, {"LVIDs", kNaN}}, "LVIDs must be a finite number"},
        RejectedCase{"hp_stroke_work", {{"SV", mL(70.0)}, {"MAP", mmHg(0.0)}, {"HR", 72.0}}, "MAP must be positive"},
        RejectedCase{"hp_stroke_work", {{"SV", mL(0.0)}, {"MAP", mmHg(0.0)}}, "SV must be positive"},
        RejectedCase{"hp_stroke_work", {{"SV", kNaN}, {"MAP", mmHg(100.0)}}, "SV must be a finite number"},
        RejectedCase{"hp_stroke_work", {{"SV", mL(70.0)}, {"MAP", kInf}}, "MAP must be a finite number"},
        // A given HR is checked although SW does not need it.
        RejectedCase{"hp_stroke_work", {{"SV", mL(70.0)}, {"MAP", mmHg(100.0)}, {"HR", 0.0}}, "HR must be positive"},
        RejectedCase{"hp_stroke_work",
                     {{"SV", mL(70.0)}, {"MAP", mmHg(100.0)}, {"HR", kNaN}},
                     "HR must be a finite number"}));

// Pc and Pi need only be finite, while pic and pii must not be negative: Pi of -5 mmHg is solved
// in the table above, but pic of -1 mmHg is refused here. sigma has to lie from 0 to 1 when given,
// and a NaN sigma is reported as not finite, not as outside the fraction. Both zero pressures in
// hp_mean_arterial_pressure name SBP, so the single values are checked before SBP is compared with
// DBP. Equal velocities are refused like reversed ones, though v1 itself may be 0.
INSTANTIATE_TEST_SUITE_P(
    Pressures, CardiacRejected,
    ::testing::Values(
        RejectedCase{"hp_mean_arterial_pressure",
                     {{"SBP", mmHg(80.0)}, {"DBP", mmHg(120.0)}},
                     "the systolic pressure must exceed the diastolic"},
        RejectedCase{"hp_mean_arterial_pressure",
                     {{"SBP", mmHg(100.0)}, {"DBP", mmHg(100.0)}},
                     "the systolic pressure must exceed the diastolic"},
        RejectedCase{"hp_mean_arterial_pressure", {{"SBP", mmHg(120.0)}, {"DBP", mmHg(0.0)}}, "DBP must be positive"},
        RejectedCase{"hp_mean_arterial_pressure", {{"SBP", mmHg(0.0)}, {"DBP", mmHg(0.0)}}, "SBP must be positive"},
        RejectedCase{"hp_mean_arterial_pressure", {{"SBP", kNaN}, {"DBP", mmHg(80.0)}}, "SBP must be a finite number"},
        RejectedCase{"hp_mean_arterial_pressure",
                     {{"SBP", mmHg(120.0)}, {"DBP", kInf}},
                     "DBP must be a finite number"},
        RejectedCase{"hp_hydrostatic_pressure", {{"h", cm(130.0)}, {"rho", 0.0}}, "rho must be positive"},
        RejectedCase{"hp_hydrostatic_pressure", {{"h", kNaN}, {"rho", 1060.0}}, "h must be a finite number"},
        RejectedCase{"hp_hydrostatic_pressure", {{"h", cm(130.0)}, {"rho", kInf}}, "rho must be a finite number"},
        RejectedCase{"hp_bernoulli_pressure_drop",
                     {{"v1", 4.0}, {"v2", 1.0}, {"rho", 1060.0}},
                     "the downstream (jet) velocity v2 must exceed v1"},
        RejectedCase{"hp_bernoulli_pressure_drop",
                     {{"v1", 4.0}, {"v2", 4.0}, {"rho", 1060.0}},
                     "the downstream (jet) velocity v2 must exceed v1"},
        // v2 is checked before the comparison.
        RejectedCase{"hp_bernoulli_pressure_drop", {{"v1", 1.0}, {"v2", 0.0}, {"rho", 1060.0}}, "v2 must be positive"},
        RejectedCase{"hp_bernoulli_pressure_drop",
                     {{"v1", -1.0}, {"v2", 4.0}, {"rho", 1060.0}},
                     "v1 must be zero or positive"},
        RejectedCase{"hp_bernoulli_pressure_drop", {{"v1", 1.0}, {"v2", 4.0}, {"rho", 0.0}}, "rho must be positive"},
        RejectedCase{"hp_bernoulli_pressure_drop",
                     {{"v1", kNaN}, {"v2", 4.0}, {"rho", 1060.0}},
                     "v1 must be a finite number"},
        RejectedCase{"hp_starling_filtration",
                     {{"Pc", mmHg(35.0)}, {"Pi", mmHg(0.0)}, {"pic", mmHg(28.0)}, {"pii", mmHg(3.0)}, {"Kf", 0.0}},
                     "Kf must be positive"},
        // Kf is checked before sigma.
        RejectedCase{"hp_starling_filtration",
                     {{"Pc", mmHg(35.0)}, {"Pi", mmHg(0.0)}, {"pic", mmHg(28.0)}, {"pii", mmHg(3.0)}, {"Kf", 0.0}, {"sigma", 1.5}},
                     "Kf must be positive"},
        RejectedCase{"hp_starling_filtration",
                     {{"Pc", mmHg(35.0)}, {"Pi", mmHg(0.0)}, {"pic", mmHg(28.0)}, {"pii", mmHg(3.0)}, {"Kf", 0.5}, {"sigma", 1.5}},
                     "sigma must be a fraction between 0 and 1"},
        RejectedCase{"hp_starling_filtration",
                     {{"Pc", mmHg(35.0)}, {"Pi", mmHg(0.0)}, {"pic", mmHg(28.0)}, {"pii", mmHg(3.0)}, {"Kf", 0.5}, {"sigma", -0.1}},
                     "sigma must be a fraction between 0 and 1"},
        RejectedCase{"hp_starling_filtration",
                     {{"Pc", mmHg(35.0)}, {"Pi", mmHg(0.0)}, {"pic", mmHg(28.0)}, {"pii", mmHg(3.0)}, {"Kf", 0.5}, {"sigma", kNaN}},
                     "sigma must be a finite number"},
        RejectedCase{"hp_starling_filtration",
                     {{"Pc", mmHg(35.0)}, {"Pi", mmHg(0.0)}, {"pic", mmHg(-1.0)}, {"pii", mmHg(3.0)}, {"Kf", 0.5}},
                     "pic must be zero or positive"},
        RejectedCase{"hp_starling_filtration",
                     {{"Pc", mmHg(35.0)}, {"Pi", mmHg(0.0)}, {"pic", mmHg(28.0)}, {"pii", mmHg(-1.0)}, {"Kf", 0.5}},
                     "pii must be zero or positive"},
        RejectedCase{"hp_starling_filtration",
                     {{"Pc", kInf}, {"Pi", mmHg(0.0)}, {"pic", mmHg(28.0)}, {"pii", mmHg(3.0)}, {"Kf", 0.5}},
                     "Pc must be a finite number"},
        RejectedCase{"hp_starling_filtration",
                     {{"Pc", mmHg(35.0)}, {"Pi", kNaN}, {"pic", mmHg(28.0)}, {"pii", mmHg(3.0)}, {"Kf", 0.5}},
                     "Pi must be a finite number"}));

// An HR of minus infinity is both infinite and not positive, and the expected message shows that
// finiteness is tested first. The check for two zero deflections is needed because the
// two-argument arctangent raises no error there: it would answer 0 degrees for (0.0, 0.0), and 180
// for a lead_I of -0.0, as if there were an axis.
INSTANTIATE_TEST_SUITE_P(
    Electrocardiogram, CardiacRejected,
    ::testing::Values(
        RejectedCase{"hp_qt_correction", {{"QT", ms(400.0)}, {"HR", 0.0}}, "HR must be positive"},
        // QT is checked first.
        RejectedCase{"hp_qt_correction", {{"QT", ms(0.0)}, {"HR", 0.0}}, "QT must be positive"},
        RejectedCase{"hp_qt_correction", {{"QT", kNaN}, {"HR", 75.0}}, "QT must be a finite number"},
        RejectedCase{"hp_qt_correction", {{"QT", ms(400.0)}, {"HR", -kInf}}, "HR must be a finite number"},
        RejectedCase{"hp_qrs_axis", {{"lead_I", 0.0}, {"aVF", 0.0}}, "at least one net deflection must be nonzero"},
        // -0.0 counts as zero.
        RejectedCase{"hp_qrs_axis", {{"lead_I", -0.0}, {"aVF", 0.0}}, "at least one net deflection must be nonzero"},
        RejectedCase{"hp_qrs_axis", {{"lead_I", kNaN}, {"aVF", 0.5}}, "lead_I must be a finite number"},
        RejectedCase{"hp_qrs_axis", {{"lead_I", 0.5}, {"aVF", kInf}}, "aVF must be a finite number"}));


// "symbol=value" fields as named numbers.
std::vector<Named> named_fields(const std::vector<std::string>& fields) {
  // Keeps the order of the fields, which matters when the result is compared with the ordered
  // outputs of a procedure.
  std::vector<Named> named;
  for (const std::string& field : fields) {
    // The first '=' splits the field, so "HR=72.0" becomes the name HR and the number 72.0. Every
    // field must contain one.
    const std::size_t eq = field.find('=');
    // The parsed value is dereferenced at once, so the text after '=' must be a readable number.
    named.push_back({field.substr(0, eq), *parse_float_text(field.substr(eq + 1))});
  }
  return named;
}

// Random inputs reach every step with values whose last bits depend on the
// order of the operations, and some fail a check; CPython's results decide.
TEST(CardiacBodies, MatchCPythonOnRandomInputs) {
  const std::vector<std::string> lines = ::dwem::testing::data_lines("cardio_cardiac_random.txt");
  // Without the count, an empty or shortened data file would pass, since the loop would have
  // little or nothing to check. Adding or removing lines in the file means changing this number.
  ASSERT_EQ(lines.size(), 560u);
  for (const std::string& line : lines) {
    // All lines share one test, so the trace puts the line at fault into each failure message. It
    // ends with the loop's turn.
    SCOPED_TRACE(line);
    // A line reads "key name=value ... => name=value ..." for an answer, or "key name=value ... =>
    // ! message" for a rejection.
    const std::size_t arrow = line.find(" => ");
    ASSERT_NE(arrow, std::string::npos);
    // The first field is the procedure key, so the part before the arrow must not be empty.
    std::vector<std::string> fields = ::dwem::testing::split_blanks(line.substr(0, arrow));
    const std::string key = fields.front();
    // The key was copied out above. It has to go before named_fields runs, because it is not a
    // "symbol=value" field.
    fields.erase(fields.begin());
    // 4 is the length of " => ", so the expected part starts right after the blank that follows
    // the arrow.
    const std::string expected = line.substr(arrow + 4);
    // No unit helper is applied here, so the numbers in the file must already be SI values.
    const ProcedureOutcome outcome = dispatch_procedure(key, si_inputs(named_fields(fields)));
    // The mark "! " tells a rejection from a list of outputs. The message itself contains blanks,
    // so it is taken whole and not split into fields.
    if (expected.starts_with("! ")) {
      const auto* rejected = std::get_if<ProcedureRejected>(&outcome);
      // ASSERT ends the whole test, not just this turn of the loop, so the lines after a wrong
      // kind of outcome stay unchecked. A wrong message or value is reported and the loop goes on.
      ASSERT_NE(rejected, nullptr);
      EXPECT_EQ(rejected->message, expected.substr(2));
    } else {
      const auto* solved = std::get_if<ProcedureSolved>(&outcome);
      ASSERT_NE(solved, nullptr);
      // Equality is exact in names, order and values; a difference that survives the rounding of
      // the outputs fails the line.
      EXPECT_EQ(outputs_of(*solved), named_fields(::dwem::testing::split_blanks(expected)));
      EXPECT_EQ(solved->residual, 0.0);
    }
  }
}

// Failures of the runtime are no rejection: the request gets no answer.
TEST(CardiacNoAnswer, RuntimeFailuresAndMissingInputs) {
  // The diameter of 1e110 cm is finite and larger than LVIDs, so it passes the input checks and
  // fails only in the arithmetic: its cube, 1e330, is beyond the largest double, about 1.8e308.
  // hp_starling_filtration lacks both Kf and sigma here, but sigma is optional, so Kf is the
  // missing input.
  const std::pair<const char*, std::vector<Named>> cases[] = {
      // The cube of the diameter overflows inside the Teichholz volume.
      {"hp_teichholz_volumes", {{"LVIDd", cm(1e110)}, {"LVIDs", cm(3.2)}}},
      // A missing input: the adapter's Key error, or the dispatcher itself for a positional key.
      {"hp_cardiac_output", {{"HR", 72.0}}},
      {"hp_starling_filtration", {{"Pc", mmHg(35)}, {"Pi", mmHg(0)}, {"pic", mmHg(28)}, {"pii", mmHg(3)}}},
      {"hp_qp_qs", {{"SaO2", 0.95}, {"SvO2", 0.65}, {"SpvO2", 0.98}}},
      {"hp_qrs_axis", {{"aVF", -0.5}}},
  };
  for (const auto& [key, inputs] : cases) {
    const ProcedureOutcome outcome = dispatch_procedure(key, si_inputs(inputs));
    // Asks for the no-answer alternative itself, so a rejection fails as much as a solution does.
    // EXPECT lets the remaining cases run, and the key tells which one failed.
    EXPECT_TRUE(std::holds_alternative<ProcedureNoAnswer>(outcome)) << key;
  }
}

// Each adapter reads its inputs by subscript in the body's order, so the
// first missing one names the Key error; an optional input is never missing.
TEST(CardiacAdapters, ReadRequiredInputsInTheBodysOrder) {
  // Shared by three adapters that also take HR but read another input before it. HR is optional
  // for the cardiac index and for stroke work, and required but read second for the QT correction.
  const PyValue only_hr = py_dict_new({{py_str_new("HR"), py_float_new(72.0)}});
  // The adapters are called directly because the dispatcher test above sees just a missing answer,
  // while the PyResult still names the key. Most cases lack several required inputs, so the name
  // shows which is read first: an empty dict lacks HR and SV and must report HR. The inner quotes
  // belong to the message, as Python prints the repr of the key in a KeyError.
  const std::pair<PyResult, const char*> cases[] = {
      {hp_cardiac_output_adapter(py_dict_new({})), "'HR'"},
      {hp_cardiac_index_adapter(only_hr), "'CO'"},
      {hp_stroke_work_adapter(only_hr), "'SV'"},
      {hp_qt_correction_adapter(only_hr), "'QT'"},
      {hp_fick_saturations_adapter(py_dict_new({{py_str_new("Hb"), py_float_new(15.0)}})), "'VO2'"},
      {hp_starling_filtration_adapter(py_dict_new({{py_str_new("sigma"), py_float_new(0.5)}})), "'Pc'"},
  };
  for (const auto& [result, message] : cases) {
    // error() is read only after the result is known to have failed.
    ASSERT_FALSE(result.ok()) << message;
    EXPECT_EQ(result.error(), PyError::key(message));
  }
}

// The volume divides before it multiplies, so its last bits show that order.
TEST(CardiacHelpers, TeichholzVolumeKeepsItsOperationOrder) {
  // The argument is the diameter in cm and the result is in mL, so 3.2 is passed as it is and not
  // through cm(). For 2.4 the steps are 7 / 4.8 x 13.824 = 20.16. The last digits of
  // 40.96000000000001 vanish in the rounded ESV of 40.96 in the Volumes table, so only a direct
  // call can show them.
  const std::pair<double, double> values[] = {
      {1.0, 2.058823529411765},  // 7 / 3.4
      {2.4, 20.16},
      {3.2, 40.96000000000001},
  };
  for (const auto& [D, expected] : values) {
    const PyResult volume = teichholz_volume(py_float_new(D));
    // The result must hold a value, and the value must be a float, before as_float can be read;
    // both asserts guard the line after them.
    ASSERT_TRUE(volume.ok());
    ASSERT_TRUE(volume->is(Kind::Float));
    // EXPECT_EQ and not EXPECT_DOUBLE_EQ, which accepts a distance of 4 units in the last place
    // and would take 40.96 for 40.96000000000001.
    EXPECT_EQ(volume->as_float(), expected) << D;
  }
}

}  // namespace
}  // namespace dwem
