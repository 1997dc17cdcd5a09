// Request inputs on their way into a procedure: the raw value a request gives
// (`InputValue`, read from JSON), its coercion to the input's declared type
// (`TypedValue`, or a failure message that begins with the input's symbol),
// the Python-style texts of raw values that messages quote, and the runtime
// value procedure code receives for a coerced input.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "json/json.h"
#include "pack/pack.h"  // InputSpec, and InputMap (symbol to TypedValue)
#include "py/value.h"
#include "base/same_text.h"

namespace dwem {

// One raw input value. Alternatives in tag order.
struct InputValue {
  enum class Tag : std::uint8_t { Null, Bool, Array, Object, Str, Int, Float };
  using Variant =
      std::variant<std::monostate, bool, JsonValue::Array, JsonValue::Object, std::string, std::int64_t, double>;
  Variant v;

  static InputValue null() { return {}; }
  static InputValue boolean(bool b) { return {Variant(std::in_place_index<1>, b)}; }
  static InputValue array(JsonValue::Array a) { return {Variant(std::in_place_index<2>, std::move(a))}; }
  static InputValue object(JsonValue::Object o) { return {Variant(std::in_place_index<3>, std::move(o))}; }
  static InputValue str(std::string s) { return {Variant(std::in_place_index<4>, std::move(s))}; }
  static InputValue integer(std::int64_t i) { return {Variant(std::in_place_index<5>, i)}; }
  static InputValue real(double d) { return {Variant(std::in_place_index<6>, d)}; }

  Tag tag() const { return static_cast<Tag>(v.index()); }
  bool operator==(const InputValue&) const = default;
};

// Named inputs in request order.
using NamedInputs = std::vector<std::pair<std::string, InputValue>>;

// One edge of an edges input: two trimmed, non-empty node names and an
// optional weight. Within one input every edge has a weight or none has.
struct Edge {
  std::string u;
  std::string v;
  std::optional<double> weight;
  bool operator==(const Edge&) const = default;
};

// One coerced input. Alternatives in tag order; coerce_input never makes a
// Number (the procedure-call path stores quantities and plain numbers so).
struct TypedValue {
  enum class Tag : std::uint8_t { Number, Integer, Text, Boolean, Vector, Matrix, Edges };
  using Matrix = std::vector<std::vector<double>>;  // rows of one length
  using Variant = std::variant<double, std::int64_t, std::string, bool, std::vector<double>, Matrix, std::vector<Edge>>;
  Variant v;

  static TypedValue number(double d) { return {Variant(std::in_place_index<0>, d)}; }
  static TypedValue integer(std::int64_t i) { return {Variant(std::in_place_index<1>, i)}; }
  static TypedValue text(std::string s) { return {Variant(std::in_place_index<2>, std::move(s))}; }
  static TypedValue boolean(bool b) { return {Variant(std::in_place_index<3>, b)}; }
  static TypedValue vector(std::vector<double> xs) { return {Variant(std::in_place_index<4>, std::move(xs))}; }
  static TypedValue matrix(Matrix rows) { return {Variant(std::in_place_index<5>, std::move(rows))}; }
  static TypedValue edges(std::vector<Edge> es) { return {Variant(std::in_place_index<6>, std::move(es))}; }

  Tag tag() const { return static_cast<Tag>(v.index()); }
  bool operator==(const TypedValue&) const = default;
};

// Input symbol to coerced value, in the order of first insertion. A request
// has a handful of inputs, so a linear search beats hashing and allocates
// nothing beyond the entries.
class InputMap {
 public:
  using value_type = std::pair<std::string, TypedValue>;
  using const_iterator = std::vector<value_type>::const_iterator;

  InputMap() = default;
  // A symbol given twice keeps its first value, as emplace does.
  InputMap(std::initializer_list<value_type> entries) {
    for (const value_type& entry : entries) emplace(entry.first, entry.second);
  }

  const_iterator find(std::string_view symbol) const {
    return std::find_if(entries_.begin(), entries_.end(), [&](const value_type& e) { return same_text(e.first, symbol); });
  }
  // The same, looking first at position `expected`; symbols are distinct, so
  // a match there is the only one.
  const_iterator find(std::string_view symbol, std::size_t expected) const {
    if (expected < entries_.size() && same_text(entries_[expected].first, symbol)) return entries_.begin() + expected;
    return find(symbol);
  }
  bool contains(std::string_view symbol) const { return find(symbol) != end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void reserve(std::size_t n) { entries_.reserve(n); }

  // Adds the entry unless the symbol is present; true when added.
  bool emplace(std::string_view symbol, TypedValue value) {
    if (contains(symbol)) return false;
    entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(symbol),
                          std::forward_as_tuple(std::move(value)));
    return true;
  }
  // Adds the entry, or replaces the value in place; true when added.
  bool insert_or_assign(std::string_view symbol, TypedValue value) {
    const auto found = find(symbol);
    if (found == entries_.end()) {
      entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(symbol),
                            std::forward_as_tuple(std::move(value)));
      return true;
    }
    entries_[static_cast<std::size_t>(found - entries_.begin())].second = std::move(value);
    return false;
  }

 private:
  std::vector<value_type> entries_;
};

// A refused input: the message (beginning with the symbol, without a final
// period), or none when the raw value (or a matrix row, or an edge) has no
// list form and the caller words the message itself.
struct CoerceFailure {
  std::optional<std::string> message;
  bool operator==(const CoerceFailure&) const = default;
};
using CoerceResult = std::variant<TypedValue, CoerceFailure>;

// A JSON value as a raw input: a number whose text reads as a signed 64-bit
// integer becomes Int, any other number Float (NaN when it does not read or is
// infinite); a string becomes Str; null, booleans, arrays and objects stay.
InputValue input_from_json(const JsonValue& json);

// The raw input of a JSON number text, as input_from_json makes it; `value`
// is the double the text reads as, when it is known already.
InputValue input_from_number_text(std::string_view text, std::optional<double> value = std::nullopt);

// A raw input as JSON: an Int as its digits, a Float as its shortest text
// (null when not finite), everything else as it stands.
JsonValue input_to_json(const InputValue& value);

// Coerces a raw value to the declared type of `spec` ("text", "edges",
// "vector", "matrix", "choice", "integer" or "boolean").
CoerceResult coerce_input(const InputSpec& spec, const InputValue& raw);

// Python-style texts for messages: a Str quoted ('abc'), an Int in decimal, a
// Float by float_repr, and JSON values as Python writes None, True, [1, 'a'],
// {'k': 2}.
std::string describe_input_value(const InputValue& raw);
std::string describe_json_value(const JsonValue& json);

// The runtime value procedure code receives: Number a float, Integer an int,
// Text a str, Boolean a bool, Vector a list of floats, Matrix a list of lists
// of floats, Edges a list of (u, v) or (u, v, weight) tuples. Never fails.
PyValue input_to_py(const TypedValue& typed);

}  // namespace dwem
