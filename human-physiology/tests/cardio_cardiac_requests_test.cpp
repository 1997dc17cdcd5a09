// Tests of the heart's procedures end to end on the registered physiology
// model: the documented questions' requests through solve_capability (values
// as written, with their units), the structured examples, other units of the
// same kind and optional inputs; and every documented question of these
// capabilities asked as typed, which must give the outcome its form records.
// Expected values come from the same operations on Python floats.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ask/ask.h"
#include "dispatch_cases.h"
#include "engine/solve.h"
#include "json/json.h"
#include "lib.h"
#include "pack/pack.h"

namespace dwem {
namespace {

using testing::Named;
using testing::number_of;

using testing::Request;
using testing::expect_documented_answer;
using testing::n;
using testing::q;
using testing::x;

// The answer's value is this output of each capability.
const std::map<std::string, std::string> kPrimary = {
    {"hp_bernoulli_pressure_drop", "dP_mmHg"},
    {"hp_cardiac_index", "CI"},
    {"hp_cardiac_output", "CO"},
    {"hp_fick_cardiac_output", "CO"},
    {"hp_fick_saturations", "CO"},
    {"hp_hydrostatic_pressure", "dP_mmHg"},
    {"hp_mean_arterial_pressure", "MAP"},
    {"hp_qp_qs", "Qp_Qs"},
    {"hp_qrs_axis", "axis"},
    {"hp_qt_correction", "QTc_Bazett"},
    {"hp_starling_filtration", "Jv"},
    {"hp_stroke_volume_ef", "EF"},
    {"hp_stroke_work", "SW"},
    {"hp_teichholz_volumes", "EF"},
};

// The fixture is empty because a case needs no shared setup: everything it checks travels in its
// Request, which holds the capability key, the inputs, the outcome, the message and the expected
// outputs. Google Test builds a new fixture object for each Request in the list below. No name
// generator is given, so cases are named by their index; inserting a Request in the middle
// renumbers the later ones and shifts any test filter that selects by number.
class CardiacRequest : public ::testing::TestWithParam<Request> {};

// One body serves solved requests and refusals alike, since the Request itself states which is
// expected. A solved row has an empty message and lists its outputs, while a NEEDS_INPUT or
// INVALID_INPUT row has the full message and an empty output list. For example, HR 72 with SV 70
// mL expects CO 72 * 70 / 1000 = 5.04 and CO_mL 5040, whereas HR 0 expects only the text saying
// that HR must be positive.
TEST_P(CardiacRequest, AnswersAsDocumented) {
  // The lookup uses at(), so a Request whose key is missing from kPrimary throws and fails its
  // case instead of being checked against an empty name; a new capability therefore needs an entry
  // in the map as well as its rows. Expected numbers belong to the exact input text of their row:
  // 120 over 80 mmHg gives a MAP of 80 + 40 / 3 = 93.3333333333, but the same pressures written as
  // 15998.7 Pa and 10665.8 Pa are rounded and give 93.3334121493, so values can't be copied
  // between such rows.
  expect_documented_answer(GetParam(), kPrimary.at(GetParam().key));
}

// The documented questions' requests in pack order (each without its
// undeclared zz), then other requests.
INSTANTIATE_TEST_SUITE_P(
    Documented, CardiacRequest,
    ::testing::Values(
        Request{"hp_cardiac_output",
                {{"HR", n(72)}, {"SV", q("70 mL")}},
                "SOLVED",
                "",
                {{"CO", 5.04}, {"CO_mL", 5040.0}}},
        Request{"hp_cardiac_output",
                {{"HR", n(60)}, {"SV", q("80 mL")}},
                "SOLVED",
                "",
                {{"CO", 4.8}, {"CO_mL", 4800.0}}},
        Request{"hp_cardiac_output",
                {{"SV", q("70 mL")}},
                "NEEDS_INPUT",
                "hp_cardiac_output needs HR (heart rate in beats/min). Example: solve('hp_cardiac_output', HR=72, "
                "SV='7e-05 m^3').",
                {}},
        Request{"hp_cardiac_output",
                {{"HR", n(0)}, {"SV", q("70 mL")}},
                "INVALID_INPUT",
                "Cardiac output from heart rate and stroke volume: HR must be positive.",
                {}},
        Request{"hp_cardiac_index",
                {{"CO", q("5.04 L/min")}, {"BSA", q("1.8 m^2")}, {"HR", n(72)}},
                "SOLVED",
                "",
                {{"CI", 2.8}, {"SVI", 38.8888888889}, {"SV", 70.0}}},
        Request{"hp_cardiac_index",
                {{"CO", q("6 L/min")}, {"BSA", q("2 m^2")}, {"HR", n(75)}},
                "SOLVED",
                "",
                {{"CI", 3.0}, {"SVI", 40.0}, {"SV", 80.0}}},
        Request{"hp_cardiac_index",
                {{"BSA", q("1.8 m^2")}, {"HR", n(72)}},
                "NEEDS_INPUT",
                "hp_cardiac_index needs CO (cardiac output (e.g. in L/min)). Example: solve('hp_cardiac_index', "
                "CO='8.4e-05 m^3/s', BSA='1.8 m^2', HR=72).",
                {}},
        Request{"hp_cardiac_index",
                {{"CO", q("5 L/min")}, {"BSA", q("0 m^2")}, {"HR", n(70)}},
                "INVALID_INPUT",
                "Cardiac index and stroke volume index: BSA must be positive.",
                {}},
        Request{"hp_fick_cardiac_output",
                {{"VO2", q("250 mL/min")}, {"CaO2", n(20)}, {"CvO2", n(15)}},
                "SOLVED",
                "",
                {{"CO", 5.0}, {"avDO2", 5.0}}},
        Request{"hp_fick_cardiac_output",
                {{"VO2", q("300 mL/min")}, {"CaO2", x(19.5)}, {"CvO2", x(14.5)}},
                "SOLVED",
                "",
                {{"CO", 6.0}, {"avDO2", 5.0}}},
        Request{"hp_fick_cardiac_output",
                {{"CaO2", n(20)}, {"CvO2", n(15)}},
                "NEEDS_INPUT",
                "hp_fick_cardiac_output needs VO2 (oxygen consumption (e.g. in mL/min)). Example: "
                "solve('hp_fick_cardiac_output', VO2='4.16667e-06 m^3/s', CaO2=20, CvO2=15).",
                {}},
        Request{"hp_fick_cardiac_output",
                {{"VO2", q("250 mL/min")}, {"CaO2", n(15)}, {"CvO2", n(20)}},
                "INVALID_INPUT",
                "Cardiac output by the Fick principle: the venous oxygen content must be below the arterial.",
                {}},
        Request{"hp_fick_saturations",
                {{"VO2", q("250 mL/min")}, {"Hb", n(15)}, {"SaO2", x(0.98)}, {"SvO2", x(0.75)}, {"PaO2", q("95 mmHg")}, {"PvO2", q("40 mmHg")}},
                "SOLVED",
                "",
                {{"CO", 5.22138680033}, {"CaO2", 19.983}, {"CvO2", 15.195}}},
        Request{"hp_fick_saturations",
                {{"Hb", n(15)}, {"SaO2", x(0.98)}, {"SvO2", x(0.75)}, {"PaO2", q("95 mmHg")}, {"PvO2", q("40 mmHg")}},
                "NEEDS_INPUT",
                "hp_fick_saturations needs VO2 (oxygen consumption (e.g. in mL/min)). Example: "
                "solve('hp_fick_saturations', VO2='4.16667e-06 m^3/s', Hb=15, SaO2=0.98, SvO2=0.75, PaO2='12665.6 "
                "Pa', PvO2='5332.9 Pa').",
                {}},
        Request{"hp_fick_saturations",
                {{"VO2", q("250 mL/min")}, {"Hb", n(15)}, {"SaO2", x(0.75)}, {"SvO2", x(0.98)}, {"PaO2", q("95 mmHg")}, {"PvO2", q("40 mmHg")}},
                "INVALID_INPUT",
                "Fick cardiac output from hemoglobin, saturations and PO2: the venous oxygen content must be "
                "below the arterial.",
                {}},
        Request{"hp_qp_qs",
                {{"SaO2", x(0.95)}, {"SvO2", x(0.65)}, {"SpvO2", x(0.98)}, {"SpaO2", x(0.8)}},
                "SOLVED",
                "",
                {{"Qp_Qs", 1.66666666667}}},
        Request{"hp_qp_qs",
                {{"SaO2", x(0.97)}, {"SvO2", x(0.7)}, {"SpvO2", x(0.98)}, {"SpaO2", x(0.85)}},
                "SOLVED",
                "",
                {{"Qp_Qs", 2.07692307692}}},
        Request{"hp_qp_qs",
                {{"SvO2", x(0.65)}, {"SpvO2", x(0.98)}, {"SpaO2", x(0.8)}},
                "NEEDS_INPUT",
                "hp_qp_qs needs SaO2 (systemic arterial saturation). Example: solve('hp_qp_qs', SaO2=0.95, "
                "SvO2=0.65, SpvO2=0.98, SpaO2=0.8).",
                {}},
        Request{"hp_qp_qs",
                {{"SaO2", x(0.6)}, {"SvO2", x(0.65)}, {"SpvO2", x(0.98)}, {"SpaO2", x(0.8)}},
                "INVALID_INPUT",
                "Pulmonary-to-systemic flow ratio Qp/Qs: need SaO2 > SvO2 and SpvO2 > SpaO2.",
                {}},
        Request{"hp_stroke_volume_ef",
                {{"EDV", q("120 mL")}, {"ESV", q("50 mL")}},
                "SOLVED",
                "",
                {{"SV", 70.0}, {"EF", 0.583333333333}, {"EF_percent", 58.3333333333}}},
        Request{"hp_stroke_volume_ef",
                {{"EDV", q("150 mL")}, {"ESV", q("90 mL")}},
                "SOLVED",
                "",
                {{"SV", 60.0}, {"EF", 0.4}, {"EF_percent", 40.0}}},
        Request{"hp_stroke_volume_ef",
                {{"ESV", q("50 mL")}},
                "NEEDS_INPUT",
                "hp_stroke_volume_ef needs EDV (end-diastolic volume (e.g. in mL)). Example: "
                "solve('hp_stroke_volume_ef', EDV='0.00012 m^3', ESV='5e-05 m^3').",
                {}},
        Request{"hp_stroke_volume_ef",
                {{"EDV", q("100 mL")}, {"ESV", q("120 mL")}},
                "INVALID_INPUT",
                "Stroke volume and ejection fraction: ESV must be smaller than EDV.",
                {}},
        Request{"hp_teichholz_volumes",
                {{"LVIDd", q("5 cm")}, {"LVIDs", q("3.2 cm")}},
                "SOLVED",
                "",
                {{"EDV", 118.243243243}, {"ESV", 40.96}, {"EF", 0.653595428571}, {"FS", 0.36}}},
        Request{"hp_teichholz_volumes",
                {{"LVIDd", q("5.5 cm")}, {"LVIDs", q("4.5 cm")}},
                "SOLVED",
                "",
                {{"EDV", 147.420886076}, {"ESV", 92.4456521739}, {"EF", 0.372913468134}, {"FS", 0.181818181818}}},
        Request{"hp_teichholz_volumes",
                {{"LVIDs", q("3.2 cm")}},
                "NEEDS_INPUT",
                "hp_teichholz_volumes needs LVIDd (end-diastolic internal diameter (e.g. in cm)). Example: "
                "solve('hp_teichholz_volumes', LVIDd='0.05 m', LVIDs='0.032 m').",
                {}},
        Request{"hp_teichholz_volumes",
                {{"LVIDd", q("3 cm")}, {"LVIDs", q("5 cm")}},
                "INVALID_INPUT",
                "Left-ventricular volumes and ejection fraction by the Teichholz formula: the end-systolic "
                "diameter must be smaller than the end-diastolic.",
                {}},
        Request{"hp_stroke_work",
                {{"SV", q("70 mL")}, {"MAP", q("100 mmHg")}, {"HR", n(72)}},
                "SOLVED",
                "",
                {{"SW", 0.933256711905}, {"SW_gm", 95.1657}, {"power", 1.11990805429}}},
        Request{"hp_stroke_work",
                {{"SV", q("80 mL")}, {"MAP", q("90 mmHg")}, {"HR", n(60)}},
                "SOLVED",
                "",
                {{"SW", 0.959921189388}, {"SW_gm", 97.88472}, {"power", 0.959921189388}}},
        Request{"hp_stroke_work",
                {{"SV", q("70 mL")}, {"MAP", q("100 mmHg")}},
                "SOLVED",
                "",
                {{"SW", 0.933256711905}, {"SW_gm", 95.1657}}},
        Request{"hp_stroke_work",
                {{"MAP", q("100 mmHg")}, {"HR", n(72)}},
                "NEEDS_INPUT",
                "hp_stroke_work needs SV (stroke volume (e.g. in mL)). Example: solve('hp_stroke_work', SV='7e-05 "
                "m^3', MAP='13332.2 Pa', HR=72).",
                {}},
        Request{"hp_stroke_work",
                {{"SV", q("70 mL")}, {"MAP", q("0 mmHg")}, {"HR", n(72)}},
                "INVALID_INPUT",
                "Stroke work and cardiac power: MAP must be positive.",
                {}},
        Request{"hp_mean_arterial_pressure",
                {{"SBP", q("120 mmHg")}, {"DBP", q("80 mmHg")}},
                "SOLVED",
                "",
                {{"MAP", 93.3333333333}, {"PP", 40.0}}},
        Request{"hp_mean_arterial_pressure",
                {{"SBP", q("150 mmHg")}, {"DBP", q("90 mmHg")}},
                "SOLVED",
                "",
                {{"MAP", 110.0}, {"PP", 60.0}}},
        Request{"hp_mean_arterial_pressure",
                {{"DBP", q("80 mmHg")}},
                "NEEDS_INPUT",
                "hp_mean_arterial_pressure needs SBP (systolic pressure (e.g. in mmHg)). Example: "
                "solve('hp_mean_arterial_pressure', SBP='15998.7 Pa', DBP='10665.8 Pa').",
                {}},
        Request{"hp_mean_arterial_pressure",
                {{"SBP", q("80 mmHg")}, {"DBP", q("120 mmHg")}},
                "INVALID_INPUT",
                "Mean arterial pressure and pulse pressure: the systolic pressure must exceed the diastolic.",
                {}},
        Request{"hp_hydrostatic_pressure",
                {{"h", q("130 cm")}, {"rho", q("1060 kg/m^3")}},
                "SOLVED",
                "",
                {{"dP", 13513.5637}, {"dP_mmHg", 101.360048841}}},
        Request{"hp_hydrostatic_pressure",
                {{"h", q("50 cm")}, {"rho", q("1000 kg/m^3")}},
                "SOLVED",
                "",
                {{"dP", 4903.325}, {"dP_mmHg", 36.7779567638}}},
        Request{"hp_hydrostatic_pressure",
                {{"rho", q("1060 kg/m^3")}},
                "NEEDS_INPUT",
                "hp_hydrostatic_pressure needs h (height of the column (e.g. in cm) (positive = the lower "
                "point)). Example: solve('hp_hydrostatic_pressure', h='1.3 m', rho='1060 kg/m^3').",
                {}},
        Request{"hp_hydrostatic_pressure",
                {{"h", q("130 cm")}, {"rho", q("0 kg/m^3")}},
                "INVALID_INPUT",
                "Hydrostatic pressure of a blood column: rho must be positive.",
                {}},
        Request{"hp_bernoulli_pressure_drop",
                {{"v1", q("1 m/s")}, {"v2", q("4 m/s")}, {"rho", q("1060 kg/m^3")}},
                "SOLVED",
                "",
                {{"dP", 7950.0}, {"dP_mmHg", 59.6298952797}, {"dP_simplified", 64.0}}},
        Request{"hp_bernoulli_pressure_drop",
                {{"v1", q("0.5 m/s")}, {"v2", q("3 m/s")}, {"rho", q("1000 kg/m^3")}},
                "SOLVED",
                "",
                {{"dP", 4375.0}, {"dP_mmHg", 32.8151939432}, {"dP_simplified", 36.0}}},
        Request{"hp_bernoulli_pressure_drop",
                {{"v2", q("4 m/s")}, {"rho", q("1060 kg/m^3")}},
                "NEEDS_INPUT",
                "hp_bernoulli_pressure_drop needs v1 (upstream velocity (e.g. in m/s)). Example: "
                "solve('hp_bernoulli_pressure_drop', v1='1 m/s', v2='4 m/s', rho='1060 kg/m^3').",
                {}},
        Request{"hp_bernoulli_pressure_drop",
                {{"v1", q("4 m/s")}, {"v2", q("1 m/s")}, {"rho", q("1060 kg/m^3")}},
                "INVALID_INPUT",
                "Bernoulli pressure drop across a narrowing: the downstream (jet) velocity v2 must exceed v1.",
                {}},
        Request{"hp_starling_filtration",
                {{"Pc", q("35 mmHg")}, {"Pi", q("0 mmHg")}, {"pic", q("28 mmHg")}, {"pii", q("3 mmHg")}, {"Kf", x(0.5)}},
                "SOLVED",
                "",
                {{"NFP", 10.0}, {"Jv", 5.0}}},
        Request{"hp_starling_filtration",
                {{"Pc", q("55 mmHg")}, {"Pi", q("15 mmHg")}, {"pic", q("30 mmHg")}, {"pii", q("0 mmHg")}, {"Kf", x(12.5)}},
                "SOLVED",
                "",
                {{"NFP", 10.0}, {"Jv", 125.0}}},
        Request{"hp_starling_filtration",
                {{"Pi", q("0 mmHg")}, {"pic", q("28 mmHg")}, {"pii", q("3 mmHg")}, {"Kf", x(0.5)}},
                "NEEDS_INPUT",
                "hp_starling_filtration needs Pc (capillary hydrostatic pressure (e.g. in mmHg)). Example: "
                "solve('hp_starling_filtration', Pc='4666.28 Pa', Pi='0 Pa', pic='3733.03 Pa', pii='399.967 Pa', "
                "Kf=0.5).",
                {}},
        Request{"hp_starling_filtration",
                {{"Pc", q("35 mmHg")}, {"Pi", q("0 mmHg")}, {"pic", q("28 mmHg")}, {"pii", q("3 mmHg")}, {"Kf", n(0)}},
                "INVALID_INPUT",
                "Starling forces and capillary filtration: Kf must be positive.",
                {}},
        Request{"hp_qt_correction",
                {{"QT", q("400 ms")}, {"HR", n(75)}},
                "SOLVED",
                "",
                {{"RR", 0.8}, {"QTc_Bazett", 447.2135955}, {"QTc_Fridericia", 430.886938006}, {"QTc_Framingham", 430.8}}},
        Request{"hp_qt_correction",
                {{"QT", q("360 ms")}, {"HR", n(100)}},
                "SOLVED",
                "",
                {{"RR", 0.6}, {"QTc_Bazett", 464.758001545}, {"QTc_Fridericia", 426.827196539}, {"QTc_Framingham", 421.6}}},
        Request{"hp_qt_correction",
                {{"HR", n(75)}},
                "NEEDS_INPUT",
                "hp_qt_correction needs QT (measured QT interval (e.g. in ms)). Example: "
                "solve('hp_qt_correction', QT='0.4 s', HR=75).",
                {}},
        Request{"hp_qt_correction",
                {{"QT", q("400 ms")}, {"HR", n(0)}},
                "INVALID_INPUT",
                "Heart-rate corrected QT interval (Bazett, Fridericia, Framingham): HR must be positive.",
                {}},
        Request{"hp_qrs_axis",
                {{"lead_I", x(0.5)}, {"aVF", x(-0.5)}},
                "SOLVED",
                "",
                {{"axis", -45.0}, {"amplitude", 0.707106781187}}},
        Request{"hp_qrs_axis",
                {{"lead_I", x(-0.2)}, {"aVF", x(0.8)}},
                "SOLVED",
                "",
                {{"axis", 104.036243468}, {"amplitude", 0.824621125124}}},
        Request{"hp_qrs_axis",
                {{"aVF", x(-0.5)}},
                "NEEDS_INPUT",
                "hp_qrs_axis needs lead_I (net QRS deflection in lead I (mm or mV)). Example: "
                "solve('hp_qrs_axis', lead_I=0.5, aVF=-0.5).",
                {}},
        Request{"hp_qrs_axis",
                {{"lead_I", n(0)}, {"aVF", n(0)}},
                "INVALID_INPUT",
                "Mean QRS (electrical) axis from leads I and aVF: at least one net deflection must be nonzero.",
                {}},
        // Other units of the same kind.
        Request{"hp_teichholz_volumes",
                {{"LVIDd", q("50 mm")}, {"LVIDs", q("32 mm")}},
                "SOLVED",
                "",
                {{"EDV", 118.243243243}, {"ESV", 40.96}, {"EF", 0.653595428571}, {"FS", 0.36}}},
        Request{"hp_stroke_work",
                {{"SV", q("0.07 L")}, {"MAP", q("100 mmHg")}, {"HR", n(72)}},
                "SOLVED",
                "",
                {{"SW", 0.933256711905}, {"SW_gm", 95.1657}, {"power", 1.11990805429}}},
        Request{"hp_qt_correction",
                {{"QT", q("0.4 s")}, {"HR", n(75)}},
                "SOLVED",
                "",
                {{"RR", 0.8}, {"QTc_Bazett", 447.2135955}, {"QTc_Fridericia", 430.886938006}, {"QTc_Framingham", 430.8}}},
        // The structured examples.
        Request{"hp_cardiac_output",
                {{"HR", n(72)}, {"SV", q("7e-05 m^3")}},
                "SOLVED",
                "",
                {{"CO", 5.04}, {"CO_mL", 5040.0}}},
        Request{"hp_cardiac_index",
                {{"CO", q("8.4e-05 m^3/s")}, {"BSA", q("1.8 m^2")}, {"HR", n(72)}},
                "SOLVED",
                "",
                {{"CI", 2.8}, {"SVI", 38.8888888889}, {"SV", 70.0}}},
        Request{"hp_fick_saturations",
                {{"VO2", q("4.16667e-06 m^3/s")}, {"Hb", n(15)}, {"SaO2", x(0.98)}, {"SvO2", x(0.75)}, {"PaO2", q("12665.6 Pa")}, {"PvO2", q("5332.9 Pa")}},
                "SOLVED",
                "",
                {{"CO", 5.22139174569}, {"CaO2", 19.9829993969}, {"CvO2", 15.1950001013}}},
        Request{"hp_stroke_work",
                {{"SV", q("7e-05 m^3")}, {"MAP", q("13332.2 Pa")}, {"HR", n(72)}},
                "SOLVED",
                "",
                {{"SW", 0.933254}, {"SW_gm", 95.1654234627}, {"power", 1.1199048}}},
        Request{"hp_mean_arterial_pressure",
                {{"SBP", q("15998.7 Pa")}, {"DBP", q("10665.8 Pa")}},
                "SOLVED",
                "",
                {{"MAP", 93.3334121493}, {"PP", 40.0000337783}}},
        Request{"hp_starling_filtration",
                {{"Pc", q("4666.28 Pa")}, {"Pi", q("0 Pa")}, {"pic", q("3733.03 Pa")}, {"pii", q("399.967 Pa")}, {"Kf", x(0.5)}},
                "SOLVED",
                "",
                {{"NFP", 9.99994843964}, {"Jv", 4.99997421982}}},
        // Optional inputs given.
        Request{"hp_starling_filtration",
                {{"Pc", q("35 mmHg")}, {"Pi", q("0 mmHg")}, {"pic", q("28 mmHg")}, {"pii", q("3 mmHg")}, {"Kf", x(0.5)}, {"sigma", x(0.5)}},
                "SOLVED",
                "",
                {{"NFP", 22.5}, {"Jv", 11.25}}},
        Request{"hp_cardiac_index",
                {{"CO", q("5.04 L/min")}, {"BSA", q("1.8 m^2")}},
                "SOLVED",
                "",
                {{"CI", 2.8}}}
));

// The question test compares this text in full with the message of a refusal that names no
// capability, so any change of wording or punctuation in the package's message has to be repeated
// here.
constexpr std::string_view kPackageForm =
    "This documented question is not answered by the package: see the capability's guide for what it computes.";

// Reads a text member without ever failing by itself: a missing member and one of another type
// both give a marker built from the key, such as "<message not a text>". A comparison in the test
// then fails with a readable difference instead of dereferencing null. The result is returned by
// value, so it doesn't depend on the lifetime of the JSON it was read from.
std::string text_at(const JsonValue& answer, std::string_view key) {
  const JsonValue* member = answer.find(key);
  // The null test has to come first, as is_string() is called through the pointer. The key is
  // turned into a std::string because the marker is joined with +, which needs a string operand
  // here rather than a view.
  return member != nullptr && member->is_string() ? member->as_string() : "<" + std::string(key) + " not a text>";
}

// Every documented question of these capabilities, typed as it stands, is read
// by its documented form and gives the form's outcome; a solved one reads the
// form's inputs and solves, and a refusal comes from this capability's solver.
TEST(CardiacQuestions, DocumentedQuestionsGiveTheirOutcome) {
  // The form pointer used below points into this model's list of forms, so the model has to stay
  // in place, unchanged, for the whole test. The same model is given to ask_question, which means
  // the questions are answered from the very forms they are compared with.
  const ModelData& model = physiology_model();
  // Both counters run across all the capabilities and are compared only after the loops. They
  // guard against a test that passes because it did nothing: with an empty question list the inner
  // loop would run no checks at all, and only the totals would show it.
  std::size_t asked = 0;
  // Counts the refusals whose answer names a capability. Without this number, a refusal could move
  // from the solver's own explanation to the general package message, or back, and still satisfy
  // the checks of the branch it landed in.
  std::size_t refused_by_solver = 0;
  // The table of primary outputs also decides which capabilities are asked, so adding an entry
  // brings that capability's questions into this test and changes the totals at the end. A
  // std::map iterates in key order, so hp_bernoulli_pressure_drop comes first, whatever the order
  // of the pack.
  for (const auto& [key, primary] : kPrimary) {
    const Capability* capability = find_procedure(model.procedures, key);
    // The pointer is dereferenced right below, so a key that isn't registered must stop here.
    // ASSERT leaves the whole test function, not just this round, so the capabilities that follow
    // go unchecked in that run. The key is added to the message because no question trace is
    // active yet.
    ASSERT_NE(capability, nullptr) << key;
    EXPECT_TRUE(capability->native);
    // Ties the handwritten table to the registered model. The request tests take the name of the
    // main output from the table, so if a capability's primary output changes, this check points
    // at the outdated entry directly.
    EXPECT_EQ(capability->primary, primary);
    for (const std::string& question : capability->questions) {
      // Adds the question's text to every failure reported until the end of this round, including
      // those from the ASSERT lines. The checks below needn't repeat it, and a failure among
      // dozens of questions can still be traced to its wording.
      SCOPED_TRACE(question);
      const JsonValue* form = nullptr;
      // Finds the form by exact comparison of its q text, so a difference in case, spacing or
      // punctuation counts as no match. The loop variable must be a reference: the address kept in
      // form has to be that of the stored element, as a copy would be gone after the round. The
      // search doesn't stop at the first hit, so if two forms had the same text, the last one
      // would be used.
      for (const JsonValue& f : model.forms)
        if (const JsonValue* text = f.find("q"); text && text->is_string() && text->as_string() == question) form = &f;
      // A question without a form of the same text ends the test here, before form is
      // dereferenced.
      ASSERT_NE(form, nullptr);
      // Counted only once the form is found, so the total at the end stands for questions that
      // were really matched and put to the model.
      ++asked;
      // Relies on each form having a text under outcome; the member is read without a null check,
      // unlike the answer's members, which go through text_at.
      const std::string& outcome = form->find("outcome")->as_string();
      // Only the typed text is passed, not the form found above. The lookup inside ask_question
      // therefore has to arrive at the recorded result on its own, which is what the following
      // comparisons establish.
      const JsonValue answer = ask_question(model, question);
      // Checks the route as well as the result: an answer with the right outcome that reports any
      // other reading still fails.
      EXPECT_EQ(text_at(answer, "reading"), "form");
      EXPECT_EQ(text_at(answer, "outcome"), outcome);
      // The recorded outcome, not the one in the answer, selects the branch. If a question
      // recorded as SOLVED is refused, the checks for a solved answer still run and show what is
      // absent, instead of the refusal being judged by the rules for refusals.
      if (outcome == "SOLVED") {
        EXPECT_EQ(text_at(answer, "capability"), key);
        // Comparing the written JSON covers all the inputs at once, names and values together, and
        // prints both texts when they differ. It catches a number read into the wrong input, which
        // the outcome alone might not show. Both sides must have an inputs member, since each is
        // dereferenced.
        EXPECT_EQ(write_json(*answer.find("inputs")), write_json(*form->find("inputs")));
        // The solver's result is nested in the answer and has an outcome of its own, checked
        // separately from the outer one. It must be present before text_at can take it by
        // reference. The numbers inside aren't compared here; that is left to the request tests
        // above.
        const JsonValue* solved = answer.find("answer");
        ASSERT_NE(solved, nullptr);
        EXPECT_EQ(text_at(*solved, "outcome"), "SOLVED");
      } else if (answer.find("capability")->is_null()) {
        // This branch is taken when the capability member is present but holds a JSON null, so
        // there is no solver message to expect. The whole text is compared, and the outcome has
        // already been matched with the form's above.
        EXPECT_EQ(text_at(answer, "message"), kPackageForm);
      } else {
        // A refusal that changes values at learned slots is read by the
        // solved form, and the solver says why.
        ++refused_by_solver;
        // A refusal that names a capability is accepted only when its form records INVALID_INPUT.
        // A form recording NEEDS_INPUT, for instance, would fail here if its answer came back with
        // a capability.
        EXPECT_EQ(outcome, "INVALID_INPUT");
        EXPECT_EQ(text_at(answer, "capability"), key);
        // Only the beginning is fixed, since the reason after the colon differs from question to
        // question. A message such as "Stroke work and cardiac power: MAP must be positive."
        // passes for the capability with that name and fails for the others. The complete texts
        // are compared through the Request rows, and the message is printed here because a failed
        // starts_with would otherwise show only false.
        EXPECT_TRUE(text_at(answer, "message").starts_with(capability->name + ": ")) << text_at(answer, "message");
      }
    }
  }
  // An exact total rather than a minimum, so a question added to or dropped from any of these
  // fourteen capabilities makes this line fail until the number is adjusted. It averages five
  // questions for each entry of kPrimary.
  EXPECT_EQ(asked, 70u);
  // All fourteen refusals but the one whose changed values sit at slots that
  // the form's check questions do not vary (the saturations of the Fick form).
  EXPECT_EQ(refused_by_solver, 13u);
}

}  // namespace
}  // namespace dwem
