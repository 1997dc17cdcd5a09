// The answer pipeline: the request written from a form, the engine's JSON
// path, the answer read back into what the page shows, and the thread's last
// solved result left for the figure builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "compute/answer.h"
#include "engine/answer.h"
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

// A row's five texts in order.
std::vector<std::string> texts_of(const AnswerRow& row) {
  return {std::string(row.name), std::string(row.label), std::string(row.display), std::string(row.full_text),
          std::string(row.unit)};
}

// Everything a view shows but the time it took.
void expect_same_view(const AnswerView& actual, const AnswerView& expected) {
  EXPECT_EQ(actual.outcome, expected.outcome);
  EXPECT_EQ(actual.message, expected.message);
  EXPECT_EQ(actual.solved, expected.solved);
  ASSERT_EQ(actual.rows.size(), expected.rows.size());
  for (std::size_t i = 0; i < actual.rows.size(); ++i) {
    EXPECT_EQ(texts_of(actual.rows[i]), texts_of(expected.rows[i])) << "row " << i;
  }
  EXPECT_EQ(actual.equation_line, expected.equation_line);
  EXPECT_EQ(actual.assumptions, expected.assumptions);
  EXPECT_EQ(actual.explanation, expected.explanation);
}

// The view of the engine's answer text to the request text, as the page
// would show it had the texts been written and read back.
AnswerView view_through_texts(const CapabilityForm& form, const std::string& request_text) {
  const std::string answer = dwem::answer_request_text(dwem::physiology_model(), request_text);
  return read_answer_view(answer, form, &model_document(0), dwem::JsonValue::object());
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
  EXPECT_EQ(view.assumptions, (std::vector<std::string_view>{"0 < FiO2 <= 1", "computed PAO2 > 0"}));
  EXPECT_FALSE(view.explanation);

  // Filed under the key the figure pipeline computes from the request it reads back.
  const dwem::JsonValue request = dwem::parse_json(computed.request_text).value();
  EXPECT_EQ(dwem::figure_cache_key(request), R"(["hp_aa_gradient",{"FiO2":"0.21","Patm":"101325.01443540001 Pa",)"
                                             R"("PH2O":"6266.152208505 Pa","PaCO2":"5332.8954966 Pa",)"
                                             R"("PaO2":"11999.01486735 Pa","RQ":"0.8"},null])");
  const std::optional<dwem::LastSolve> cell = dwem::lookup_last_solve(physiology().engine(), request);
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
  ASSERT_TRUE(dwem::lookup_last_solve(physiology().engine(), solved_request));
  CapabilityForm form = form_of("hp_aa_gradient");
  field_of(form, "FiO2").value = "0";
  const AnswerView view = compute_answer(physiology(), form).view;
  EXPECT_EQ(view.outcome, "INVALID_INPUT");
  EXPECT_EQ(view.message,
            "Alveolar-arterial oxygen gradient, a/A ratio and P/F ratio: FiO2 must be a fraction between 0 and 1.");
  EXPECT_FALSE(dwem::lookup_last_solve(physiology().engine(), solved_request));
}

// compute_answer hands the engine the request and reads its result without
// the texts in between; the view must be the one the texts give, for every
// worked example and for forms the engine refuses.
TEST(ComputeAnswer, ShowsWhatTheAnswerTextWouldShow) {
  const IndexModel& index = *find_index_model("human_physiology");
  for (const IndexTopic& topic : index.topics) {
    for (const IndexCapability& capability : topic.caps) {
      SCOPED_TRACE(capability.key);
      CapabilityForm form = form_of(capability.key);
      std::vector<CapabilityForm> forms = {form};
      if (!form.fields.empty()) {
        forms.push_back(form);
        forms.back().fields.front().value = "";  // a missing input
        forms.push_back(form);
        forms.back().fields.front().value = "abc";  // an unreadable one
      }
      for (const CapabilityForm& f : forms) {
        const ComputedAnswer computed = compute_answer(physiology(), f);
        expect_same_view(computed.view, view_through_texts(f, computed.request_text));
      }
    }
  }
}

// Texts that the JSON writer changes travel in the request text as it has
// them: bytes that are not UTF-8 as U+FFFD, which the engine then sees and
// echoes, and quotes, backslashes and control characters escaped, which read
// back as they were. The view is the one the texts give, and the figure
// builder finds a solved result under the key of the request text.
TEST(ComputeAnswer, TextsTheWriterChangesReachTheEngineAsTheRequestTextHasThem) {
  constexpr const char* kReplacement = "\xef\xbf\xbd";
  struct Case {
    const char* name;
    const char* field;    // the field changed, "target" for the target, or none for the key
    const char* value;    // the key, the target, or the field's value box
    const char* unit;     // the field's unit box
    const char* written;  // what the request text holds for it
  };
  const Case cases[] = {
      {"value not UTF-8", "FiO2", "0.2\xff", "", kReplacement},
      {"unit not UTF-8", "Patm", "760", "mm\xc3", kReplacement},
      {"key not UTF-8", nullptr, "hp_aa_\xe2\x82gradient", "", kReplacement},
      {"quote in a value", "FiO2", "0.2\"1", "", R"(0.2\"1)"},
      {"backslash in a unit", "Patm", "760", "mm\\Hg", R"(mm\\Hg)"},
      {"control character in a value", "RQ", "0.8\t1", "", R"(0.8\t1)"},
      {"quote in the key", nullptr, "hp_aa_\"gradient", "", R"(hp_aa_\"gradient)"},
      // The procedure never reads the target: these solve.
      {"target not UTF-8", "target", "x\xff", "", kReplacement},
      {"quote and backslash in the target", "target", "x\"y\\", "", R"("target":"x\"y\\"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CapabilityForm form = form_of("hp_aa_gradient");
    const bool target = c.field != nullptr && std::string_view(c.field) == "target";
    if (c.field == nullptr) {
      form.key = c.value;
    } else if (target) {
      form.target = c.value;
    } else {
      field_of(form, c.field).value = c.value;
      field_of(form, c.field).unit = c.unit;
    }
    const ComputedAnswer computed = compute_answer(physiology(), form);
    EXPECT_NE(computed.request_text.find(c.written), std::string::npos) << computed.request_text;
    expect_same_view(computed.view, view_through_texts(form, computed.request_text));
    if (target) {
      ASSERT_TRUE(computed.view.solved) << computed.view.message;
      EXPECT_TRUE(dwem::lookup_last_solve(physiology().engine(), dwem::parse_json(computed.request_text).value()));
    } else if (std::string_view(c.written) == kReplacement) {
      EXPECT_FALSE(computed.view.solved);
      EXPECT_NE(computed.view.message.find(kReplacement), std::string::npos) << computed.view.message;
    }
  }
}

// A view's texts stay with the view: the form, the result and the document
// texts it was made from may be gone, and a copy keeps them after the
// original is gone.
TEST(ComputeAnswer, TheViewKeepsItsTextsAfterItsSourcesAreGone) {
  std::optional<AnswerView> copy;
  {
    auto form = std::make_unique<CapabilityForm>(form_of("hp_aa_gradient"));
    auto view = std::make_unique<AnswerView>(compute_answer(physiology(), *form).view);
    form.reset();
    // The next solve on this thread releases the result filed by the first.
    (void)compute_answer(physiology(), form_of("hp_bmi"));
    copy = *view;
    view.reset();
  }
  ASSERT_TRUE(copy && copy->solved);
  ASSERT_EQ(copy->rows.size(), 4u);
  EXPECT_EQ(texts_of(copy->rows[2]),
            (std::vector<std::string>{"a_A_ratio", "PaO2/PAO2", "0.902437", "0.902436578763", ""}));
  EXPECT_EQ(copy->equation_line,
            "Alveolar-arterial oxygen gradient, a/A ratio and P/F ratio: A-a = FiO2 (PB - PH2O) - PaCO2/R - PaO2");
  EXPECT_EQ(copy->assumptions, (std::vector<std::string_view>{"0 < FiO2 <= 1", "computed PAO2 > 0"}));
}

// The view of a result is that of its answer text, also where the text
// changes what it carries: bytes that are not UTF-8, a value nested past
// the reader's limit, a primary value that is not finite.
TEST(AnswerViewOf, IsTheViewOfTheAnswerText) {
  const auto nested = [](int levels) {
    dwem::JsonValue value = dwem::JsonValue::integer(1);
    for (int i = 0; i < levels; ++i) value = dwem::JsonValue::array({std::move(value)});
    return value;
  };
  const auto solved = [] {
    dwem::SolveResult result;
    result.outcome = dwem::Outcome::Solved;
    result.name = "N";
    result.equation = "E";
    result.assumptions = {"a", "b"};
    return result;
  };
  std::vector<std::pair<std::string, dwem::SolveResult>> cases;
  {
    dwem::SolveResult r = solved();
    const dwem::JsonValue complex =
        dwem::JsonValue::object({{"re", dwem::JsonValue::number(1.5)}, {"im", dwem::JsonValue::integer(-2)}});
    r.values = {{"PAO2", dwem::JsonValue::number(99.73), ""},
                {"s", dwem::JsonValue::string("text"), "1"},
                {"o", complex, "m"},
                {"n", dwem::JsonValue::null(), "Pa"},
                {"b", dwem::JsonValue::boolean(false), ""}};
    cases.emplace_back("plain values", std::move(r));
  }
  {
    dwem::SolveResult r = solved();
    r.values = {{"bad\xff", dwem::JsonValue::string("v\xc3"), "u\x80"},
                {"k", dwem::JsonValue::object({{"\xfe", dwem::JsonValue::string("\xed\xa0\x80")}}), ""}};
    r.name = "N\xff";
    r.equation = "\xc0\xaf";
    r.assumptions = {"ok", "\xf8"};
    cases.emplace_back("not UTF-8", std::move(r));
  }
  {
    dwem::SolveResult r = solved();
    r.values = {{"deep", nested(125), ""}};
    cases.emplace_back("nested to the limit", std::move(r));
    r.values = {{"deep", nested(126), ""}};
    cases.emplace_back("nested past the limit", std::move(r));
  }
  {
    dwem::SolveResult r = solved();
    r.value = 2.5;
    r.unit = "m\xff";
    r.target = "Q";
    cases.emplace_back("primary value", std::move(r));
    r.value = std::numeric_limits<double>::infinity();
    cases.emplace_back("primary value not finite", std::move(r));
    r.value = -0.0;
    r.target.reset();
    cases.emplace_back("primary value -0.0", std::move(r));
  }
  {
    dwem::SolveResult r = dwem::fail_result(dwem::Outcome::InvalidInput, "bad \xff input");
    r.values = {{"x", dwem::JsonValue::number(1.0), ""}};
    cases.emplace_back("not solved", std::move(r));
  }
  CapabilityForm form;
  form.key = "hp_aa_gradient";
  form.target = "T";
  form.fields.push_back({"PAO2", "its meaning", "", "number", {}, "", "", "", "", true});
  const ModelDocument& doc = model_document(0);
  for (const auto& [name, result] : cases) {
    SCOPED_TRACE(name);
    const AnswerView direct = answer_view_of(result, form, &doc, dwem::JsonValue::object());
    expect_same_view(direct, read_answer_view(dwem::answer_text(result), form, &doc, dwem::JsonValue::object()));
    if (name == "nested past the limit") {
      EXPECT_EQ(direct.outcome, "INTERNAL_ERROR");
    } else if (name == "nested to the limit") {
      EXPECT_TRUE(direct.solved);
    }
  }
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
      EXPECT_EQ(texts_of(row), c.rows[i]);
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
  EXPECT_EQ(assumptions.assumptions, (std::vector<std::string_view>{"a", "b"}));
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
