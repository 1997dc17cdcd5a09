// Construction, truth value, index conversion and iteration of runtime values.
#include "py/value.h"

#include "num/bigint.h"
#include "py/mpf.h"
#include "py/text.h"
#include "py/utf8.h"
#include "sym/seam.h"

namespace dwem {

std::string_view type_name(Kind kind) {
  static constexpr std::string_view kNames[kKindCount] = {
      "NoneType", "bool", "int",      "int",        "float",    "complex", "Fraction", "str",  "list",
      "tuple",    "dict", "set",      "function",   "re.Pattern", "re.Match", "Expr",  "Poly", "mpf",
  };
  return kNames[static_cast<int>(kind)];
}

const char* error_kind_name(ErrorKind kind) {
  static constexpr const char* kNames[] = {"Value", "ZeroDivision", "Overflow", "Type",
                                           "Key",   "Index",        "Unsupported", "Other"};
  return kNames[static_cast<int>(kind)];
}

std::string PyError::diagnostic() const {
  std::string out = error_kind_name(kind);
  if (kind == ErrorKind::ZeroDivision || kind == ErrorKind::Overflow || kind == ErrorKind::Index) return out;
  out += '(';
  out += '"';
  for (char ch : message()) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += "\")";
  return out;
}

Status work_limit_reached() {
  t_work_meter.tripped = true;
  return PyError::unsupported("work limit");
}

PyValue py_int_from_big(const BigInt& i) {
  if (auto small = bigint_to_i64(i)) return PyValue::integer(*small);
  return PyValue::adopt(Kind::BigInt, new BigIntObject(i));
}

PyValue py_fraction_new(BigRational q) { return PyValue::adopt(Kind::Fraction, new FractionObject(std::move(q))); }
PyValue py_str_new(std::string_view text) { return PyValue::adopt(Kind::Str, new StrObject(text)); }
PyValue py_list_new(std::vector<PyValue> items) { return PyValue::adopt(Kind::List, new ListObject(std::move(items))); }
PyValue py_tuple_new(std::vector<PyValue> items) {
  return PyValue::adopt(Kind::Tuple, new TupleObject(std::move(items)));
}
PyValue py_dict_new(std::vector<std::pair<PyValue, PyValue>> pairs) {
  return PyValue::adopt(Kind::Dict, new DictObject(std::move(pairs)));
}
PyValue py_set_new(std::vector<PyValue> items) { return PyValue::adopt(Kind::Set, new SetObject(std::move(items))); }
PyValue py_function_new(PyFunction f) { return PyValue::adopt(Kind::Function, new FunctionObject(std::move(f))); }

PyValue py_float_list_new(std::span<const double> items) {
  std::vector<PyValue> values;
  values.reserve(items.size());
  for (double d : items) values.push_back(py_float_new(d));
  return py_list_new(std::move(values));
}

namespace {
template <class T>
bool has_items(T& container) {
  ReadBorrow read(container.borrow);
  return !container.items.empty();
}
}  // namespace

bool py_truthy(const PyValue& v) {
  switch (v.kind()) {
    case Kind::None: return false;
    case Kind::Bool: return v.as_bool();
    case Kind::Int: return v.as_int() != 0;
    case Kind::BigInt: return true;
    case Kind::Float: return v.as_float() != 0.0;
    case Kind::Complex: return v.re() != 0.0 || v.im() != 0.0;
    case Kind::Fraction: return v.as_fraction() != 0;
    case Kind::Str: return !v.as_str().empty();
    case Kind::List: return has_items(v.payload<ListObject>());
    case Kind::Tuple: return !v.payload<TupleObject>().items.empty();
    case Kind::Dict: return has_items(v.payload<DictObject>());
    case Kind::Set: return has_items(v.payload<SetObject>());
    case Kind::Function:
    case Kind::Pattern:
    case Kind::Match: return true;
    case Kind::Expr: return expr_truthy(v);
    case Kind::Poly: return poly_truthy(v);
    case Kind::Mpf: return mpf_truthy(v.payload<MpfObject>());
  }
  return true;
}

Result<std::int64_t> py_to_i64(const PyValue& v) {
  switch (v.kind()) {
    case Kind::Bool: return std::int64_t{v.as_bool()};
    case Kind::Int: return v.as_int();
    case Kind::BigInt: return PyError::unsupported("an integer beyond 64 bits");
    default: return PyError::type("an integer is required");
  }
}

Result<std::vector<PyValue>> py_iter_list(const PyValue& v) {
  switch (v.kind()) {
    case Kind::Str: {
      std::string_view s = v.as_str();
      std::vector<PyValue> chars;
      chars.reserve(s.size());
      for (std::size_t i = 0; i < s.size();) {
        std::size_t n = utf8_width(s, i);
        chars.push_back(py_str_new(s.substr(i, n)));
        i += n;
      }
      return chars;
    }
    case Kind::List: {
      auto& list = v.payload<ListObject>();
      ReadBorrow read(list.borrow);
      return std::vector<PyValue>(list.items);
    }
    case Kind::Tuple: return std::vector<PyValue>(v.payload<TupleObject>().items);
    case Kind::Dict: {
      auto& dict = v.payload<DictObject>();
      ReadBorrow read(dict.borrow);
      std::vector<PyValue> keys;
      keys.reserve(dict.items.size());
      for (const auto& [key, value] : dict.items) keys.push_back(key);
      return keys;
    }
    case Kind::Set: {
      auto& set = v.payload<SetObject>();
      ReadBorrow read(set.borrow);
      return std::vector<PyValue>(set.items);
    }
    default: return PyError::type("object is not iterable");
  }
}

Result<PyIter> py_iter(const PyValue& v) {
  PyIter it;
  if (v.is(Kind::List)) {
    it.list_ = v;
    return it;
  }
  DWEM_ASSIGN(it.items_, py_iter_list(v));
  return it;
}

std::optional<PyValue> PyIter::next() {
  if (list_.is(Kind::List)) {
    auto& list = list_.payload<ListObject>();
    ReadBorrow read(list.borrow);
    if (pos_ >= list.items.size()) return std::nullopt;
    return list.items[pos_++];
  }
  if (pos_ >= items_.size()) return std::nullopt;
  return std::move(items_[pos_++]);
}

Result<std::optional<std::vector<PyValue>>> py_iter_list_each_next(std::span<const PyValue> values,
                                                                   std::size_t& position) {
  if (position >= values.size()) return std::optional<std::vector<PyValue>>();
  auto items = py_iter_list(values[position]);
  if (!items.ok()) {
    position = values.size();
    return std::move(items).error();
  }
  ++position;
  return std::optional<std::vector<PyValue>>(std::move(items).value());
}

}  // namespace dwem
