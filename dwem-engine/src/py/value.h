// The runtime value: a kind tag and at most two 64-bit words. Scalars live
// inline; every other kind points to one heap object with a plain (non-atomic)
// owner count, because values never leave the thread that made them. Lists,
// dicts and sets are mutable and borrow-checked; everything else shared is
// immutable, so sharing it is invisible.
#pragma once

#include <gmpxx.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/abort.h"
#include "base/error.h"
#include "base/same_text.h"
#include "num/bigint.h"

namespace dwem {

enum class Kind : std::uint8_t {
  None, Bool, Int, BigInt, Float, Complex, Fraction, Str, List, Tuple, Dict, Set,
  Function, Pattern, Match, Expr, Poly, Mpf,
};
inline constexpr int kKindCount = 18;

// The type names that messages use; both integer kinds read "int".
std::string_view type_name(Kind kind);

class PyValue;
using PyResult = Result<PyValue>;
// A layer's answer: a value or error, or std::nullopt when the operands are not its business.
using LayerResult = std::optional<PyResult>;

// The heap block behind every shared kind.
struct Object {
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;
  std::int64_t owners = 1;
};

// Free, a number of readers, or one writer. A conflict is a broken invariant:
// the computation aborts, it is never a PyError.
class BorrowState {
 public:
  void lock_read() {
    if (n_ < 0) abort_computation("borrow conflict: a container is read while it is changed");
    ++n_;
  }
  void unlock_read() { --n_; }
  void lock_write() {
    if (n_ != 0) abort_computation("borrow conflict: a container is changed while it is borrowed");
    n_ = -1;
  }
  void unlock_write() { n_ = 0; }

 private:
  std::int32_t n_ = 0;
};

class ReadBorrow {
 public:
  explicit ReadBorrow(BorrowState& s) : s_(s) { s_.lock_read(); }
  ~ReadBorrow() { s_.unlock_read(); }
  ReadBorrow(const ReadBorrow&) = delete;
  ReadBorrow& operator=(const ReadBorrow&) = delete;

 private:
  BorrowState& s_;
};

class WriteBorrow {
 public:
  explicit WriteBorrow(BorrowState& s) : s_(s) { s_.lock_write(); }
  ~WriteBorrow() { s_.unlock_write(); }
  WriteBorrow(const WriteBorrow&) = delete;
  WriteBorrow& operator=(const WriteBorrow&) = delete;

 private:
  BorrowState& s_;
};

class PyValue {
 public:
  PyValue() noexcept : kind_(Kind::None) { u_.words[0] = u_.words[1] = 0; }
  // The payload is copied word by word: a fresh float is written as two 8-byte
  // stores, and one 16-byte load of it would stall on store forwarding.
  PyValue(const PyValue& o) : kind_(o.kind_) {
    copy_words(o);
    retain();
  }
  PyValue(PyValue&& o) noexcept : kind_(o.kind_) {
    copy_words(o);
    o.kind_ = Kind::None;
  }
  PyValue& operator=(const PyValue& o) {
    PyValue copy(o);
    swap(copy);
    return *this;
  }
  PyValue& operator=(PyValue&& o) noexcept {
    PyValue moved(std::move(o));
    swap(moved);
    return *this;
  }
  ~PyValue() {
    if (is_shared()) release();
  }
  void swap(PyValue& o) noexcept {
    std::swap(kind_, o.kind_);
    std::swap(u_.words[0], o.u_.words[0]);
    std::swap(u_.words[1], o.u_.words[1]);
  }

  // Inline kinds.
  static PyValue none() { return PyValue(); }
  static PyValue boolean(bool b) {
    PyValue v(Kind::Bool);
    v.u_.b = b;
    return v;
  }
  static PyValue integer(std::int64_t i) {
    PyValue v(Kind::Int);
    v.u_.i = i;
    return v;
  }
  static PyValue real(double d) {
    PyValue v(Kind::Float);
    v.u_.d = d;
    return v;
  }
  static PyValue complex(double re, double im) {
    PyValue v(Kind::Complex);
    v.u_.c[0] = re;
    v.u_.c[1] = im;
    return v;
  }
  // Takes over a new object (owner count 1) as a value of a shared kind.
  static PyValue adopt(Kind kind, Object* object) {
    PyValue v(kind);
    v.u_.obj = object;
    return v;
  }

  Kind kind() const { return kind_; }
  bool is(Kind k) const { return kind_ == k; }
  bool is_none() const { return kind_ == Kind::None; }
  // int or big int.
  bool is_integer() const { return kind_ == Kind::Int || kind_ == Kind::BigInt; }
  bool is_shared() const { return (kSharedMask >> static_cast<unsigned>(kind_)) & 1u; }

  bool as_bool() const { return u_.b; }
  std::int64_t as_int() const { return u_.i; }
  double as_float() const { return u_.d; }
  double re() const { return u_.c[0]; }
  double im() const { return u_.c[1]; }
  const BigInt& as_bigint() const;
  const BigRational& as_fraction() const;
  std::string_view as_str() const;

  Object* object() const { return u_.obj; }
  // The payload object of a shared kind, as its concrete type.
  template <class T>
  T& payload() const {
    return static_cast<T&>(*u_.obj);
  }
  // Same heap object (identity of shared values).
  bool same_object(const PyValue& o) const { return is_shared() && o.is_shared() && u_.obj == o.u_.obj; }

 private:
  explicit PyValue(Kind k) : kind_(k) { u_.words[0] = u_.words[1] = 0; }

  static constexpr std::uint32_t kSharedMask =
      ~((1u << static_cast<unsigned>(Kind::None)) | (1u << static_cast<unsigned>(Kind::Bool)) |
        (1u << static_cast<unsigned>(Kind::Int)) | (1u << static_cast<unsigned>(Kind::Float)) |
        (1u << static_cast<unsigned>(Kind::Complex))) &
      ((1u << kKindCount) - 1);

  void copy_words(const PyValue& o) noexcept {
    u_.words[0] = o.u_.words[0];
    u_.words[1] = o.u_.words[1];
  }
  void retain() {
    if (!is_shared()) return;
    if (u_.obj->owners == std::numeric_limits<std::int64_t>::max()) abort_computation("owner count overflow");
    ++u_.obj->owners;
  }
  void release() {
    if (--u_.obj->owners == 0) delete u_.obj;
  }

  Kind kind_;
  union {
    bool b;
    std::int64_t i;
    double d;
    double c[2];
    Object* obj;
    std::uint64_t words[2];
  } u_;
};

// Payloads of the shared kinds this layer defines. re.Pattern, re.Match, Expr,
// Poly and mpf payloads are defined by their own modules.
struct BigIntObject final : Object {
  explicit BigIntObject(BigInt v) : value(std::move(v)) {}
  const BigInt value;  // never fits in 64 bits
};
struct FractionObject final : Object {
  explicit FractionObject(BigRational v) : value(std::move(v)) {}
  const BigRational value;
};
struct StrObject final : Object {
  explicit StrObject(std::string_view t) : text(t) {}
  const std::string text;  // UTF-8
};
struct ListObject final : Object {
  explicit ListObject(std::vector<PyValue> v) : items(std::move(v)) {}
  std::vector<PyValue> items;
  BorrowState borrow;
};
struct TupleObject final : Object {
  explicit TupleObject(std::vector<PyValue> v) : items(std::move(v)) {}
  const std::vector<PyValue> items;
};
// Insertion-ordered pairs, looked up linearly with Python equality.
struct DictObject final : Object {
  explicit DictObject(std::vector<std::pair<PyValue, PyValue>> v) : items(std::move(v)) {}
  std::vector<std::pair<PyValue, PyValue>> items;
  BorrowState borrow;
};
// Distinct items in insertion order.
struct SetObject final : Object {
  explicit SetObject(std::vector<PyValue> v) : items(std::move(v)) {}
  std::vector<PyValue> items;
  BorrowState borrow;
};
using PyFunction = std::function<PyResult(std::span<const PyValue>)>;
struct FunctionObject final : Object {
  explicit FunctionObject(PyFunction f) : call(std::move(f)) {}
  const PyFunction call;
};

inline bool is_container(const PyValue& v) {
  return v.is(Kind::List) || v.is(Kind::Tuple) || v.is(Kind::Dict) || v.is(Kind::Set);
}

// The value of f called with the items of a list, tuple or set (a vector of
// values) or with the pairs of a dict, read under the container's borrow.
template <class F>
decltype(auto) with_items(const PyValue& v, F&& f) {
  switch (v.kind()) {
    case Kind::List: {
      auto& list = v.payload<ListObject>();
      ReadBorrow read(list.borrow);
      return f(std::as_const(list.items));
    }
    case Kind::Set: {
      auto& set = v.payload<SetObject>();
      ReadBorrow read(set.borrow);
      return f(std::as_const(set.items));
    }
    case Kind::Dict: {
      auto& dict = v.payload<DictObject>();
      ReadBorrow read(dict.borrow);
      return f(std::as_const(dict.items));
    }
    case Kind::Tuple: return f(v.payload<TupleObject>().items);
    default: abort_computation("the items of a value that is not a container");
  }
}

inline const BigInt& PyValue::as_bigint() const { return payload<BigIntObject>().value; }
inline const BigRational& PyValue::as_fraction() const { return payload<FractionObject>().value; }
inline std::string_view PyValue::as_str() const { return payload<StrObject>().text; }

// Constructors; each gives a new value with one owner.
inline PyValue py_none() { return PyValue::none(); }
inline PyValue py_bool_new(bool b) { return PyValue::boolean(b); }
inline PyValue py_int_new(std::int64_t i) { return PyValue::integer(i); }
// An integer of any size, normalised: kind int when it fits in 64 bits, else big int.
PyValue py_int_from_big(const BigInt& i);
inline PyValue py_float_new(double d) { return PyValue::real(d); }
inline PyValue py_complex_new(double re, double im) { return PyValue::complex(re, im); }
// A Fraction stays a Fraction even with denominator 1. The value must be canonical.
PyValue py_fraction_new(BigRational q);
PyValue py_str_new(std::string_view text);
// The str of a name that procedure code and the dispatcher use over and over
// (a string literal, a symbol of the model's tables): equal to
// py_str_new(text), but the calling thread keeps the strs of recent names by
// their text and hands out the same value again, so a repeated name allocates
// nothing, wherever its text lies. Only for such names: texts made anew each
// time (user text, messages) would merely push the names out. Shared values
// are identical (`is`), as CPython's interned names are.
PyValue py_str_shared(std::string_view text);

PyValue py_list_new(std::vector<PyValue> items);
PyValue py_float_list_new(std::span<const double> items);
PyValue py_tuple_new(std::vector<PyValue> items);
// The caller gives distinct keys / items: the constructors check nothing.
PyValue py_dict_new(std::vector<std::pair<PyValue, PyValue>> pairs);
PyValue py_set_new(std::vector<PyValue> items);
PyValue py_function_new(PyFunction f);

inline PyValue py_clone(const PyValue& v) { return v; }

// Python's truth value of every kind.
bool py_truthy(const PyValue& v);

// An index, count or repetition argument: bool and int give their value.
Result<std::int64_t> py_to_i64(const PyValue& v);

// The items a loop over v sees: code points of a str, items of a list, tuple or
// set, keys of a dict; Type "object is not iterable" for anything else.
Result<std::vector<PyValue>> py_iter_list(const PyValue& v);

// A list is walked live (items appended during the loop are visited); any other
// iterable is collected once when the loop starts.
class PyIter {
 public:
  std::optional<PyValue> next();

 private:
  friend Result<PyIter> py_iter(const PyValue& v);
  PyValue list_;  // live list, or None when collected
  std::vector<PyValue> items_;
  std::size_t pos_ = 0;
};
Result<PyIter> py_iter(const PyValue& v);

// Walks a sequence of values, turning each into its items in turn: the next
// vector, std::nullopt at the end, or the first error (after which the walk stops).
Result<std::optional<std::vector<PyValue>>> py_iter_list_each_next(std::span<const PyValue> values,
                                                                   std::size_t& position);

// The size bound of everything the runtime builds: every text, and the item
// vector of every list or tuple (and the code points of a str collected for a
// loop), stays within this many bytes. A short line of code could otherwise
// ask for gigabytes long before an allocation fails. An operation that would
// pass it fails with too_large(), decided before building where the size is
// known up front and while building otherwise.
inline constexpr std::size_t kMaxBuiltBytes = std::size_t{1} << 27;
// The most items a built container holds: its item vector within the bound.
inline constexpr std::size_t kMaxBuiltItems = kMaxBuiltBytes / sizeof(PyValue);
// The one error of a result beyond the bound: Overflow, as Python's for a
// repeated sequence that is too long.
[[gnu::cold, gnu::noinline]] PyError too_large();
inline bool text_fits(std::size_t bytes) { return bytes <= kMaxBuiltBytes; }
inline bool items_fit(std::size_t count) { return count <= kMaxBuiltItems; }

// What a new str of `size` bytes adds to a container built of new strs (split,
// a loop over a text): its item, its heap block and its text. Such a container
// holds the bound in these bytes, not only in its item vector.
constexpr std::size_t new_str_item_bytes(std::size_t size) { return sizeof(PyValue) + sizeof(StrObject) + size; }

// The deepest that a walk over nested containers goes (a text, a JSON tree, a
// comparison, a copy), as Python's recursion limit: a container can hold
// itself, and a chain of containers can be deeper than the stack. Each level
// holds a guard; a walk whose guard is too deep ends with recursion_error().
inline constexpr int kMaxNestingDepth = 1000;
inline thread_local int t_nesting_depth = 0;
class NestingGuard {
 public:
  NestingGuard() : too_deep_(++t_nesting_depth > kMaxNestingDepth) {}
  ~NestingGuard() { --t_nesting_depth; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  bool too_deep() const { return too_deep_; }

 private:
  bool too_deep_;
};
// Python's RecursionError, as Other "RecursionError: maximum recursion depth
// exceeded" followed by `context` (" in comparison", " while getting the repr
// of an object").
[[gnu::cold, gnu::noinline]] PyError recursion_error(std::string_view context);

// Per-thread work accounting. Only the figure builder changes the limit.
struct WorkMeter {
  std::uint64_t counter = 0;
  std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
  bool tripped = false;
};
inline thread_local WorkMeter t_work_meter;
inline WorkMeter& work_meter() { return t_work_meter; }

// Out of line, so that the charge on every arithmetic step stays small.
[[gnu::cold, gnu::noinline]] Status work_limit_reached();

// Charges one unit; past the limit sets tripped and fails with Unsupported "work limit".
inline Status count_work() {
  if (++t_work_meter.counter <= t_work_meter.limit) [[likely]]
    return {};
  return work_limit_reached();
}

}  // namespace dwem
