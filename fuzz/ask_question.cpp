// libFuzzer target for the question entry: any bytes, UTF-8 or not, asked as a
// question of the physiology model go through ask_question (limits, tokens,
// documented forms, plain-words readings, solving) without a crash, a hang or
// a sanitizer report, and answer with an object of one of the two answer
// shapes that reads back as JSON.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "ask/ask.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view question(reinterpret_cast<const char*>(data), size);
  const JsonValue answer = dwem::ask_question(dwem::physiology_model(), question);
  const dwem::JsonParseResult parsed = dwem::parse_json(dwem::write_json(answer));
  if (!parsed.ok() || !parsed.value().is_object()) __builtin_trap();
  const JsonValue::Object& members = parsed.value().members();
  const bool refusal = starts_with_keys(members, {"outcome", "capability", "inputs", "target", "message"});
  const bool reading =
      starts_with_keys(members, {"capability", "name", "kind", "inputs", "target", "request", "reading"});
  if (refusal == reading || !has_string(answer, "outcome") || !has_string(answer, "message")) __builtin_trap();
  // An ambiguous answer never carries a solved answer.
  if (answer.find("outcome")->as_string() == "AMBIGUOUS" && answer.find("answer") != nullptr) __builtin_trap();
  return 0;
}
