// Construction, truth value, index conversion and iteration of runtime values.
#include "py/value.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "num/bigint.h"
#include "py/mpf.h"
#include "py/text.h"
#include "base/utf8.h"
#include "py/symbolic_seam.h"

namespace dwem {

// Makes heap-backed runtime values and answers the basic questions asked of any value: its truth,
// its integer value and its items. The constructors put a payload in a new object whose single
// owner count passes to the PyValue through adopt(). Short names can instead come from a
// per-thread cache of strs, where the slot and each value handed out hold separate owner counts.
// Lists, dicts and sets are read under a ReadBorrow, while tuples and strs need none because their
// payloads are const. Iteration rests on py_iter_list, which collects items into a fresh vector;
// PyIter uses it for everything but lists, which it reads in place.
std::string_view type_name(Kind kind) {
  // Indexed by the numeric value of Kind, so the names must keep the order of the enumerators. A
  // kind added without a name here would still compile and read as an empty name.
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
  // These kinds are written as the bare name, so any message they carry is left out.
  if (kind == ErrorKind::ZeroDivision || kind == ErrorKind::Overflow || kind == ErrorKind::Index) return out;
  out += '(';
  out += '"';
  for (char ch : message()) {
    // Unsigned, so that bytes from 0x80 up do not compare as negative and fall under the 0x20
    // test; UTF-8 text passes through unescaped.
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
          // High digit first: byte 0x1F gives 1 and then 15, written \x1f.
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

PyError too_large() { return PyError::overflow(); }

PyError recursion_error(std::string_view context) {
  return PyError::other("RecursionError: maximum recursion depth exceeded" + std::string(context));
}

Status work_limit_reached() {
  t_work_meter.tripped = true;
  return PyError::unsupported("work limit");
}

PyValue py_int_from_big(const BigInt& i) {
  // Keeps the rule that a BigInt value never fits in 64 bits, on which py_truthy and py_to_i64
  // rely.
  if (auto small = bigint_to_i64(i)) return PyValue::integer(*small);
  return PyValue::adopt(Kind::BigInt, new BigIntObject(i));
}

PyValue py_fraction_new(BigRational q) { return PyValue::adopt(Kind::Fraction, new FractionObject(std::move(q))); }
PyValue py_str_new(std::string_view text) { return PyValue::adopt(Kind::Str, new StrObject(text)); }

namespace {

// The strs of recent names, one slot per hash value: a name whose slot holds
// another text takes the slot over (the old str lives on wherever it is still
// held). A thread's slots hold owner counts of that thread's strs only, so
// their teardown at thread exit releases nothing anyone else still uses. The
// slots are plain pointers, each holding one owner count, so that reading one
// needs no per-thread setup; the first fill sets up their release.
constexpr std::size_t kSharedStrSlots = 256;  // name_slot gives 8 bits
thread_local std::array<StrObject*, kSharedStrSlots> t_shared_strs{};

// Drops the owner count a slot holds.
void release_slot(StrObject* str) {
  if (--str->owners == 0) delete str;
}

struct SharedStrsRelease {
  SharedStrsRelease() = default;
  SharedStrsRelease(const SharedStrsRelease&) = delete;
  SharedStrsRelease& operator=(const SharedStrsRelease&) = delete;
  ~SharedStrsRelease() {
    for (StrObject*& str : t_shared_strs) {
      if (str != nullptr) release_slot(std::exchange(str, nullptr));
    }
  }
};
thread_local SharedStrsRelease t_shared_strs_release;

// A name's slot from its length and its first and last bytes (eight of each,
// or four, overlapping in a short name): no loop runs over the text.
std::size_t name_slot(std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::uint64_t head = 0;
  std::uint64_t tail = 0;
  if (n >= 8) {
    std::memcpy(&head, p, 8);
    std::memcpy(&tail, p + n - 8, 8);
  } else if (n >= 4) {
    // For five bytes, the first read covers bytes 0 to 3 and the last covers bytes 1 to 4, so no
    // read leaves the text.
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + n - 4, 4);
    head = first;
    tail = last;
  } else if (n > 0) {
    // One to three bytes: "ab" takes p[0], p[1] and p[1] again. An empty text skips this, leaves
    // all inputs zero and lands in slot 0.
    head = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 |
           static_cast<unsigned char>(p[n - 1]) << 16;
  }
  // The rotation matters for a four-byte name, whose head and tail are equal: unrotated they would
  // cancel in the xor and all such names would share one slot.
  const std::uint64_t mixed = (head ^ std::rotl(tail, 32) ^ n) * 0x9E3779B97F4A7C15;  // Fibonacci hashing
  return static_cast<std::size_t>(mixed >> 56);                                    // the top 8 bits
}

// A value of a slot's str: one more owner.
PyValue share(StrObject* str) {
  if (str->owners == std::numeric_limits<std::int64_t>::max()) abort_computation("owner count overflow");
  ++str->owners;
  // adopt() does not raise the count itself, hence the increment before it.
  return PyValue::adopt(Kind::Str, str);
}

// Out of line, so that a hit stays a few instructions.
[[gnu::noinline]] PyValue take_slot(StrObject*& slot, std::string_view text) {
  (void)&t_shared_strs_release;  // its first use in a thread sets up the release
  if (slot != nullptr) release_slot(slot);
  // The new str starts with one owner, which belongs to the slot; share() adds a second for the
  // returned value.
  slot = new StrObject(text);
  return share(slot);
}

}  // namespace

PyValue py_str_shared(std::string_view text) {
  StrObject*& slot = t_shared_strs[name_slot(text)];
  // Different names can fall in one slot, such as long ones of equal length that differ only in
  // the middle, so a hit needs the whole text to match.
  if (slot != nullptr && slot->text.size() == text.size() && same_bytes(slot->text.data(), text.data(), text.size()))
      [[likely]]
    return share(slot);
  return take_slot(slot, text);
}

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
  // Aborts if the container is being changed at this moment; the borrow ends on return.
  ReadBorrow read(container.borrow);
  return !container.items.empty();
}
}  // namespace

bool py_truthy(const PyValue& v) {
  switch (v.kind()) {
    case Kind::None: return false;
    case Kind::Bool: return v.as_bool();
    case Kind::Int: return v.as_int() != 0;
    // Zero fits in 64 bits and is therefore kind Int, so no test is needed here.
    case Kind::BigInt: return true;
    // NaN compares unequal to zero and is true; -0.0 is false.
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
      const std::size_t n = utf8_length(s);
      // Counts the per-item cost n times and the text's bytes once: for "abc", two empty items
      // plus one of three bytes. The n > 0 test keeps n - 1 from wrapping.
      if (n > 0 && (n - 1) * new_str_item_bytes(0) + new_str_item_bytes(s.size()) > kMaxBuiltBytes) return too_large();
      std::vector<PyValue> chars;
      chars.reserve(n);
      for (std::size_t i = 0; i < s.size();) {
        // At least 1 even for a stray byte or a cut-off sequence, so the loop always ends.
        std::size_t n = utf8_width(s, i);
        chars.push_back(py_str_new(s.substr(i, n)));
        i += n;
      }
      return chars;
    }
    case Kind::List: {
      auto& list = v.payload<ListObject>();
      ReadBorrow read(list.borrow);
      // The copy adds an owner to each shared item, so the result stays valid when the list
      // changes after the borrow ends.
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
    // Holding the value keeps the list alive during the walk. For other kinds list_ stays None,
    // which is how next() tells the two cases apart.
    it.list_ = v;
    return it;
  }
  DWEM_ASSIGN(it.items_, py_iter_list(v));
  return it;
}

std::optional<PyValue> PyIter::next() {
  if (list_.is(Kind::List)) {
    auto& list = list_.payload<ListObject>();
    // Borrowed for this one call only, so the loop body may change the list between calls. The
    // size is read anew each time, so a list that shrank below pos_ ends the walk.
    ReadBorrow read(list.borrow);
    if (pos_ >= list.items.size()) return std::nullopt;
    return list.items[pos_++];
  }
  if (pos_ >= items_.size()) return std::nullopt;
  // Moved, not copied: items_ belongs to this iterator and each position is visited once.
  return std::move(items_[pos_++]);
}

Result<std::optional<std::vector<PyValue>>> py_iter_list_each_next(std::span<const PyValue> values,
                                                                   std::size_t& position) {
  if (position >= values.size()) return std::optional<std::vector<PyValue>>();
  auto items = py_iter_list(values[position]);
  if (!items.ok()) {
    // Puts the walk at its end: if the second of three values fails, position goes from 1 to 3 and
    // the next call gives std::nullopt.
    position = values.size();
    return std::move(items).error();
  }
  ++position;
  // A value without items gives an engaged optional holding an empty vector, distinct from the end
  // of the walk.
  return std::optional<std::vector<PyValue>>(std::move(items).value());
}

}  // namespace dwem
