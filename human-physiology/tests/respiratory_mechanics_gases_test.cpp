// Tests of the lung mechanics, alveolar pressure, gas volume, altitude and
// diffusion procedures: through the dispatcher with SI inputs (cleaned outputs
// in order, the self-check residual, rejections in the order of the checks,
// no answer for a missing input), and end to end through solve_capability on
// the registered physiology model with the documented requests. Expected
// values come from the same operations on Python floats, rounded as
// clean_outputs rounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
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

// NaN compares false with every number, so a bare sign or range test may not stop it. The
// rejection cases that use it expect the "finite number" message for the input that carries it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Infinity would pass a plain "greater than zero" test, so the cases with it show that finiteness
// is checked separately. It is also negated once, for Pplat, and as an altitude it must give the
// finite message and not the range message.
constexpr double kInf = std::numeric_limits<double>::infinity();

// SI sizes of the units the requests are written in.
constexpr double kPaPerMmHg = 133.322387415;
// An offset and not a factor: it is added to a Celsius value, so 22 degC becomes 295.15 K and -20
// degC becomes 253.15 K. The size constants around it are multiplied.
constexpr double kKelvinAt0C = 273.15;
// Cubic metres in one millilitre, so 450 * kMl is a tidal volume of 0.00045 m^3.
constexpr double kMl = 1e-06;
constexpr double kL = 0.001;
// Cubic metres per second in one litre per minute, 0.001 / 60. A flow of 40 L/min is then about
// 0.000667 m^3/s, or two thirds of a litre per second.
constexpr double kLPerMin = 1.6666666666666667e-05;
// Used for areas and also for diffusion coefficients, because cm^2/s and cm^2 scale to SI by the
// same factor: 1.5e-05 cm^2/s is 1.5e-09 m^2/s.
constexpr double kCm2 = 0.0001;
// Metres in one micrometre. The number equals kMl, but that one is a volume, so the two must not
// be swapped or merged.
constexpr double kUm = 1e-06;
// Newtons per metre in one mN/m, so 25 mN/m enters the dispatcher as 0.025.
constexpr double kMilliNPerM = 0.001;

// Adds no state to the gtest base. It exists so that the four suites of solved cases below can
// share one test body; gtest keeps their names apart from the rejection suites of the same name by
// the fixture name.
class MechanicsGasesSolved : public ::testing::TestWithParam<SolvedCase> {};

// Each case goes through the dispatcher by its key with inputs already in SI, and must come back
// as the solved alternative of the outcome variant. A rejection or a missing answer fails here
// before any number is compared.
TEST_P(MechanicsGasesSolved, GivesCleanedOutputsInOrderWithZeroResidual) {
  const SolvedCase& c = GetParam();
  const ProcedureOutcome outcome = dispatch_procedure(c.key, si_inputs(c.inputs));
  // get_if yields a null pointer when the variant holds another alternative, so the fatal
  // assertion after it has to stay ahead of the two lines that dereference the result.
  const auto* solved = std::get_if<ProcedureSolved>(&outcome);
  ASSERT_NE(solved, nullptr);
  // The comparison is exact, with no tolerance. The expected literals therefore have to carry the
  // rounded value, such as 33.3333333333 for 500 / 15, and a longer or shorter literal would fail.
  EXPECT_EQ(outputs_of(*solved), c.outputs);
  // Compared with exactly zero and not with a small bound. Both this check and the one on the
  // outputs are non-fatal, so one run reports both.
  EXPECT_EQ(solved->residual, 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    LungMechanics, MechanicsGasesSolved,
    ::testing::Values(
        // t reaches the body in seconds; R and C are plain numbers.
        SolvedCase{"hp_respiratory_time_constant",
                   {{"R", 5}, {"C", 50}, {"t", 0.5}},
                   {{"tau", 0.25}, {"t_95", 0.75}, {"fraction_exhaled", 0.864664716763}}},
        SolvedCase{"hp_respiratory_time_constant",
                   {{"R", 10}, {"C", 80}, {"t", 1}},
                   {{"tau", 0.8}, {"t_95", 2.4}, {"fraction_exhaled", 0.71349520314}}},
        // Without t there is no fraction exhaled; t = 0 counts as given.
        SolvedCase{"hp_respiratory_time_constant", {{"R", 5}, {"C", 50}}, {{"tau", 0.25}, {"t_95", 0.75}}},
        SolvedCase{"hp_respiratory_time_constant",
                   {{"R", 5}, {"C", 50}, {"t", 0}},
                   {{"tau", 0.25}, {"t_95", 0.75}, {"fraction_exhaled", 0.0}}},
        // VT 0.0005 m^3 arrives as 500.00000000000006 mL, the flow 0.001 m^3/s as 60 L/min.
        SolvedCase{"hp_respiratory_mechanics",
                   {{"VT", 0.0005}, {"Ppeak", 25}, {"Pplat", 20}, {"PEEP", 5}, {"flow", 0.001}},
                   {{"C_static", 33.3333333333}, {"C_dynamic", 25.0}, {"R_aw", 5.0}, {"driving_pressure", 15.0}}},
        SolvedCase{"hp_respiratory_mechanics",
                   {{"VT", 450 * kMl}, {"Ppeak", 30}, {"Pplat", 20}, {"PEEP", 5}, {"flow", 40 * kLPerMin}},
                   {{"C_static", 30.0}, {"C_dynamic", 18.0}, {"R_aw", 15.0}, {"driving_pressure", 15.0}}},
        // Ppeak equal to Pplat: no resistive pressure; PEEP 0 is admitted.
        SolvedCase{"hp_respiratory_mechanics",
                   {{"VT", 0.0005}, {"Ppeak", 25}, {"Pplat", 25}, {"PEEP", 5}, {"flow", 0.001}},
                   {{"C_static", 25.0}, {"C_dynamic", 25.0}, {"R_aw", 0.0}, {"driving_pressure", 20.0}}},
        SolvedCase{"hp_respiratory_mechanics",
                   {{"VT", 0.0005}, {"Ppeak", 25}, {"Pplat", 20}, {"PEEP", 0}, {"flow", 0.001}},
                   {{"C_static", 25.0}, {"C_dynamic", 20.0}, {"R_aw", 5.0}, {"driving_pressure", 20.0}}},
        // gamma in mN/m and r in um go back to N/m and m inside the formula.
        SolvedCase{"hp_alveolar_laplace_pressure",
                   {{"gamma", 25 * kMilliNPerM}, {"r", 100 * kUm}},
                   {{"P", 500.0}, {"P_cmH2O", 5.09858106489}}},
        SolvedCase{"hp_alveolar_laplace_pressure",
                   {{"gamma", 5 * kMilliNPerM}, {"r", 50 * kUm}},
                   {{"P", 200.0}, {"P_cmH2O", 2.03943242596}}},
        SolvedCase{"hp_alveolar_laplace_pressure",
                   {{"gamma", 25 * kMilliNPerM}, {"r", 50 * kUm}},
                   {{"P", 1000.0}, {"P_cmH2O", 10.1971621298}}},
        SolvedCase{"hp_alveolar_laplace_pressure",
                   {{"gamma", 2.5 * kMilliNPerM}, {"r", 100 * kUm}},
                   {{"P", 50.0}, {"P_cmH2O", 0.509858106489}}}));

// The first case worked through: the dry pressure is 760 - 19.8 = 740.2 mmHg. V_BTPS is 740.2 /
// (760 - 47) * 310.15 / 295.15 = 1.0909 L, and V_STPD is 740.2 / 760 * 273.15 / 295.15 = 0.9014 L.
// In the case at 47.5 mmHg the BTPS divisor is 0.5, which turns one litre into almost 100. The
// last case, at 59.9 degC, sits just inside the upper temperature bound.
INSTANTIATE_TEST_SUITE_P(
    GasVolume, MechanicsGasesSolved,
    ::testing::Values(
        SolvedCase{"hp_gas_volume_conversion",
                   {{"V", 1 * kL},
                    {"T", 22 + kKelvinAt0C},
                    {"Patm", 760 * kPaPerMmHg},
                    {"PH2O", 19.8 * kPaPerMmHg}},
                   {{"V_BTPS", 1.09090906067}, {"V_STPD", 0.901350918801}}},
        SolvedCase{"hp_gas_volume_conversion",
                   {{"V", 2.5 * kL},
                    {"T", 25 + kKelvinAt0C},
                    {"Patm", 740 * kPaPerMmHg},
                    {"PH2O", 23.8 * kPaPerMmHg}},
                   {{"V_BTPS", 2.68768311272}, {"V_STPD", 2.1583761044}}},
        // A temperature below 0 degC inside the range, and dry gas.
        SolvedCase{"hp_gas_volume_conversion",
                   {{"V", 1 * kL}, {"T", -20 + kKelvinAt0C}, {"Patm", 760 * kPaPerMmHg}, {"PH2O", 0}},
                   {{"V_BTPS", 1.30592403874}, {"V_STPD", 1.07900454276}}},
        // Just above the 47 mmHg floor: the BTPS divisor is tiny.
        SolvedCase{"hp_gas_volume_conversion",
                   {{"V", 1 * kL}, {"T", 22 + kKelvinAt0C}, {"Patm", 47.5 * kPaPerMmHg}, {"PH2O", 0}},
                   {{"V_BTPS", 99.8280535321}, {"V_STPD", 0.057841351855}}},
        // At body conditions BTPS is the identity.
        SolvedCase{"hp_gas_volume_conversion",
                   {{"V", 1 * kL},
                    {"T", 37 + kKelvinAt0C},
                    {"Patm", 760 * kPaPerMmHg},
                    {"PH2O", 47 * kPaPerMmHg}},
                   {{"V_BTPS", 1.0}, {"V_STPD", 0.826238365137}}},
        SolvedCase{"hp_gas_volume_conversion",
                   {{"V", 1 * kL},
                    {"T", 59.9 + kKelvinAt0C},
                    {"Patm", 760 * kPaPerMmHg},
                    {"PH2O", 19.8 * kPaPerMmHg}},
                   {{"V_BTPS", 0.966767179873}, {"V_STPD", 0.798780134167}}}));

// PiO2 is the oxygen fraction times the pressure left after 47 mmHg of water vapour: at 3000 m,
// 0.2095 * (525.8606 - 47) = 100.3213, and with FiO2 1 the whole 478.8606 remains. Heights 0 and
// 11000 are both solved, so the altitude range includes its ends, and FiO2 1 is likewise admitted.
// Patm and Patm_kPa do not depend on FiO2, as the two cases at 3000 m show.
INSTANTIATE_TEST_SUITE_P(
    Altitude, MechanicsGasesSolved,
    ::testing::Values(
        // Without FiO2 the dry-air fraction 0.2095 applies.
        SolvedCase{"hp_barometric_altitude",
                   {{"h", 3000}},
                   {{"Patm", 525.860576939}, {"PiO2", 100.321290869}, {"Patm_kPa", 70.1089875649}}},
        SolvedCase{"hp_barometric_altitude",
                   {{"h", 5000}, {"FiO2", 0.21}},
                   {{"Patm", 405.186975495}, {"PiO2", 75.219264854}, {"Patm_kPa", 54.0204949225}}},
        // 101325 Pa falls just short of 760 mmHg.
        SolvedCase{"hp_barometric_altitude",
                   {{"h", 0}},
                   {{"Patm", 759.999891726}, {"PiO2", 149.373477317}, {"Patm_kPa", 101.325}}},
        SolvedCase{"hp_barometric_altitude",
                   {{"h", 11000}},
                   {{"Patm", 169.758780427}, {"PiO2", 25.7179644994}, {"Patm_kPa", 22.6326458911}}},
        SolvedCase{"hp_barometric_altitude",
                   {{"h", 3000}, {"FiO2", 1}},
                   {{"Patm", 525.860576939}, {"PiO2", 478.860576939}, {"Patm_kPa", 70.1089875649}}}));

// In SI the first case is 1.5e-09 * 0.0002 * 0.5 / 2e-06 = 7.5e-08 mol/s, and J is given in
// mmol/s, hence 7.5e-05. The time is T squared over twice D: 4e-12 / 3e-09 = 0.00133 s. It depends
// on neither the area nor the concentration difference, so it stays the same when dC turns
// negative or zero, while J takes the sign of dC.
INSTANTIATE_TEST_SUITE_P(
    Diffusion, MechanicsGasesSolved,
    ::testing::Values(
        SolvedCase{"hp_fick_diffusion",
                   {{"D", 1.5e-05 * kCm2}, {"A", 2 * kCm2}, {"dC", 0.5}, {"T", 2 * kUm}},
                   {{"J", 7.5e-05}, {"t_diffusion", 0.00133333333333}}},
        // J is 0.00019999999999999998 before the cleaning.
        SolvedCase{"hp_fick_diffusion",
                   {{"D", 2e-05 * kCm2}, {"A", 1 * kCm2}, {"dC", 1}, {"T", 1 * kUm}},
                   {{"J", 0.0002}, {"t_diffusion", 0.00025}}},
        // A concentration difference of zero or below is admitted; -0.0 gives J 0.0.
        SolvedCase{"hp_fick_diffusion",
                   {{"D", 1.5e-05 * kCm2}, {"A", 2 * kCm2}, {"dC", -0.5}, {"T", 2 * kUm}},
                   {{"J", -7.5e-05}, {"t_diffusion", 0.00133333333333}}},
        SolvedCase{"hp_fick_diffusion",
                   {{"D", 1.5e-05 * kCm2}, {"A", 2 * kCm2}, {"dC", -0.0}, {"T", 2 * kUm}},
                   {{"J", 0.0}, {"t_diffusion", 0.00133333333333}}}));

// The JSON of an answer writes -0.0 as 0.0 anyway, so the body itself shows
// whether the cleaning turned the sign of a zero flux.
TEST(MechanicsGasesBody, ZeroFluxFromNegativeZeroIsPositive) {
  // This call goes past the dispatcher, so the arguments are positional, in the order D, A, dC, T.
  // They are the numbers of the last diffusion case written in cm^2/s, cm^2 and um, not the SI
  // values that the dispatcher is given.
  const PyResult result =
      hp_fick_diffusion_body(py_float_new(1.5e-05), py_float_new(2.0), py_float_new(-0.0), py_float_new(2.0));
  // The result is dereferenced on the next line, so a failed call has to end the test here. The
  // lookup of J gets the same guard.
  ASSERT_TRUE(result.ok());
  const PyResult J = py_getitem(*result, py_str_new("J"));
  ASSERT_TRUE(J.ok());
  // The kind is checked before as_float reads the value, so a result of another kind ends the test
  // with a clear failure.
  ASSERT_TRUE(J->is(Kind::Float));
  // Under IEEE rules 0.0 equals -0.0, so this line would accept either sign. It only shows that
  // the flux is zero; the signbit check that follows is the one that tells the two apart.
  EXPECT_EQ(J->as_float(), 0.0);
  EXPECT_FALSE(std::signbit(J->as_float()));
}

// The counterpart of the solved fixture, also without state of its own. Its cases pair a key and
// inputs with the one message expected, and four suites feed it.
class MechanicsGasesRejected : public ::testing::TestWithParam<RejectedCase> {};

// Several cases break more than one rule at once, and the message then shows which check ran
// first. Reordering the checks inside a procedure changes the answer to such a case even though
// the input is still refused.
TEST_P(MechanicsGasesRejected, RejectsWithTheFirstFailingCheck) {
  const RejectedCase& c = GetParam();
  const ProcedureOutcome outcome = dispatch_procedure(c.key, si_inputs(c.inputs));
  const auto* rejected = std::get_if<ProcedureRejected>(&outcome);
  ASSERT_NE(rejected, nullptr);
  // The dispatcher gives the bare text of the check, such as "R must be positive". The end-to-end
  // requests expect the same text after the procedure's title and a colon, with a full stop at the
  // end.
  EXPECT_EQ(rejected->message, c.message);
}

// A set of inputs that is solved as it stands: it repeats the first mechanics case above. A
// rejection of a changed copy therefore comes from the change alone, so these values must stay
// valid.
const std::vector<Named> kMechanics = {{"VT", 0.0005}, {"Ppeak", 25}, {"Pplat", 20}, {"PEEP", 5}, {"flow", 0.001}};
// The inputs of the first solved gas case, in K and Pa. The temperature and both pressures lie
// well inside the accepted range, so a case can push one of them to a bound without meeting
// another.
const std::vector<Named> kGas = {
    {"V", 0.001}, {"T", 22 + kKelvinAt0C}, {"Patm", 760 * kPaPerMmHg}, {"PH2O", 19.8 * kPaPerMmHg}};
// The first solved diffusion case written directly in SI: 1.5e-05 cm^2/s, 2 cm^2, 0.5 mmol/L and 2
// um.
const std::vector<Named> kFick = {{"D", 1.5e-09}, {"A", 0.0002}, {"dC", 0.5}, {"T", 2e-06}};

// The inputs with some values replaced.
std::vector<Named> with(std::vector<Named> inputs, const std::vector<Named>& changes) {
  // The list arrives by value, so the shared constants above are not altered. Entries keep their
  // order, and a change whose name is not in the list has no effect: this helper replaces values
  // but cannot add an input. A misspelt name would leave the valid baseline, which is solved, and
  // the rejection test would then fail.
  for (const Named& change : changes)
    for (Named& in : inputs)
      if (in.name == change.name) in.value = change.value;
  return inputs;
}

// The pressure rule is strict on one side only. Pplat 5 with PEEP 5 is refused, since C_static
// would divide by 20 - 20 in the same way as by 5 - 5, while Ppeak equal to Pplat is solved above.
// Pplat 4 falls below PEEP and Pplat 30 exceeds the Ppeak of 25. With -5, -10 and 0 the first
// comparison holds, and -10 > 0 is what fails. Where two inputs are bad, the earlier one in the
// checks is named: R before t, VT before PEEP, gamma before r.
INSTANTIATE_TEST_SUITE_P(
    LungMechanics, MechanicsGasesRejected,
    ::testing::Values(
        RejectedCase{"hp_respiratory_time_constant", {{"R", 0}, {"C", 50}, {"t", 0.5}}, "R must be positive"},
        RejectedCase{"hp_respiratory_time_constant", {{"R", 0}, {"C", 50}, {"t", -1}}, "R must be positive"},
        RejectedCase{"hp_respiratory_time_constant", {{"R", kInf}, {"C", 50}}, "R must be a finite number"},
        RejectedCase{"hp_respiratory_time_constant", {{"R", 5}, {"C", -50}}, "C must be positive"},
        RejectedCase{"hp_respiratory_time_constant", {{"R", 5}, {"C", kNaN}}, "C must be a finite number"},
        RejectedCase{"hp_respiratory_time_constant", {{"R", 5}, {"C", 50}, {"t", -1}}, "t must be zero or positive"},
        RejectedCase{"hp_respiratory_time_constant", {{"R", 5}, {"C", 50}, {"t", kNaN}}, "t must be a finite number"},
        RejectedCase{"hp_respiratory_mechanics", with(kMechanics, {{"Pplat", 4}}), "need Ppeak >= Pplat > PEEP"},
        RejectedCase{"hp_respiratory_mechanics", with(kMechanics, {{"Pplat", 30}}), "need Ppeak >= Pplat > PEEP"},
        RejectedCase{"hp_respiratory_mechanics", with(kMechanics, {{"Pplat", 5}}), "need Ppeak >= Pplat > PEEP"},
        // A negative Ppeak passes its own check and fails the order of the pressures.
        RejectedCase{"hp_respiratory_mechanics",
                     with(kMechanics, {{"Ppeak", -5}, {"Pplat", -10}, {"PEEP", 0}}),
                     "need Ppeak >= Pplat > PEEP"},
        // Every single-input check runs before the order of the pressures.
        RejectedCase{"hp_respiratory_mechanics", with(kMechanics, {{"VT", 0}, {"PEEP", -1}}), "VT must be positive"},
        RejectedCase{"hp_respiratory_mechanics",
                     with(kMechanics, {{"flow", 0}, {"Pplat", 30}}),
                     "flow must be positive"},
        RejectedCase{"hp_respiratory_mechanics", with(kMechanics, {{"Ppeak", kNaN}}), "Ppeak must be a finite number"},
        RejectedCase{"hp_respiratory_mechanics", with(kMechanics, {{"Pplat", -kInf}}), "Pplat must be a finite number"},
        RejectedCase{"hp_respiratory_mechanics", with(kMechanics, {{"PEEP", -1}}), "PEEP must be zero or positive"},
        RejectedCase{"hp_alveolar_laplace_pressure", {{"gamma", 0.025}, {"r", 0}}, "r must be positive"},
        RejectedCase{"hp_alveolar_laplace_pressure", {{"gamma", -0.025}, {"r", 0}}, "gamma must be positive"},
        RejectedCase{"hp_alveolar_laplace_pressure", {{"gamma", kInf}, {"r", 0.0001}},
                     "gamma must be a finite number"}));

// The last two cases meet the pressure bounds exactly. PH2O equal to Patm leaves no dry gas, and
// Patm at 47 mmHg would make the BTPS divisor Patm - 47 zero, so admitting equality there would
// allow a division by zero. The temperatures -50 and 60 degC are refused too, whereas 59.9 is
// solved above. All four bounds share one message, so it does not tell which of them was crossed.
INSTANTIATE_TEST_SUITE_P(
    GasVolume, MechanicsGasesRejected,
    ::testing::Values(
        RejectedCase{"hp_gas_volume_conversion", with(kGas, {{"V", 0}}), "V must be positive"},
        // The single-input checks come before the range: V wins over T = 100 degC.
        RejectedCase{"hp_gas_volume_conversion", with(kGas, {{"V", 0}, {"T", 100 + kKelvinAt0C}}),
                     "V must be positive"},
        RejectedCase{"hp_gas_volume_conversion", with(kGas, {{"T", kNaN}}), "T must be a finite number"},
        RejectedCase{"hp_gas_volume_conversion", with(kGas, {{"Patm", 0}}), "Patm must be positive"},
        RejectedCase{"hp_gas_volume_conversion", with(kGas, {{"PH2O", -1}}), "PH2O must be zero or positive"},
        // The range bounds are strict.
        RejectedCase{"hp_gas_volume_conversion", with(kGas, {{"T", -50 + kKelvinAt0C}}),
                     "temperature -50..60 degC, Patm above the vapour pressures"},
        RejectedCase{"hp_gas_volume_conversion", with(kGas, {{"T", 60 + kKelvinAt0C}}),
                     "temperature -50..60 degC, Patm above the vapour pressures"},
        RejectedCase{"hp_gas_volume_conversion", with(kGas, {{"PH2O", 760 * kPaPerMmHg}}),
                     "temperature -50..60 degC, Patm above the vapour pressures"},
        RejectedCase{"hp_gas_volume_conversion", with(kGas, {{"Patm", 47 * kPaPerMmHg}, {"PH2O", 0}}),
                     "temperature -50..60 degC, Patm above the vapour pressures"}));

INSTANTIATE_TEST_SUITE_P(
    Altitude, MechanicsGasesRejected,
    ::testing::Values(
        RejectedCase{"hp_barometric_altitude", {{"h", 11000.5}}, "altitude must be between 0 and 11000 m (troposphere)"},
        RejectedCase{"hp_barometric_altitude", {{"h", -1}}, "altitude must be between 0 and 11000 m (troposphere)"},
        RejectedCase{"hp_barometric_altitude", {{"h", 20000}}, "altitude must be between 0 and 11000 m (troposphere)"},
        RejectedCase{"hp_barometric_altitude", {{"h", kInf}}, "h must be a finite number"},
        RejectedCase{"hp_barometric_altitude", {{"h", 3000}, {"FiO2", 0}}, "FiO2 must be a fraction between 0 and 1"},
        RejectedCase{"hp_barometric_altitude", {{"h", 3000}, {"FiO2", -0.0}}, "FiO2 must be a fraction between 0 and 1"},
        // The fraction is checked before the altitude range.
        RejectedCase{"hp_barometric_altitude", {{"h", 20000}, {"FiO2", 1.5}}, "FiO2 must be a fraction between 0 and 1"},
        RejectedCase{"hp_barometric_altitude", {{"h", 3000}, {"FiO2", kNaN}}, "FiO2 must be a finite number"}));

// D and T both serve as divisors, D in the diffusion time and T in the flux, so zero is refused
// for each. When both are zero, D is reported. dC needs only to be finite, which is why no case
// here refuses a zero or negative difference.
INSTANTIATE_TEST_SUITE_P(
    Diffusion, MechanicsGasesRejected,
    ::testing::Values(RejectedCase{"hp_fick_diffusion", with(kFick, {{"D", 0}, {"T", 0}}), "D must be positive"},
                      RejectedCase{"hp_fick_diffusion", with(kFick, {{"A", -1}}), "A must be positive"},
                      RejectedCase{"hp_fick_diffusion", with(kFick, {{"dC", kNaN}}), "dC must be a finite number"},
                      RejectedCase{"hp_fick_diffusion", with(kFick, {{"T", 0}}), "T must be positive"}));

// The engine answers a missing required input before the call; a caller that
// skips that step gets no answer (the adapter's Key error), never a rejection.
TEST(MechanicsGasesMissingInput, GivesNoAnswer) {
  // Each entry leaves out exactly one required input: R, VT, gamma, PH2O, h and dC in turn. The
  // optional t and FiO2 are not tested this way, because a call without them is solved. The
  // altitude entry supplies FiO2 to show that an optional input does not stand in for the height.
  const std::pair<const char*, std::vector<Named>> cases[] = {
      {"hp_respiratory_time_constant", {{"C", 50}, {"t", 0.5}}},
      {"hp_respiratory_mechanics", {{"Ppeak", 25}, {"Pplat", 20}, {"PEEP", 5}, {"flow", 0.001}}},
      {"hp_alveolar_laplace_pressure", {{"r", 0.0001}}},
      {"hp_gas_volume_conversion", {{"V", 0.001}, {"T", 295.15}, {"Patm", 101325}}},
      {"hp_barometric_altitude", {{"FiO2", 0.21}}},
      {"hp_fick_diffusion", {{"D", 1.5e-09}, {"A", 0.0002}, {"T", 2e-06}}},
  };
  // One test walks through all the procedures, so a failure has to say which one it concerns; that
  // is the reason for streaming the key into the expectation below.
  for (const auto& [key, inputs] : cases) {
    const ProcedureOutcome outcome = dispatch_procedure(key, si_inputs(inputs));
    // A non-fatal check, so the loop goes on to the remaining procedures after a failure. It
    // accepts neither a solved outcome nor a rejection.
    EXPECT_TRUE(std::holds_alternative<ProcedureNoAnswer>(outcome)) << key;
  }
}

// --- End to end on the registered model, with the documented requests.

using testing::Request;
using testing::expect_documented_answer;
using testing::n;
using testing::q;
using testing::x;

// A stateless fixture again. Its parameter holds the procedure name, the inputs as a caller writes
// them, the expected status, the message and the outputs.
class MechanicsGasesRequest : public ::testing::TestWithParam<Request> {};

// The whole comparison lives in the shared helper, so these cases are judged by the same rules as
// other tests that call it. A solved request is listed with an empty message, and any other status
// with an empty list of outputs.
TEST_P(MechanicsGasesRequest, AnswersAsDocumented) {
  expect_documented_answer(GetParam());
}

// The solved requests reuse numbers from the dispatcher suites, but with units written out: 500 mL
// and 60 L/min here must give the same answer as 0.0005 and 0.001 there. Leaving out a required
// input gives NEEDS_INPUT with an example call, and an unknown name such as zz gives INVALID_INPUT
// with the list of accepted inputs, even when everything else is valid. The texts are full
// literals, so rewording an input description or a title in the model means updating them here.
INSTANTIATE_TEST_SUITE_P(
    LungMechanics, MechanicsGasesRequest,
    ::testing::Values(
        Request{"hp_respiratory_time_constant",
                {{"R", n(5)}, {"C", n(50)}, {"t", q("0.5 s")}},
                "SOLVED",
                "",
                {{"tau", 0.25}, {"t_95", 0.75}, {"fraction_exhaled", 0.864664716763}}},
        Request{"hp_respiratory_time_constant",
                {{"R", n(10)}, {"C", n(80)}, {"t", q("1 s")}},
                "SOLVED",
                "",
                {{"tau", 0.8}, {"t_95", 2.4}, {"fraction_exhaled", 0.71349520314}}},
        Request{"hp_respiratory_time_constant", {{"R", n(5)}, {"C", n(50)}}, "SOLVED", "", {{"tau", 0.25}, {"t_95", 0.75}}},
        Request{"hp_respiratory_time_constant",
                {{"C", n(50)}, {"t", q("0.5 s")}},
                "NEEDS_INPUT",
                "hp_respiratory_time_constant needs R (airway resistance in cmH2O s/L). Example: "
                "solve('hp_respiratory_time_constant', R=5, C=50, t='0.5 s').",
                {}},
        Request{"hp_respiratory_time_constant",
                {{"R", n(5)}, {"C", n(50)}, {"t", q("0.5 s")}, {"zz", n(1)}},
                "INVALID_INPUT",
                "'zz' is not an input of hp_respiratory_time_constant. It takes: R (airway resistance in cmH2O s/L), "
                "C (compliance in mL/cmH2O), t (time (e.g. in s) (optional; needed for the fraction exhaled)).",
                {}},
        Request{"hp_respiratory_time_constant",
                {{"R", n(0)}, {"C", n(50)}, {"t", q("0.5 s")}},
                "INVALID_INPUT",
                "Respiratory time constant and passive exhalation: R must be positive.",
                {}},
        Request{"hp_respiratory_mechanics",
                {{"VT", q("500 mL")}, {"Ppeak", n(25)}, {"Pplat", n(20)}, {"PEEP", n(5)}, {"flow", q("60 L/min")}},
                "SOLVED",
                "",
                {{"C_static", 33.3333333333}, {"C_dynamic", 25.0}, {"R_aw", 5.0}, {"driving_pressure", 15.0}}},
        Request{"hp_respiratory_mechanics",
                {{"VT", q("450 mL")}, {"Ppeak", n(30)}, {"Pplat", n(20)}, {"PEEP", n(5)}, {"flow", q("40 L/min")}},
                "SOLVED",
                "",
                {{"C_static", 30.0}, {"C_dynamic", 18.0}, {"R_aw", 15.0}, {"driving_pressure", 15.0}}},
        Request{"hp_respiratory_mechanics",
                {{"Ppeak", n(25)}, {"Pplat", n(20)}, {"PEEP", n(5)}, {"flow", q("60 L/min")}},
                "NEEDS_INPUT",
                "hp_respiratory_mechanics needs VT (tidal volume (e.g. in mL)). Example: "
                "solve('hp_respiratory_mechanics', VT='0.0005 m^3', Ppeak=25, Pplat=20, PEEP=5, flow='0.001 m^3/s').",
                {}},
        Request{"hp_respiratory_mechanics",
                {{"VT", q("500 mL")},
                 {"Ppeak", n(25)},
                 {"Pplat", n(20)},
                 {"PEEP", n(5)},
                 {"flow", q("60 L/min")},
                 {"zz", n(1)}},
                "INVALID_INPUT",
                "'zz' is not an input of hp_respiratory_mechanics. It takes: VT (tidal volume (e.g. in mL)), "
                "Ppeak (peak airway pressure in cmH2O), Pplat (plateau pressure in cmH2O), "
                "PEEP (end-expiratory pressure in cmH2O), flow (constant inspiratory flow (e.g. in L/min)).",
                {}},
        Request{"hp_respiratory_mechanics",
                {{"VT", q("500 mL")}, {"Ppeak", n(25)}, {"Pplat", n(4)}, {"PEEP", n(5)}, {"flow", q("60 L/min")}},
                "INVALID_INPUT",
                "Static and dynamic compliance and airway resistance: need Ppeak >= Pplat > PEEP.",
                {}},
        // The structured examples, in SI.
        Request{"hp_respiratory_mechanics",
                {{"VT", q("0.0005 m^3")}, {"Ppeak", n(25)}, {"Pplat", n(20)}, {"PEEP", n(5)}, {"flow", q("0.001 m^3/s")}},
                "SOLVED",
                "",
                {{"C_static", 33.3333333333}, {"C_dynamic", 25.0}, {"R_aw", 5.0}, {"driving_pressure", 15.0}}},
        Request{"hp_alveolar_laplace_pressure",
                {{"gamma", q("25 mN/m")}, {"r", q("100 um")}},
                "SOLVED",
                "",
                {{"P", 500.0}, {"P_cmH2O", 5.09858106489}}},
        Request{"hp_alveolar_laplace_pressure",
                {{"gamma", q("5 mN/m")}, {"r", q("50 um")}},
                "SOLVED",
                "",
                {{"P", 200.0}, {"P_cmH2O", 2.03943242596}}},
        Request{"hp_alveolar_laplace_pressure",
                {{"r", q("100 um")}},
                "NEEDS_INPUT",
                "hp_alveolar_laplace_pressure needs gamma (surface tension (e.g. in mN/m)). Example: "
                "solve('hp_alveolar_laplace_pressure', gamma='0.025 N/m', r='0.0001 m').",
                {}},
        Request{"hp_alveolar_laplace_pressure",
                {{"gamma", q("25 mN/m")}, {"r", q("100 um")}, {"zz", n(1)}},
                "INVALID_INPUT",
                "'zz' is not an input of hp_alveolar_laplace_pressure. It takes: gamma (surface tension (e.g. in "
                "mN/m)), r (alveolar radius (e.g. in um)).",
                {}},
        Request{"hp_alveolar_laplace_pressure",
                {{"gamma", q("25 mN/m")}, {"r", q("0 um")}},
                "INVALID_INPUT",
                "Laplace pressure of an alveolus: r must be positive.",
                {}},
        Request{"hp_alveolar_laplace_pressure",
                {{"gamma", q("0.025 N/m")}, {"r", q("0.0001 m")}},
                "SOLVED",
                "",
                {{"P", 500.0}, {"P_cmH2O", 5.09858106489}}}));

// The gas request in SI gives slightly different digits from the one in mmHg: 760 mmHg is
// 101325.0144 Pa and 19.8 mmHg is 2639.7833 Pa, not the rounded 101325 and 2639.78. V_BTPS
// therefore ends in 910291 instead of 906067, and the two expectations must not be made equal. The
// diffusion request in SI does match its counterpart, since 0.5 mmol/L is exactly 0.5 mol/m^3. The
// altitude request with no inputs at all must ask for h and say nothing of the optional FiO2.
INSTANTIATE_TEST_SUITE_P(
    GasVolumeAltitudeDiffusion, MechanicsGasesRequest,
    ::testing::Values(
        Request{"hp_gas_volume_conversion",
                {{"V", q("1 L")}, {"T", q("22 degC")}, {"Patm", q("760 mmHg")}, {"PH2O", q("19.8 mmHg")}},
                "SOLVED",
                "",
                {{"V_BTPS", 1.09090906067}, {"V_STPD", 0.901350918801}}},
        Request{"hp_gas_volume_conversion",
                {{"V", q("2.5 L")}, {"T", q("25 degC")}, {"Patm", q("740 mmHg")}, {"PH2O", q("23.8 mmHg")}},
                "SOLVED",
                "",
                {{"V_BTPS", 2.68768311272}, {"V_STPD", 2.1583761044}}},
        Request{"hp_gas_volume_conversion",
                {{"T", q("22 degC")}, {"Patm", q("760 mmHg")}, {"PH2O", q("19.8 mmHg")}},
                "NEEDS_INPUT",
                "hp_gas_volume_conversion needs V (measured volume (e.g. in L)). Example: "
                "solve('hp_gas_volume_conversion', V='0.001 m^3', T='295.15 K', Patm='101325 Pa', PH2O='2639.78 Pa').",
                {}},
        Request{"hp_gas_volume_conversion",
                {{"V", q("1 L")}, {"T", q("22 degC")}, {"Patm", q("760 mmHg")}, {"PH2O", q("19.8 mmHg")}, {"zz", n(1)}},
                "INVALID_INPUT",
                "'zz' is not an input of hp_gas_volume_conversion. It takes: V (measured volume (e.g. in L)), "
                "T (spirometer temperature (e.g. in degC)), Patm (barometric pressure (e.g. in mmHg)), "
                "PH2O (water vapour pressure at T (e.g. in mmHg)).",
                {}},
        Request{"hp_gas_volume_conversion",
                {{"V", q("0 L")}, {"T", q("22 degC")}, {"Patm", q("760 mmHg")}, {"PH2O", q("19.8 mmHg")}},
                "INVALID_INPUT",
                "ATPS to BTPS and STPD gas volume conversion: V must be positive.",
                {}},
        Request{"hp_gas_volume_conversion",
                {{"V", q("1 L")}, {"T", q("60 degC")}, {"Patm", q("760 mmHg")}, {"PH2O", q("19.8 mmHg")}},
                "INVALID_INPUT",
                "ATPS to BTPS and STPD gas volume conversion: temperature -50..60 degC, Patm above the vapour "
                "pressures.",
                {}},
        Request{"hp_gas_volume_conversion",
                {{"V", q("0.001 m^3")}, {"T", q("295.15 K")}, {"Patm", q("101325 Pa")}, {"PH2O", q("2639.78 Pa")}},
                "SOLVED",
                "",
                {{"V_BTPS", 1.09090910291}, {"V_STPD", 0.901350816829}}},
        Request{"hp_barometric_altitude",
                {{"h", q("3000 m")}},
                "SOLVED",
                "",
                {{"Patm", 525.860576939}, {"PiO2", 100.321290869}, {"Patm_kPa", 70.1089875649}}},
        Request{"hp_barometric_altitude",
                {{"h", q("5000 m")}, {"FiO2", x(0.21)}},
                "SOLVED",
                "",
                {{"Patm", 405.186975495}, {"PiO2", 75.219264854}, {"Patm_kPa", 54.0204949225}}},
        Request{"hp_barometric_altitude",
                {},
                "NEEDS_INPUT",
                "hp_barometric_altitude needs h (altitude (e.g. in m)). Example: solve('hp_barometric_altitude', "
                "h='3000 m').",
                {}},
        Request{"hp_barometric_altitude",
                {{"h", q("3000 m")}, {"zz", n(1)}},
                "INVALID_INPUT",
                "'zz' is not an input of hp_barometric_altitude. It takes: h (altitude (e.g. in m)), FiO2 (inspired "
                "oxygen fraction (optional; dry air if omitted)).",
                {}},
        Request{"hp_barometric_altitude",
                {{"h", q("20000 m")}},
                "INVALID_INPUT",
                "Barometric pressure and inspired PO2 at altitude: altitude must be between 0 and 11000 m "
                "(troposphere).",
                {}},
        Request{"hp_fick_diffusion",
                {{"D", q("1.5e-05 cm^2/s")}, {"A", q("2 cm^2")}, {"dC", q("0.5 mmol/L")}, {"T", q("2 um")}},
                "SOLVED",
                "",
                {{"J", 7.5e-05}, {"t_diffusion", 0.00133333333333}}},
        Request{"hp_fick_diffusion",
                {{"D", q("2e-05 cm^2/s")}, {"A", q("1 cm^2")}, {"dC", q("1 mmol/L")}, {"T", q("1 um")}},
                "SOLVED",
                "",
                {{"J", 0.0002}, {"t_diffusion", 0.00025}}},
        Request{"hp_fick_diffusion",
                {{"A", q("2 cm^2")}, {"dC", q("0.5 mmol/L")}, {"T", q("2 um")}},
                "NEEDS_INPUT",
                "hp_fick_diffusion needs D (diffusion coefficient (e.g. in cm^2/s)). Example: "
                "solve('hp_fick_diffusion', D='1.5e-09 m^2/s', A='0.0002 m^2', dC='0.5 mol/m^3', T='2e-06 m').",
                {}},
        Request{"hp_fick_diffusion",
                {{"D", q("1.5e-05 cm^2/s")}, {"A", q("2 cm^2")}, {"dC", q("0.5 mmol/L")}, {"T", q("2 um")}, {"zz", n(1)}},
                "INVALID_INPUT",
                "'zz' is not an input of hp_fick_diffusion. It takes: D (diffusion coefficient (e.g. in cm^2/s)), "
                "A (membrane area (e.g. in cm^2)), dC (concentration difference (e.g. in mmol/L)), T (membrane "
                "thickness (e.g. in um)).",
                {}},
        Request{"hp_fick_diffusion",
                {{"D", q("1.5e-05 cm^2/s")}, {"A", q("2 cm^2")}, {"dC", q("0.5 mmol/L")}, {"T", q("0 um")}},
                "INVALID_INPUT",
                "Fick's law of diffusion across a membrane: T must be positive.",
                {}},
        Request{"hp_fick_diffusion",
                {{"D", q("1.5e-09 m^2/s")}, {"A", q("0.0002 m^2")}, {"dC", q("0.5 mol/m^3")}, {"T", q("2e-06 m")}},
                "SOLVED",
                "",
                {{"J", 7.5e-05}, {"t_diffusion", 0.00133333333333}}}));

}  // namespace
}  // namespace dwem
