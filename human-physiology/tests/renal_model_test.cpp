// The Renal and Body fluids capabilities end to end on the registered
// physiology model: every documented question asked as typed gives the
// outcome its form records (with the values or the message CPython's
// procedures give, tests/data/renal_documented_questions.txt), each worked
// example solves from the model document's SI values
// (tests/data/renal_worked_examples.txt), a missing input asks for what is
// missing, and the pack records agree with the key table.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ask/ask.h"
#include "engine/solve.h"
#include "json/json.h"
#include "lib.h"
#include "pack/pack.h"
#include "py/builtins.h"
#include "py/text.h"
#include "test_data.h"

namespace dwem {
namespace {

constexpr std::string_view kPackageForm =
    "This documented question is not answered by the package: see the capability's guide for what it computes.";

std::string text_at(const JsonValue& object, std::string_view key) {
  const JsonValue* member = object.find(key);
  return member != nullptr && member->is_string() ? member->as_string() : "<" + std::string(key) + " not a text>";
}

std::string number_text(const JsonValue& value) {
  return value.is_number() ? float_repr(*parse_float_text(value.number_text())) : write_json(value);
}

// An answer object ("outcome", "message", "value", "values") as the data
// files write it: "SOLVED value=v name=v ...", "INVALID_INPUT: message", or
// the bare outcome.
std::string describe_answer(const JsonValue& answer) {
  const std::string outcome = text_at(answer, "outcome");
  if (outcome == "INVALID_INPUT") return outcome + ": " + text_at(answer, "message");
  if (outcome != "SOLVED") return outcome;
  std::string text = outcome + " value=" + number_text(*answer.find("value"));
  for (const JsonValue& entry : answer.find("values")->items())
    text += " " + entry.items()[0].as_string() + "=" + number_text(entry.items()[1]);
  return text;
}

std::string describe(const SolveResult& result) {
  const std::string outcome(outcome_text(result.outcome));
  if (result.outcome == Outcome::InvalidInput) return outcome + ": " + result.message;
  if (result.outcome != Outcome::Solved) return outcome;
  std::string text = outcome + " value=" + (result.value ? float_repr(*result.value) : "none");
  for (const OutputValue& out : result.values) text += " " + out.name + "=" + number_text(out.value);
  return text;
}

// Lines "a | b" or "a | b | c" of a data file, split at " | ".
std::vector<std::vector<std::string>> table(const std::string& name) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : testing::data_lines(name)) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t bar; (bar = line.find(" | ", start)) != std::string::npos; start = bar + 3)
      fields.push_back(line.substr(start, bar - start));
    fields.push_back(line.substr(start));
    rows.push_back(std::move(fields));
  }
  return rows;
}

const JsonValue* form_of(const ModelData& model, std::string_view question) {
  for (const JsonValue& form : model.forms)
    if (text_at(form, "q") == question) return &form;
  return nullptr;
}

bool renal_or_body_fluids(const Capability& capability) {
  return capability.topic.starts_with("renal / ") || capability.topic.starts_with("body fluids / ");
}

// Equal JSON values, numbers compared by value.
bool same_json(const JsonValue& a, const JsonValue& b) {
  if (a.is_number() && b.is_number()) return *parse_float_text(a.number_text()) == *parse_float_text(b.number_text());
  if (a.kind() != b.kind()) return false;
  if (!a.is_object()) return a == b;
  if (a.members().size() != b.members().size()) return false;
  for (std::size_t i = 0; i < a.members().size(); ++i) {
    if (a.members()[i].first != b.members()[i].first || !same_json(a.members()[i].second, b.members()[i].second))
      return false;
  }
  return true;
}

TEST(RenalModel, EveryDocumentedQuestionGivesItsRecordedOutcome) {
  const ModelData& model = physiology_model();
  const auto rows = table("renal_documented_questions.txt");
  // The questions of the table are all of the two topics' questions, in pack order.
  std::vector<std::string> documented;
  for (const Capability& capability : model.procedures)
    if (renal_or_body_fluids(capability))
      documented.insert(documented.end(), capability.questions.begin(), capability.questions.end());
  ASSERT_EQ(documented.size(), rows.size());

  for (const auto& row : rows) {
    const std::string& question = row[0];
    const std::string& expected = row[1];
    SCOPED_TRACE(question);
    EXPECT_NE(std::find(documented.begin(), documented.end(), question), documented.end());
    const JsonValue* form = form_of(model, question);
    ASSERT_NE(form, nullptr);
    const std::string outcome = text_at(*form, "outcome");
    EXPECT_TRUE(expected.starts_with(outcome));

    const JsonValue answer = ask_question(model, question);
    EXPECT_EQ(text_at(answer, "reading"), "form");
    EXPECT_EQ(text_at(answer, "outcome"), outcome);
    if (outcome == "SOLVED") {
      EXPECT_EQ(text_at(answer, "capability"), text_at(*form, "key"));
      EXPECT_TRUE(same_json(*answer.find("inputs"), *form->find("inputs"))) << write_json(*answer.find("inputs"));
      EXPECT_EQ(describe_answer(*answer.find("answer")), expected);
    } else if (answer.find("capability")->is_null()) {
      // Refused by the documented form itself: its words match no capability's slots.
      EXPECT_EQ(text_at(answer, "message"), kPackageForm);
    } else {
      // A refusal in the words of a solved form: the solver refuses and says why.
      EXPECT_EQ(outcome, "INVALID_INPUT");
      EXPECT_EQ("INVALID_INPUT: " + text_at(answer, "message"), expected);
      EXPECT_EQ(describe_answer(*answer.find("answer")), expected);
    }
  }
}

// The refusals that the documented forms answer without a capability, and
// the solved forms' own inputs, through the solver with the capability's key.
TEST(RenalModel, DocumentedRequestsSolveAsTheirQuestionsRead) {
  const ModelData& model = physiology_model();
  for (const auto& row : table("renal_documented_questions.txt")) {
    const JsonValue* form = form_of(model, row[0]);
    ASSERT_NE(form, nullptr);
    if (text_at(*form, "outcome") != "SOLVED") continue;
    NamedInputs inputs;
    for (const auto& [name, value] : form->find("inputs")->members()) inputs.emplace_back(name, input_from_json(value));
    EXPECT_EQ(describe(solve_capability(model, text_at(*form, "key"), inputs, std::nullopt)), row[1]) << row[0];
  }
  const NamedInputs no_cystatin{{"Scr", input_from_json(JsonValue::number(1.0))},
                                {"Scys", input_from_json(JsonValue::string("0 mg/L"))},
                                {"age", input_from_json(JsonValue::number(50.0))},
                                {"sex", input_from_json(JsonValue::string("male"))}};
  EXPECT_EQ(describe(solve_capability(model, "hp_egfr_ckd_epi_2021_cys", no_cystatin, std::nullopt)),
            "INVALID_INPUT: Estimated GFR by the CKD-EPI 2021 creatinine-cystatin C equation: Scys must be positive.");
}

TEST(RenalModel, WorkedExamplesSolveFromTheirSiValues) {
  const ModelData& model = physiology_model();
  const auto rows = table("renal_worked_examples.txt");
  EXPECT_EQ(rows.size(), 18u);
  for (const auto& row : rows) {
    JsonParseResult parsed = parse_json(row[1]);
    ASSERT_TRUE(parsed.ok()) << row[1];
    NamedInputs inputs;
    for (const auto& [name, value] : parsed.value().members()) inputs.emplace_back(name, input_from_json(value));
    EXPECT_EQ(describe(solve_capability(model, row[0], inputs, std::nullopt)), row[2]) << row[0];
  }
}

TEST(RenalModel, MissingInputsAreAskedFor) {
  const ModelData& model = physiology_model();
  const struct {
    std::string_view key;
    NamedInputs inputs;
    std::string_view message;
  } cases[] = {
      {"hp_renal_clearance", {{"V", input_from_json(JsonValue::string("1 mL/min"))}},
       "hp_renal_clearance needs U, P (urine concentration in mg/dL; plasma concentration in mg/dL). Example: "
       "solve('hp_renal_clearance', U=30, V='1.66667e-08 m^3/s', P=0.25)."},
      {"hp_egfr_ckd_epi_2021", {{"age", input_from_json(JsonValue::number(50.0))}},
       "hp_egfr_ckd_epi_2021 needs Scr, sex (serum creatinine in mg/dL; sex for the equation's coefficients). "
       "Example: solve('hp_egfr_ckd_epi_2021', Scr=1, age=50, sex='male')."},
      // Optional inputs are never asked for.
      {"hp_gibbs_donnan", {}, "hp_gibbs_donnan needs A, c (impermeant anion charge concentration inside in mEq/L; "
                              "bath NaCl concentration (e.g. in mmol/L)). Example: solve('hp_gibbs_donnan', A=20, "
                              "c='150 mol/m^3')."},
  };
  for (const auto& c : cases) {
    const SolveResult result = solve_capability(model, c.key, c.inputs, std::nullopt);
    EXPECT_EQ(outcome_text(result.outcome), "NEEDS_INPUT") << c.key;
    EXPECT_EQ(result.message, c.message);
  }
}

TEST(RenalModel, CoercedInputsKeepTheirDeclaredTypes) {
  const ModelData& model = physiology_model();
  const auto solve = [&](std::string_view key, std::string_view request) {
    JsonParseResult parsed = parse_json(request);
    NamedInputs inputs;
    for (const auto& [name, value] : parsed.value().members()) inputs.emplace_back(name, input_from_json(value));
    return describe(solve_capability(model, key, inputs, std::nullopt));
  };
  // The particle count is an integer from 1 to 6 and the sex one of two
  // choices before any procedure runs; a temperature reaches it in degC.
  EXPECT_EQ(solve("hp_solution_osmolarity", R"({"conc": "9 g/L", "molar_mass": "58.44 g/mol", "i": 7})"),
            "INVALID_INPUT: i: must be at most 6, got 7.");
  EXPECT_EQ(solve("hp_solution_osmolarity", R"({"conc": "9 g/L", "molar_mass": "58.44 g/mol", "i": 2.5})"),
            "INVALID_INPUT: i: expected a whole number written exactly, got 2.5.");
  EXPECT_EQ(solve("hp_cockcroft_gault", R"({"age": 60, "weight": "72 kg", "Scr": 1, "sex": "other"})"),
            "INVALID_INPUT: sex: one of female, male; got 'other'.");
  EXPECT_EQ(solve("hp_osmotic_pressure", R"({"osm": 300, "T": "310.15 K"})"),
            solve("hp_osmotic_pressure", R"({"osm": 300})"));
  EXPECT_EQ(solve("hp_gibbs_donnan", R"({"A": 20, "c": "150 mmol/L", "T": "100 degC"})"),
            "INVALID_INPUT: Gibbs-Donnan equilibrium with an impermeant anion: temperature must be between -20 and "
            "100 degC.");
}

// Inputs at the ends of the float range: an output that overflows passes the
// self-check (both runs agree) but is not shown; a NaN output fails the
// self-check; a divisor that underflows to zero is no answer from the procedure.
TEST(RenalModel, OutputsBeyondTheFloatRangeAreNotShown) {
  const ModelData& model = physiology_model();
  const auto solve = [&](std::string_view key, std::string_view request) {
    JsonParseResult parsed = parse_json(request);
    NamedInputs inputs;
    for (const auto& [name, value] : parsed.value().members()) inputs.emplace_back(name, input_from_json(value));
    const SolveResult result = solve_capability(model, key, inputs, std::nullopt);
    return std::string(outcome_text(result.outcome)) + ": " + result.message;
  };
  const std::string not_shown =
      "INTERNAL_ERROR: I computed a value but it did not pass the checks, so I am not showing it.";
  const std::string defect =
      "INTERNAL_ERROR: Internal error: this is a defect in the engine, not a property of your question. Please report "
      "it with the question.";
  EXPECT_EQ(solve("hp_renal_clearance", R"({"U": 1e300, "V": 1e300, "P": 1})"), not_shown);
  EXPECT_EQ(solve("hp_tubular_handling", R"({"GFR": 1e300, "Px": 1e300, "Ux": 1e300, "V": 1e300})"), not_shown);
  EXPECT_EQ(solve("hp_gibbs_donnan", R"({"A": 1e200, "c": 150})"), not_shown);
  EXPECT_EQ(solve("hp_fractional_excretion", R"({"Ux": 1, "Px": 1e-200, "Ucr": 1e-200, "Pcr": 1})"), defect);
  EXPECT_EQ(solve("hp_fluid_shift", R"({"TBW": 1e-200, "Posm": 1e-200, "V_added": 1e-200, "C_added": 0})"), defect);
}

// Every Renal and Body fluids record lists its inputs as its key-table row,
// its questions as its forms and its templates as its first two questions.
TEST(RenalModel, PackRecordsMatchTheirForms) {
  const ModelData& model = physiology_model();
  std::size_t renal = 0;
  std::size_t body_fluids = 0;
  for (const Capability& capability : model.procedures) {
    if (!renal_or_body_fluids(capability)) continue;
    (capability.topic.starts_with("renal") ? renal : body_fluids) += 1;
    SCOPED_TRACE(capability.key);
    EXPECT_TRUE(capability.native);
    ASSERT_GE(capability.questions.size(), 2u);
    EXPECT_EQ(capability.templates,
              std::vector<std::string>(capability.questions.begin(), capability.questions.begin() + 2));
    bool primary = false;
    for (const OutputSpec& output : capability.outputs) primary = primary || output.symbol == capability.primary;
    EXPECT_TRUE(primary);
    for (const std::string& q : capability.questions) {
      const JsonValue* form = form_of(model, q);
      ASSERT_NE(form, nullptr) << q;
      if (text_at(*form, "outcome") == "SOLVED") {
        EXPECT_EQ(text_at(*form, "key"), capability.key);
      }
    }
  }
  EXPECT_EQ(renal, 12u);
  EXPECT_EQ(body_fluids, 6u);
}

}  // namespace
}  // namespace dwem
