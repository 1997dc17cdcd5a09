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
#include <memory>
#include <variant>

#include "base/ascii.h"
#include "base/utf8.h"
#include "compute/shown_number.h"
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
    if (!dwem::is_ascii_digit(c)) return false;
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
  if (value.is_number()) {
    if (std::optional<std::string> shown = shown_number(value.number_text())) return *std::move(shown);
  }
  if (std::optional<std::string> text = dwem::format_answer_value(value)) return *std::move(text);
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

// The name of the row of an answer's single value, for both of its sources:
// the answer's target, else the form's, else "value".
std::string_view single_row_name(const std::string* target, const CapabilityForm& form) {
  if (target != nullptr) return *target;
  return form.target ? std::string_view(*form.target) : std::string_view("value");
}

// What the view shows of an answer text read back (a text that does not
// read counts as null), pointing into it. view_of reads an answer through
// this or through ResultParts, which give the same parts.
class AnswerTextParts {
 public:
  AnswerTextParts(const JsonValue& answer, const CapabilityForm& form) : answer_(answer), form_(form) {
    values_ = answer.find("values");
    if (values_ != nullptr && (!values_->is_array() || values_->items().empty())) values_ = nullptr;
    value_ = values_ == nullptr ? answer.find("value") : nullptr;
    if (value_ != nullptr && value_->is_null()) value_ = nullptr;
  }

  std::string_view outcome() const {
    const std::string* outcome = text_member(answer_, "outcome");
    return outcome != nullptr ? std::string_view(*outcome) : std::string_view("INTERNAL_ERROR");
  }
  std::string_view message() const { return text_or_empty("message"); }

  // Only for a solved answer: its rows, name, equation and assumptions.
  std::size_t row_count() const { return values_ != nullptr ? values_->items().size() : value_ != nullptr ? 1 : 0; }
  template <class Visit>
  void for_each_row(Visit&& visit) const {
    if (values_ != nullptr) {
      for (const JsonValue& element : values_->items()) {
        DecodedRow row{{}, &null_value(), {}};
        if (element.is_array()) {
          const JsonValue::Array& items = element.items();
          if (!items.empty() && items[0].is_string()) row.name = items[0].as_string();
          if (items.size() > 1) row.value = &items[1];
          if (items.size() > 2 && items[2].is_string()) row.unit = items[2].as_string();
        }
        visit(row);
      }
    } else if (value_ != nullptr) {
      visit(DecodedRow{single_row_name(text_member(answer_, "target"), form_), value_, text_or_empty("unit")});
    }
  }
  std::string_view name() const { return text_or_empty("name"); }
  std::string_view equation() const { return text_or_empty("equation"); }
  template <class Visit>
  void for_each_assumption(Visit&& visit) const {
    const JsonValue* assumptions = answer_.find("assumptions");
    if (assumptions == nullptr || !assumptions->is_array()) return;
    for (const JsonValue& item : assumptions->items()) {
      if (item.is_string()) visit(std::string_view(item.as_string()));
    }
  }

 private:
  std::string_view text_or_empty(std::string_view key) const {
    const std::string* text = text_member(answer_, key);
    return text != nullptr ? std::string_view(*text) : std::string_view();
  }

  const JsonValue& answer_;
  const CapabilityForm& form_;
  const JsonValue* values_ = nullptr;  // a non-empty "values", which wins over "value"
  const JsonValue* value_ = nullptr;   // else a "value" that is not null
};

// The parts of a result as its answer text would read back, for a result
// that reads_back_unchanged, pointing into the result.
class ResultParts {
 public:
  ResultParts(const dwem::SolveResult& result, const CapabilityForm& form) : result_(result) {
    if (result.values.empty() && result.value) {
      // The primary value as the answer writes it: one that is not finite
      // is written as null, which shows no row.
      primary_ = JsonValue::number(*result.value);
      primary_name_ = single_row_name(result.target ? &*result.target : nullptr, form);
    }
  }

  std::string_view outcome() const { return dwem::outcome_text(result_.outcome); }
  std::string_view message() const { return result_.message; }

  std::size_t row_count() const { return !result_.values.empty() ? result_.values.size() : primary_.is_null() ? 0 : 1; }
  template <class Visit>
  void for_each_row(Visit&& visit) const {
    for (const dwem::OutputValue& output : result_.values) visit(DecodedRow{output.name, &output.value, output.unit});
    if (result_.values.empty() && !primary_.is_null()) {
      visit(DecodedRow{primary_name_, &primary_, result_.unit ? std::string_view(*result_.unit) : std::string_view()});
    }
  }
  std::string_view name() const { return result_.name; }
  std::string_view equation() const { return result_.equation; }
  template <class Visit>
  void for_each_assumption(Visit&& visit) const {
    for (const std::string& assumption : result_.assumptions) visit(std::string_view(assumption));
  }

 private:
  const dwem::SolveResult& result_;
  JsonValue primary_;
  std::string_view primary_name_;
};

// Whether the text is ASCII: the high bits of all its bytes, gathered eight
// at a time, the last eight overlapping those before them.
inline bool is_ascii(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::uint64_t high = 0;
  if (n >= 8) {
    std::uint64_t word;
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&word, bytes + i, 8);
      high |= word;
    }
    std::memcpy(&word, bytes + n - 8, 8);
    high |= word;
  } else {
    for (std::size_t i = 0; i < n; ++i) high |= bytes[i];
  }
  return (high & dwem::lanes_of(0x80)) == 0;
}

// Whether the JSON writer keeps a text byte for byte, so that it reads back
// unchanged: well-formed UTF-8. Any other byte is written as U+FFFD.
inline bool is_well_formed(std::string_view text) { return is_ascii(text) || dwem::is_valid_utf8(text); }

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

std::string_view row_label(std::string_view name, const CapabilityForm& form, const CapData* cap) {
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

template <class Parts>
std::optional<std::string> explanation_of(const Explain& explain, const JsonValue& typed_inputs, const Parts& parts) {
  JsonValue outputs = JsonValue::object();
  parts.for_each_row([&](const DecodedRow& row) {
    outputs.add(std::string(row.name),
                JsonValue::object({{"value", *row.value}, {"unit", JsonValue::string(std::string(row.unit))}}));
  });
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

// A row's texts before they go into the view's block: each points into the
// answer, the form or the document, or is made here.
struct RowTexts {
  std::string_view name;
  std::string_view label;
  std::string display;
  std::string_view full_text;  // the value's own text, unless `written` holds it
  std::optional<std::string> written;
  std::string_view unit;

  std::string_view full() const { return written ? std::string_view(*written) : full_text; }
  std::size_t size() const { return name.size() + label.size() + display.size() + full().size() + unit.size(); }
};

void fill_row_texts(RowTexts& out, const DecodedRow& row, const CapabilityForm& form, const CapData* cap) {
  const JsonValue& value = *row.value;
  out.name = row.name;
  out.label = row_label(row.name, form, cap);
  out.display = display_text(value);
  if (value.is_number()) {
    out.full_text = value.number_text();
  } else if (value.is_string()) {
    out.full_text = value.as_string();
  } else {
    out.written = dwem::write_json(value);
  }
  if (row.unit != "1") out.unit = row.unit;
}

// Texts copied one after another into a block of a size known beforehand.
class TextBlock {
 public:
  explicit TextBlock(std::size_t size) : block_(std::make_shared_for_overwrite<char[]>(size)), end_(block_.get()) {}
  // The copy of `text` in the block.
  std::string_view put(std::string_view text) {
    char* const at = end_;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    end_ += text.size();
    return {at, text.size()};
  }
  // The texts put since `from`, which is where they began.
  std::string_view since(const char* from) const { return {from, static_cast<std::size_t>(end_ - from)}; }
  const char* end() const { return end_; }
  std::shared_ptr<const char[]> take() && { return std::move(block_); }

 private:
  std::shared_ptr<char[]> block_;
  char* end_;
};

template <class Parts>
AnswerView view_of(const Parts& parts, const CapabilityForm& form, const ModelDocument* document,
                   const JsonValue& typed_inputs) {
  AnswerView view;
  view.outcome = parts.outcome();
  view.solved = view.outcome == "SOLVED";
  view.message = parts.message();
  if (!view.solved) return view;

  // Every text the view shows is gathered first, then copied once into the
  // view's block.
  const CapData* cap = document != nullptr ? document->find_cap(form.key) : nullptr;
  std::vector<RowTexts> rows(parts.row_count());
  std::size_t size = 0;
  std::size_t count = 0;
  parts.for_each_row([&](const DecodedRow& row) {
    fill_row_texts(rows[count], row, form, cap);
    size += rows[count++].size();
  });
  const std::string_view name = parts.name();
  const std::string_view equation = parts.equation();
  // An empty equation gives the name alone, one equal to the name gives it once.
  const bool both = !equation.empty() && equation != name;
  size += both ? name.size() + 2 + equation.size() : equation.empty() ? name.size() : equation.size();
  std::size_t assumptions = 0;
  parts.for_each_assumption([&](std::string_view assumption) {
    size += assumption.size();
    ++assumptions;
  });

  TextBlock block(size);
  view.rows.reserve(rows.size());
  for (const RowTexts& row : rows) {
    view.rows.push_back({block.put(row.name), block.put(row.label), block.put(row.display), block.put(row.full()),
                         block.put(row.unit)});
  }
  const char* const line = block.end();
  if (both) {
    block.put(name);
    block.put(": ");
    block.put(equation);
  } else {
    block.put(equation.empty() ? name : equation);
  }
  view.equation_line = block.since(line);
  view.assumptions.reserve(assumptions);
  parts.for_each_assumption([&](std::string_view assumption) { view.assumptions.push_back(block.put(assumption)); });
  view.texts = std::move(block).take();

  if (document != nullptr && !document->explain.empty()) {
    if (const Explain* explain = document->find_explain(form.key)) {
      view.explanation = explanation_of(*explain, typed_inputs, parts);
    }
  }
  return view;
}

// The request a form makes.
struct FormRequest {
  std::string text;  // the request's compact JSON text
  // Built alongside when the text is ASCII and nothing in it was escaped:
  // every text then stands in it as it is, so reading it back gives these
  // inputs, and its member texts give the figure key. Else none, and the
  // text is read.
  std::optional<dwem::NamedInputs> inputs;
  std::string figure_key;  // [key, inputs, target] of the same member texts
};

// An input's text: the value, and its unit after a space when there is one.
std::string input_text(std::string_view value, std::string_view unit) {
  std::string text(value.size() + (unit.empty() ? 0 : 1 + unit.size()), ' ');
  value.copy(text.data(), value.size());
  unit.copy(text.data() + value.size() + 1, unit.size());
  return text;
}

// The request of the form; each input sent is also added to `typed_inputs`
// when that is given.
FormRequest request_of(const CapabilityForm& form, JsonValue* typed_inputs) {
  FormRequest out;
  dwem::NamedInputs inputs;
  inputs.reserve(form.fields.size());
  // The size of each member text as written when nothing is escaped.
  const auto quoted = [](std::string_view text) { return text.size() + 2; };

  // The request is {"key","inputs","target"}.
  dwem::JsonTextWriter writer(64 + 32 * form.fields.size());
  writer.raw("{\"key\":");
  writer.string(form.key);
  writer.raw(",\"inputs\":{");
  std::size_t inputs_size = 2;  // the braces
  // The inputs from the form; the quantity to find is never sent, nor a
  // field left empty.
  for (const InputField& field : form.fields) {
    if (form.target && field.name == *form.target) continue;
    const std::string_view value = dwem::trim_white_space(field.value);
    if (value.empty()) continue;
    const std::string_view unit = field.kind_unit.empty() || field.kind_unit == "1"
                                      ? std::string_view()
                                      : dwem::trim_white_space(field.unit);
    std::string text = input_text(value, unit);
    if (!inputs.empty()) {
      writer.raw(',');
      ++inputs_size;
    }
    writer.string(field.name);
    writer.raw(':');
    writer.string(text);
    inputs_size += quoted(field.name) + 1 + quoted(text);
    inputs.emplace_back(field.name, dwem::InputValue::str(std::move(text)));
    if (typed_inputs != nullptr) {
      typed_inputs->add(field.name, JsonValue::object({{"value", typed_value(value, field.type)},
                                                       {"unit", JsonValue::string(std::string(unit))}}));
    }
  }
  writer.raw("},\"target\":");
  if (form.target) {
    writer.string(*form.target);
  } else {
    writer.raw("null");
  }
  writer.raw('}');
  out.text = std::move(writer).take();

  // Its figure key is [key, inputs, target], of the same member texts,
  // which stand at known places when nothing was escaped: an ASCII text only
  // grows when escaped.
  const std::size_t key_size = quoted(form.key);
  const std::size_t target_size = form.target ? quoted(*form.target) : 4;
  constexpr std::size_t kNames = 28;  // {"key": ,"inputs": ,"target": }
  if (out.text.size() != kNames + key_size + inputs_size + target_size || !is_ascii(out.text)) return out;
  const std::string_view text = out.text;
  const std::string_view key = text.substr(7, key_size);
  const std::string_view sent = text.substr(7 + key_size + 10, inputs_size);
  const std::string_view target = text.substr(text.size() - 1 - target_size, target_size);
  out.figure_key.resize(key.size() + sent.size() + target.size() + 4);
  char* at = out.figure_key.data();
  for (const std::string_view piece : {std::string_view("["), key, std::string_view(","), sent, std::string_view(","),
                                       target, std::string_view("]")}) {
    piece.copy(at, piece.size());
    at += piece.size();
  }
  out.inputs = std::move(inputs);
  return out;
}

// The request as the engine reads it from its text, with the figure key of
// what it read; or the reader's error.
struct ReadRequest {
  dwem::SolveRequest request;
  std::string figure_key;
};
std::variant<ReadRequest, std::string> read_request_text(const std::string& text) {
  const dwem::JsonParseResult parsed = dwem::parse_json(text);
  if (!parsed.ok()) return parsed.error();
  return ReadRequest{dwem::read_solve_request(parsed.value()), dwem::figure_cache_key(parsed.value())};
}

}  // namespace

AnswerView read_answer_view(std::string_view answer_text, const CapabilityForm& form, const ModelDocument* document,
                            const JsonValue& typed_inputs) {
  dwem::JsonParseResult parsed = dwem::parse_json(answer_text);
  const JsonValue answer = parsed.ok() ? std::move(parsed).value() : JsonValue::null();
  return view_of(AnswerTextParts(answer, form), form, document, typed_inputs);
}

AnswerView answer_view_of(const dwem::SolveResult& result, const CapabilityForm& form, const ModelDocument* document,
                          const JsonValue& typed_inputs) {
  if (!reads_back_unchanged(result)) return read_answer_view(dwem::answer_text(result), form, document, typed_inputs);
  return view_of(ResultParts(result, form), form, document, typed_inputs);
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
  std::optional<dwem::SolveRequest> read;
  if (!sent.inputs) {
    std::variant<ReadRequest, std::string> text = read_request_text(computed.request_text);
    if (const std::string* error = std::get_if<std::string>(&text)) {
      // The request text always reads; the cell is left as it was.
      const double ms = elapsed_ms();
      const dwem::SolveResult unread =
          dwem::fail_result(dwem::Outcome::UnrecognizedFormat, "not a JSON request: " + *error);
      computed.view = answer_view_of(unread, form, document, typed_inputs);
      computed.view.elapsed_ms = ms;
      return computed;
    }
    ReadRequest& request = std::get<ReadRequest>(text);
    read = std::move(request.request);
    sent.figure_key = std::move(request.figure_key);
  }
  // Built alongside, the request is the form's key and target with these inputs.
  const std::uint64_t work_before = dwem::work_meter().counter;
  dwem::SolveResult result = read ? dwem::solve_capability(model, read->key, read->inputs, read->target)
                                  : dwem::solve_capability(model, form.key, *sent.inputs, form.target);
  const std::uint64_t work = dwem::work_meter().counter - work_before;
  const double ms = elapsed_ms();

  // Shown before it is filed, which gives the result up.
  computed.view = answer_view_of(result, form, document, typed_inputs);
  computed.view.elapsed_ms = ms;
  // Filed for the figure builder that runs next on this thread; a failed
  // computation empties the cell, so no older solved result stays behind.
  dwem::file_last_solve(model, std::move(sent.figure_key), std::move(result), work);
  return computed;
}

}  // namespace qelmor
