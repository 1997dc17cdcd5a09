// The small building blocks that procedure code of every topic is written
// with: reading the key's inputs, the result dict, and chained comparisons.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/key_table.h"
#include "procedures.h"
#include "py/builtins.h"
#include "py/methods.h"
#include "py/value.h"

namespace dwem {

// A capability key as a template argument: working_inputs<"hp_bmi">.
template <std::size_t N>
struct KeyName {
  char text[N];
  consteval KeyName(const char (&key)[N]) { std::copy_n(key, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// The row of a key of the table; a key the table lacks fails to compile.
template <KeyName Key>
inline constexpr std::size_t kKeyRow = [] {
  constexpr std::size_t index = key_index(Key.view());
  static_assert(index < kKeyCount, "not a key of the key table");
  return index;
}();

// The key's inputs in row order, in working units, with the defaults of its
// row for the inputs the request lacks: what every adapter reads first.
template <KeyName Key>
Result<std::array<PyValue, symbol_count(kKeyTable[kKeyRow<Key>].inputs)>> working_inputs(const AdapterInputs& kwargs) {
  std::array<PyValue, symbol_count(kKeyTable[kKeyRow<Key>].inputs)> values;
  DWEM_TRY(read_key_inputs(kKeyRow<Key>, kwargs, values));
  return values;
}

// An adapter that calls its body with the key's working inputs, one parameter
// per input in row order.
template <KeyName Key, class... Params>
PyResult call_body(PyResult (*body)(const Params&...), const AdapterInputs& kwargs) {
  static_assert(sizeof...(Params) == symbol_count(kKeyTable[kKeyRow<Key>].inputs),
                "the body takes one parameter per input of its key");
  // Read in place: no Result of the array to move out of.
  std::array<PyValue, sizeof...(Params)> values;
  DWEM_TRY(read_key_inputs(kKeyRow<Key>, kwargs, values));
  return std::apply(body, values);
}

// One entry of a result dict: the output's symbol and its value, which the
// entry refers to rather than copies.
struct ResultEntry {
  std::string_view symbol;
  const PyValue& value;
};

// The result dict, keys in the given order.
inline PyValue result_dict(std::initializer_list<ResultEntry> entries) {
  std::vector<std::pair<PyValue, PyValue>> pairs;
  pairs.reserve(entries.size());
  for (const ResultEntry& entry : entries) pairs.emplace_back(py_str_shared(entry.symbol), entry.value);
  return py_dict_new(std::move(pairs));
}

// clean_outputs(result_dict(entries)), as every procedure returns its result,
// without the intermediate dict.
inline PyResult cleaned(std::initializer_list<ResultEntry> entries) {
  std::vector<std::pair<PyValue, PyValue>> pairs;
  pairs.reserve(entries.size());
  for (const ResultEntry& entry : entries) {
    DWEM_ASSIGN(PyValue clean, clean_outputs(entry.value));
    pairs.emplace_back(py_str_shared(entry.symbol), std::move(clean));
  }
  return py_dict_new(std::move(pairs));
}

// One comparison of a condition: op(a, b) with op py_lt or py_le, operands evaluated already.
struct Comparison {
  Result<bool> (*op)(const PyValue&, const PyValue&);
  PyValue a;
  PyValue b;
};

// Python's `c1 and c2 and ...` (a chained comparison included): the first
// comparison that fails decides, and the later ones are not made.
inline Result<bool> all_hold(std::initializer_list<Comparison> comparisons) {
  for (const Comparison& c : comparisons) {
    DWEM_ASSIGN(const bool holds, c.op(c.a, c.b));
    if (!holds) return false;
  }
  return true;
}

}  // namespace dwem
