#include "py/convert.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "num/bigint.h"
#include "py/fraction.h"
#include "py/mpf.h"
#include "py/text.h"
#include "py/symbolic_seam.h"

namespace dwem {

Result<double> py_as_float(const PyValue& v) {
  switch (v.kind()) {
    case Kind::Bool: return v.as_bool() ? 1.0 : 0.0;
    case Kind::Int: return static_cast<double>(v.as_int());  // the hardware rounds to nearest, ties to even
    case Kind::BigInt: return bigint_to_double(v.as_bigint());
    case Kind::Float: return v.as_float();
    case Kind::Fraction: {
      const BigRational& q = v.as_fraction();
      auto d = ratio_to_double(q);
      if (d.ok()) return d;
      // Beyond the double range a ratio is an infinity, not an error.
      return q < 0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    case Kind::Mpf: return bigfloat_to_f64(v.payload<MpfObject>().value);
    case Kind::Expr: return symbolic_services().as_float(v);
    default: return PyError::type("a number is required");
  }
}

std::optional<std::pair<double, double>> py_as_complex(const PyValue& v) {
  if (v.is(Kind::Complex)) return std::pair{v.re(), v.im()};
  auto d = py_as_float(v);
  if (!d.ok()) return std::nullopt;
  return std::pair{*d, 0.0};
}

Result<PyValue> py_int_from_big_checked(const BigInt& i) {
  if (bigint_bit_length(i) > kMaxIntBits) return PyError::unsupported("an integer beyond 64 bits");
  return py_int_from_big(i);
}

Result<PyValue> float_to_int(double x) {
  if (!std::isfinite(x)) return PyError::unsupported("an integer beyond 64 bits");
  if (std::fabs(x) < 9.2e18) return py_int_new(static_cast<std::int64_t>(x));
  auto ratio = float_to_ratio(x);  // integral, so the denominator is 1
  return py_int_from_big(ratio->get_num());
}

std::optional<BigRational> exact_rational_of(const PyValue& v) {
  switch (v.kind()) {
    case Kind::Bool: return BigRational(v.as_bool() ? 1 : 0);
    case Kind::Int: return BigRational(bigint_from_i64(v.as_int()));
    case Kind::BigInt: return BigRational(v.as_bigint());
    case Kind::Fraction: return v.as_fraction();
    default: return std::nullopt;
  }
}

namespace {

// The conversion of one value, counting the bytes of the tree it builds: a
// node for each value and the JSON text of every string and key (a control
// character is written as six bytes). A value shared many times inside its
// container (the same long str in every item) is copied each time, so the
// count stops the conversion as soon as it passes the size bound. A container
// met again inside itself is refused as Python's json refuses it, and a tree
// past the nesting limit with the recursion error.
class JsonBuilder {
 public:
  Result<JsonValue> convert(const PyValue& v) {
    // Every value is a node and every str's text is copied: refused at once
    // when the strs alone pass the bound.
    if (least_text_bytes(v) > kMaxBuiltBytes) return too_large();
    JsonValue out = value(v);
    if (failure_) return std::move(*failure_);
    return out;
  }

 private:
  // Records the first failure; false, so that callers stop.
  bool fail(PyError error) {
    if (!failure_) failure_ = std::move(error);
    return false;
  }

  bool charge(std::size_t text_bytes) {
    const std::size_t bytes = sizeof(JsonValue) + text_bytes;
    if (failure_) return false;
    if (bytes > kMaxBuiltBytes - used_) return fail(too_large());
    used_ += bytes;
    return true;
  }

  // The containers being converted: a container met again inside itself
  // fails, as does one nested past the limit. Leaves the container open
  // when it gives true; close() ends it.
  bool open(const PyValue& v, const NestingGuard& guard) {
    if (std::find(open_.begin(), open_.end(), v.object()) != open_.end())
      return fail(PyError::value("Circular reference detected"));
    if (guard.too_deep()) return fail(recursion_error(" while encoding a JSON object"));
    open_.push_back(v.object());
    return true;
  }
  void close() { open_.pop_back(); }

  JsonValue container(const PyValue& v, const std::vector<PyValue>& items) {
    const NestingGuard guard;
    if (!open(v, guard)) return JsonValue::null();
    JsonValue::Array out;
    out.reserve(items.size());
    for (const PyValue& item : items) {
      out.push_back(value(item));
      if (failure_) break;
    }
    close();
    return JsonValue::array(std::move(out));
  }

  // Keys are the str of the dict keys; a key whose text repeats takes the later
  // value in the earlier position.
  JsonValue container(const PyValue& v, const std::vector<std::pair<PyValue, PyValue>>& pairs) {
    const NestingGuard guard;
    if (!open(v, guard)) return JsonValue::null();
    JsonValue out = JsonValue::object();
    for (const auto& [key, item] : pairs) {
      auto text = py_str_checked(key);
      if (!text.ok()) {
        fail(std::move(text).error());
        break;
      }
      if (!charge(json_string_size(*text))) break;
      if (JsonValue* seen = out.find(*text)) {
        *seen = value(item);
      } else {
        out.add(std::move(text).value(), value(item));
      }
      if (failure_) break;
    }
    close();
    return out;
  }

  JsonValue value(const PyValue& v) {
    if (!charge(v.is(Kind::Str) ? json_string_size(v.as_str()) : 0)) return JsonValue::null();
    switch (v.kind()) {
      case Kind::None: return JsonValue::null();
      case Kind::Bool: return JsonValue::boolean(v.as_bool());
      case Kind::Int: return JsonValue::integer(v.as_int());
      case Kind::BigInt: {
        auto digits = bigint_to_decimal(v.as_bigint());
        if (!digits.ok()) return JsonValue::null();
        return *JsonValue::from_number_text(*digits);
      }
      case Kind::Float: return JsonValue::number(v.as_float());
      case Kind::Complex: {
        JsonValue out = JsonValue::object();
        out.add("re", JsonValue::number(v.re()));
        out.add("im", JsonValue::number(v.im()));
        return out;
      }
      case Kind::Fraction:
      case Kind::Mpf: return JsonValue::number(*py_as_float(v));
      case Kind::Str: return JsonValue::string(std::string(v.as_str()));
      case Kind::List:
      case Kind::Set:
      case Kind::Tuple:
      case Kind::Dict: return with_items(v, [&](const auto& items) { return container(v, items); });
      case Kind::Function:
      case Kind::Pattern:
      case Kind::Match: return JsonValue::null();
      case Kind::Expr:
        if (std::optional<double> d = symbolic_services().json_number(v)) return JsonValue::number(*d);
        return JsonValue::string(expr_print(v));
      case Kind::Poly: return JsonValue::string(expr_print(v));
    }
    return JsonValue::null();
  }

  std::size_t used_ = 0;
  std::vector<const Object*> open_;  // outermost first
  std::optional<PyError> failure_;
};

}  // namespace

Result<JsonValue> py_to_json_checked(const PyValue& v) { return JsonBuilder().convert(v); }

JsonValue py_to_json(const PyValue& v) {
  auto json = py_to_json_checked(v);
  if (!json.ok()) return JsonValue::null();
  return std::move(json).value();
}

}  // namespace dwem
