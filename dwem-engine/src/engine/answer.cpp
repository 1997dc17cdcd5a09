// The "answer" object writers, and the request-text-to-answer-text path that
// the engine driver and the request fuzzer share.
#include "engine/answer.h"

#include <utility>

namespace dwem {

JsonValue text_list_value(const std::vector<std::string>& texts) {
  JsonValue list = JsonValue::array();
  for (const std::string& text : texts) list.push_back(JsonValue::string(text));
  return list;
}

void write_text_field(JsonValue& object, std::string key, const std::optional<std::string>& text) {
  object.add(std::move(key), text ? JsonValue::string(*text) : JsonValue::null());
}

void write_si_field(JsonValue& object, const std::vector<SiValue>& si) {
  JsonValue pairs = JsonValue::array();
  for (const SiValue& value : si) {
    pairs.push_back(JsonValue::array({JsonValue::string(value.name), JsonValue::number(value.value)}));
  }
  object.add("si", std::move(pairs));
}

void write_values_field(JsonValue& object, const std::vector<OutputValue>& values) {
  JsonValue triples = JsonValue::array();
  for (const OutputValue& value : values) {
    triples.push_back(JsonValue::array({JsonValue::string(value.name), value.value, JsonValue::string(value.unit)}));
  }
  object.add("values", std::move(triples));
}

void write_assumptions_field(JsonValue& object, const std::vector<std::string>& assumptions) {
  object.add("assumptions", text_list_value(assumptions));
}

JsonValue answer_object(const SolveResult& result) {
  JsonValue answer = JsonValue::object();
  answer.add("outcome", JsonValue::string(result.outcome));
  answer.add("message", JsonValue::string(result.message));
  answer.add("value", result.value ? JsonValue::number(*result.value) : JsonValue::null());
  write_text_field(answer, "unit", result.unit);
  if (result.solved_for) write_text_field(answer, "solved_for", result.solved_for);
  if (!result.si.empty()) write_si_field(answer, result.si);
  if (!result.values.empty()) write_values_field(answer, result.values);
  if (result.target) write_text_field(answer, "target", result.target);
  if (!result.phrase.empty()) answer.add("phrase", JsonValue::string(result.phrase));
  if (!result.assumptions.empty()) write_assumptions_field(answer, result.assumptions);
  if (!result.name.empty()) answer.add("name", JsonValue::string(result.name));
  if (!result.equation.empty()) answer.add("equation", JsonValue::string(result.equation));
  return answer;
}

namespace {

// Writes `"key":` after a comma; every member but the first has one.
void open_member(std::string& out, std::string_view key) {
  out += ',';
  append_json_string(out, key);
  out += ':';
}

void append_optional_text(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    append_json_string(out, *text);
  } else {
    out += "null";
  }
}

}  // namespace

std::string answer_text(const SolveResult& result) {
  std::string out;
  out.reserve(512 + result.message.size() + result.equation.size());
  out += "{\"outcome\":";
  append_json_string(out, result.outcome);
  open_member(out, "message");
  append_json_string(out, result.message);
  open_member(out, "value");
  if (result.value) {
    append_json_number(out, *result.value);
  } else {
    out += "null";
  }
  open_member(out, "unit");
  append_optional_text(out, result.unit);
  if (result.solved_for) {
    open_member(out, "solved_for");
    append_optional_text(out, result.solved_for);
  }
  if (!result.si.empty()) {
    open_member(out, "si");
    char separator = '[';
    for (const SiValue& value : result.si) {
      out += separator;
      out += '[';
      append_json_string(out, value.name);
      out += ',';
      append_json_number(out, value.value);
      out += ']';
      separator = ',';
    }
    out += ']';
  }
  if (!result.values.empty()) {
    open_member(out, "values");
    char separator = '[';
    for (const OutputValue& value : result.values) {
      out += separator;
      out += '[';
      append_json_string(out, value.name);
      out += ',';
      out += write_json(value.value);
      out += ',';
      append_json_string(out, value.unit);
      out += ']';
      separator = ',';
    }
    out += ']';
  }
  if (result.target) {
    open_member(out, "target");
    append_optional_text(out, result.target);
  }
  if (!result.phrase.empty()) {
    open_member(out, "phrase");
    append_json_string(out, result.phrase);
  }
  if (!result.assumptions.empty()) {
    open_member(out, "assumptions");
    char separator = '[';
    for (const std::string& assumption : result.assumptions) {
      out += separator;
      append_json_string(out, assumption);
      separator = ',';
    }
    out += ']';
  }
  if (!result.name.empty()) {
    open_member(out, "name");
    append_json_string(out, result.name);
  }
  if (!result.equation.empty()) {
    open_member(out, "equation");
    append_json_string(out, result.equation);
  }
  out += '}';
  return out;
}

std::string answer_request_text(const ModelData& model, std::string_view request_text) {
  const JsonParseResult parsed = parse_json(request_text);
  if (!parsed.ok()) {
    return answer_text(fail_result("UNRECOGNIZED_FORMAT", "not a JSON request: " + parsed.error()));
  }
  const SolveRequest request = read_solve_request(parsed.value());
  return answer_text(solve_capability(model, request.key, request.inputs, request.target));
}

}  // namespace dwem
