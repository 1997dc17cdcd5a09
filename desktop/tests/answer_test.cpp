// The answer pipeline: the request written from a form, the engine's JSON
// path, the answer read back into what the page shows, and the thread's last
// solved result left for the figure builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compute/answer.h"
#include "figures/last_solve.h"
#include "data/model_index.h"
#include "lib.h"

namespace qelmor {
namespace {

const ModelDescriptor& physiology() { return model_descriptors()[0]; }

CapabilityForm form_of(const std::string& key) {
  std::optional<CapabilityForm> form = build_capability_form(key);
  EXPECT_TRUE(form) << key;
  return form ? *std::move(form) : CapabilityForm{};
}

InputField& field_of(CapabilityForm& form, const std::string& name) {
  for (InputField& field : form.fields) {
    if (field.name == name) return field;
  }
  ADD_FAILURE() << "no field " << name;
  return form.fields.front();
}

TEST(ComputeAnswer, AaGradientWorkedExample) {
  dwem::clear_last_solve();
  const ComputedAnswer computed = compute_answer(physiology(), form_of("hp_aa_gradient"));
  EXPECT_EQ(computed.request_text,
            R"({"key":"hp_aa_gradient","inputs":{"FiO2":"0.21","Patm":"101325.01443540001 Pa",)"
            R"("PH2O":"6266.152208505 Pa","PaCO2":"5332.8954966 Pa","PaO2":"11999.01486735 Pa","RQ":"0.8"},)"
            R"("target":null})");
  const AnswerView& view = computed.view;
  EXPECT_EQ(view.outcome, "SOLVED");
  EXPECT_TRUE(view.solved);
  EXPECT_EQ(view.message, "");
  EXPECT_GE(view.elapsed_ms, 0.0);
  struct Row {
    const char* name;
    const char* label;
    const char* display;
    const char* full_text;
  };
  const Row rows[] = {{"PAO2", "alveolar PO2 in mmHg", "99.73", "99.73"},
                      {"Aa_gradient", "A-a gradient in mmHg", "9.73", "9.73"},
                      {"a_A_ratio", "PaO2/PAO2", "0.902437", "0.902436578763"},
                      {"PF_ratio", "PaO2/FiO2 in mmHg", "428.571", "428.571428571"}};
  ASSERT_EQ(view.rows.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(view.rows[i].name, rows[i].name);
    EXPECT_EQ(view.rows[i].label, rows[i].label);
    EXPECT_EQ(view.rows[i].display, rows[i].display);
    EXPECT_EQ(view.rows[i].full_text, rows[i].full_text);
    EXPECT_EQ(view.rows[i].unit, "");
  }
  EXPECT_EQ(view.equation_line,
            "Alveolar-arterial oxygen gradient, a/A ratio and P/F ratio: A-a = FiO2 (PB - PH2O) - PaCO2/R - PaO2");
  EXPECT_EQ(view.assumptions, (std::vector<std::string>{"0 < FiO2 <= 1", "computed PAO2 > 0"}));
  EXPECT_FALSE(view.explanation);

  // Filed under the key the figure pipeline computes from the request it reads back.
  const dwem::JsonValue request = dwem::parse_json(computed.request_text).value();
  EXPECT_EQ(dwem::figure_cache_key(request), R"(["hp_aa_gradient",{"FiO2":"0.21","Patm":"101325.01443540001 Pa",)"
                                             R"("PH2O":"6266.152208505 Pa","PaCO2":"5332.8954966 Pa",)"
                                             R"("PaO2":"11999.01486735 Pa","RQ":"0.8"},null])");
  const std::optional<dwem::LastSolve> cell = dwem::lookup_last_solve(request);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->result.outcome, dwem::Outcome::Solved);
  EXPECT_GT(cell->work, 0u);
}

// Every respiratory worked example, computed from its built form, shows one
// row per output (in the procedure's order, which puts an output of an
// optional input last) with the output's meaning.
TEST(ComputeAnswer, EveryRespiratoryWorkedExampleShowsItsOutputs) {
  const IndexModel& index = *find_index_model("human_physiology");
  const IndexTopic& respiratory = index.topics.back();
  ASSERT_EQ(respiratory.name, "Respiratory");
  const ModelDocument& doc = model_document(0);
  for (const IndexCapability& capability : respiratory.caps) {
    SCOPED_TRACE(capability.key);
    const ComputedAnswer computed = compute_answer(physiology(), form_of(capability.key));
    const AnswerView& view = computed.view;
    ASSERT_EQ(view.outcome, "SOLVED") << view.message;
    const CapData& cap = *doc.find_cap(capability.key);
    ASSERT_EQ(view.rows.size(), cap.outputs.size());
    for (const AnswerRow& row : view.rows) {
      const auto output = std::find_if(cap.outputs.begin(), cap.outputs.end(),
                                       [&](const Output& o) { return o.symbol == row.name; });
      ASSERT_NE(output, cap.outputs.end()) << row.name;
      EXPECT_EQ(row.label, output->meaning);
      EXPECT_FALSE(row.display.empty());
      EXPECT_NE(row.display, "none");
    }
    EXPECT_EQ(view.equation_line.rfind(capability.title, 0), 0u) << view.equation_line;
    EXPECT_EQ(view.assumptions.size(), cap.conditions.size());
  }
}

TEST(ComputeAnswer, SpotValuesOfTheWorkedExamples) {
  struct Case {
    const char* key;
    std::size_t row;
    const char* full_text;
  };
  const Case cases[] = {
      {"hp_alveolar_gas_equation", 1, "99.73"},  // PAO2
      {"hp_alveolar_gas_equation", 2, "101.83"}, // PAO2_full
      {"hp_shunt_fraction", 0, "0.166666666667"},
      {"hp_alveolar_laplace_pressure", 0, "500.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const AnswerView view = compute_answer(physiology(), form_of(c.key)).view;
    ASSERT_GT(view.rows.size(), c.row);
    EXPECT_EQ(view.rows[c.row].full_text, c.full_text);
  }
}

TEST(ComputeAnswer, WritesTheRequestFromTheFormAsTheUserLeftIt) {
  CapabilityForm form = form_of("hp_aa_gradient");
  field_of(form, "Patm").value = "  760 ";
  field_of(form, "Patm").unit = " mmHg  ";
  field_of(form, "PH2O").value = "47";
  field_of(form, "PH2O").unit = "";
  field_of(form, "FiO2").unit = "mmHg";  // kind number: no unit is sent
  field_of(form, "PaO2").value = " \t";  // blank: not sent
  ComputedAnswer computed = compute_answer(physiology(), form);
  EXPECT_EQ(computed.request_text,
            R"({"key":"hp_aa_gradient","inputs":{"FiO2":"0.21","Patm":"760 mmHg","PH2O":"47",)"
            R"("PaCO2":"5332.8954966 Pa","RQ":"0.8"},"target":null})");
  // The missing input is the engine's to report; a not-solved answer shows
  // no rows, no equation and no assumptions.
  EXPECT_EQ(computed.view.outcome, "NEEDS_INPUT");
  EXPECT_FALSE(computed.view.solved);
  EXPECT_FALSE(computed.view.message.empty());
  EXPECT_TRUE(computed.view.rows.empty());
  EXPECT_TRUE(computed.view.equation_line.empty());
  EXPECT_TRUE(computed.view.assumptions.empty());

  // A chosen target is never sent; a dimensionless kind sends no unit.
  form.target = "RQ";
  field_of(form, "RQ").kind_unit = "1";
  field_of(form, "PaCO2").kind_unit = "1";
  field_of(form, "PaCO2").unit = "Pa";
  computed = compute_answer(physiology(), form);
  EXPECT_EQ(computed.request_text,
            R"({"key":"hp_aa_gradient","inputs":{"FiO2":"0.21","Patm":"760 mmHg","PH2O":"47",)"
            R"("PaCO2":"5332.8954966"},"target":"RQ"})");
}

TEST(ComputeAnswer, ChoiceAndVectorFieldsTravelAsText) {
  CapabilityForm form;
  form.key = "hp_none";
  form.fields.push_back({"sex", "", "", "choice", {"female", "male"}, "male", "", "", "", true});
  form.fields.push_back({"R", "", "Pa*s/m^3", "vector", {}, "2, 3, 6", "", "", "", true});
  const ComputedAnswer computed = compute_answer(physiology(), form);
  EXPECT_EQ(computed.request_text, R"({"key":"hp_none","inputs":{"sex":"male","R":"2, 3, 6"},"target":null})");
  EXPECT_EQ(computed.view.outcome, "INVALID_INPUT");
}

TEST(ComputeAnswer, AFailedSolveEmptiesTheLastSolvedResult) {
  const ComputedAnswer solved = compute_answer(physiology(), form_of("hp_aa_gradient"));
  const dwem::JsonValue solved_request = dwem::parse_json(solved.request_text).value();
  ASSERT_TRUE(dwem::lookup_last_solve(solved_request));
  CapabilityForm form = form_of("hp_aa_gradient");
  field_of(form, "FiO2").value = "0";
  const AnswerView view = compute_answer(physiology(), form).view;
  EXPECT_EQ(view.outcome, "INVALID_INPUT");
  EXPECT_EQ(view.message,
            "Alveolar-arterial oxygen gradient, a/A ratio and P/F ratio: FiO2 must be a fraction between 0 and 1.");
  EXPECT_FALSE(dwem::lookup_last_solve(solved_request));
}

TEST(TypedValue, ReadsTheValueTextAsTheExplanationSeesIt) {
  struct Case {
    const char* text;
    const char* type;
    const char* json;
  };
  const Case cases[] = {
      {"007", "number", "7"},       {"-0", "number", "-0"},           {"+5", "number", "5"},
      {"5.", "number", "5.0"},      {".5", "number", "0.5"},          {"-2.5e3", "number", "-2500.0"},
      {"1e400", "number", "\"1e400\""}, {"1-2", "number", "\"1-2\""}, {"e5", "number", "\"e5\""},
      {"TRUE", "boolean", "true"},  {"fAlse", "boolean", "false"},    {"true", "number", "\"true\""},
      {"1", "boolean", "1"},        {"", "number", "\"\""},           {"+", "number", "\"+\""},
      {"male", "choice", "\"male\""}, {"12345678901234567890123", "integer", "12345678901234567890123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(dwem::write_json(typed_value(c.text, c.type)), c.json);
  }
}

// The answer read back, on answer texts the engine may write and some it
// never does (the reading must not depend on it).
TEST(ReadAnswerView, DecodesRowsEquationAndAssumptions) {
  CapabilityForm form;
  form.key = "hp_aa_gradient";
  form.fields.push_back({"FiO2", "inspired fraction", "", "number", {}, "", "", "", "", true});
  const ModelDocument& doc = model_document(0);
  struct Case {
    const char* name;
    const char* answer;
    std::vector<std::vector<std::string>> rows;  // name, label, display, full_text, unit
    std::string equation_line;
  };
  const std::vector<Case> cases = {
      {"values win over value",
       R"({"outcome":"SOLVED","message":"","value":1,"values":[["PAO2",99.73,"1"],["FiO2","x",""],["q",null,"Pa"],)"
       R"(["b",true,""],["l",[1,2],""]],"name":"N","equation":"E"})",
       {{"PAO2", "alveolar PO2 in mmHg", "99.73", "99.73", ""},
        {"FiO2", "inspired fraction", "x", "x", ""},
        {"q", "", "none", "null", "Pa"},
        {"b", "", "true", "true", ""},
        {"l", "", "[1, 2]", "[1,2]", ""}},
       "N: E"},
      {"value named by the answer's target",
       R"({"outcome":"SOLVED","message":"","value":2.5,"unit":"m","target":"Q","name":"N","equation":"N"})",
       {{"Q", "", "2.5", "2.5", "m"}},
       "N"},
      {"value named value", R"({"outcome":"SOLVED","message":"","value":2.5,"unit":null,"name":"N"})",
       {{"value", "", "2.5", "2.5", ""}}, "N"},
      {"null value and no values", R"({"outcome":"SOLVED","message":"","value":null,"values":[],"equation":"E"})", {},
       ": E"},
      {"odd value elements", R"({"outcome":"SOLVED","message":"","values":[[1],"x",["only"]]})",
       {{"", "", "none", "null", ""}, {"", "", "none", "null", ""}, {"only", "", "none", "null", ""}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AnswerView view = read_answer_view(c.answer, form, &doc, dwem::JsonValue::object());
    EXPECT_TRUE(view.solved);
    ASSERT_EQ(view.rows.size(), c.rows.size());
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const AnswerRow& row = view.rows[i];
      EXPECT_EQ((std::vector<std::string>{row.name, row.label, row.display, row.full_text, row.unit}), c.rows[i]);
    }
    EXPECT_EQ(view.equation_line, c.equation_line);
  }

  form.target = "T";
  const AnswerView targeted = read_answer_view(R"({"outcome":"SOLVED","message":"","value":1})", form, &doc,
                                               dwem::JsonValue::object());
  ASSERT_EQ(targeted.rows.size(), 1u);
  EXPECT_EQ(targeted.rows[0].name, "T");

  const AnswerView assumptions = read_answer_view(
      R"({"outcome":"SOLVED","message":"m","value":null,"assumptions":["a",1,"b"]})", form, nullptr,
      dwem::JsonValue::object());
  EXPECT_EQ(assumptions.assumptions, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(assumptions.message, "m");
}

TEST(ReadAnswerView, FailuresShowOnlyOutcomeAndMessage) {
  const CapabilityForm form;
  struct Case {
    const char* answer;
    const char* outcome;
    const char* message;
  };
  const Case cases[] = {
      {R"({"outcome":"INVALID_INPUT","message":"bad","value":null,"si":[["x",1.0]],"solved_for":"y"})",
       "INVALID_INPUT", "bad"},
      {R"({"message":"no outcome"})", "INTERNAL_ERROR", "no outcome"},
      {R"({"outcome":7})", "INTERNAL_ERROR", ""},
      {"not json", "INTERNAL_ERROR", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const AnswerView view = read_answer_view(c.answer, form, nullptr, dwem::JsonValue::object());
    EXPECT_EQ(view.outcome, c.outcome);
    EXPECT_EQ(view.message, c.message);
    EXPECT_FALSE(view.solved);
    EXPECT_TRUE(view.rows.empty());
    EXPECT_TRUE(view.equation_line.empty());
  }
}

TEST(ReadAnswerView, ExpandsTheFirstTemplateThatGivesAText) {
  ModelDocument doc;
  doc.explain["k"] = Explain{"{in:missing} never", "Given {in:x}, y is {val:y}."};
  CapabilityForm form;
  form.key = "k";
  const dwem::JsonValue typed = dwem::JsonValue::object(
      {{"x", dwem::JsonValue::object({{"value", dwem::JsonValue::integer(3)}, {"unit", dwem::JsonValue::string("")}})}});
  const AnswerView view =
      read_answer_view(R"({"outcome":"SOLVED","message":"","values":[["y",2.5,""]]})", form, &doc, typed);
  ASSERT_TRUE(view.explanation);
  EXPECT_EQ(*view.explanation, "Given 3, y is 2.5.");

  form.key = "other";
  EXPECT_FALSE(read_answer_view(R"({"outcome":"SOLVED","message":"","value":1})", form, &doc, typed).explanation);
}

}  // namespace
}  // namespace qelmor
