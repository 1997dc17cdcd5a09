// The builtins of procedure code and subscription. Lookups are linear scans
// with Python equality (nothing is hashed), strs are indexed and measured in
// code points, and number text follows Python's float() and int() rules.
#include "py/builtins.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "num/bigint.h"
#include "num/number_text.h"
#include "py/arith.h"
#include "py/compare.h"
#include "py/convert.h"
#include "py/math.h"
#include "py/mpf.h"
#include "py/regex/regex.h"
#include "py/symbolic_seam.h"
#include "py/text.h"
#include "base/text_search.h"
#include "base/utf8.h"

namespace dwem {

namespace {

// The position that `key` names among n items: a bool or int, counted from
// the end when negative; Index when it falls outside.
Result<std::size_t> sequence_index(const PyValue& key, std::size_t n) {
  DWEM_ASSIGN(std::int64_t i, py_to_i64(key));
  const auto size = static_cast<std::int64_t>(n);
  if (i < 0) i += size;
  if (i < 0 || i >= size) return PyError::index();
  return static_cast<std::size_t>(i);
}

template <class Container>
std::size_t count_items(Container& c) {
  ReadBorrow read(c.borrow);
  return c.items.size();
}

// int() of a finite or non-finite double, truncated toward zero.
PyResult int_of_float(double d) {
  if (std::isnan(d)) return PyError::value("cannot convert float NaN to integer");
  if (std::isinf(d)) return PyError::overflow();
  return float_to_int(std::trunc(d));
}

BigInt truncated(const BigRational& q) {
  BigInt r;
  mpz_tdiv_q(r.get_mpz_t(), q.get_num_mpz_t(), q.get_den_mpz_t());
  return r;
}

// int() of a text: base 10, white space around, one sign, single underscores
// between digits, at most 4300 digits.
PyResult int_of_text(const PyValue& x) {
  std::string_view digits = trim_white_space(x.as_str());
  std::string clean;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    if (digits.front() == '-') clean += '-';
    digits.remove_prefix(1);
  }
  if (!is_digit_run(digits)) {
    DWEM_ASSIGN(std::string text, py_repr_checked(x));
    return PyError::value("invalid literal for int() with base 10: " + text);
  }
  append_digits(clean, digits);
  const std::size_t count = clean.size() - (clean.front() == '-');
  if (count > kMaxIntDigits) {
    return PyError::value("Exceeds the limit (" + std::to_string(kMaxIntDigits) +
                          " digits) for integer string conversion: value has " + std::to_string(count) +
                          " digits; use sys.set_int_max_str_digits() to increase the limit");
  }
  return py_int_from_big_checked(*bigint_from_decimal(clean));
}

// int() of an Expr: a rational truncates exactly, as a Fraction does; any
// other expression through its float value.
PyResult int_of_expr(const PyValue& x) {
  if (std::optional<BigRational> q = symbolic_services().expr_rational(x)) return py_int_from_big(truncated(*q));
  DWEM_ASSIGN(const double d, py_as_float(x));
  return int_of_float(d);
}

// abs() of a complex: infinity wins over NaN; a finite pair whose norm
// overflows is Overflow.
PyResult complex_abs(double re, double im) {
  if (std::isinf(re) || std::isinf(im)) return py_float_new(std::numeric_limits<double>::infinity());
  if (std::isnan(re) || std::isnan(im)) return py_float_new(std::numeric_limits<double>::quiet_NaN());
  const double parts[] = {std::fabs(re), std::fabs(im)};
  const double r = vector_norm(parts, std::max(parts[0], parts[1]), false);
  if (std::isinf(r)) return PyError::overflow();
  return py_float_new(r);
}

bool is_integer_kind(const PyValue& v) { return v.is(Kind::Bool) || v.is_integer(); }
bool is_float_summable(const PyValue& v) {
  return is_integer_kind(v) || v.is(Kind::Float) || v.is(Kind::Mpf);
}

// The float phase of sum(): Neumaier's compensated summation, as Python does it.
PyResult float_sum(const PyValue& start, std::span<const PyValue> items) {
  DWEM_ASSIGN(double f, py_as_float(start));
  double comp = 0.0;
  for (const PyValue& item : items) {
    DWEM_ASSIGN(const double h, py_as_float(item));
    const double l = f + h;
    comp += std::fabs(f) >= std::fabs(h) ? (f - l) + h : (h - l) + f;
    f = l;
  }
  return py_float_new(std::isfinite(comp) && comp != 0.0 ? f + comp : f);
}

// The Key error of a missing str key, out of line so that a lookup that
// finds its key stays small.
[[gnu::cold, gnu::noinline]] PyError missing_text_key(std::string_view text) { return PyError::key(str_repr(text)); }

}  // namespace

PyResult py_getitem(const PyValue& x, const PyValue& k) {
  switch (x.kind()) {
    case Kind::Str: {
      const std::string_view s = x.as_str();
      DWEM_ASSIGN(std::size_t i, sequence_index(k, utf8_length(s)));
      std::size_t pos = 0;
      for (; i > 0; --i) pos += utf8_width(s, pos);
      return py_str_new(s.substr(pos, utf8_width(s, pos)));
    }
    case Kind::List: {
      auto& list = x.payload<ListObject>();
      ReadBorrow read(list.borrow);
      DWEM_ASSIGN(const std::size_t i, sequence_index(k, list.items.size()));
      return list.items[i];
    }
    case Kind::Tuple: {
      const auto& items = x.payload<TupleObject>().items;
      DWEM_ASSIGN(const std::size_t i, sequence_index(k, items.size()));
      return items[i];
    }
    case Kind::Dict: {
      auto& dict = x.payload<DictObject>();
      ReadBorrow read(dict.borrow);
      if (auto at = dict_key_position(dict, k)) return dict.items[*at].second;
      DWEM_ASSIGN(std::string text, py_repr_checked(k));
      return PyError::key(std::move(text));
    }
    case Kind::Match: return re_match_group(x, k);
    default: return PyError::type("object is not subscriptable");
  }
}

PyResult py_getitem_text(const PyValue& x, std::string_view k) {
  if (!x.is(Kind::Dict)) return py_getitem(x, py_str_new(k));
  auto& dict = x.payload<DictObject>();
  ReadBorrow read(dict.borrow);
  if (auto at = dict_text_position(dict.items, k)) return dict.items[*at].second;
  return missing_text_key(k);
}

Status py_setitem(const PyValue& x, const PyValue& k, PyValue v) {
  switch (x.kind()) {
    case Kind::List: {
      auto& list = x.payload<ListObject>();
      DWEM_ASSIGN(const std::size_t i, sequence_index(k, count_items(list)));
      WriteBorrow write(list.borrow);
      list.items[i] = std::move(v);
      return {};
    }
    case Kind::Dict: {
      auto& dict = x.payload<DictObject>();
      WriteBorrow write(dict.borrow);
      // The stored key and the pair's position stay.
      if (auto at = dict_key_position(dict, k)) {
        dict.items[*at].second = std::move(v);
      } else {
        dict.items.emplace_back(k, std::move(v));
      }
      return {};
    }
    default: return PyError::type("object does not support item assignment");
  }
}

PyResult py_float(const PyValue& x) {
  if (x.is(Kind::Str)) {
    if (auto d = parse_float_text(x.as_str())) return py_float_new(*d);
    DWEM_ASSIGN(std::string text, py_repr_checked(x));
    return PyError::value("could not convert string to float: " + text);
  }
  DWEM_ASSIGN(const double d, py_as_float(x));
  return py_float_new(d);
}

PyResult py_int(const PyValue& x) {
  switch (x.kind()) {
    case Kind::Bool: return py_int_new(x.as_bool());
    case Kind::Int:
    case Kind::BigInt: return x;
    case Kind::Float: return int_of_float(x.as_float());
    case Kind::Fraction: return py_int_from_big(truncated(x.as_fraction()));
    case Kind::Str: return int_of_text(x);
    case Kind::Expr: return int_of_expr(x);
    case Kind::Mpf: {
      DWEM_ASSIGN(const double d, py_as_float(x));
      return int_of_float(d);
    }
    default: return PyError::type("unsupported operand for int");
  }
}

PyResult py_abs(const PyValue& x) {
  switch (x.kind()) {
    case Kind::Bool: return py_int_new(x.as_bool());
    case Kind::Int:
      // The magnitude of the smallest int needs a big int.
      if (x.as_int() == std::numeric_limits<std::int64_t>::min()) return py_int_from_big(-bigint_from_i64(x.as_int()));
      return py_int_new(x.as_int() < 0 ? -x.as_int() : x.as_int());
    case Kind::BigInt: return py_int_from_big(abs(x.as_bigint()));
    case Kind::Float: return py_float_new(std::fabs(x.as_float()));
    case Kind::Complex: return complex_abs(x.re(), x.im());
    case Kind::Fraction: return py_fraction_new(abs(x.as_fraction()));
    case Kind::Mpf: return mpf_abs(x);
    default: return PyError::type("unsupported operand for abs");
  }
}

PyResult py_len(const PyValue& x) {
  std::size_t n = 0;
  switch (x.kind()) {
    case Kind::Str: n = utf8_length(x.as_str()); break;
    case Kind::List: n = count_items(x.payload<ListObject>()); break;
    case Kind::Tuple: n = x.payload<TupleObject>().items.size(); break;
    case Kind::Dict: n = count_items(x.payload<DictObject>()); break;
    case Kind::Set: n = count_items(x.payload<SetObject>()); break;
    default: return PyError::type("object has no len()");
  }
  return py_int_new(static_cast<std::int64_t>(n));
}

PyResult py_sum(const PyValue& iterable, std::optional<PyValue> start) {
  PyValue total = start ? std::move(*start) : py_int_new(0);
  DWEM_ASSIGN(const std::vector<PyValue> items, py_iter_list(iterable));
  const std::span<const PyValue> all(items);
  std::size_t i = 0;
  // Exact while the total is an integer and the items are too (a bool total is not).
  for (; i < all.size() && total.is_integer() && is_integer_kind(all[i]); ++i) {
    DWEM_ASSIGN(total, py_add(total, all[i]));
  }
  const std::span<const PyValue> rest = all.subspan(i);
  if (rest.empty()) return total;
  if (is_float_summable(total) && std::all_of(rest.begin(), rest.end(), is_float_summable)) {
    return float_sum(total, rest);
  }
  for (const PyValue& item : rest) {
    DWEM_ASSIGN(total, py_add(total, item));
  }
  return total;
}

PyResult py_min_max(const PyValue& a, const PyValue& b, bool max) {
  DWEM_ASSIGN(const bool take_b, max ? py_lt(a, b) : py_lt(b, a));
  return take_b ? b : a;
}

Result<bool> py_in(const PyValue& c, const PyValue& x) {
  if (c.is(Kind::Str)) {
    if (!x.is(Kind::Str)) return PyError::type("a str is required");
    // Byte search in UTF-8 finds exactly the code-point substrings.
    return find_text(c.as_str(), x.as_str()) != std::string_view::npos;
  }
  if (c.is(Kind::Dict)) {
    auto& dict = c.payload<DictObject>();
    ReadBorrow read(dict.borrow);
    return dict_key_position(dict, x).has_value();
  }
  DWEM_ASSIGN(const std::vector<PyValue> items, py_iter_list(c));
  return std::any_of(items.begin(), items.end(), [&](const PyValue& item) { return py_eq(item, x); });
}

}  // namespace dwem
