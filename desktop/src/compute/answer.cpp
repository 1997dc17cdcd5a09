// compute_answer, step by step: the request from the form, the engine's JSON
// path (read back, solve, answer text), then the answer read back into the
// view. Only the engine path is timed.
#include "compute/answer.h"

#include <charconv>
#include <chrono>
#include <cmath>

#include "base/utf8.h"
#include "figures/last_solve.h"
#include "engine/answer.h"
#include "explain/explain.h"
#include "lib.h"
#include "py/value.h"

namespace qelmor {

using dwem::JsonValue;

namespace {

bool is_ascii_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

const std::string* text_member(const JsonValue& object, std::string_view key) {
  const JsonValue* value = object.find(key);
  return value != nullptr && value->is_string() ? &value->as_string() : nullptr;
}

std::string display_text(const JsonValue& value) {
  if (value.is_null()) return "none";
  if (value.is_bool()) return value.as_bool() ? "true" : "false";
  if (std::optional<std::string> text = dwem::format_answer_value(value)) return *std::move(text);
  return dwem::write_json(value);
}

std::string full_text_of(const JsonValue& value) {
  if (value.is_number()) return value.number_text();
  if (value.is_string()) return value.as_string();
  return dwem::write_json(value);
}

// A row as the answer gives it; the value points into the answer read back.
struct DecodedRow {
  std::string_view name;
  const JsonValue* value = nullptr;
  std::string_view unit;
};

const JsonValue& null_value() {
  static const JsonValue null;
  return null;
}

std::vector<DecodedRow> decode_rows(const JsonValue& answer, const CapabilityForm& form) {
  std::vector<DecodedRow> rows;
  const JsonValue* values = answer.find("values");
  if (values != nullptr && values->is_array() && !values->items().empty()) {
    for (const JsonValue& element : values->items()) {
      DecodedRow& row = rows.emplace_back();
      row.value = &null_value();
      if (!element.is_array()) continue;
      const JsonValue::Array& items = element.items();
      if (!items.empty() && items[0].is_string()) row.name = items[0].as_string();
      if (items.size() > 1) row.value = &items[1];
      if (items.size() > 2 && items[2].is_string()) row.unit = items[2].as_string();
    }
    return rows;
  }
  const JsonValue* value = answer.find("value");
  if (value != nullptr && !value->is_null()) {
    DecodedRow& row = rows.emplace_back();
    if (const std::string* target = text_member(answer, "target")) {
      row.name = *target;
    } else {
      row.name = form.target ? std::string_view(*form.target) : std::string_view("value");
    }
    row.value = value;
    if (const std::string* unit = text_member(answer, "unit")) row.unit = *unit;
  }
  return rows;
}

std::string row_label(std::string_view name, const CapabilityForm& form, const CapData* cap) {
  for (const InputField& field : form.fields) {
    if (field.name == name) return field.meaning;
  }
  if (cap != nullptr) {
    for (const Output& output : cap->outputs) {
      if (output.symbol == name) return output.meaning;
    }
  }
  return {};
}

std::optional<std::string> explanation_of(const Explain& explain, const JsonValue& typed_inputs,
                                          const std::vector<DecodedRow>& rows) {
  JsonValue outputs = JsonValue::object();
  for (const DecodedRow& row : rows) {
    outputs.add(std::string(row.name),
                JsonValue::object({{"value", *row.value}, {"unit", JsonValue::string(std::string(row.unit))}}));
  }
  const JsonValue context = JsonValue::object({{"inputs", typed_inputs}, {"outputs", std::move(outputs)}});
  for (const std::optional<std::string>* templ : {&explain.standard, &explain.short_text}) {
    if (!*templ || (*templ)->empty()) continue;
    if (std::optional<std::string> text = dwem::expand_explanation(**templ, context)) return text;
  }
  return std::nullopt;
}

}  // namespace

JsonValue typed_value(std::string_view text, std::string_view type) {
  if (type == "boolean" && (equals_ignoring_ascii_case(text, "true") || equals_ignoring_ascii_case(text, "false"))) {
    return JsonValue::boolean(equals_ignoring_ascii_case(text, "true"));
  }
  const bool negative = !text.empty() && text[0] == '-';
  const std::string_view rest = !text.empty() && (text[0] == '+' || text[0] == '-') ? text.substr(1) : text;
  if (is_ascii_digits(rest)) {
    const std::size_t first = rest.find_first_not_of('0');
    std::string digits(first == std::string_view::npos ? std::string_view("0") : rest.substr(first));
    if (negative) digits = "-" + digits;
    if (std::optional<JsonValue> number = JsonValue::from_number_text(digits)) return *std::move(number);
  }
  if (!rest.empty() && rest.find_first_not_of("0123456789+-.Ee") == std::string_view::npos &&
      ((rest[0] >= '0' && rest[0] <= '9') || rest[0] == '.')) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error == std::errc() && end == rest.data() + rest.size() && std::isfinite(value)) {
      return JsonValue::number(negative ? -value : value);
    }
  }
  return JsonValue::string(std::string(text));
}

AnswerView read_answer_view(std::string_view answer_text, const CapabilityForm& form, const ModelDocument* document,
                            const JsonValue& typed_inputs) {
  AnswerView view;
  dwem::JsonParseResult parsed = dwem::parse_json(answer_text);
  const JsonValue answer = parsed.ok() ? std::move(parsed).value() : JsonValue::null();
  const std::string* outcome = text_member(answer, "outcome");
  view.outcome = outcome != nullptr ? *outcome : "INTERNAL_ERROR";
  view.solved = view.outcome == "SOLVED";
  if (const std::string* message = text_member(answer, "message")) view.message = *message;
  if (!view.solved) return view;

  const CapData* cap = document != nullptr ? document->find_cap(form.key) : nullptr;
  const std::vector<DecodedRow> rows = decode_rows(answer, form);
  for (const DecodedRow& row : rows) {
    view.rows.push_back({std::string(row.name), row_label(row.name, form, cap), display_text(*row.value),
                         full_text_of(*row.value), row.unit == "1" ? std::string() : std::string(row.unit)});
  }
  const std::string* name = text_member(answer, "name");
  const std::string* equation = text_member(answer, "equation");
  const std::string name_text = name != nullptr ? *name : std::string();
  const std::string equation_text = equation != nullptr ? *equation : std::string();
  if (equation_text.empty() || equation_text == name_text) {
    view.equation_line = equation_text.empty() ? name_text : equation_text;
  } else {
    view.equation_line = name_text + ": " + equation_text;
  }
  if (const JsonValue* assumptions = answer.find("assumptions"); assumptions != nullptr && assumptions->is_array()) {
    for (const JsonValue& item : assumptions->items()) {
      if (item.is_string()) view.assumptions.push_back(item.as_string());
    }
  }
  if (document != nullptr && !document->explain.empty()) {
    if (const Explain* explain = document->find_explain(form.key)) {
      view.explanation = explanation_of(*explain, typed_inputs, rows);
    }
  }
  return view;
}

ComputedAnswer compute_answer(const ModelDescriptor& descriptor, const CapabilityForm& form) {
  const dwem::ModelData& model = descriptor.engine();

  // The inputs from the form; the quantity to find is never sent.
  struct Sent {
    const InputField* field;
    std::string_view value;
    std::string_view unit;
  };
  std::vector<Sent> sent;
  sent.reserve(form.fields.size());
  dwem::JsonTextWriter inputs(256);
  inputs.raw('{');
  for (const InputField& field : form.fields) {
    if (form.target && field.name == *form.target) continue;
    const std::string_view value = dwem::trim_white_space(field.value);
    if (value.empty()) continue;
    const std::string_view unit = field.kind_unit.empty() || field.kind_unit == "1"
                                      ? std::string_view()
                                      : dwem::trim_white_space(field.unit);
    if (!sent.empty()) inputs.raw(',');
    inputs.string(field.name);
    inputs.raw(':');
    inputs.string(unit.empty() ? std::string(value) : std::string(value) + " " + std::string(unit));
    sent.push_back({&field, value, unit});
  }
  inputs.raw('}');
  // The request's three members as compact JSON texts: the request is
  // {"key","inputs","target"} and its figure key [key, inputs, target], the
  // same texts the request reads back to.
  dwem::JsonTextWriter key_writer(form.key.size() + 8);
  key_writer.string(form.key);
  dwem::JsonTextWriter target_writer(32);
  if (form.target) {
    target_writer.string(*form.target);
  } else {
    target_writer.raw("null");
  }
  const std::string key_text = std::move(key_writer).take();
  const std::string inputs_text = std::move(inputs).take();
  const std::string target_text = std::move(target_writer).take();
  ComputedAnswer computed;
  computed.request_text = "{\"key\":" + key_text + ",\"inputs\":" + inputs_text + ",\"target\":" + target_text + "}";

  // The engine path, timed: the request read back (without a JSON tree when
  // it has the usual shape), solved, and written as the answer text.
  const auto start = std::chrono::steady_clock::now();
  std::string answer_text;
  std::optional<dwem::SolveRequest> request = dwem::read_plain_request_text(computed.request_text);
  std::optional<std::string> unreadable;
  if (!request) {
    const dwem::JsonParseResult read_back = dwem::parse_json(computed.request_text);
    if (read_back.ok()) {
      request = dwem::read_solve_request(read_back.value());
    } else {
      unreadable = read_back.error();
    }
  }
  if (!request) {
    answer_text =
        dwem::answer_text(dwem::fail_result(dwem::Outcome::UnrecognizedFormat, "not a JSON request: " + *unreadable));
  } else {
    const std::uint64_t work_before = dwem::work_meter().counter;
    dwem::SolveResult result = dwem::solve_capability(model, request->key, request->inputs, request->target);
    const std::uint64_t work = dwem::work_meter().counter - work_before;
    answer_text = dwem::answer_text(result);
    // Filed for the figure builder that runs next on this thread; a failed
    // computation empties the cell, so no older solved result stays behind.
    dwem::file_last_solve("[" + key_text + "," + inputs_text + "," + target_text + "]", std::move(result), work);
  }
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;

  const ModelDocument* document =
      descriptor.id == hp::kModelId ? &model_document(*find_model_descriptor(descriptor.id)) : nullptr;
  // The typed inputs feed only an explanation, so they are built only when
  // the document has one for this capability.
  JsonValue typed_inputs = JsonValue::object();
  if (document != nullptr && document->find_explain(form.key) != nullptr) {
    for (const Sent& s : sent) {
      typed_inputs.add(s.field->name, JsonValue::object({{"value", typed_value(s.value, s.field->type)},
                                                         {"unit", JsonValue::string(std::string(s.unit))}}));
    }
  }
  computed.view = read_answer_view(answer_text, form, document, typed_inputs);
  computed.view.elapsed_ms = elapsed.count() > 0.0 ? elapsed.count() : 0.0;
  return computed;
}

}  // namespace qelmor
