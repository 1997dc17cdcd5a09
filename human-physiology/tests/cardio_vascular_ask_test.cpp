// The documented questions of the vascular procedures asked as typed through
// ask_question: each is read by its documented form and gives the outcome the
// form records; a solved one with the documented inputs and the outputs of
// its worked example, a refusal with its capability's sentence. Questions in
// the documented words with other values (the forms' checks) are read too.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ask/ask.h"
#include "json/json.h"
#include "lib.h"
#include "pack/pack.h"
#include "py/builtins.h"

namespace dwem {
namespace {

// The keys that vascular_forms keeps; a form of the model filed under another key is passed over.
// Removing a key here drops its forms from the first test, which then fails on the count of 61.
// The transparent std::less<> lets the set be searched with other string types.
const std::set<std::string, std::less<>> kVascularKeys = {
    "hp_systemic_vascular_resistance", "hp_pulmonary_vascular_resistance", "hp_vessels_series_parallel",
    "hp_radius_flow_ratio",            "hp_poiseuille_flow",               "hp_poiseuille_resistance",
    "hp_vessel_reynolds",              "hp_blood_velocity_area",           "hp_laplace_wall_tension",
    "hp_vascular_compliance",          "hp_moens_korteweg",                "hp_womersley_number",
};

// The message expected for each form whose outcome is neither SOLVED nor INVALID_INPUT. Of the 61
// forms, 25 are solved and 12 refused, so 24 are left to be answered with this sentence.
constexpr std::string_view kPackageForm =
    "This documented question is not answered by the package: see the capability's guide for what it computes.";

// The documented refusals and the sentence each is answered with.
const std::map<std::string, std::string, std::less<>> kRefusals = {
    {"systemic vascular resistance: MAP = 93 mmHg, CVP = 3 mmHg, CO = 0 L/min",
     "Systemic vascular resistance (total peripheral resistance): CO must be positive."},
    {"pulmonary vascular resistance: mPAP = 8 mmHg, PCWP = 15 mmHg, CO = 5 L/min",
     "Pulmonary vascular resistance and transpulmonary gradient: the mean pulmonary artery pressure must exceed the "
     "wedge pressure."},
    {"vessels in series or parallel: R = [2, -3], arrangement = series",
     "Total resistance of vascular beds in series or in parallel: every resistance must be positive."},
    {"radius change and flow: r1 = 1, r2 = 0",
     "Effect of a change of vessel radius on flow and resistance: r2 must be positive."},
    {"Poiseuille flow: dP = 10 mmHg, eta = -3.5, L = 10 cm, r = 2 mm",
     "Poiseuille flow, mean velocity and wall shear stress in a vessel: eta must be positive."},
    {"Poiseuille resistance: eta = 3.5, L = 10 cm, r = 0 mm", "Poiseuille resistance of a blood vessel: r must be positive."},
    {"vessel Reynolds number: rho = 1060 kg/m^3, v = 30 cm/s, D = 0 mm, eta = 3.5",
     "Reynolds number of blood flow in a vessel: D must be positive."},
    {"mean blood velocity: Q = 5 L/min, A = 0 cm^2",
     "Mean blood velocity from flow and total cross-sectional area: A must be positive."},
    {"Laplace wall tension: P = 100 mmHg, r = 0 cm, shape = cylinder, h = 2 mm",
     "Laplace wall tension and wall stress of a vessel or chamber: r must be positive."},
    {"vascular compliance: dV = 70 mL, dP = 0 mmHg", "Compliance and elastance: dP must be positive."},
    {"Moens-Korteweg pulse wave velocity: E = 0 kPa, h = 1.5 mm, D = 25 mm, rho = 1060 kg/m^3",
     "Pulse wave velocity by the Moens-Korteweg equation: E must be positive."},
    {"Womersley number: r = 12.5 mm, HR = 0, rho = 1060 kg/m^3, eta = 3.5",
     "Womersley number of pulsatile blood flow: HR must be positive."},
};

// The outputs of each solved documented question, after the 12-digit cleaning.
const std::map<std::string, std::string, std::less<>> kSolved = {
    {"systemic vascular resistance: MAP = 93 mmHg, CVP = 3 mmHg, CO = 5 L/min", "SVR=18 SVR_dyn=1439.88178408"},
    {"systemic vascular resistance: MAP = 100 mmHg, CVP = 0 mmHg, CO = 5 L/min", "SVR=20 SVR_dyn=1599.86864898"},
    {"pulmonary vascular resistance: mPAP = 15 mmHg, PCWP = 8 mmHg, CO = 5 L/min",
     "PVR=1.4 PVR_dyn=111.990805429 TPG=7"},
    {"pulmonary vascular resistance: mPAP = 40 mmHg, PCWP = 10 mmHg, CO = 4 L/min",
     "PVR=7.5 PVR_dyn=599.950743367 TPG=30"},
    {"vessels in series or parallel: R = [2, 3, 6], arrangement = parallel", "R_total=1 G_total=1"},
    {"vessels in series or parallel: R = [2, 3, 6], arrangement = series", "R_total=11 G_total=0.0909090909091"},
    {"radius change and flow: r1 = 1, r2 = 2", "flow_ratio=16 resistance_ratio=0.0625"},
    {"radius change and flow: r1 = 1, r2 = 0.8", "flow_ratio=0.4096 resistance_ratio=2.44140625"},
    {"Poiseuille flow: dP = 10 mmHg, eta = 3.5, L = 10 cm, r = 2 mm",
     "Q=23.9339790207 Q_mL_min=1436.03874124 v_mean=190.46055345 tau_wall=13.3322387415"},
    {"Poiseuille flow: dP = 5 mmHg, eta = 3, L = 2 cm, r = 1 mm",
     "Q=4.36296492565 Q_mL_min=261.777895539 v_mean=138.877486891 tau_wall=16.6652984269"},
    {"Poiseuille resistance: eta = 3.5, L = 10 cm, r = 2 mm", "R=55704230.0822 R_mmHg=0.00696360043278"},
    {"Poiseuille resistance: eta = 4, L = 5 cm, r = 1.5 mm", "R=100601643.041 R_mmHg=0.0125762378186"},
    {"vessel Reynolds number: rho = 1060 kg/m^3, v = 30 cm/s, D = 25 mm, eta = 3.5",
     "Re=2271.42857143 v_critical=26.4150943396"},
    {"vessel Reynolds number: rho = 1050 kg/m^3, v = 5 cm/s, D = 4 mm, eta = 4", "Re=52.5 v_critical=190.476190476"},
    {"mean blood velocity: Q = 5 L/min, A = 4 cm^2", "v=20.8333333333"},
    {"mean blood velocity: Q = 5 L/min, A = 3000 cm^2", "v=0.0277777777778"},
    {"Laplace wall tension: P = 100 mmHg, r = 1.5 cm, shape = cylinder, h = 2 mm", "T=199.983581123 stress=99.9917905613"},
    {"Laplace wall tension: P = 20 mmHg, r = 5 cm, shape = sphere, h = 1 mm", "T=66.6611937075 stress=66.6611937075"},
    {"Laplace wall tension: P = 100 mmHg, r = 1.5 cm, shape = cylinder", "T=199.983581123"},
    {"vascular compliance: dV = 70 mL, dP = 40 mmHg", "C=1.75 E=0.571428571429"},
    {"vascular compliance: dV = 50 mL, dP = 25 mmHg", "C=2 E=0.5"},
    {"Moens-Korteweg pulse wave velocity: E = 500 kPa, h = 1.5 mm, D = 25 mm, rho = 1060 kg/m^3", "PWV=5.31995176599"},
    {"Moens-Korteweg pulse wave velocity: E = 1000 kPa, h = 1 mm, D = 20 mm, rho = 1050 kg/m^3", "PWV=6.90065559342"},
    {"Womersley number: r = 12.5 mm, HR = 72, rho = 1060 kg/m^3, eta = 3.5", "alpha=18.8890223584 omega=7.53982236862"},
    {"Womersley number: r = 2 mm, HR = 60, rho = 1050 kg/m^3, eta = 4", "alpha=2.56852965187 omega=6.28318530718"},
};

// Reads a text member without dereferencing a missing one. An absent or non-text member comes back
// as a marker, for example "<reading not a text>", so the comparison fails with the member's name
// in the output instead of crashing the test.
std::string text_at(const JsonValue& object, std::string_view key) {
  const JsonValue* member = object.find(key);
  return member != nullptr && member->is_string() ? member->as_string() : "<" + std::string(key) + " not a text>";
}

// Equal JSON values, numbers compared by value (a documented 72.0 may be read back as 72).
bool same_json(const JsonValue& a, const JsonValue& b) {
  // Numbers leave here on their parsed doubles, so the way a number is spelled never reaches the
  // plain comparison at the end. Both texts must parse, since the results are dereferenced
  // directly.
  if (a.is_number() && b.is_number()) return *parse_float_text(a.number_text()) == *parse_float_text(b.number_text());
  // From here on both values have the same kind, which is why the tests below look at a alone and
  // then call members() or items() on both.
  if (a.kind() != b.kind()) return false;
  if (a.is_object() || a.is_array()) {
    const std::size_t n = a.is_object() ? a.members().size() : a.items().size();
    // The sizes must agree before the loop, because its index runs to the size of a and is used on
    // b as well.
    if (n != (b.is_object() ? b.members().size() : b.items().size())) return false;
    for (std::size_t i = 0; i < n; ++i) {
      // Members are matched by position, not looked up by name, so two objects with the same
      // members in another order are unequal. The inputs of an answer must therefore come in the
      // documented order.
      if (a.is_object() && a.members()[i].first != b.members()[i].first) return false;
      // Recurses into the member or entry, so a list inside the inputs, such as R = [2, 3, 6], is
      // also compared number by number.
      if (!same_json(a.is_object() ? a.members()[i].second : a.items()[i],
                     b.is_object() ? b.members()[i].second : b.items()[i])) {
        return false;
      }
    }
    return true;
  }
  // Only texts, booleans and nulls get this far, and for them plain equality is enough.
  return a == b;
}

// "name=value ..." of an answer's values, each number as Python's repr writes it but without ".0".
std::string values_text(const JsonValue& answer) {
  // Each item of "values" is read as an array with the name first and the number second. SVR 18.0
  // followed by SVR_dyn 1439.88178408 becomes "SVR=18 SVR_dyn=1439.88178408", so one string
  // comparison covers names, order and digits.
  std::string text;
  const JsonValue* values = answer.find("values");
  // An answer without values gives an empty text, which equals no row of kSolved and so shows up
  // as a failed comparison.
  if (values == nullptr) return text;
  for (const JsonValue& v : values->items()) {
    std::string number = v.items()[1].number_text();
    // Cuts only a trailing ".0": 18.0 becomes 18, while 0.0625 and 1439.88178408 stay as they are.
    if (number.ends_with(".0")) number.resize(number.size() - 2);
    text += (text.empty() ? "" : " ") + v.items()[0].as_string() + "=" + number;
  }
  return text;
}

// The forms of the vascular keys: each keyed form and the unkeyed ones after it.
std::vector<const JsonValue*> vascular_forms(const ModelData& model) {
  // The pointers lead into model.forms, so the model must outlive the list and its forms must not
  // be moved while the list is in use.
  std::vector<const JsonValue*> forms;
  // Starts false, so unkeyed forms that stand before the first keyed one belong to no capability
  // and are left out.
  bool ours = false;
  for (const JsonValue& form : model.forms) {
    // Only a form with a text key changes the flag. A missing or null key leaves it alone, so an
    // unkeyed form follows the last keyed form before it and the order of model.forms matters.
    if (const JsonValue* key = form.find("key"); key != nullptr && key->is_string()) {
      ours = kVascularKeys.contains(key->as_string());
    }
    if (ours) forms.push_back(&form);
  }
  return forms;
}

TEST(VascularQuestions, EachDocumentedQuestionGivesItsOutcome) {
  const ModelData& model = physiology_model();
  const std::vector<const JsonValue*> forms = vascular_forms(model);
  // Guards the selection itself: if forms vanish or are added, this fails even when each remaining
  // form still gives its outcome.
  EXPECT_EQ(forms.size(), 61u);
  // Counted separately so that the end of the test can show that the rows of both tables were met,
  // not merely that the forms found were right.
  std::size_t solved = 0;
  std::size_t refused = 0;
  for (const JsonValue* form : forms) {
    const std::string& question = form->find("q")->as_string();
    // Adds the question to each failure message of this round; without it a failed line would not
    // tell which of the forms was being asked.
    SCOPED_TRACE(question);
    const JsonValue answer = ask_question(model, question);
    // Holds for all three outcomes: even a refused question must have been recognised by its
    // documented form and not by some other way of reading.
    EXPECT_EQ(text_at(answer, "reading"), "form");
    // The expected outcome comes from the form itself; the tables above supply only the numbers
    // and sentences.
    const std::string& outcome = form->find("outcome")->as_string();
    EXPECT_EQ(text_at(answer, "outcome"), outcome);
    if (outcome == "SOLVED") {
      ++solved;
      // A solved form must carry its own key and inputs, since both are dereferenced here. The
      // unkeyed forms can only belong to the last branch.
      EXPECT_EQ(text_at(answer, "capability"), form->find("key")->as_string());
      EXPECT_TRUE(same_json(*answer.find("inputs"), *form->find("inputs"))) << write_json(*answer.find("inputs"));
      const JsonValue* result = answer.find("answer");
      // The nested answer is dereferenced next, hence ASSERT rather than EXPECT. It ends the whole
      // test, so later forms are not examined after such a failure.
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(text_at(*result, "outcome"), "SOLVED");
      const auto expected = kSolved.find(question);
      // A solved question without a row in kSolved fails here, so a new worked example in the
      // model needs its outputs added to the table.
      ASSERT_NE(expected, kSolved.end());
      EXPECT_EQ(values_text(*result), expected->second);
    } else if (outcome == "INVALID_INPUT") {
      // A refusal in the words of a solved question is read by that form; the solver says why.
      ++refused;
      // The lookup is by the exact question text, so a change of spacing or unit in the model's
      // form needs the same change in the table.
      const auto expected = kRefusals.find(question);
      ASSERT_NE(expected, kRefusals.end());
      EXPECT_EQ(text_at(answer, "message"), expected->second);
      ASSERT_NE(answer.find("answer"), nullptr);
      // The refusal must appear on both levels: as the outcome of the question and as the outcome
      // of the solver's answer inside it.
      EXPECT_EQ(text_at(*answer.find("answer"), "outcome"), "INVALID_INPUT");
    } else {
      // No capability is chosen for these forms, but the member must still be present, holding a
      // JSON null.
      EXPECT_TRUE(answer.find("capability")->is_null());
      EXPECT_EQ(text_at(answer, "message"), kPackageForm);
    }
  }
  // Every solved form found its row above, so equal counts mean that no row was left unused,
  // provided no question occurs twice.
  EXPECT_EQ(solved, kSolved.size());
  EXPECT_EQ(refused, kRefusals.size());
}

// The checks of a form are its question with one value changed; where that
// value is a slot of the form, the typed question is read with the new value.
TEST(VascularQuestions, OtherValuesInTheDocumentedWords) {
  // The inputs column is the exact text write_json must give, and the values column is in the
  // format of values_text. The results follow by hand: (94 - 3) / 5 = 18.2, and (1.5 / 2)^4 =
  // 0.31640625. The second row also wraps the documented words in "What is the ...?" and must
  // still be read by the form.
  const struct {
    const char* question;
    const char* key;
    const char* inputs;
    const char* values;
  } cases[] = {
      {"systemic vascular resistance: MAP = 94 mmHg, CVP = 3 mmHg, CO = 5 L/min", "hp_systemic_vascular_resistance",
       R"({"MAP":"94 mmHg","CVP":"3 mmHg","CO":"5 L/min"})", "SVR=18.2 SVR_dyn=1455.88047057"},
      {"What is the vessels in series or parallel: R = [2, 4, 6], arrangement = parallel?",
       "hp_vessels_series_parallel", R"({"R":[2,4,6],"arrangement":"parallel"})",
       "R_total=1.09090909091 G_total=0.916666666667"},
      {"radius change and flow: r1 = 2, r2 = 1.5", "hp_radius_flow_ratio", R"({"r1":2.0,"r2":1.5})",
       "flow_ratio=0.31640625 resistance_ratio=3.16049382716"},
      {"Laplace wall tension: P = 120 mmHg, r = 1.5 cm, shape = cylinder", "hp_laplace_wall_tension",
       R"({"P":"120 mmHg","r":"1.5 cm","shape":"cylinder"})", "T=239.980297347"},
      {"Womersley number: r = 12.5 mm, HR = 90.5, rho = 1060 kg/m^3, eta = 3.5", "hp_womersley_number",
       R"({"r":"12.5 mm","HR":90.5,"rho":"1060 kg/m^3","eta":3.5})", "alpha=21.1771504523 omega=9.47713783833"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.question);
    const JsonValue answer = ask_question(physiology_model(), c.question);
    EXPECT_EQ(text_at(answer, "reading"), "form");
    EXPECT_EQ(text_at(answer, "outcome"), "SOLVED");
    EXPECT_EQ(text_at(answer, "capability"), c.key);
    // Compared as text, not with same_json, so the type of each slot is fixed too: r1 typed as 2
    // comes back as 2.0, while the entries of R stay 2, 4, 6 and a quantity keeps its unit as
    // text.
    EXPECT_EQ(write_json(*answer.find("inputs")), c.inputs);
    // Stops before the nested answer is dereferenced in the next line.
    ASSERT_NE(answer.find("answer"), nullptr);
    EXPECT_EQ(values_text(*answer.find("answer")), c.values);
  }
}

}  // namespace
}  // namespace dwem
