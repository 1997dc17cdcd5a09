// compute_answer, step by step: the request from the form, solved by the
// engine, then the result shown as the view. The request and the answer are
// JSON texts in form, and the view is what reading them back gives. Where
// that reading gives back exactly what was written (texts the JSON writer
// keeps byte for byte), the request goes to the engine and the result to the
// view as they are, without the texts written and parsed in between. Only
// the engine path is timed.
#include "compute/answer.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <variant>

#include "base/utf8.h"
#include "base/word_lanes.h"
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

// A row as the answer gives it; the name, value and unit point into the
// answer it was taken from.
struct DecodedRow {
  std::string_view name;
  const JsonValue* value = nullptr;
  std::string_view unit;
};

const JsonValue& null_value() {
  static const JsonValue null;
  return null;
}

// What the view shows of an answer, pointing into the answer text read back
// or into the engine's result: the same parts either way.
struct AnswerParts {
  std::string_view outcome;
  std::string_view message;
  // Only for a solved answer:
  std::vector<DecodedRow> rows;
  std::string_view name;
  std::string_view equation;
  std::vector<std::string_view> assumptions;
};

// The name of the row of an answer's single value, for both of its sources:
// the answer's target, else the form's, else "value".
std::string_view single_row_name(const std::string* target, const CapabilityForm& form) {
  if (target != nullptr) return *target;
  return form.target ? std::string_view(*form.target) : std::string_view("value");
}

std::vector<DecodedRow> decode_rows(const JsonValue& answer, const CapabilityForm& form) {
  std::vector<DecodedRow> rows;
  const JsonValue* values = answer.find("values");
  if (values != nullptr && values->is_array() && !values->items().empty()) {
    rows.reserve(values->items().size());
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
    row.name = single_row_name(text_member(answer, "target"), form);
    row.value = value;
    if (const std::string* unit = text_member(answer, "unit")) row.unit = *unit;
  }
  return rows;
}

// The parts of an answer text read back; a text that does not read counts as null.
AnswerParts parts_of_answer(const JsonValue& answer, const CapabilityForm& form) {
  AnswerParts parts;
  const std::string* outcome = text_member(answer, "outcome");
  parts.outcome = outcome != nullptr ? std::string_view(*outcome) : std::string_view("INTERNAL_ERROR");
  if (const std::string* message = text_member(answer, "message")) parts.message = *message;
  if (parts.outcome != "SOLVED") return parts;
  parts.rows = decode_rows(answer, form);
  if (const std::string* name = text_member(answer, "name")) parts.name = *name;
  if (const std::string* equation = text_member(answer, "equation")) parts.equation = *equation;
  if (const JsonValue* assumptions = answer.find("assumptions"); assumptions != nullptr && assumptions->is_array()) {
    for (const JsonValue& item : assumptions->items()) {
      if (item.is_string()) parts.assumptions.push_back(item.as_string());
    }
  }
  return parts;
}

// The parts of a result as its answer text would read back, for a result
// that reads_back_unchanged. `value` holds the primary value as the answer
// writes it, for a row that shows it.
AnswerParts parts_of_result(const dwem::SolveResult& result, const CapabilityForm& form, JsonValue& value) {
  AnswerParts parts;
  parts.outcome = dwem::outcome_text(result.outcome);
  parts.message = result.message;
  if (result.outcome != dwem::Outcome::Solved) return parts;
  if (!result.values.empty()) {
    parts.rows.reserve(result.values.size());
    for (const dwem::OutputValue& output : result.values) {
      parts.rows.push_back({output.name, &output.value, output.unit});
    }
  } else if (result.value) {
    // A value that is not finite is written as null, which shows no row.
    value = JsonValue::number(*result.value);
    if (!value.is_null()) {
      const std::string_view name = single_row_name(result.target ? &*result.target : nullptr, form);
      parts.rows.push_back({name, &value, result.unit ? std::string_view(*result.unit) : std::string_view()});
    }
  }
  parts.name = result.name;
  parts.equation = result.equation;
  parts.assumptions.assign(result.assumptions.begin(), result.assumptions.end());
  return parts;
}

// Whether the text is ASCII, eight bytes at a time.
bool is_ascii(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0;
  for (std::uint64_t word; text.size() - i >= 8; i += 8) {
    std::memcpy(&word, bytes + i, 8);
    if ((word & dwem::lanes_of(0x80)) != 0) return false;
  }
  for (; i < text.size(); ++i) {
    if (bytes[i] >= 0x80) return false;
  }
  return true;
}

// Whether the JSON writer keeps a text byte for byte, so that it reads back
// unchanged: well-formed UTF-8. Any other byte is written as U+FFFD.
bool is_well_formed(std::string_view text) {
  if (is_ascii(text)) return true;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t n = dwem::utf8_sequence_length(bytes + i, text.size() - i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

bool is_well_formed_or_none(const std::optional<std::string>& text) { return !text || is_well_formed(*text); }

// Whether a value written inside the answer reads back unchanged: its texts
// well-formed and its nesting within the reader's limit. `depth` is the
// reader's depth of the array or object that holds the value.
bool reads_back_unchanged(const JsonValue& value, int depth) {
  switch (value.kind()) {
    case JsonValue::Kind::String:
      return is_well_formed(value.as_string());
    case JsonValue::Kind::Array:
      if (depth >= dwem::kJsonMaxDepth) return false;
      for (const JsonValue& item : value.items()) {
        if (!reads_back_unchanged(item, depth + 1)) return false;
      }
      return true;
    case JsonValue::Kind::Object:
      if (depth >= dwem::kJsonMaxDepth) return false;
      for (const JsonValue::Member& member : value.members()) {
        if (!is_well_formed(member.first) || !reads_back_unchanged(member.second, depth + 1)) return false;
      }
      return true;
    default:
      return true;
  }
}

// Whether every part of the result that the view reads comes back unchanged
// from its answer text.
bool reads_back_unchanged(const dwem::SolveResult& result) {
  if (!is_well_formed(result.message) || !is_well_formed_or_none(result.unit) ||
      !is_well_formed_or_none(result.target) || !is_well_formed(result.name) || !is_well_formed(result.equation)) {
    return false;
  }
  for (const std::string& assumption : result.assumptions) {
    if (!is_well_formed(assumption)) return false;
  }
  // A row's value sits in its triple, in "values", in the answer: the
  // reader's depth 3.
  for (const dwem::OutputValue& output : result.values) {
    if (!is_well_formed(output.name) || !is_well_formed(output.unit) || !reads_back_unchanged(output.value, 3)) {
      return false;
    }
  }
  return true;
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

namespace {

AnswerView view_of(const AnswerParts& parts, const CapabilityForm& form, const ModelDocument* document,
                   const JsonValue& typed_inputs) {
  AnswerView view;
  view.outcome = parts.outcome;
  view.solved = view.outcome == "SOLVED";
  view.message = parts.message;
  if (!view.solved) return view;

  const CapData* cap = document != nullptr ? document->find_cap(form.key) : nullptr;
  view.rows.reserve(parts.rows.size());
  for (const DecodedRow& row : parts.rows) {
    view.rows.push_back({std::string(row.name), row_label(row.name, form, cap), display_text(*row.value),
                         full_text_of(*row.value), row.unit == "1" ? std::string() : std::string(row.unit)});
  }
  if (parts.equation.empty() || parts.equation == parts.name) {
    view.equation_line = parts.equation.empty() ? parts.name : parts.equation;
  } else {
    view.equation_line.reserve(parts.name.size() + 2 + parts.equation.size());
    view.equation_line.append(parts.name).append(": ").append(parts.equation);
  }
  view.assumptions.assign(parts.assumptions.begin(), parts.assumptions.end());
  if (document != nullptr && !document->explain.empty()) {
    if (const Explain* explain = document->find_explain(form.key)) {
      view.explanation = explanation_of(*explain, typed_inputs, parts.rows);
    }
  }
  return view;
}

// The request a form makes.
struct FormRequest {
  std::string text;        // the request's compact JSON text
  std::string figure_key;  // [key, inputs, target] of the same texts
  // The request as the engine reads the text back, built alongside when the
  // text is ASCII, which the form's texts then are all through, written byte
  // for byte; else none, and the text is read.
  std::optional<dwem::SolveRequest> request;
};

// The request of the form; each input sent is also added to `typed_inputs`
// when that is given.
FormRequest request_of(const CapabilityForm& form, JsonValue* typed_inputs) {
  FormRequest out;
  dwem::SolveRequest request;
  request.inputs.reserve(form.fields.size());

  // The inputs from the form; the quantity to find is never sent.
  dwem::JsonTextWriter inputs(256);
  inputs.raw('{');
  for (const InputField& field : form.fields) {
    if (form.target && field.name == *form.target) continue;
    const std::string_view value = dwem::trim_white_space(field.value);
    if (value.empty()) continue;
    const std::string_view unit = field.kind_unit.empty() || field.kind_unit == "1"
                                      ? std::string_view()
                                      : dwem::trim_white_space(field.unit);
    std::string text;
    text.reserve(value.size() + 1 + unit.size());
    text.append(value);
    if (!unit.empty()) text.append(" ").append(unit);
    if (!request.inputs.empty()) inputs.raw(',');
    inputs.string(field.name);
    inputs.raw(':');
    inputs.string(text);
    request.inputs.emplace_back(field.name, dwem::InputValue::str(std::move(text)));
    if (typed_inputs != nullptr) {
      typed_inputs->add(field.name, JsonValue::object({{"value", typed_value(value, field.type)},
                                                       {"unit", JsonValue::string(std::string(unit))}}));
    }
  }
  inputs.raw('}');

  // The request is {"key","inputs","target"} and its figure key
  // [key, inputs, target], of the same member texts.
  dwem::JsonTextWriter key_writer(form.key.size() + 8);
  key_writer.string(form.key);
  const std::string key_text = std::move(key_writer).take();
  const std::string inputs_text = std::move(inputs).take();
  std::string target_text = "null";
  if (form.target) {
    dwem::JsonTextWriter target_writer(form.target->size() + 8);
    target_writer.string(*form.target);
    target_text = std::move(target_writer).take();
  }
  const std::size_t members = key_text.size() + inputs_text.size() + target_text.size();
  out.text.reserve(members + 30);
  out.text.append("{\"key\":").append(key_text).append(",\"inputs\":").append(inputs_text);
  out.text.append(",\"target\":").append(target_text).append("}");
  out.figure_key.reserve(members + 4);
  out.figure_key.append("[").append(key_text).append(",").append(inputs_text).append(",");
  out.figure_key.append(target_text).append("]");

  if (is_ascii(out.text)) {
    request.key = form.key;
    request.target = form.target;
    out.request = std::move(request);
  }
  return out;
}

// The request as the engine reads it from its text, or the reader's error.
std::variant<dwem::SolveRequest, std::string> read_request_text(const std::string& text) {
  if (std::optional<dwem::SolveRequest> plain = dwem::read_plain_request_text(text)) return *std::move(plain);
  const dwem::JsonParseResult parsed = dwem::parse_json(text);
  if (!parsed.ok()) return parsed.error();
  return dwem::read_solve_request(parsed.value());
}

}  // namespace

AnswerView read_answer_view(std::string_view answer_text, const CapabilityForm& form, const ModelDocument* document,
                            const JsonValue& typed_inputs) {
  dwem::JsonParseResult parsed = dwem::parse_json(answer_text);
  const JsonValue answer = parsed.ok() ? std::move(parsed).value() : JsonValue::null();
  return view_of(parts_of_answer(answer, form), form, document, typed_inputs);
}

AnswerView answer_view_of(const dwem::SolveResult& result, const CapabilityForm& form, const ModelDocument* document,
                          const JsonValue& typed_inputs) {
  if (!reads_back_unchanged(result)) return read_answer_view(dwem::answer_text(result), form, document, typed_inputs);
  JsonValue value;
  return view_of(parts_of_result(result, form, value), form, document, typed_inputs);
}

ComputedAnswer compute_answer(const ModelDescriptor& descriptor, const CapabilityForm& form) {
  const dwem::ModelData& model = descriptor.engine();
  const ModelDocument* document =
      descriptor.id == hp::kModelId ? &model_document(*find_model_descriptor(descriptor.id)) : nullptr;
  // The typed inputs feed only an explanation, so they are built only when
  // the document has one for this capability.
  JsonValue typed_inputs = JsonValue::object();
  const bool explained =
      document != nullptr && !document->explain.empty() && document->find_explain(form.key) != nullptr;
  FormRequest sent = request_of(form, explained ? &typed_inputs : nullptr);
  ComputedAnswer computed;
  computed.request_text = std::move(sent.text);

  // The engine path, timed: the request read back when it was not built
  // alongside, and solved. Showing and filing the result are not counted.
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed_ms = [&] {
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() > 0.0 ? elapsed.count() : 0.0;
  };
  if (!sent.request) {
    std::variant<dwem::SolveRequest, std::string> read = read_request_text(computed.request_text);
    if (const std::string* error = std::get_if<std::string>(&read)) {
      // The request text always reads; the cell is left as it was.
      const double ms = elapsed_ms();
      const dwem::SolveResult unread =
          dwem::fail_result(dwem::Outcome::UnrecognizedFormat, "not a JSON request: " + *error);
      computed.view = answer_view_of(unread, form, document, typed_inputs);
      computed.view.elapsed_ms = ms;
      return computed;
    }
    sent.request = std::get<dwem::SolveRequest>(std::move(read));
  }
  const dwem::SolveRequest& request = *sent.request;
  const std::uint64_t work_before = dwem::work_meter().counter;
  dwem::SolveResult result = dwem::solve_capability(model, request.key, request.inputs, request.target);
  const std::uint64_t work = dwem::work_meter().counter - work_before;
  const double ms = elapsed_ms();

  // Shown before it is filed, which gives the result up.
  computed.view = answer_view_of(result, form, document, typed_inputs);
  computed.view.elapsed_ms = ms;
  // Filed for the figure builder that runs next on this thread; a failed
  // computation empties the cell, so no older solved result stays behind.
  dwem::file_last_solve(std::move(sent.figure_key), std::move(result), work);
  return computed;
}

}  // namespace qelmor
