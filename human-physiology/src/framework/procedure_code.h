// The small building blocks that procedure code of every topic is written
// with: reading the keyword dict, the result dict, and chained comparisons.
#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "procedures.h"
#include "py/builtins.h"
#include "py/methods.h"
#include "py/value.h"

namespace dwem {

// kw[symbol]: a missing required input is a Key error (no answer, not a rejection).
inline PyResult kw_item(const PyValue& kw, std::string_view symbol) { return py_getitem_text(kw, symbol); }

// kw.get(symbol, fallback), how an adapter supplies an optional input's default.
inline PyResult kw_get(const PyValue& kw, std::string_view symbol, PyValue fallback) {
  const PyValue args[] = {py_str_shared(symbol), std::move(fallback)};
  return py_call_method(kw, "get", args);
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
