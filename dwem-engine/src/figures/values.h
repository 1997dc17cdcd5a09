// What figures read of an answer and its request: computed values as JSON,
// the selectors that pick a number out of them, the labels and short texts
// made from them, the plain texts of request inputs, and the altered input
// sets that a re-solve is given. Pure functions that never fail: a value that
// does not fit gives none and the caller leaves its item out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "coerce/coerce.h"
#include "json/json.h"

namespace dwem {

// One computed value as the figures read it.
struct ComputedOutput {
  std::string name;
  std::string unit;     // SI unit text of its kind, empty when none
  std::string meaning;  // empty when none
  JsonValue value;
};
using ComputedOutputs = std::vector<ComputedOutput>;

// A whole computed output, or one element of a list output.
struct OutputSelector {
  std::string name;
  std::optional<std::size_t> element;  // 0-based index into a list output
  bool operator==(const OutputSelector&) const = default;
};

// A JSON number whose text reads as a finite double.
std::optional<double> json_finite(const JsonValue& value);
// Every item a finite number; an empty list gives an empty list.
std::optional<std::vector<double>> json_number_list(const JsonValue::Array& items);
// 1 to 40 rows of one length 1 to 40, every entry a finite number.
std::optional<std::vector<std::vector<double>>> json_number_matrix(const JsonValue& value);

// "yes"/"no" for a boolean, a text of at most 48 characters as it stands.
std::optional<std::string> short_value_text(const JsonValue& value);
std::optional<std::pair<double, double>> complex_value(const JsonValue& value);
std::string complex_text(double re, double im);
// "{name} = {value}{unit}" in the forms of a number, complex, list or short text.
std::optional<std::string> output_value_label(const ComputedOutput& output);

// A text as it stands, an integer's digits, a float's repr, true/false.
std::optional<std::string> input_value_text(const InputValue& value);

// A number followed by an optional unit: "47 mmHg", "-3.5e-2 L/s".
struct NumberWithUnit {
  double number = 0.0;
  std::string unit;
};
std::optional<NumberWithUnit> read_number_with_unit(std::string_view text);

std::optional<double> selected_number(const ComputedOutputs& outputs, const OutputSelector& selector);
std::string selector_label(const ComputedOutputs& outputs, const OutputSelector& selector);
// "Q", or "v[1]" for element 0 of v.
std::string selector_name(const OutputSelector& selector);
// The meaning of the first output of that name, else its name, else the symbol.
std::string display_label(const ComputedOutputs& outputs, std::string_view symbol);

// "{name}: {value}" per pair, "no answer" for an absent value.
std::vector<std::string> row_value_texts(const std::vector<std::pair<std::string, std::optional<double>>>& rows);

// A copy in which every input of that name holds the text.
NamedInputs inputs_with_text(const NamedInputs& inputs, std::string_view name, std::string_view text);

}  // namespace dwem
