// The conversion of SI inputs to working units, and an adapter's reading of
// its key's inputs. Each key's inputs, units and defaults come from its row of
// the key table, parsed once for the process into plain data; the values an
// adapter reads are made on the calling thread.
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "coerce/coerce.h"
#include "procedures.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"

namespace dwem {
namespace {

// The largest number of inputs a key has; a row with more fails to compile.
constexpr std::size_t kMaxInputs = 16;
static_assert(std::ranges::all_of(kKeyTable, [](const KeyRow& row) { return symbol_count(row.inputs) <= kMaxInputs; }));

// A default of the key table, as plain data: required (monostate), None, a
// float, an int or a str.
struct NoneDefault {};
using Fallback = std::variant<std::monostate, NoneDefault, double, std::int64_t, std::string>;

// The key table's check at compile time has accepted every literal, so the
// conversions cannot fail here.
Fallback parse_fallback(std::string_view text) {
  const char* end = text.data() + text.size();
  switch (fallback_form(text)) {
    case FallbackForm::Required: return std::monostate{};
    case FallbackForm::None: return NoneDefault{};
    case FallbackForm::Text: return std::string(text.substr(1, text.size() - 2));
    case FallbackForm::Int: {
      std::int64_t i = 0;
      if (const auto read = std::from_chars(text.data(), end, i); read.ptr == end && read.ec == std::errc()) return i;
      break;
    }
    case FallbackForm::Float: {
      double d = 0.0;
      if (const auto read = std::from_chars(text.data(), end, d); read.ptr == end && read.ec == std::errc()) return d;
      break;
    }
    case FallbackForm::Malformed: break;
  }
  abort_computation("the key table has a malformed default: " + std::string(text));
}

PyValue fallback_value(const Fallback& f) {
  switch (f.index()) {
    case 2: return py_float_new(std::get<double>(f));
    case 3: return py_int_new(std::get<std::int64_t>(f));
    case 4: return py_str_new(std::get<std::string>(f));
    default: return py_none();
  }
}

struct KeyInputs {
  std::vector<std::string_view> symbols;
  std::vector<const WorkingUnit*> units;  // null for an input taken as delivered
  std::vector<Fallback> fallbacks;
  std::vector<UnitSpecEntry> unit_spec;
};

// Every key's parsed row, built once for the process and then only read.
const std::vector<KeyInputs>& key_inputs() {
  static const std::vector<KeyInputs> table = [] {
    std::vector<KeyInputs> t(kKeyCount);
    for (std::size_t k = 0; k < kKeyCount; ++k) {
      const std::string_view row = kKeyTable[k].inputs;
      for (std::size_t i = 0, n = symbol_count(row); i < n; ++i) {
        const InputRule rule = input_rule(row, i);
        const WorkingUnit* unit = rule.unit.empty() || rule.unit == kTakenInSi ? nullptr : find_working_unit(rule.unit);
        t[k].symbols.push_back(rule.symbol);
        t[k].units.push_back(unit);
        t[k].fallbacks.push_back(parse_fallback(rule.fallback));
        if (unit != nullptr) t[k].unit_spec.push_back({rule.symbol, *unit});
      }
    }
    return t;
  }();
  return table;
}

// Exactly two items of an iterable, else the Value error `message`.
Result<std::pair<PyValue, PyValue>> unpack_pair(const PyValue& item, const char* message) {
  Result<std::vector<PyValue>> parts = py_iter_list(item);
  if (!parts.ok() || parts->size() != 2) return PyError::value(message);
  return std::pair{std::move((*parts)[0]), std::move((*parts)[1])};
}

// A new dict filled as dict(kwargs) fills it.
PyResult dict_copy(const PyValue& kwargs) {
  if (kwargs.is(Kind::Dict)) {
    auto& dict = kwargs.payload<DictObject>();
    ReadBorrow borrow(dict.borrow);
    return py_dict_new(dict.items);
  }
  DWEM_ASSIGN(std::vector<PyValue> elements, py_iter_list(kwargs));
  PyValue out = py_dict_new({});
  for (const PyValue& element : elements) {
    DWEM_ASSIGN(auto pair, unpack_pair(element, "dictionary update sequence element has the wrong length"));
    DWEM_TRY(py_setitem(out, pair.first, std::move(pair.second)));
  }
  return out;
}

// None, bools and strs keep their value through the conversion.
bool converts(const PyValue& v) { return !v.is(Kind::None) && !v.is(Kind::Bool) && !v.is(Kind::Str); }

PyResult to_working_value(const PyValue& si, const WorkingUnit& unit) {
  DWEM_ASSIGN(const PyValue shifted, py_sub(si, py_float_new(unit.offset)));
  return py_truediv(shifted, py_float_new(unit.scale));
}

// The dict path below on the keyword dict of `inputs`, read from the typed
// values themselves: each present input made a runtime value and converted
// in row order, then the defaults and the Key error of the first missing
// required input.
Status read_typed_inputs(const KeyInputs& k, const InputMap& inputs, std::span<PyValue> out) {
  const std::size_t n = k.symbols.size();
  std::array<bool, kMaxInputs> present{};
  // Requests mostly give their inputs in row order.
  std::size_t expected = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto found = inputs.find(k.symbols[i], expected);
    if (found == inputs.end()) continue;
    present[i] = true;
    expected = static_cast<std::size_t>(found - inputs.begin()) + 1;
    out[i] = input_to_py(found->second);
    if (k.units[i] == nullptr || !converts(out[i])) continue;
    DWEM_ASSIGN(out[i], to_working_value(out[i], *k.units[i]));
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (present[i]) continue;
    if (k.fallbacks[i].index() == 0) return py_getitem_text(py_dict_new({}), k.symbols[i]).error();  // the Key error
    out[i] = fallback_value(k.fallbacks[i]);
  }
  return {};
}

}  // namespace

PyResult to_working_units(UnitSpec units, const PyValue& kwargs) {
  DWEM_ASSIGN(PyValue out, dict_copy(kwargs));
  auto& dict = out.payload<DictObject>();
  for (const UnitSpecEntry& entry : units) {
    const std::optional<std::size_t> at = dict_text_position(dict.items, entry.symbol);
    if (!at || !converts(dict.items[*at].second)) continue;
    DWEM_ASSIGN(PyValue working, to_working_value(dict.items[*at].second, entry.unit));
    WriteBorrow borrow(dict.borrow);
    dict.items[*at].second = std::move(working);
  }
  return out;
}

UnitSpec key_unit_spec(std::size_t key) { return key_inputs().at(key).unit_spec; }

Status read_key_inputs(std::size_t key, const AdapterInputs& inputs, std::span<PyValue> out) {
  const KeyInputs& k = key_inputs().at(key);
  const std::size_t n = k.symbols.size();
  if (out.size() != n) abort_computation("an adapter reads a number of inputs its key does not have");
  if (inputs.typed() != nullptr) return read_typed_inputs(k, *inputs.typed(), out);
  const PyValue& kwargs = *inputs.kwargs();

  if (!kwargs.is(Kind::Dict)) {  // anything else is read as dict(kwargs), through the one path below
    DWEM_ASSIGN(const PyValue copy, dict_copy(kwargs));
    return read_key_inputs(key, copy, out);
  }
  auto& dict = kwargs.payload<DictObject>();
  ReadBorrow borrow(dict.borrow);  // held throughout: arithmetic on the values never reaches a dict
  // The conversions first, in row order, as to_working_units makes them; the
  // symbols of a row are distinct, so each converted value has its own slot.
  std::array<std::optional<std::size_t>, kMaxInputs> at;
  std::array<bool, kMaxInputs> converted{};
  // The engine's dict holds the inputs the request gave in row order, so the
  // next symbol found mostly stands right after the last one found.
  std::size_t expected = 0;
  for (std::size_t i = 0; i < n; ++i) {
    at[i] = dict_text_position(dict.items, k.symbols[i], expected);
    if (at[i]) expected = *at[i] + 1;
    if (!at[i] || k.units[i] == nullptr || !converts(dict.items[*at[i]].second)) continue;
    DWEM_ASSIGN(out[i], to_working_value(dict.items[*at[i]].second, *k.units[i]));
    converted[i] = true;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (converted[i]) continue;
    if (at[i]) {
      out[i] = dict.items[*at[i]].second;
    } else if (k.fallbacks[i].index() != 0) {
      out[i] = fallback_value(k.fallbacks[i]);
    } else {
      return py_getitem_text(kwargs, k.symbols[i]).error();  // the Key error: the copy lacks what kwargs lacks
    }
  }
  return {};
}

}  // namespace dwem
