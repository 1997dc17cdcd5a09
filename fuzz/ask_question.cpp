// libFuzzer target for the question entry: any bytes, UTF-8 or not, asked as a
// question of the physiology model and of the engine's fixture of relations
// (whose questions go through the formula reader and the formula path) go
// through ask_question (limits, tokens, documented forms, plain-words
// readings, solving) without a crash, a hang or a sanitizer report, and
// answer with an object of one of the two answer shapes that reads back as JSON.
// The answer the router takes with its capability's score is the same answer,
// and that score is the capability search's score of the capability.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "ask/ask.h"
#include "ask/search.h"
#include "lib.h"

namespace {

using dwem::JsonValue;

bool starts_with_keys(const JsonValue::Object& members, std::initializer_list<std::string_view> keys) {
  if (members.size() < keys.size()) return false;
  std::size_t i = 0;
  for (std::string_view key : keys) {
    if (members[i++].first != key) return false;
  }
  return true;
}

bool has_string(const JsonValue& object, std::string_view key) {
  const JsonValue* member = object.find(key);
  return member != nullptr && member->is_string();
}

// The engine's fixture of formula capabilities, read once.
const dwem::ModelData& formula_fixture() {
  static const dwem::ModelData model = [] {
    std::ifstream in(DWEM_SOURCE_DIR "/dwem-engine/tests/data/packs/formulas.json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    dwem::Result<dwem::ModelData> loaded = dwem::load_pack(text.str());
    if (!loaded.ok()) __builtin_trap();
    return std::move(loaded).value();
  }();
  return model;
}

void check_answer(const dwem::ModelData& model, std::string_view question) {
  const JsonValue answer = dwem::ask_question(model, question);
  const dwem::JsonParseResult parsed = dwem::parse_json(dwem::write_json(answer));
  if (!parsed.ok() || !parsed.value().is_object()) __builtin_trap();
  const JsonValue::Object& members = parsed.value().members();
  const bool refusal = starts_with_keys(members, {"outcome", "capability", "inputs", "target", "message"});
  const bool reading =
      starts_with_keys(members, {"capability", "name", "kind", "inputs", "target", "request", "reading"});
  if (refusal == reading || !has_string(answer, "outcome") || !has_string(answer, "message")) __builtin_trap();
  // An ambiguous answer never carries a solved answer; it carries one only
  // when the solver itself found several values.
  const JsonValue* solved = answer.find("answer");
  if (answer.find("outcome")->as_string() == "AMBIGUOUS" && solved != nullptr &&
      !(solved->find("outcome") != nullptr && solved->find("outcome")->as_string() == "AMBIGUOUS")) {
    __builtin_trap();
  }
  const dwem::AnswerWithScore with_score = dwem::ask_question_and_score(model, question, 20);
  if (dwem::write_json(with_score.answer) != dwem::write_json(answer)) __builtin_trap();
  const JsonValue* key = answer.find("capability");
  const std::optional<double> searched = key != nullptr && key->is_string()
                                             ? dwem::search_hit_score(model, question, 20, key->as_string())
                                             : std::nullopt;
  if (with_score.score != searched) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view question(reinterpret_cast<const char*>(data), size);
  check_answer(dwem::physiology_model(), question);
  check_answer(formula_fixture(), question);
  return 0;
}
