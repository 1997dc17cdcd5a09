// The model document entries of the Metabolism and Body composition
// capabilities (human-physiology/data/document/metabolism.json and
// body_composition.json) against the pack they describe: the same name,
// conditions, outputs and first question; one formula tree per condition
// where the entry has any; and a worked example in SI that solves with the
// pack's values.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "coerce/coerce.h"
#include "engine/solve.h"
#include "json/json.h"
#include "lib.h"
#include "pack/pack.h"
#include "py/builtins.h"

namespace dwem {
namespace {

JsonValue read_entries(const std::string& file) {
  std::ifstream in(std::string(DWEM_TEST_DATA) + "/../../data/document/" + file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  JsonParseResult parsed = parse_json(text.str());
  if (!parsed.ok()) {
    ADD_FAILURE() << file << ": " << parsed.error();
    return JsonValue::array({});
  }
  return std::move(parsed).value();
}

std::string text_of(const JsonValue& object, std::string_view key) {
  const JsonValue* v = object.find(key);
  return v != nullptr && v->is_string() ? v->as_string() : "<" + std::string(key) + " not a text>";
}

// The worked example's values as a request gives them: a number text as a
// number in SI (every unit text is empty), a word as a choice's text.
NamedInputs example_inputs(const JsonValue& example) {
  NamedInputs inputs;
  for (const auto& [symbol, pair] : example.members()) {
    const std::string& value = pair.items()[0].as_string();
    const std::optional<double> number = parse_float_text(value);
    inputs.emplace_back(symbol, number ? InputValue::real(*number) : InputValue::str(value));
  }
  return inputs;
}

TEST(MetabolismModelDocument, EntriesAgreeWithThePackAndTheirExamplesSolve) {
  const ModelData& model = physiology_model();
  std::set<std::string> keys;
  for (const char* file : {"metabolism.json", "body_composition.json"}) {
    const JsonValue entries = read_entries(file);
    std::string previous;
    for (const JsonValue& entry : entries.items()) {
      const std::string key = text_of(entry, "key");
      SCOPED_TRACE(key);
      keys.insert(key);
      const Capability* capability = find_procedure(model.procedures, key);
      ASSERT_NE(capability, nullptr);
      EXPECT_EQ(text_of(entry, "name"), capability->name);
      EXPECT_EQ(text_of(entry, "kind"), "procedure");
      EXPECT_EQ(text_of(entry, "question"), capability->questions.front());
      // In the order of the topic's list: names alphabetical without regard to case.
      std::string lower;
      for (char c : capability->name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_LT(previous, lower);
      previous = lower;

      std::vector<std::string> conditions;
      for (const JsonValue& c : entry.find("conditions")->items()) conditions.push_back(c.as_string());
      EXPECT_EQ(conditions, capability->assumptions);
      if (const JsonValue* cond_math = entry.find("cond_math")) {
        EXPECT_EQ(cond_math->items().size(), conditions.size());
      }
      const JsonValue::Array& outputs = entry.find("outputs")->items();
      ASSERT_EQ(outputs.size(), capability->outputs.size());
      for (std::size_t i = 0; i < outputs.size(); ++i) {
        EXPECT_EQ(text_of(outputs[i], "symbol"), capability->outputs[i].symbol);
        EXPECT_EQ(text_of(outputs[i], "meaning"), capability->outputs[i].meaning);
        EXPECT_EQ(text_of(outputs[i], "unit"), "");
      }
      for (const JsonValue& run : entry.find("eq")->items()) {
        ASSERT_EQ(run.items().size(), 2u);
        EXPECT_TRUE(run.items()[0].is_string());
      }
      EXPECT_TRUE(entry.find("math")->is_array());
      EXPECT_TRUE(entry.find("target")->is_null());

      const SolveResult solved = solve_capability(model, key, example_inputs(*entry.find("example")), std::nullopt);
      EXPECT_EQ(outcome_text(solved.outcome), "SOLVED") << solved.message;
    }
  }
  EXPECT_EQ(keys.size(), 13u);
}

}  // namespace
}  // namespace dwem
