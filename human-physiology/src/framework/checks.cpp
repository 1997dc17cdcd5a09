// The routines every procedure shares: the input checks with their fixed
// rejection sentences, the conversion of SI inputs to working units, and the
// 12-digit cleaning of outputs. Each step is the runtime's own operation
// (comparison, subtraction, division, format(), float()), so a procedure's
// results and the work it charges are those of its Python definition.
#include <charconv>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "procedures.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/math.h"

namespace dwem {
namespace {

PyError rejection(std::string_view name, std::string_view ending) {
  std::string message(name);
  message += ending;
  return PyError::value(std::move(message));
}

// The int literals 0 and 1 of the range tests.
PyValue int_zero() { return py_int_new(0); }
PyValue int_one() { return py_int_new(1); }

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

// The value under the str key `symbol`, as dict.get finds it (a str key equals
// only a str of the same text).
PyValue* find_symbol(DictObject& dict, std::string_view symbol) {
  for (auto& [key, value] : dict.items)
    if (key.is(Kind::Str) && key.as_str() == symbol) return &value;
  return nullptr;
}

}  // namespace

PyResult to_working_units(UnitSpec units, const PyValue& kwargs) {
  DWEM_ASSIGN(PyValue out, dict_copy(kwargs));
  auto& dict = out.payload<DictObject>();
  for (const UnitSpecEntry& entry : units) {
    PyValue* slot = find_symbol(dict, entry.symbol);
    if (slot == nullptr) continue;
    Kind kind = slot->kind();
    if (kind == Kind::None || kind == Kind::Bool || kind == Kind::Str) continue;
    DWEM_ASSIGN(PyValue shifted, py_sub(*slot, py_float_new(entry.unit.offset)));
    DWEM_ASSIGN(PyValue working, py_truediv(shifted, py_float_new(entry.unit.scale)));
    WriteBorrow borrow(dict.borrow);
    *slot = std::move(working);
  }
  return out;
}

PyResult check_finite(const PyValue& x, std::string_view name) {
  switch (x.kind()) {
    case Kind::Int:
    case Kind::BigInt:
    case Kind::Float:
      break;
    default:  // bool, and every kind that is not a real number
      return rejection(name, " must be a finite number");
  }
  // A float answers directly; ints go through math.isfinite, which refuses
  // one too large for a float.
  if (x.is(Kind::Float)) {
    if (!std::isfinite(x.as_float())) return rejection(name, " must be a finite number");
    return x;
  }
  DWEM_ASSIGN(PyValue finite, math_call("isfinite", x));
  if (!py_truthy(finite)) return rejection(name, " must be a finite number");
  return py_float(x);
}

PyResult check_positive(const PyValue& x, std::string_view name) {
  DWEM_ASSIGN(PyValue v, check_finite(x, name));
  DWEM_ASSIGN(bool positive, py_lt(int_zero(), v));
  if (!positive) return rejection(name, " must be positive");
  return v;
}

PyResult check_nonnegative(const PyValue& x, std::string_view name) {
  DWEM_ASSIGN(PyValue v, check_finite(x, name));
  DWEM_ASSIGN(bool nonnegative, py_le(int_zero(), v));
  if (!nonnegative) return rejection(name, " must be zero or positive");
  return v;
}

PyResult check_fraction(const PyValue& x, std::string_view name, bool open_at_0, bool open_at_1) {
  DWEM_ASSIGN(PyValue v, check_finite(x, name));
  DWEM_ASSIGN(bool inside, open_at_0 ? py_lt(int_zero(), v) : py_le(int_zero(), v));
  if (inside) {
    DWEM_ASSIGN(inside, open_at_1 ? py_lt(v, int_one()) : py_le(v, int_one()));
  }
  if (!inside) return rejection(name, " must be a fraction between 0 and 1");
  return v;
}

Status require(const PyValue& condition, std::string_view message) { return require(py_truthy(condition), message); }

Status require(bool condition, std::string_view message) {
  if (condition) return {};
  return PyError::value(std::string(message));
}

Result<bool> is_female(const PyValue& sex) {
  // `sex in ("female", "male")`: a str equals only a str of the same text.
  std::string_view text = sex.is(Kind::Str) ? sex.as_str() : std::string_view();
  if (!sex.is(Kind::Str) || (text != "female" && text != "male")) return PyError::value("sex must be female or male");
  return text == "female";
}

PyResult clean_outputs(const PyValue& value) {
  switch (value.kind()) {
    case Kind::Float: {
      // float(format(x, ".12g")): x rounded once to 12 significant digits and
      // read back; the exponent form gives the same digits without a str.
      const double x = value.as_float();
      if (!std::isfinite(x)) return value;
      char digits[32];
      const auto written = std::to_chars(digits, digits + sizeof digits, x, std::chars_format::scientific, 11);
      double rounded = 0.0;
      std::from_chars(digits, written.ptr, rounded);
      return py_float_new(rounded + 0.0);  // -0.0 becomes 0.0
    }
    case Kind::List:
    case Kind::Tuple: {
      DWEM_ASSIGN(std::vector<PyValue> items, py_iter_list(value));
      std::vector<PyValue> cleaned;
      cleaned.reserve(items.size());
      for (const PyValue& item : items) {
        DWEM_ASSIGN(PyValue c, clean_outputs(item));
        cleaned.push_back(std::move(c));
      }
      return py_list_new(std::move(cleaned));
    }
    case Kind::Dict: {
      std::vector<std::pair<PyValue, PyValue>> entries;
      {
        auto& dict = value.payload<DictObject>();
        ReadBorrow read(dict.borrow);
        entries = dict.items;
      }
      for (auto& entry : entries) {
        DWEM_ASSIGN(entry.second, clean_outputs(entry.second));
      }
      return py_dict_new(std::move(entries));
    }
    default:  // None, bool, the integers and str, and kinds that are not rounded
      return value;
  }
}

}  // namespace dwem
