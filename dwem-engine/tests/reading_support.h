// Shared by the tests of the question readers: fixture packs of tests/data,
// one capability's reading of a question, and the texts that tables of
// expected readings compare.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>

#include "base/abort.h"
#include "ask/question_model.h"
#include "ask/reader.h"
#include "ask/tokens.h"
#include "coerce/coerce.h"
#include "json/json.h"
#include "pack/pack.h"

namespace dwem::testing {

// A model data pack's text; one that does not load stops the test binary.
inline ModelData load_test_pack(std::string_view text, std::string_view what) {
  Result<ModelData> loaded = load_pack(text);
  if (!loaded.ok()) abort_computation(std::string(what) + " does not load: " + loaded.error().message());
  return std::move(loaded).value();
}

// A pack of the test data directory's packs/.
inline ModelData load_fixture_pack(const std::string& file) {
  std::ifstream in(std::string(DWEM_TEST_DATA) + "/packs/" + file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return load_test_pack(text.str(), "the fixture pack " + file);
}

// The reading of `question` by the capability `key` of `model`.
inline Reading read_question(const ModelData& model, std::string_view key, std::string_view question) {
  const Capability* capability = find_procedure(model.procedures, key);
  if (!capability) abort_computation("no capability " + std::string(key));
  return read_procedure(model, *question_model(model), *capability, tokenize_question(question));
}

// "FiO2=0.21, Patm='760 mmHg'": the inputs as Python would show them, in reading order.
inline std::string inputs_repr(const NamedInputs& inputs) {
  std::string text;
  for (const auto& [symbol, value] : inputs) {
    if (!text.empty()) text += ", ";
    text += symbol + "=" + describe_input_value(value);
  }
  return text;
}

// A value as exactly as it is held: a Str quoted, an Int in decimal, a Float
// as its shortest text (always with a fraction), an Array as its JSON text
// (numbers keep the text they were given).
inline std::string value_text(const InputValue& value) {
  switch (value.tag()) {
    case InputValue::Tag::Str: return "'" + std::get<std::string>(value.v) + "'";
    case InputValue::Tag::Int: return std::to_string(std::get<std::int64_t>(value.v));
    case InputValue::Tag::Float: return json_number_text(std::get<double>(value.v));
    case InputValue::Tag::Array: return write_json(JsonValue::array(std::get<JsonValue::Array>(value.v)));
    default: return "(unexpected value)";
  }
}

}  // namespace dwem::testing
