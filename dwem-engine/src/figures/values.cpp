// What figures read of an answer and its request (see values.h).
#include "figures/values.h"

#include <cmath>

#include "base/utf8.h"
#include "figures/text.h"
#include "num/number_text.h"

namespace dwem {

// Booleans are refused here, so a caller that wants them as 1 or 0 must test for them first, as
// number_value in truth.cpp does.
std::optional<double> json_finite(const JsonValue& value) {
  if (!value.is_number()) return std::nullopt;
  const std::optional<double> d = value.number_value();
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}

// All or nothing: one item that is not a finite number rejects the whole list. An empty array
// gives an empty list, not nullopt.
std::optional<std::vector<double>> json_number_list(const JsonValue::Array& items) {
  std::vector<double> out;
  out.reserve(items.size());
  for (const JsonValue& item : items) {
    const std::optional<double> d = json_finite(item);
    if (!d) return std::nullopt;
    out.push_back(*d);
  }
  return out;
}

// Accepts 1 to 40 rows of equal length, each with 1 to 40 finite numbers.
std::optional<std::vector<std::vector<double>>> json_number_matrix(const JsonValue& value) {
  if (!value.is_array() || value.items().empty() || value.items().size() > 40) return std::nullopt;
  std::vector<std::vector<double>> rows;
  for (const JsonValue& row : value.items()) {
    if (!row.is_array()) return std::nullopt;
    std::optional<std::vector<double>> numbers = json_number_list(row.items());
    if (!numbers) return std::nullopt;
    // The first row alone is checked for its width; later rows must match it, so [[1, 2], [3]] is
    // refused.
    if (rows.empty() && (numbers->empty() || numbers->size() > 40)) return std::nullopt;
    if (!rows.empty() && numbers->size() != rows.front().size()) return std::nullopt;
    rows.push_back(std::move(*numbers));
  }
  return rows;
}

// A text longer than 48 characters is refused, not cut, so the caller never shows part of a value
// as if it were the whole.
std::optional<std::string> short_value_text(const JsonValue& value) {
  if (value.is_bool()) return std::string(value.as_bool() ? "yes" : "no");
  if (value.is_string() && char_count(value.as_string()) <= 48) return value.as_string();
  return std::nullopt;
}

// A plain number counts as complex with imaginary part 0. An object needs both "re" and "im" as
// finite numbers; other members are ignored.
std::optional<std::pair<double, double>> complex_value(const JsonValue& value) {
  if (value.is_number()) {
    const std::optional<double> re = json_finite(value);
    if (!re) return std::nullopt;
    return std::pair{*re, 0.0};
  }
  if (!value.is_object()) return std::nullopt;
  const JsonValue* re = value.find("re");
  const JsonValue* im = value.find("im");
  if (re == nullptr || im == nullptr) return std::nullopt;
  const std::optional<double> r = json_finite(*re);
  const std::optional<double> i = json_finite(*im);
  if (!r || !i) return std::nullopt;
  return std::pair{*r, *i};
}

std::string complex_text(double re, double im) {
  if (im == 0) return format_g(re, 4);
  // The sign is written as the operator and the size without it, so 1 and -2 give "1 - 2i" and not
  // "1 + -2i".
  return format_g(re, 4) + (im < 0 ? " - " : " + ") + format_g(std::fabs(im), 4) + "i";
}

namespace {

// The unit "1" marks a plain number and is not shown.
std::string unit_suffix(const std::string& unit) {
  if (unit.empty() || unit == "1") return {};
  return " " + unit;
}

// The first output of that name, as a pointer into the caller's list, or null when there is none.
const ComputedOutput* find_output(const ComputedOutputs& outputs, std::string_view name) {
  for (const ComputedOutput& output : outputs) {
    if (output.name == name) return &output;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> output_value_label(const ComputedOutput& output) {
  const JsonValue& v = output.value;
  // Plain numbers must be caught before complex_value, which accepts them too but whose label
  // carries no unit.
  if (const std::optional<double> x = json_finite(v)) return output.name + " = " + format_g(*x, 4) + unit_suffix(output.unit);
  if (const auto c = complex_value(v)) return output.name + " = " + complex_text(c->first, c->second);
  // Empty lists, lists of more than 400 items and lists with an item that is no finite number get
  // no label, as none of the later cases takes an array.
  if (v.is_array() && !v.items().empty() && v.items().size() <= 400) {
    if (const auto list = json_number_list(v.items())) {
      std::string out = output.name + " = [";
      for (std::size_t i = 0; i < list->size() && i < 4; ++i) {
        if (i > 0) out += ", ";
        out += format_g((*list)[i], 4);
      }
      // Four entries are written out, so the dots appear from the fifth on: [1, 2, 3, 4, ...].
      if (list->size() >= 5) out += ", ...";
      out += "]" + unit_suffix(output.unit);
      return out;
    }
  }
  if (const std::optional<std::string> t = short_value_text(v)) return output.name + " = " + *t;
  return std::nullopt;
}

std::optional<std::string> input_value_text(const InputValue& value) {
  switch (value.tag()) {
    case InputValue::Tag::Str: return std::get<std::string>(value.v);
    case InputValue::Tag::Int: return std::to_string(std::get<std::int64_t>(value.v));
    case InputValue::Tag::Float: return float_repr(std::get<double>(value.v));
    case InputValue::Tag::Bool: return std::string(std::get<bool>(value.v) ? "true" : "false");
    // Other kinds of input have no text form here, and callers skip them.
    default: return std::nullopt;
  }
}

std::optional<NumberWithUnit> read_number_with_unit(std::string_view raw) {
  std::string text;
  const std::string_view trimmed = trim_white_space(raw);
  for (std::size_t pos = 0; pos < trimmed.size();) {
    const std::size_t width = utf8_width(trimmed, pos);
    // The typographic minus sign is three bytes long and becomes an ASCII "-", since the scan
    // below and the number parser work on ASCII signs.
    if (width == 3 && trimmed.substr(pos, 3) == "\xE2\x88\x92") {
      text += '-';
    } else {
      text += trimmed.substr(pos, width);
    }
    pos += width;
  }
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  const std::size_t mantissa = pos;
  bool digit = false;
  while (pos < text.size() && ((text[pos] >= '0' && text[pos] <= '9') || text[pos] == '.')) {
    // Remembers whether a digit was seen, so that "." or "-." alone is not taken for a number.
    digit = digit || text[pos] != '.';
    ++pos;
  }
  if (pos == mantissa || !digit) return std::nullopt;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    std::size_t e = pos + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    const std::size_t digits = e;
    while (e < text.size() && text[e] >= '0' && text[e] <= '9') ++e;
    // The "e" belongs to the number only when digits follow. "3e5" is read whole, while "2em"
    // stops after the 2 and leaves "em" as the unit.
    if (e > digits) pos = e;
  }
  const std::string number_text = text.substr(0, pos);
  // A decimal literal only: digits with at most one point, and an exponent.
  const std::size_t point = number_text.find('.');
  // The scan above lets several points through, so "1.2.3" is refused here.
  if (point != std::string::npos && number_text.find('.', point + 1) != std::string::npos) return std::nullopt;
  const std::optional<double> number = parse_float_text(number_text);
  if (!number || !std::isfinite(*number)) return std::nullopt;
  const std::string unit(trim_white_space(std::string_view(text).substr(pos)));
  // A rest that begins with an operator or a bracket means an expression such as "3*x" or "10^3",
  // not a unit. "5 m/s" passes, because only the first character is tested.
  if (!unit.empty() && std::string_view("(*+-/^").find(unit.front()) != std::string_view::npos) return std::nullopt;
  return NumberWithUnit{*number, unit};
}

std::optional<double> selected_number(const ComputedOutputs& outputs, const OutputSelector& selector) {
  const ComputedOutput* output = find_output(outputs, selector.name);
  if (output == nullptr) return std::nullopt;
  // Without an element the output itself must be a number; with one it must be an array long
  // enough to hold that index, which counts from 0.
  if (!selector.element) return json_finite(output->value);
  if (!output->value.is_array() || output->value.items().size() <= *selector.element) return std::nullopt;
  return json_finite(output->value.items()[*selector.element]);
}

std::string selector_label(const ComputedOutputs& outputs, const OutputSelector& selector) {
  const ComputedOutput* output = find_output(outputs, selector.name);
  const std::string& base = output != nullptr && !output->meaning.empty() ? output->meaning : selector.name;
  // Only the meaning or name is shortened; the entry number and the unit are added afterwards and
  // so are never cut off.
  std::string label = shorten_text(capitalize_first(base), 48);
  // Elements count from 0 inside and from 1 for the reader, so element 0 is shown as "entry 1".
  if (selector.element) label += ", entry " + std::to_string(*selector.element + 1);
  if (output != nullptr) label += unit_suffix(output->unit).empty() ? "" : " (" + output->unit + ")";
  return label;
}

std::string selector_name(const OutputSelector& selector) {
  if (!selector.element) return selector.name;
  return selector.name + "[" + std::to_string(*selector.element + 1) + "]";
}

// Falls back from the meaning to the name, and to the symbol itself when no output has that name.
std::string display_label(const ComputedOutputs& outputs, std::string_view symbol) {
  const ComputedOutput* output = find_output(outputs, symbol);
  if (output == nullptr) return std::string(symbol);
  return output->meaning.empty() ? output->name : output->meaning;
}

std::vector<std::string> row_value_texts(const std::vector<std::pair<std::string, std::optional<double>>>& rows) {
  std::vector<std::string> out;
  out.reserve(rows.size());
  for (const auto& [name, value] : rows) out.push_back(name + ": " + (value ? format_g(*value, 4) : "no answer"));
  return out;
}

// Works on a copy, so the caller's inputs stay as they were and one base can serve many rows. The
// value becomes text whatever its type was, and a name that is not among the inputs adds nothing.
NamedInputs inputs_with_text(const NamedInputs& inputs, std::string_view name, std::string_view text) {
  NamedInputs out = inputs;
  for (auto& [input_name, value] : out) {
    if (input_name == name) value = InputValue::str(std::string(text));
  }
  return out;
}

}  // namespace dwem
