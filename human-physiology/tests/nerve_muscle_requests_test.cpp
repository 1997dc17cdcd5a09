// Tests of the Nerve and muscle capabilities end to end on the registered
// physiology model: requests with their unit texts through solve_capability
// (every worked example, every documented request and its checks, the
// documented refusals, and the engine's own checks before the procedure: the
// valence's bounds, the fibre choice, units), and every documented question of
// the topic asked as typed. The requests and their answers are in
// data/nerve_muscle_requests.jsonl (nerve_muscle_gen_requests.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ask/ask.h"
#include "coerce/coerce.h"
#include "dispatch_cases.h"
#include "engine/solve.h"
#include "json/json.h"
#include "lib.h"
#include "pack/pack.h"
#include "test_data.h"

namespace dwem {
namespace {

using testing::Named;
using testing::number_of;

std::string text_at(const JsonValue& object, std::string_view key) {
  const JsonValue* member = object.find(key);
  return member != nullptr && member->is_string() ? member->as_string() : "<" + std::string(key) + " not a text>";
}

bool nerve_muscle(const Capability* capability) {
  return capability != nullptr && capability->topic.starts_with("nerve and muscle");
}

TEST(NerveMuscleRequests, AnswerAsRecorded) {
  const ModelData& model = physiology_model();
  const std::vector<std::string> lines = testing::data_lines("nerve_muscle_requests.jsonl");
  ASSERT_GE(lines.size(), 190u);
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const JsonParseResult parsed = parse_json(line);
    ASSERT_TRUE(parsed.ok());
    const JsonValue& c = parsed.value();
    const JsonValue& request = *c.find("request");
    const std::string key = text_at(request, "key");
    NamedInputs inputs;
    for (const auto& [name, value] : request.find("inputs")->members()) inputs.emplace_back(name, input_from_json(value));

    const SolveResult result = solve_capability(model, key, inputs, std::nullopt);
    EXPECT_EQ(outcome_text(result.outcome), text_at(c, "outcome"));
    EXPECT_EQ(result.message, text_at(c, "message"));
    std::vector<Named> values;
    for (const OutputValue& v : result.values) values.push_back({v.name, number_of(v.value)});
    std::vector<Named> expected;
    for (const JsonValue& pair : c.find("values")->items()) {
      expected.push_back({pair.items()[0].as_string(), number_of(pair.items()[1])});
    }
    EXPECT_EQ(values, expected);
    // A solved answer's value is the capability's primary output.
    const Capability* capability = find_procedure(model.procedures, key);
    ASSERT_TRUE(nerve_muscle(capability));
    std::optional<double> primary;
    for (const Named& v : expected)
      if (v.name == capability->primary) primary = v.value;
    EXPECT_EQ(result.value, primary);
  }
}

// Each documented question of the topic gives the outcome its form records;
// a solved one reads the form's inputs and is solved.
TEST(NerveMuscleQuestions, DocumentedQuestionsGiveTheirOutcome) {
  const ModelData& model = physiology_model();
  std::size_t asked = 0;
  for (const Capability& capability : model.procedures) {
    if (!nerve_muscle(&capability)) continue;
    for (const std::string& question : capability.questions) {
      SCOPED_TRACE(question);
      const auto form = std::find_if(model.forms.begin(), model.forms.end(),
                                     [&](const JsonValue& f) { return text_at(f, "q") == question; });
      ASSERT_NE(form, model.forms.end());
      ++asked;
      const JsonValue answer = ask_question(model, question);
      EXPECT_EQ(text_at(answer, "reading"), "form");
      const std::string outcome = text_at(*form, "outcome");
      EXPECT_EQ(text_at(answer, "outcome"), outcome);
      if (outcome == "SOLVED") {
        EXPECT_EQ(text_at(answer, "capability"), capability.key);
        EXPECT_EQ(write_json(*answer.find("inputs")), write_json(*form->find("inputs")));
        const JsonValue* solved = answer.find("answer");
        ASSERT_NE(solved, nullptr);
        EXPECT_EQ(text_at(*solved, "outcome"), "SOLVED");
      } else if (outcome == "INVALID_INPUT") {
        // Read by the capability's solved form (another value at a learned slot),
        // or, where the value stands at no slot (z), by the refusal's own form.
        if (!answer.find("capability")->is_null()) {
          EXPECT_TRUE(text_at(answer, "message").starts_with(capability.name + ": ")) << text_at(answer, "message");
        }
      }
    }
  }
  EXPECT_EQ(asked, 64u);
}

struct TypedQuestion {
  const char* question;
  const char* outcome;
  const char* inputs;
  const char* message;
};

// The valence: the pack's bounds refuse z beyond -3..3 as the question is
// read, with the input's own message, before the procedure could give its
// valence message; z = 0 lies within the bounds and gets the procedure's.
TEST(NerveMuscleQuestions, ValenceOutsideItsBounds) {
  const TypedQuestion cases[] = {
      {"What is the Nernst equilibrium potential with z = 4, Cout = 4, Cin = 140?", "INVALID_INPUT",
       R"({"z":4.0,"Cout":4.0,"Cin":140.0})", "z: must be at most 3, got 4."},
      {"What is the Nernst equilibrium potential with z = -4, Cout = 4, Cin = 140?", "INVALID_INPUT",
       R"({"z":-4.0,"Cout":4.0,"Cin":140.0})", "z: must be at least -3, got -4."},
      {"What is the Nernst equilibrium potential with z = 0, Cout = 4, Cin = 140?", "INVALID_INPUT",
       R"({"z":0.0,"Cout":4.0,"Cin":140.0})",
       "Nernst equilibrium potential of an ion: the valence must be a nonzero whole number from -3 to 3."},
      {"What is the Nernst equilibrium potential with z = 2, Cout = 4, Cin = 140?", "SOLVED",
       R"({"z":2.0,"Cout":4.0,"Cin":140.0})", "Nernst equilibrium potential of an ion."},
      // The documented wording holds z at no slot: another valence is left to the
      // plain-words reader, which wants the result named.
      {"Nernst potential: z = 4, Cout = 4, Cin = 140", "NEEDS_INPUT", R"({"z":4.0,"Cout":4.0,"Cin":140.0})",
       "This looks like Nernst equilibrium potential of an ion, but the question could not be read completely (the "
       "result is the 'equilibrium' one, which the question does not say). Check the inputs and solve it from the "
       "form."},
  };
  for (const TypedQuestion& c : cases) {
    SCOPED_TRACE(c.question);
    const JsonValue answer = ask_question(physiology_model(), c.question);
    EXPECT_EQ(text_at(answer, "capability"), "hp_nernst_potential");
    EXPECT_EQ(text_at(answer, "outcome"), c.outcome);
    EXPECT_EQ(write_json(*answer.find("inputs")), c.inputs);
    EXPECT_EQ(text_at(answer, "message"), c.message);
  }
}

}  // namespace
}  // namespace dwem
