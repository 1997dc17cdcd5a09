// Equality, ordering and identity of runtime values. They follow Python 3 with
// the runtime's own choices: an int meets a float as two doubles, big ints and
// Fractions are compared exactly, a NaN met by the shared ordering is an
// error, and functions and patterns are never equal.
#include "py/compare.h"

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "py/convert.h"
#include "py/fraction.h"
#include "py/mpf.h"
#include "py/symbolic_seam.h"

namespace dwem {

namespace {

using MaybeOrdering = std::optional<Ordering>;

// Sets of kinds as bit masks over the kind tag, so each rule reads as one test.
using KindSet = std::uint32_t;
constexpr KindSet bit(Kind k) { return KindSet{1} << static_cast<unsigned>(k); }
constexpr KindSet kSmallInt = bit(Kind::Bool) | bit(Kind::Int);
constexpr KindSet kExact = bit(Kind::BigInt) | bit(Kind::Fraction);
constexpr KindSet kReal = kSmallInt | bit(Kind::Float);
constexpr KindSet kContainers = bit(Kind::List) | bit(Kind::Tuple) | bit(Kind::Dict) | bit(Kind::Set);

bool in(const PyValue& v, KindSet s) { return (bit(v.kind()) & s) != 0; }
bool either(const PyValue& a, const PyValue& b, KindSet s) { return in(a, s) || in(b, s); }

template <class T>
Ordering order_of(const T& x, const T& y) {
  return x < y ? Ordering::Less : y < x ? Ordering::Greater : Ordering::Equal;
}

std::int64_t small_int(const PyValue& v) { return v.is(Kind::Bool) ? std::int64_t{v.as_bool()} : v.as_int(); }

// A bool, int, float or mpf as a double; these kinds always convert. The
// kinds of procedure arithmetic are read here, without the general conversion.
double to_double(const PyValue& v) {
  switch (v.kind()) {
    case Kind::Float: return v.as_float();
    case Kind::Int: return static_cast<double>(v.as_int());
    case Kind::Bool: return v.as_bool() ? 1.0 : 0.0;
    default: return py_as_float(v).value();
  }
}

// Both operands through py_as_float (the first error wins), then as doubles;
// NaN is Unsupported "nan".
Result<Ordering> float_order(const PyValue& a, const PyValue& b) {
  DWEM_ASSIGN(const double x, py_as_float(a));
  DWEM_ASSIGN(const double y, py_as_float(b));
  if (std::isnan(x) || std::isnan(y)) return PyError::unsupported("nan");
  return order_of(x, y);
}

[[gnu::cold]] PyError comparison_too_deep() { return recursion_error(" in comparison"); }

// Lists and tuples item by item: the first unequal pair decides, else the length.
Result<Ordering> sequence_order(const PyValue& a, const PyValue& b) {
  const NestingGuard guard;
  if (guard.too_deep()) return comparison_too_deep();
  DWEM_ASSIGN(const std::vector<PyValue> xs, py_iter_list(a));
  DWEM_ASSIGN(const std::vector<PyValue> ys, py_iter_list(b));
  const std::size_t n = std::min(xs.size(), ys.size());
  for (std::size_t i = 0; i < n; ++i)
    if (!py_eq(xs[i], ys[i])) return py_order(xs[i], ys[i]);
  return order_of(xs.size(), ys.size());
}

// The exact value of an operand of exact_order; none for a NaN float.
Result<std::optional<BigRational>> exact_value(const PyValue& v) {
  if (v.is(Kind::Float)) {
    if (std::isnan(v.as_float())) return std::optional<BigRational>();
    return std::optional<BigRational>(*float_to_ratio(v.as_float()));
  }
  if (auto q = exact_rational_of(v)) return q;
  // The text names "<" whichever comparison asked.
  return PyError::type("unsupported operand for <");
}

// Equality never fails, so a comparison nested past the limit (two
// containers that hold themselves) cannot answer at all: it ends the
// computation, as an allocation failure does.
class EqualityLevel {
 public:
  EqualityLevel() {
    if (guard_.too_deep()) abort_computation(comparison_too_deep().message());
  }

 private:
  NestingGuard guard_;
};

bool items_equal(std::span<const PyValue> xs, std::span<const PyValue> ys) {
  const EqualityLevel level;
  return std::equal(xs.begin(), xs.end(), ys.begin(), ys.end(), py_eq);
}

bool contains(std::span<const PyValue> items, const PyValue& x) {
  return std::any_of(items.begin(), items.end(), [&](const PyValue& y) { return py_eq(x, y); });
}

bool lists_equal(ListObject& a, ListObject& b) {
  ReadBorrow read_a(a.borrow);
  ReadBorrow read_b(b.borrow);
  return items_equal(a.items, b.items);
}

bool sets_equal(SetObject& a, SetObject& b) {
  const EqualityLevel level;
  ReadBorrow read_a(a.borrow);
  ReadBorrow read_b(b.borrow);
  return a.items.size() == b.items.size() &&
         std::all_of(a.items.begin(), a.items.end(), [&](const PyValue& x) { return contains(b.items, x); });
}

// The same pairs in any order.
bool dicts_equal(DictObject& a, DictObject& b) {
  const EqualityLevel level;
  ReadBorrow read_a(a.borrow);
  ReadBorrow read_b(b.borrow);
  return a.items.size() == b.items.size() &&
         std::all_of(a.items.begin(), a.items.end(), [&](const auto& pa) {
           return std::any_of(b.items.begin(), b.items.end(), [&](const auto& pb) {
             return py_eq(pa.first, pb.first) && py_eq(pa.second, pb.second);
           });
         });
}

// Values that have an exact rational form for symbolic equality: Exprs,
// the integer kinds, Fractions and finite floats.
bool has_rational(const PyValue& v) {
  if (v.is(Kind::Float)) return std::isfinite(v.as_float());
  return in(v, kSmallInt | kExact | bit(Kind::Expr));
}

// Structural equality of Exprs and of Polys belongs to the symbolic layer.
bool symbolic_equal(const PyValue& a, const PyValue& b) { return symbolic_services().equal(a, b); }

}  // namespace

bool py_eq(const PyValue& a, const PyValue& b) {
  // A container equals itself without a look at its items, as in Python,
  // where every comparison of items first tests identity: so a list that
  // holds itself equals itself, and a NaN inside equals itself there.
  if (a.same_object(b) && in(a, kContainers)) return true;
  if (either(a, b, bit(Kind::Mpf))) return mpf_order(a, b) == Ordering::Equal;
  if (a.kind() == b.kind()) {
    switch (a.kind()) {
      case Kind::None: return true;
      case Kind::Str: return a.as_str() == b.as_str();
      case Kind::List: return lists_equal(a.payload<ListObject>(), b.payload<ListObject>());
      case Kind::Tuple: return items_equal(a.payload<TupleObject>().items, b.payload<TupleObject>().items);
      case Kind::Set: return sets_equal(a.payload<SetObject>(), b.payload<SetObject>());
      case Kind::Dict: return dicts_equal(a.payload<DictObject>(), b.payload<DictObject>());
      case Kind::Poly: return symbolic_equal(a, b);
      default: break;
    }
  }
  if (either(a, b, bit(Kind::Poly))) return false;
  if (either(a, b, bit(Kind::Expr))) return has_rational(a) && has_rational(b) && symbolic_equal(a, b);
  if (either(a, b, bit(Kind::Complex))) {
    const auto x = py_as_complex(a);
    const auto y = py_as_complex(b);
    if (x && y) return x->first == y->first && x->second == y->second;
  }
  if (either(a, b, kExact)) {
    const auto order = exact_order(a, b);
    return order.ok() && *order == Ordering::Equal;
  }
  if (in(a, kReal) && in(b, kReal)) {
    if (in(a, kSmallInt) && in(b, kSmallInt)) return small_int(a) == small_int(b);
    return to_double(a) == to_double(b);
  }
  return false;
}

std::optional<std::size_t> dict_key_position(std::span<const std::pair<PyValue, PyValue>> pairs, const PyValue& key) {
  if (key.is(Kind::Str)) return dict_text_position(pairs, key.as_str());
  for (std::size_t i = 0; i < pairs.size(); ++i)
    if (py_eq(pairs[i].first, key)) return i;
  return std::nullopt;
}

std::optional<std::size_t> dict_text_position(std::span<const std::pair<PyValue, PyValue>> pairs,
                                              std::string_view text) {
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const PyValue& k = pairs[i].first;
    if (k.is(Kind::Str) && same_text(k.as_str(), text)) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> dict_text_position(std::span<const std::pair<PyValue, PyValue>> pairs,
                                              std::string_view text, std::size_t expected) {
  if (expected < pairs.size()) {
    const PyValue& k = pairs[expected].first;
    if (k.is(Kind::Str) && same_text(k.as_str(), text)) return expected;
  }
  return dict_text_position(pairs, text);
}

std::optional<std::size_t> dict_key_position(const DictObject& dict, const PyValue& key) {
  return key.is(Kind::Str) ? dict_text_position(dict.items, key.as_str()) : dict_key_position(dict.items, key);
}

Result<Ordering> py_order(const PyValue& a, const PyValue& b) {
  if (in(a, kSmallInt) && in(b, kSmallInt)) return order_of(small_int(a), small_int(b));
  if (either(a, b, bit(Kind::Mpf))) {
    const MaybeOrdering order = mpf_order(a, b);
    if (!order) return PyError::unsupported("nan or not a number");
    return *order;
  }
  if (either(a, b, bit(Kind::Expr))) return float_order(a, b);
  if (either(a, b, kExact)) {
    DWEM_ASSIGN(const MaybeOrdering order, exact_order(a, b));
    if (!order) return PyError::unsupported("nan");
    return *order;
  }
  if (in(a, kReal) && in(b, kReal)) return float_order(a, b);
  if (a.kind() == b.kind()) {
    switch (a.kind()) {
      // string_view compares bytes as unsigned, which is code-point order in UTF-8.
      case Kind::Str: return order_of(a.as_str(), b.as_str());
      case Kind::List:
      case Kind::Tuple: return sequence_order(a, b);
      default: break;
    }
  }
  return PyError::type("'<' not supported");
}

Result<MaybeOrdering> exact_order(const PyValue& a, const PyValue& b) {
  if (b.is(Kind::Float) && std::isinf(b.as_float())) return MaybeOrdering(order_of(0.0, b.as_float()));
  if (a.is(Kind::Float) && std::isinf(a.as_float())) return MaybeOrdering(order_of(a.as_float(), 0.0));
  DWEM_ASSIGN(const auto x, exact_value(a));
  DWEM_ASSIGN(const auto y, exact_value(b));
  if (!x || !y) return MaybeOrdering();
  return MaybeOrdering(order_of(cmp(*x, *y), 0));
}

MaybeOrdering mpf_order(const PyValue& a, const PyValue& b) {
  const std::optional<BigFloat> x = to_bigfloat(a);
  const std::optional<BigFloat> y = to_bigfloat(b);
  if (!x || !y || mpfr_nan_p(x->get()) || mpfr_nan_p(y->get())) return std::nullopt;
  return order_of(mpfr_cmp(x->get(), y->get()), 0);
}

Result<bool> py_lt(const PyValue& a, const PyValue& b) {
  DWEM_TRY(count_work());
  if (a.is(Kind::Float) && b.is(Kind::Float)) return a.as_float() < b.as_float();  // the common case first
  if (either(a, b, bit(Kind::Set))) {
    if (!a.is(Kind::Set) || !b.is(Kind::Set)) return PyError::type("unsupported operand for <");
    return is_subset(a, b) && !is_subset(b, a);
  }
  if (either(a, b, bit(Kind::Mpf))) return mpf_order(a, b) == Ordering::Less;
  // A float against a bool, int or float: IEEE <, false for NaN.
  if (in(a, kReal) && in(b, kReal) && either(a, b, bit(Kind::Float))) return to_double(a) < to_double(b);
  DWEM_ASSIGN(const Ordering order, py_order(a, b));
  return order == Ordering::Less;
}

Result<bool> py_le(const PyValue& a, const PyValue& b) {
  DWEM_TRY(count_work());
  if (a.is(Kind::Float) && b.is(Kind::Float)) return a.as_float() <= b.as_float();  // the common case first
  if (either(a, b, bit(Kind::Set))) {
    if (!a.is(Kind::Set) || !b.is(Kind::Set)) return PyError::type("unsupported operand for <=");
    return is_subset(a, b);
  }
  // A float or mpf against a bool, int, float or mpf: IEEE <= of two doubles,
  // false for NaN (so an mpf loses its extra precision here, unlike in <).
  constexpr KindSet kAsDoubles = kReal | bit(Kind::Mpf);
  if (in(a, kAsDoubles) && in(b, kAsDoubles) && either(a, b, bit(Kind::Float) | bit(Kind::Mpf)))
    return to_double(a) <= to_double(b);
  DWEM_ASSIGN(const Ordering order, py_order(a, b));
  return order != Ordering::Greater;
}

bool py_is(const PyValue& a, const PyValue& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::None: return true;
    case Kind::Bool: return a.as_bool() == b.as_bool();
    // Python keeps one object for each small int.
    case Kind::Int: return a.as_int() == b.as_int() && a.as_int() >= -5 && a.as_int() <= 256;
    case Kind::Str:
    case Kind::List:
    case Kind::Tuple:
    case Kind::Dict:
    case Kind::Set: return a.same_object(b);
    default: return false;
  }
}

bool is_subset(const PyValue& a, const PyValue& b) {
  SetObject& x = a.payload<SetObject>();
  SetObject& y = b.payload<SetObject>();
  ReadBorrow read_x(x.borrow);
  ReadBorrow read_y(y.borrow);
  return std::all_of(x.items.begin(), x.items.end(), [&](const PyValue& item) { return contains(y.items, item); });
}

}  // namespace dwem
