// The "answer" object writers, and the request-text-to-answer-text path that
// the engine driver and the request fuzzer share.
#include "engine/answer.h"

#include <utility>

#include "base/abort.h"

namespace dwem {

// Turns a solve result into its JSON answer in two ways: as a tree, built from small field
// writers, and as text, written straight into a buffer. Both renderings use the same member order
// and the same tests for leaving a member out, so a change to one has to be made in the other. The
// request path reads the text, solves, and writes the answer through the text rendering, and
// failures to read are answered in the same shape as solved results.
JsonValue text_list_value(const std::vector<std::string>& texts) {
  JsonValue list = JsonValue::array();
  for (const std::string& text : texts) list.push_back(JsonValue::string(text));
  return list;
}

void write_text_field(JsonValue& object, std::string key, const std::optional<std::string>& text) {
  // A missing text still adds the key, with null. A caller that wants the member left out has to
  // test for the text first, as answer_object does for "solved_for" and "target".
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
    // The middle item is already a JSON value and goes in unchanged, so it need not be a number;
    // the name and the unit are wrapped as strings.
    triples.push_back(JsonValue::array({JsonValue::string(value.name), value.value, JsonValue::string(value.unit)}));
  }
  object.add("values", std::move(triples));
}

void write_assumptions_field(JsonValue& object, const std::vector<std::string>& assumptions) {
  object.add("assumptions", text_list_value(assumptions));
}

JsonValue answer_object(const SolveResult& result) {
  JsonValue answer = JsonValue::object();
  answer.add("outcome", JsonValue::string(std::string(outcome_text(result.outcome))));
  answer.add("message", JsonValue::string(result.message));
  // The first four members appear in each answer, failures included, so a reader can rely on the
  // keys and test "value" for null.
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

void write_optional_text(JsonTextWriter& out, const std::optional<std::string>& text) {
  if (text) {
    out.string(*text);
  } else {
    out.raw("null");
  }
}

// A text of the result: copied as it is when known to be plain, else scanned.
void write_text(JsonTextWriter& out, std::string_view text, bool plain) {
  // The flag has to be true only for text that needs no escaping, because this branch skips the
  // scan that would find such characters.
  if (plain) {
    out.plain_string(text);
  } else {
    out.string(text);
  }
}

void write_result_text(JsonTextWriter& out, const ResultText& text) { write_text(out, text, text.json_plain()); }

// The key (with its quotes, colon and leading comma), then the items as an
// array, each written by write_item.
template <class Items, class WriteItem>
void write_array(JsonTextWriter& out, std::string_view key, const Items& items, WriteItem write_item) {
  out.raw(key);
  // The opening bracket serves as the first separator, so items a and b come out as [a,b]. With no
  // items only the closing bracket would be written, so callers must check that the list is not
  // empty.
  char separator = '[';
  for (const auto& item : items) {
    out.raw(separator);
    write_item(item);
    separator = ',';
  }
  out.raw(']');
}

}  // namespace

std::string answer_text(const SolveResult& result) {
  // Most answers fit in this room, and a block this small comes from the
  // allocator's per-thread cache; a longer answer grows the writer once or so.
  // The keys are written with their quotes, colon and leading comma.
  JsonTextWriter out(1000);
  out.raw("{\"outcome\":");
  out.string(outcome_text(result.outcome));
  out.raw(",\"message\":");
  out.string(result.message);
  out.raw(",\"value\":");
  if (result.value) {
    out.number(*result.value);
  } else {
    out.raw("null");
  }
  out.raw(",\"unit\":");
  write_optional_text(out, result.unit);
  if (result.solved_for) {
    out.raw(",\"solved_for\":");
    write_optional_text(out, result.solved_for);
  }
  if (!result.si.empty()) {
    write_array(out, ",\"si\":", result.si, [&](const SiValue& value) {
      out.raw('[');
      out.string(value.name);
      out.raw(',');
      out.number(value.value);
      out.raw(']');
    });
  }
  if (!result.values.empty()) {
    write_array(out, ",\"values\":", result.values, [&](const OutputValue& value) {
      out.raw('[');
      out.string(value.name);
      out.raw(',');
      out.value(value.value);
      out.raw(',');
      out.string(value.unit);
      out.raw(']');
    });
  }
  if (result.target) {
    out.raw(",\"target\":");
    write_optional_text(out, result.target);
  }
  if (!result.phrase.empty()) {
    out.raw(",\"phrase\":");
    write_result_text(out, result.phrase);
  }
  if (!result.assumptions.empty()) {
    write_array(out, ",\"assumptions\":", result.assumptions, [&](const std::string& text) {
      // One flag covers the whole list, so a single text that needs escaping must make it false
      // for all of them.
      write_text(out, text, result.assumptions.json_plain());
    });
  }
  if (!result.name.empty()) {
    out.raw(",\"name\":");
    write_result_text(out, result.name);
  }
  if (!result.equation.empty()) {
    out.raw(",\"equation\":");
    write_result_text(out, result.equation);
  }
  out.raw('}');
  // The writer gives up its buffer here and must not be used afterwards.
  return std::move(out).take();
}

std::string answer_request_text(const ModelData& model, std::string_view request_text) {
  // Reading, solving and writing the answer all happen inside the first callable; the second
  // supplies the internal-error answer, in the same JSON form.
  return at_computation_boundary(
      [&] {
        // A quick reader gets the first try. Getting nothing from it is not an error: the text
        // then goes through the full parser, which alone decides whether it is JSON.
        if (const std::optional<SolveRequest> plain = read_plain_request_text(request_text)) {
          return answer_text(solve_capability(model, plain->key, plain->inputs, plain->target));
        }
        const JsonParseResult parsed = parse_json(request_text);
        if (!parsed.ok()) {
          return answer_text(fail_result(Outcome::UnrecognizedFormat, "not a JSON request: " + parsed.error()));
        }
        const SolveRequest request = read_solve_request(parsed.value());
        return answer_text(solve_capability(model, request.key, request.inputs, request.target));
      },
      [] { return answer_text(internal_error_result()); });
}

}  // namespace dwem
