// The physiology pack's documented questions as learned forms: every solved
// respiratory form reads its own question and the questions of its checks,
// and the A-a gradient form reads a question typed in its words exactly, or
// not at all.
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

// Each topic's tests pin its own forms; these pin the respiratory ones.
bool respiratory_form(const ModelData& model, const StructuredForm& form) {
  const Capability* capability = find_procedure(model.procedures, form.key);
  return capability != nullptr && capability->topic.starts_with("respiratory");
}

TEST(PackForms, EverySolvedFormLearnsItsSlots) {
  const std::map<std::string, std::string> fixed{
      {"Fick diffusion: D = 1.5e-05 cm^2/s, A = 2 cm^2, dC = 0.5 mmol/L, T = 2 um", "A T"},
      {"Fick diffusion: D = 2e-05 cm^2/s, A = 1 cm^2, dC = 1 mmol/L, T = 1 um", "A dC T"},
      {"Hill saturation: PO2 = 26.8 mmHg, P50 = 26.8 mmHg, n = 2.7", "PO2 P50"},
  };
  const ModelData& model = physiology_model();
  std::size_t solved = 0;
  for (const JsonValue& entry : model.forms) {
    const std::optional<StructuredForm> form = read_documented_form(model, entry);
    ASSERT_TRUE(form.has_value()) << text(entry, "q");
    if (form->outcome != "SOLVED" || !respiratory_form(model, *form)) continue;
    ++solved;
    EXPECT_EQ(form->key, text(entry, "key"));
    const auto expected = fixed.find(text(entry, "q"));
    EXPECT_EQ(fixed_inputs(*form), expected == fixed.end() ? "" : expected->second) << text(entry, "q");
  }
  EXPECT_EQ(solved, 55u);
}

TEST(PackForms, SolvedFormsReadTheirQuestionsAndChecks) {
  const ModelData& model = physiology_model();
  for (const JsonValue& entry : model.forms) {
    const std::optional<StructuredForm> form = read_documented_form(model, entry);
    ASSERT_TRUE(form.has_value());
    if (form->outcome != "SOLVED" || !respiratory_form(model, *form)) continue;
    EXPECT_EQ(match_form(*form, span_tokens(text(entry, "q"))), documented_inputs(*entry.find("inputs")))
        << text(entry, "q");
    const JsonValue* checks = entry.find("checks");
    if (!checks) continue;
    for (const JsonValue& check : checks->items()) {
      EXPECT_EQ(match_form(*form, span_tokens(text(check, "q"))), documented_inputs(*check.find("inputs")))
          << text(check, "q");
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
