// The model data pack reader: JSON text into ModelData. Lenient about optional
// fields (a missing or mistyped one takes its default) and strict about the
// core blocks, dimensions, defaults and expressions, where the first fault
// ends the whole load with a short message; nothing partial is returned.
#include "pack/pack.h"
#include "num/number_text.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <unicode/uchar.h>
#include <utility>

#include "base/utf8.h"

namespace dwem {
namespace {

PyError fault(std::string message) { return PyError::other(std::move(message)); }

template <class T>
Result<T> from_expr(ExprResult<T> r) {
  if (!r.ok()) return fault(r.error());
  return std::move(r).value();
}

// The member at `key`, or a null value when it is missing (or `object` is not an object).
const JsonValue& field(const JsonValue& object, std::string_view key) {
  static const JsonValue kMissing;
  const JsonValue* v = object.find(key);
  return v ? *v : kMissing;
}

bool read_bool(const JsonValue& object, std::string_view key, bool fallback) {
  const JsonValue& v = field(object, key);
  return v.is_bool() ? v.as_bool() : fallback;
}

std::string text_or_empty(const JsonValue& v) { return v.is_string() ? v.as_string() : std::string(); }

// Reads each object of the array at `key` with `read`; missing or not an array gives an empty list.
template <class T, class Reader>
Result<std::vector<T>> read_records(const JsonValue& object, std::string_view key, Reader read) {
  std::vector<T> records;
  const JsonValue& list = field(object, key);
  if (!list.is_array()) return records;
  records.reserve(list.items().size());
  for (const JsonValue& item : list.items()) {
    DWEM_ASSIGN(T record, read(item));
    records.push_back(std::move(record));
  }
  return records;
}

// --- Kinds.

Result<QuantityKind> read_kind(const std::string& name, const JsonValue& json) {
  QuantityKind kind{name, read_optional_text(json, "unit"), {}, read_bool(json, "difference", false)};
  const std::vector<std::string> dim = read_text_list(json, "dim");
  for (std::size_t i = 0; i < dim.size() && i < kDimensionCount; ++i) {
    const std::optional<Rational64> exponent = parse_rational_text(dim[i]);
    if (!exponent) return fault("bad dimension of " + name);
    kind.dim.exps[i] = *exponent;
  }
  return kind;
}

// --- Procedures.

// An integer-valued bound keeps its integer text ("-3"); any other finite
// number is written as Python writes the float ("0.5", "1e-05").
std::optional<InputBound> read_bound(const JsonValue& input, std::string_view key) {
  const JsonValue& v = field(input, key);
  if (!v.is_number()) return std::nullopt;
  const std::string& text = v.number_text();
  std::int64_t whole = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), whole);
  if (ec == std::errc() && end == text.data() + text.size()) {
    return InputBound{static_cast<double>(whole), std::to_string(whole)};
  }
  const std::optional<double> d = finite_json_number(v);
  if (!d) return std::nullopt;
  return InputBound{*d, float_repr(*d)};
}

// Present only for decimal digits (after at most one "+") that fit in 64 unsigned bits.
std::optional<std::uint64_t> read_length(const JsonValue& input, std::string_view key) {
  const JsonValue& v = field(input, key);
  if (!v.is_number()) return std::nullopt;
  std::string_view text = v.number_text();
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

Result<InputSpec> read_input(const JsonValue& json) {
  InputSpec input;
  input.symbol = read_optional_text(json, "symbol");
  input.kind = read_optional_text(json, "kind");
  input.meaning = read_optional_text(json, "meaning");
  input.required = read_bool(json, "required", true);
  input.type = read_optional_text(json, "type");
  input.choices = read_text_list(json, "choices");
  input.min = read_bound(json, "min");
  input.max = read_bound(json, "max");
  input.min_length = read_length(json, "min_length");
  input.max_length = read_length(json, "max_length");
  return input;
}

Result<OutputSpec> read_output(const JsonValue& json) {
  OutputSpec output;
  const JsonValue& expr = field(json, "expr");
  if (!expr.is_null()) {
    DWEM_ASSIGN(output.expr, from_expr(read_expr_node(expr)));
  }
  output.symbol = read_optional_text(json, "symbol");
  output.kind = read_optional_text(json, "kind");
  output.meaning = read_optional_text(json, "meaning");
  return output;
}

Result<Condition> read_condition(const JsonValue& json) {
  Condition condition;
  condition.text = read_optional_text(json, "text");
  DWEM_ASSIGN(condition.diff, from_expr(read_expr_node(field(json, "diff"))));
  // An operator the engine does not know would make a condition that never
  // holds, refusing every request: the pack is faulty, not the inputs.
  static constexpr std::pair<std::string_view, ConditionOp> kOps[] = {
      {">", ConditionOp::Greater},      {"<", ConditionOp::Less},         {">=", ConditionOp::GreaterOrEqual},
      {"<=", ConditionOp::LessOrEqual}, {"!=", ConditionOp::NotEqual},
  };
  const std::string op = read_optional_text(json, "op");
  const auto known = std::ranges::find(kOps, std::string_view(op), [](const auto& entry) { return entry.first; });
  if (known == std::end(kOps)) return fault("unknown condition operator '" + op + "'");
  condition.op = known->second;
  return condition;
}

Result<Equation> read_equation(const JsonValue& json) {
  DWEM_ASSIGN(ExprNode lhs, from_expr(read_expr_node(field(json, "lhs"))));
  DWEM_ASSIGN(ExprNode rhs, from_expr(read_expr_node(field(json, "rhs"))));
  return Equation{std::move(lhs), std::move(rhs)};
}

Result<Capability> read_capability(const JsonValue& json) {
  Capability cap;
  DWEM_ASSIGN(cap.inputs, read_records<InputSpec>(json, "inputs", read_input));
  DWEM_ASSIGN(cap.outputs, read_records<OutputSpec>(json, "outputs", read_output));
  DWEM_ASSIGN(cap.conditions, read_records<Condition>(json, "conditions", read_condition));
  DWEM_ASSIGN(cap.equations, read_records<Equation>(json, "equations", read_equation));
  cap.key = read_optional_text(json, "key");
  cap.name = read_optional_text(json, "name");
  cap.method = read_optional_text(json, "method");
  cap.primary = read_optional_text(json, "primary");
  cap.assumptions = read_text_list(json, "assumptions");
  cap.structured_example = read_optional_text(json, "structured_example");
  cap.native = read_bool(json, "native", false);
  cap.topic = read_optional_text(json, "topic");
  cap.keywords = read_text_list(json, "keywords");
  cap.templates = read_text_list(json, "templates");
  cap.questions = read_text_list(json, "questions");
  cap.plain_texts = json_plain_text(cap.name) && json_plain_text(cap.method) &&
                    (cap.outputs.empty() || json_plain_text(cap.outputs.front().meaning)) &&
                    std::all_of(cap.assumptions.begin(), cap.assumptions.end(),
                                [](const std::string& text) { return json_plain_text(text); });
  return cap;
}

// --- Relations.

bool all_white_space(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); i += utf8_width(s, i)) {
    if (!u_isUWhiteSpace(static_cast<UChar32>(utf8_decode(s, i)))) return false;
  }
  return true;
}

// The standard decimal floating-point grammar between white space: Python's
// float() text without its digit-separating underscores.
Result<double> read_default_text(std::string_view text) {
  if (all_white_space(text)) return fault("cannot parse float from empty string");
  const std::optional<double> d = parse_decimal_text(text);
  if (!d) return fault("invalid float literal");
  return *d;
}

Result<std::optional<SymbolDefault>> read_default(const JsonValue& symbol, const std::string& relation_key) {
  const JsonValue& json = field(symbol, "default");
  if (!json.is_object()) return std::optional<SymbolDefault>();
  SymbolDefault d;
  const JsonValue& value = field(json, "value");
  if (value.is_number()) {
    d.value = finite_json_number(value).value_or(0.0);
  } else if (value.is_string()) {
    DWEM_ASSIGN(d.value, read_default_text(value.as_string()));
  } else {
    return fault(relation_key + ": bad default");
  }
  d.unit = read_optional_text(json, "unit");
  if (const JsonValue& assumption = field(json, "assumption"); assumption.is_string()) d.assumption = assumption.as_string();
  d.unless = read_text_list(json, "unless");
  return std::optional<SymbolDefault>(std::move(d));
}

std::string text_or(std::string text, const char* fallback) { return text.empty() ? fallback : text; }

Result<RelationSymbol> read_symbol(const std::string& name, const JsonValue& symbol, const std::string& relation_key) {
  RelationSymbol s;
  s.name = name;
  DWEM_ASSIGN(s.default_, read_default(symbol, relation_key));
  s.role = text_or(read_optional_text(symbol, "role"), "plain");
  s.sign = text_or(read_optional_text(symbol, "sign"), "any");
  s.kind = read_optional_text(symbol, "kind");
  s.desc = read_optional_text(symbol, "desc");
  return s;
}

Result<RelationForm> read_form(const JsonValue& json) {
  RelationForm form;
  if (const JsonValue& alt = field(json, "alt"); alt.is_object()) {
    DWEM_ASSIGN(form.alt, from_expr(read_expr_node(alt)));
  }
  if (const JsonValue& variants = field(json, "variants"); variants.is_array()) {
    DWEM_ASSIGN(form.variants, from_expr(read_expr_items(variants.items())));
  }
  DWEM_ASSIGN(form.form, from_expr(read_expr_node(field(json, "form"))));
  DWEM_ASSIGN(form.terms, read_expr_value_list(json, "terms"));
  DWEM_ASSIGN(form.bounded_terms, read_expr_value_list(json, "bounded_terms"));
  return form;
}

Result<Relation> read_relation(const JsonValue& json) {
  Relation rel;
  // The key names the relation in messages before its turn to be read.
  const std::string key = read_optional_text(json, "key");

  const JsonValue& symbols = field(json, "symbols");
  if (!symbols.is_object()) return fault("no symbols");
  for (const std::string& name : read_text_list(json, "order")) {
    const JsonValue* symbol = symbols.find(name);
    if (!symbol) return fault(key + ": unknown symbol " + name);
    DWEM_ASSIGN(RelationSymbol s, read_symbol(name, *symbol, key));
    rel.order.push_back(std::move(s));
  }

  const JsonValue& forms = field(json, "forms");
  if (!forms.is_object()) return fault("no forms");
  for (const auto& [form_name, list] : forms.members()) {
    if (!list.is_array()) return fault("bad forms");
    std::vector<RelationForm> solved;
    for (const JsonValue& item : list.items()) {
      DWEM_ASSIGN(RelationForm form, read_form(item));
      solved.push_back(std::move(form));
    }
    rel.forms.insert_or_assign(form_name, std::move(solved));
  }

  rel.key = key;
  rel.name = read_optional_text(json, "name");
  rel.equation = read_optional_text(json, "equation");
  rel.lhs = read_optional_text(json, "lhs");
  rel.assumptions = read_text_list(json, "assumptions");
  rel.requires_ = read_text_list(json, "requires");
  rel.excludes = read_text_list(json, "excludes");
  rel.dimensions_consistent = read_bool(json, "dimensions_consistent", false);
  DWEM_ASSIGN(rel.residual_terms, read_expr_value_list(json, "residual_terms"));
  DWEM_ASSIGN(rel.residual_bounded, read_expr_value_list(json, "residual_bounded"));
  rel.family = read_optional_text(json, "family");
  rel.examples = read_text_list(json, "examples");
  return rel;
}

}  // namespace

std::string read_optional_text(const JsonValue& object, std::string_view key) { return text_or_empty(field(object, key)); }

std::vector<std::string> read_text_list(const JsonValue& object, std::string_view key) {
  std::vector<std::string> texts;
  const JsonValue& list = field(object, key);
  if (!list.is_array()) return texts;
  for (const JsonValue& item : list.items()) {
    if (item.is_string()) texts.push_back(item.as_string());
  }
  return texts;
}

Result<std::vector<ExprNode>> read_expr_value_list(const JsonValue& object, std::string_view key) {
  const JsonValue& list = field(object, key);
  if (!list.is_array()) return fault("expected a list");
  return from_expr(read_expr_items(list.items()));
}

ModelData::ModelData(ModelData&&) noexcept = default;
ModelData& ModelData::operator=(ModelData&&) noexcept = default;

Result<ModelData> load_pack(std::string_view pack_text) {
  JsonParseResult parsed = parse_json(pack_text);
  if (!parsed.ok()) return fault(parsed.error());
  JsonValue doc = std::move(parsed).value();
  ModelData model;

  const JsonValue& kinds = field(doc, "kinds");
  if (!kinds.is_object()) return fault("no kinds");
  for (const auto& [name, json] : kinds.members()) {
    DWEM_ASSIGN(QuantityKind kind, read_kind(name, json));
    model.kinds.insert_or_assign(name, std::move(kind));
  }

  const JsonValue& relations = field(doc, "relations");
  if (!relations.is_array()) return fault("no relations");
  for (const JsonValue& json : relations.items()) {
    DWEM_ASSIGN(Relation rel, read_relation(json));
    model.formulas.push_back(std::move(rel));
  }

  DWEM_ASSIGN(model.procedures, read_records<Capability>(doc, "procedures", read_capability));
  for (std::size_t i = 0; i < model.procedures.size(); ++i) model.procedure_positions.try_emplace(model.procedures[i].key, i);
  // What every request would otherwise look up for each input.
  for (Capability& capability : model.procedures) {
    for (InputSpec& input : capability.inputs) {
      const auto kind = model.kinds.find(input.kind);
      if (kind == model.kinds.end()) continue;
      input.kind_position = static_cast<std::size_t>(kind - model.kinds.begin());
      const std::string& unit = kind->second.unit;
      if (const UnitResult reading = parse_unit(unit); reading.ok()) {
        input.kind_unit = UnitReading{unit, reading.value()};
      }
    }
  }

  if (const JsonValue& labels = field(doc, "labels"); labels.is_object()) {
    for (const auto& [phrase, value] : labels.members()) {
      if (!value.is_array() || value.items().size() != 2) continue;
      model.labels.insert_or_assign(phrase, Label{text_or_empty(value.items()[0]), text_or_empty(value.items()[1])});
    }
  }

  model.model = read_optional_text(doc, "model");
  model.distribution = read_optional_text(doc, "distribution");
  model.version = read_optional_text(doc, "version");
  // The question reader's blocks are taken over whole, without a copy.
  if (JsonValue* terms = doc.find("terms")) model.terms = std::move(*terms);
  if (JsonValue* forms = doc.find("forms"); forms && forms->is_array()) model.forms = std::move(forms->items());
  return model;
}

}  // namespace dwem
