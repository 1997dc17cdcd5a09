// The physiology pack's documented questions as learned forms: every solved
// respiratory form reads its own question and the questions of its checks,
// and the A-a gradient form reads a question typed in its words exactly, or
// not at all.
#include "ask/forms.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ask/tokens.h"
#include "lib.h"

namespace dwem {
namespace {

// Gives match_form the tokens inside the structured span, not the whole question. This matters for
// requests typed as a sentence: "What is the A-a gradient: ...?" has to read the same form as a
// question that starts at "A-a gradient:". Both the form tests and the check tests go through
// here, so they compare the same kind of token list.
std::vector<Token> span_tokens(std::string_view question) {
  const std::vector<Token> tokens = tokenize_question(question);
  const auto [start, end] = structured_span(tokens);
  return copy_tokens(tokens, start, end);
}

// The documented inputs as a match gives them.
NamedInputs documented_inputs(const JsonValue& inputs) {
  // Inputs are added in the order of the JSON members, and the tests compare the whole sequence
  // with what match_form returns. A form that read the right values in another order would
  // therefore fail.
  NamedInputs named;
  for (const auto& [name, value] : inputs.members()) named.emplace_back(name, input_from_json(value));
  return named;
}

// A member that is missing or is not a string gives an empty text instead of a null dereference,
// so a comparison with it simply fails or a question is read as empty.
std::string text(const JsonValue& form, std::string_view member) {
  const JsonValue* value = form.find(member);
  return value && value->is_string() ? value->as_string() : "";
}

// The inputs that stay fixed: a value written at two tokens is no slot.
std::string fixed_inputs(const StructuredForm& form) {
  // Names come out in the order of form.inputs with one space between them, so the expected texts
  // in the table below have to keep that order: "A T", not "T A".
  std::string names;
  for (const FormInput& input : form.inputs) {
    // An input whose value holds a FormSlot takes its value from the question. Any other
    // alternative is fixed text of the form, and its name is listed.
    if (!std::holds_alternative<FormSlot>(input.value)) names += (names.empty() ? "" : " ") + input.name;
  }
  return names;
}

// Whether a check documents another value for an input the form keeps fixed.
bool changes_fixed_input(const StructuredForm& form, const JsonValue& inputs, const JsonValue& check_inputs) {
  for (const FormInput& input : form.inputs) {
    // A different value at a slot does not stop the form from matching, so it does not count as a
    // change.
    if (std::holds_alternative<FormSlot>(input.value)) continue;
    const JsonValue* documented = inputs.find(input.name);
    const JsonValue* checked = check_inputs.find(input.name);
    // An input absent from either side counts as changed, because equality with the fixed value
    // cannot be shown. One such input is enough to decide the result.
    if (documented == nullptr || checked == nullptr || !(*documented == *checked)) return true;
  }
  return false;
}

// Compares the inputs each solved form keeps fixed with a table of exceptions. A form absent from
// the table is expected to have a slot for every input, so a new form with a fixed input needs an
// entry here.
TEST(PackForms, EverySolvedFormLearnsItsSlots) {
  // Keyed by the exact question text, spacing and number format included. In the second Fick
  // diffusion entry A, dC and T are all written as 1, so none of the three can be told apart as a
  // slot, while D = 2e-05 is unique and becomes one: "A dC T". In the Hill entry 26.8 stands at
  // both PO2 and P50, which leaves only n as a slot.
  const std::map<std::string, std::string> fixed{
      {"Fick diffusion: D = 1.5e-05 cm^2/s, A = 2 cm^2, dC = 0.5 mmol/L, T = 2 um", "A T"},
      {"Fick diffusion: D = 2e-05 cm^2/s, A = 1 cm^2, dC = 1 mmol/L, T = 1 um", "A dC T"},
      {"Hill saturation: PO2 = 26.8 mmHg, P50 = 26.8 mmHg, n = 2.7", "PO2 P50"},
      // Slots that no check question varies.
      {"Fick cardiac output from saturations: VO2 = 250 mL/min, Hb = 15, SaO2 = 0.98, SvO2 = 0.75, PaO2 = 95 mmHg, "
       "PvO2 = 40 mmHg",
       "SaO2 SvO2"},
      {"Qp/Qs: SaO2 = 0.95, SvO2 = 0.65, SpvO2 = 0.98, SpaO2 = 0.8", "SaO2 SpvO2 SpaO2"},
      {"vessels in series or parallel: R = [2, 3, 6], arrangement = parallel", "arrangement"},
      {"vessels in series or parallel: R = [2, 3, 6], arrangement = series", "arrangement"},
      {"Poiseuille flow: dP = 10 mmHg, eta = 3.5, L = 10 cm, r = 2 mm", "dP L"},
      {"vessel Reynolds number: rho = 1050 kg/m^3, v = 5 cm/s, D = 4 mm, eta = 4", "D eta"},
      {"Laplace wall tension: P = 100 mmHg, r = 1.5 cm, shape = cylinder, h = 2 mm", "shape"},
      {"Laplace wall tension: P = 20 mmHg, r = 5 cm, shape = sphere, h = 1 mm", "shape"},
      {"Laplace wall tension: P = 100 mmHg, r = 1.5 cm, shape = cylinder", "shape"},
      // Inputs without a check that changes them (a choice, an integer written
      // as a text, E), or written with a value that another input shares.
      {"Cockcroft-Gault creatinine clearance: age = 60, weight = 72 kg, Scr = 1, sex = male", "sex"},
      {"Cockcroft-Gault creatinine clearance: age = 70, weight = 60 kg, Scr = 1.2, sex = female", "sex"},
      {"eGFR CKD-EPI 2021: Scr = 1, age = 50, sex = male", "sex"},
      {"eGFR CKD-EPI 2021: Scr = 0.8, age = 65, sex = female", "sex"},
      {"eGFR CKD-EPI 2021: Scr = 0.6, age = 30, sex = female", "sex"},
      {"eGFR creatinine-cystatin C: Scr = 1, Scys = 1 mg/L, age = 50, sex = male", "Scr Scys sex"},
      {"eGFR creatinine-cystatin C: Scr = 0.8, Scys = 0.9 mg/L, age = 65, sex = female", "sex"},
      {"renal plasma flow: U_PAH = 600, V = 1 mL/min, P_PAH = 1, Hct = 0.45, E = 0.9", "E P_PAH V"},
      {"renal plasma flow: U_PAH = 650, V = 1 mL/min, P_PAH = 1, Hct = 0.35", "P_PAH V"},
      {"solution osmolarity: conc = 9 g/L, molar_mass = 58.44 g/mol, i = 2", "i"},
      {"solution osmolarity: conc = 50 g/L, molar_mass = 180.156 g/mol, i = 1", "i"},
      {"Watson total body water: age = 40, height = 175 cm, weight = 70 kg, sex = male", "sex"},
      {"Watson total body water: age = 40, height = 165 cm, weight = 60 kg, sex = female", "sex"},
      // A whole number written as text ("1") and a choice are no slots.
      {"Nernst potential: z = 1, Cout = 4, Cin = 140", "z"},
      {"Nernst potential: z = 1, Cout = 145, Cin = 12", "z"},
      {"Nernst potential: z = 2, Cout = 2.5, Cin = 0.0001", "z"},
      {"strength-duration threshold: rheobase = 1, chronaxie = 0.5 ms, t = 0.5 ms", "chronaxie t"},
      {"conduction velocity scaling: v1 = 60 m/s, d1 = 10 um, d2 = 5 um, fiber = myelinated", "fiber"},
      {"conduction velocity scaling: v1 = 1 m/s, d1 = 1 um, d2 = 4 um, fiber = unmyelinated", "v1 d1 fiber"},
      // Choices, inputs no check varies, and a value written twice.
      {"Harris-Benedict BMR: weight = 70 kg, height = 175 cm, age = 30, sex = male, version = original", "sex version"},
      {"Harris-Benedict BMR: weight = 70 kg, height = 175 cm, age = 30, sex = male, version = revised", "sex version"},
      {"Harris-Benedict BMR: weight = 60 kg, height = 165 cm, age = 40, sex = female, version = original", "sex version"},
      {"Harris-Benedict BMR: weight = 60 kg, height = 165 cm, age = 40, sex = female, version = revised", "sex version"},
      {"Mifflin-St Jeor: weight = 70 kg, height = 175 cm, age = 30, sex = male", "sex"},
      {"Mifflin-St Jeor: weight = 60 kg, height = 165 cm, age = 40, sex = female", "sex"},
      {"Karvonen target heart rate: age = 40, HR_rest = 60, intensity = 0.7", "intensity"},
      {"MET energy expenditure: MET = 3.5, weight = 60 kg, duration = 60 min", "duration weight"},
      {"Boer lean body mass: weight = 70 kg, height = 175 cm, sex = male", "sex"},
      {"Boer lean body mass: weight = 60 kg, height = 165 cm, sex = female", "sex"},
  };
  const ModelData& model = physiology_model();
  std::size_t solved = 0;
  for (const JsonValue& entry : model.forms) {
    const std::optional<StructuredForm> form = read_documented_form(model, entry);
    // Ends the test at the first form that cannot be read, since the lines below dereference it.
    ASSERT_TRUE(form.has_value()) << text(entry, "q");
    if (form->outcome != Outcome::Solved) continue;
    ++solved;
    EXPECT_EQ(form->key, text(entry, "key"));
    // No entry means that no fixed input is expected, which is the empty text fixed_inputs returns
    // when all inputs are slots.
    const auto expected = fixed.find(text(entry, "q"));
    EXPECT_EQ(fixed_inputs(*form), expected == fixed.end() ? "" : expected->second) << text(entry, "q");
  }
  // Guards against forms silently dropping out of the loop by losing their solved outcome. The
  // number has to follow whenever a solved form is added to the pack or removed from it.
  EXPECT_EQ(solved, 202u);
}

// A round trip: the form learned from an entry has to give back that entry's inputs, then those of
// each check, whose question puts other values into the same words.
TEST(PackForms, SolvedFormsReadTheirQuestionsAndChecks) {
  const ModelData& model = physiology_model();
  for (const JsonValue& entry : model.forms) {
    const std::optional<StructuredForm> form = read_documented_form(model, entry);
    ASSERT_TRUE(form.has_value());
    if (form->outcome != Outcome::Solved) continue;
    // The result is an optional, so a form that does not match its own question compares unequal
    // and fails here. A solved entry must have an "inputs" member.
    EXPECT_EQ(match_form(*form, span_tokens(text(entry, "q"))), documented_inputs(*entry.find("inputs")))
        << text(entry, "q");
    const JsonValue* checks = entry.find("checks");
    // Checks are optional, but each one present needs its own "q" and "inputs".
    if (!checks) continue;
    for (const JsonValue& check : checks->items()) {
      // A check that changes a fixed input changes a literal token of the form, which then reads nothing.
      const bool reads = !changes_fixed_input(*form, *entry.find("inputs"), *check.find("inputs"));
      // For the Hill form, where PO2 and P50 stay fixed at 26.8 mmHg and n is a slot, a check with
      // n = 3 alone has to be read with that value, while a check with PO2 = 40 mmHg has to give
      // no match.
      EXPECT_EQ(match_form(*form, span_tokens(text(check, "q"))),
                reads ? std::optional(documented_inputs(*check.find("inputs"))) : std::nullopt)
          << text(check, "q");
    }
  }
}

// Forms with an outcome other than solved carry no capability key and no inputs, so matching them
// only recognizes the wording.
TEST(PackForms, OtherFormsMatchOnlyTheirOwnWords) {
  const ModelData& model = physiology_model();
  for (const JsonValue& entry : model.forms) {
    const std::optional<StructuredForm> form = read_documented_form(model, entry);
    ASSERT_TRUE(form.has_value());
    if (form->outcome == Outcome::Solved) continue;
    EXPECT_TRUE(form->key.empty());
    // An empty input list is a match without inputs, which differs from nullopt, no match at all.
    EXPECT_EQ(match_form(*form, span_tokens(text(entry, "q"))), NamedInputs()) << text(entry, "q");
    // One extra word at the end is enough to lose the match.
    EXPECT_EQ(match_form(*form, span_tokens(text(entry, "q") + " x")), std::nullopt) << text(entry, "q");
  }
}

// "name=value ..." as Python writes the values; "none" for no match.
std::string describe(const std::optional<NamedInputs>& inputs) {
  // Keeps a failed match apart from a match without inputs, which gives an empty text.
  if (!inputs) return "none";
  std::string described;
  for (const auto& [name, value] : *inputs) {
    described += (described.empty() ? "" : " ") + name + "=" + describe_input_value(value);
  }
  return described;
}

// Shows what may vary and what may not. Other values, a request phrase, a closing question mark,
// "40mmHg" without its space and "a-a Gradient" are accepted. "A-A", "GRADIENT", "fio2", "mmhg", a
// trailing word and a missing input are refused.
TEST(PackForms, AaGradientQuestionsTypedInItsWords) {
  const ModelData& model = physiology_model();
  // Relies on the A-a gradient being the first form of the pack. The key check below stops the
  // test if the order changes.
  const std::optional<StructuredForm> form = read_documented_form(model, model.forms.front());
  ASSERT_TRUE(form.has_value());
  ASSERT_EQ(form->key, "hp_aa_gradient");
  const struct {
    std::string_view question;
    // The expected text from describe: values with units appear in quotes, plain numbers as Python
    // floats, so RQ = 1 is expected as 1.0.
    std::string_view read;
  } cases[] = {
      {"What is the A-a gradient: FiO2 = 0.3, Patm = 760 mmHg, PH2O = 47 mmHg, PaCO2 = 40 mmHg, PaO2 = 90 mmHg, "
       "RQ = 0.8?",
       "FiO2=0.3 Patm='760 mmHg' PH2O='47 mmHg' PaCO2='40 mmHg' PaO2='90 mmHg' RQ=0.8"},
      {"a-a Gradient: FiO2 = 0.5, Patm = 700 mmHg, PH2O = 47 mmHg, PaCO2 = 40mmHg, PaO2 = 90 mmHg, RQ = 1",
       "FiO2=0.5 Patm='700 mmHg' PH2O='47 mmHg' PaCO2='40 mmHg' PaO2='90 mmHg' RQ=1.0"},
      {"A-A gradient: FiO2 = 0.3, Patm = 760 mmHg, PH2O = 47 mmHg, PaCO2 = 40 mmHg, PaO2 = 90 mmHg, RQ = 0.8",
       "none"},
      {"A-a GRADIENT: FiO2 = 0.3, Patm = 760 mmHg, PH2O = 47 mmHg, PaCO2 = 40 mmHg, PaO2 = 90 mmHg, RQ = 0.8",
       "none"},
      {"A-a gradient: fio2 = 0.3, Patm = 760 mmHg, PH2O = 47 mmHg, PaCO2 = 40 mmHg, PaO2 = 90 mmHg, RQ = 0.8",
       "none"},
      {"A-a gradient: FiO2 = 0.3, Patm = 760 mmhg, PH2O = 47 mmHg, PaCO2 = 40 mmHg, PaO2 = 90 mmHg, RQ = 0.8",
       "none"},
      {"A-a gradient: FiO2 = 0.3, Patm = 760 mmHg, PH2O = 47 mmHg, PaCO2 = 40 mmHg, PaO2 = 90 mmHg, RQ = 0.8 now",
       "none"},
      {"A-a gradient: FiO2 = 0.3, Patm = 760 mmHg, PH2O = 47 mmHg, PaCO2 = 40 mmHg, PaO2 = 90 mmHg", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(match_form(*form, span_tokens(c.question))), c.read) << c.question;
}

}  // namespace
}  // namespace dwem
