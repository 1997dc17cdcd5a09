// The physiology pack's documented questions as learned forms: every solved
// form reads its own question and the questions of its checks, and the A-a
// gradient form reads a question typed in its words exactly, or not at all.
#include "ask/forms.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ask/tokens.h"
#include "lib.h"

namespace dwem {
namespace {

std::vector<Token> span_tokens(std::string_view question) {
  const std::vector<Token> tokens = tokenize_question(question);
  const auto [start, end] = structured_span(tokens);
  return copy_tokens(tokens, start, end);
}

// The documented inputs as a match gives them.
NamedInputs documented_inputs(const JsonValue& inputs) {
  NamedInputs named;
  for (const auto& [name, value] : inputs.members()) named.emplace_back(name, input_from_json(value));
  return named;
}

std::string text(const JsonValue& form, std::string_view member) {
  const JsonValue* value = form.find(member);
  return value && value->is_string() ? value->as_string() : "";
}

// The inputs that stay fixed: a value written at two tokens is no slot.
std::string fixed_inputs(const StructuredForm& form) {
  std::string names;
  for (const FormInput& input : form.inputs) {
    if (!std::holds_alternative<FormSlot>(input.value)) names += (names.empty() ? "" : " ") + input.name;
  }
  return names;
}

TEST(PackForms, EverySolvedFormLearnsItsSlots) {
  const std::map<std::string, std::string> fixed{
      {"Fick diffusion: D = 1.5e-05 cm^2/s, A = 2 cm^2, dC = 0.5 mmol/L, T = 2 um", "A T"},
      {"Fick diffusion: D = 2e-05 cm^2/s, A = 1 cm^2, dC = 1 mmol/L, T = 1 um", "A dC T"},
      {"Hill saturation: PO2 = 26.8 mmHg, P50 = 26.8 mmHg, n = 2.7", "PO2 P50"},
      // A whole number written as text ("1") and a choice are no slots.
      {"Nernst potential: z = 1, Cout = 4, Cin = 140", "z"},
      {"Nernst potential: z = 1, Cout = 145, Cin = 12", "z"},
      {"Nernst potential: z = 2, Cout = 2.5, Cin = 0.0001", "z"},
      {"strength-duration threshold: rheobase = 1, chronaxie = 0.5 ms, t = 0.5 ms", "chronaxie t"},
      {"conduction velocity scaling: v1 = 60 m/s, d1 = 10 um, d2 = 5 um, fiber = myelinated", "fiber"},
      {"conduction velocity scaling: v1 = 1 m/s, d1 = 1 um, d2 = 4 um, fiber = unmyelinated", "v1 d1 fiber"},
  };
  const ModelData& model = physiology_model();
  std::size_t solved = 0;
  for (const JsonValue& entry : model.forms) {
    const std::optional<StructuredForm> form = read_documented_form(model, entry);
    ASSERT_TRUE(form.has_value()) << text(entry, "q");
    if (form->outcome != "SOLVED") continue;
    ++solved;
    EXPECT_EQ(form->key, text(entry, "key"));
    const auto expected = fixed.find(text(entry, "q"));
    EXPECT_EQ(fixed_inputs(*form), expected == fixed.end() ? "" : expected->second) << text(entry, "q");
  }
  EXPECT_EQ(solved, 83u);
}

TEST(PackForms, SolvedFormsReadTheirQuestionsAndChecks) {
  const ModelData& model = physiology_model();
  for (const JsonValue& entry : model.forms) {
    const std::optional<StructuredForm> form = read_documented_form(model, entry);
    ASSERT_TRUE(form.has_value());
    if (form->outcome != "SOLVED") continue;
    EXPECT_EQ(match_form(*form, span_tokens(text(entry, "q"))), documented_inputs(*entry.find("inputs")))
        << text(entry, "q");
    const JsonValue* checks = entry.find("checks");
    if (!checks) continue;
    const std::string fixed = " " + fixed_inputs(*form) + " ";
    for (const JsonValue& check : checks->items()) {
      // A check that changes an input the form keeps fixed is not this form's question.
      bool changes_fixed = false;
      for (const auto& [name, value] : check.find("inputs")->members()) {
        const JsonValue* documented = entry.find("inputs")->find(name);
        changes_fixed |= fixed.find(" " + name + " ") != std::string::npos && !(documented && *documented == value);
      }
      const std::optional<NamedInputs> expected =
          changes_fixed ? std::nullopt : std::optional(documented_inputs(*check.find("inputs")));
      EXPECT_EQ(match_form(*form, span_tokens(text(check, "q"))), expected) << text(check, "q");
    }
  }
}

TEST(PackForms, OtherFormsMatchOnlyTheirOwnWords) {
  const ModelData& model = physiology_model();
  for (const JsonValue& entry : model.forms) {
    const std::optional<StructuredForm> form = read_documented_form(model, entry);
    ASSERT_TRUE(form.has_value());
    if (form->outcome == "SOLVED") continue;
    EXPECT_TRUE(form->key.empty());
    EXPECT_EQ(match_form(*form, span_tokens(text(entry, "q"))), NamedInputs()) << text(entry, "q");
    EXPECT_EQ(match_form(*form, span_tokens(text(entry, "q") + " x")), std::nullopt) << text(entry, "q");
  }
}

// "name=value ..." as Python writes the values; "none" for no match.
std::string describe(const std::optional<NamedInputs>& inputs) {
  if (!inputs) return "none";
  std::string described;
  for (const auto& [name, value] : *inputs) {
    described += (described.empty() ? "" : " ") + name + "=" + describe_input_value(value);
  }
  return described;
}

TEST(PackForms, AaGradientQuestionsTypedInItsWords) {
  const ModelData& model = physiology_model();
  const std::optional<StructuredForm> form = read_documented_form(model, model.forms.front());
  ASSERT_TRUE(form.has_value());
  ASSERT_EQ(form->key, "hp_aa_gradient");
  const struct {
    std::string_view question;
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
