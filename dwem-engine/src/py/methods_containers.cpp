// The methods of list, tuple, dict and set. Items and keys are compared with
// Python equality by linear scans; nothing is hashed. Comparing happens under
// reader borrows (or on copies); a change takes the writer borrow only for the
// change itself, after every check, so a failed call changes nothing.
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "py/compare.h"
#include "py/methods.h"
#include "py/text.h"

namespace dwem {
namespace {

using Args = std::span<const PyValue>;
using Items = std::vector<PyValue>;

// The first equal item wins, with the stored item on the left of the comparison. An empty vector
// gives nullopt.
std::optional<std::size_t> position_of(const Items& items, const PyValue& x) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (py_eq(items[i], x)) return i;
  return std::nullopt;
}

bool contains(const Items& items, const PyValue& x) { return position_of(items, x).has_value(); }

// A copy of a container's items (a dict's pairs), taken under one reader borrow.
template <class Container>
auto snapshot(Container& container) {
  // The borrow lasts until the copy has been made and ends on return, so callers can compare the
  // copied items with no borrow held.
  ReadBorrow read(container.borrow);
  return container.items;
}

// Swaps in new contents under the writer borrow; the old ones are released
// after the borrow is given back.
template <class Container, class Vector>
void replace_items(Container& container, Vector items) {
  WriteBorrow write(container.borrow);
  container.items.swap(items);
  // `write` is destroyed before `items`, which now holds the old contents.
}

template <class Method>
struct Entry {
  std::string_view name;
  Method run;
};

// An empty optional means only that the name is not in the table. A method that ran and failed
// gives a filled optional holding its error, so callers can tell a refusal from a failure. The
// call arguments are forwarded at most once, since the first matching entry returns.
template <class Method, std::size_t N, class... CallArgs>
std::optional<PyResult> run_named(const Entry<Method> (&table)[N], std::string_view name, CallArgs&&... call) {
  for (const Entry<Method>& entry : table)
    if (entry.name == name) return entry.run(std::forward<CallArgs>(call)...);
  return std::nullopt;
}

// ---- list and tuple

using SequenceMethod = PyResult (*)(const PyValue& receiver, Args args);

PyResult sequence_index(const PyValue& receiver, Args args) {
  DWEM_ASSIGN(PyValue x, method_first_arg("index", args));
  // Reading the receiver through py_iter_list lets one function serve both lists and tuples. The
  // argument was fetched first, so a missing one is reported before anything is scanned.
  DWEM_ASSIGN(Items items, py_iter_list(receiver));
  // The first match gives the result: 5 in [3, 5, 5] is found at 1.
  if (auto at = position_of(items, x)) return py_int_new(static_cast<std::int64_t>(*at));
  DWEM_ASSIGN(std::string text, py_repr_checked(x));
  return PyError::value(text + " is not in list");
}

PyResult sequence_count(const PyValue& receiver, Args args) {
  DWEM_ASSIGN(PyValue x, method_first_arg("count", args));
  DWEM_ASSIGN(Items items, py_iter_list(receiver));
  auto equal = std::count_if(items.begin(), items.end(), [&](const PyValue& item) { return py_eq(item, x); });
  return py_int_new(equal);
}

PyResult list_pop(const PyValue& receiver, Args args) {
  auto& list = receiver.payload<ListObject>();
  // The length is read in a scope of its own, so that the reader borrow is over before the writer
  // borrow is taken further down.
  std::int64_t length = 0;
  {
    ReadBorrow read(list.borrow);
    length = static_cast<std::int64_t>(list.items.size());
  }
  if (length == 0) return PyError::index();
  std::int64_t at = length - 1;
  if (!args.empty()) {
    DWEM_ASSIGN(at, py_to_i64(args[0]));
    // A negative index counts from the end: with length 3, -1 becomes 2 and -3 becomes 0, while -4
    // becomes -1 and fails the range test below, as 3 does.
    if (at < 0) at += length;
    if (at < 0 || at >= length) return PyError::index();
  }
  WriteBorrow write(list.borrow);
  // The item is moved out before erase closes the gap, because erase shifts the later items down
  // over its slot.
  PyValue item = std::move(list.items[static_cast<std::size_t>(at)]);
  list.items.erase(list.items.begin() + at);
  return item;
}

// Appends x only when no equal item is present, so a duplicate leaves the list as it was and still
// returns None.
PyResult list_add(const PyValue& receiver, Args args) {
  DWEM_ASSIGN(PyValue x, method_first_arg("add", args));
  auto& list = receiver.payload<ListObject>();
  {
    // The inner scope ends this borrow before the writer borrow below is taken.
    ReadBorrow read(list.borrow);
    if (contains(list.items, x)) return py_none();
  }
  WriteBorrow write(list.borrow);
  list.items.push_back(std::move(x));
  return py_none();
}

PyResult list_copy(const PyValue& receiver, Args) { return py_list_new(snapshot(receiver.payload<ListObject>())); }

PyResult list_clear(const PyValue& receiver, Args) {
  replace_items(receiver.payload<ListObject>(), Items());
  return py_none();
}

constexpr Entry<SequenceMethod> kListMethods[] = {
    {"index", sequence_index}, {"count", sequence_count}, {"pop", list_pop},
    {"add", list_add},         {"copy", list_copy},       {"clear", list_clear},
};
// Only the two reading methods are listed, so a tuple refuses pop, add, copy and clear as unknown
// names.
constexpr Entry<SequenceMethod> kTupleMethods[] = {{"index", sequence_index}, {"count", sequence_count}};

// ---- dict

using Pairs = std::vector<std::pair<PyValue, PyValue>>;

PyResult dict_get(const PyValue& receiver, Args args) {
  DWEM_ASSIGN(PyValue key, method_first_arg("get", args));
  auto& dict = receiver.payload<DictObject>();
  {
    ReadBorrow read(dict.borrow);
    // The value is copied into the result while the reader borrow is still held.
    if (auto at = dict_key_position(dict, key)) return dict.items[*at].second;
  }
  // An absent key is not an error here, unlike in pop: the second argument is given back if there
  // is one, otherwise None.
  return args.size() >= 2 ? args[1] : py_none();
}

// Builds a new list of (key, value) tuples in stored order, not a live view: pairs added to the
// dict later do not appear in it.
PyResult dict_items(const PyValue& receiver, Args) {
  auto& dict = receiver.payload<DictObject>();
  ReadBorrow read(dict.borrow);
  Items pairs;
  pairs.reserve(dict.items.size());
  for (const auto& [key, value] : dict.items) pairs.push_back(py_tuple_new({key, value}));
  return py_list_new(std::move(pairs));
}

PyResult dict_keys(const PyValue& receiver, Args) {
  auto& dict = receiver.payload<DictObject>();
  ReadBorrow read(dict.borrow);
  Items keys;
  keys.reserve(dict.items.size());
  for (const auto& pair : dict.items) keys.push_back(pair.first);
  return py_list_new(std::move(keys));
}

PyResult dict_pop(const PyValue& receiver, Args args) {
  DWEM_ASSIGN(PyValue key, method_first_arg("pop", args));
  auto& dict = receiver.payload<DictObject>();
  // Declared outside the scope so that the position outlives the reader borrow. Nothing may change
  // the dict between this lookup and the erase, or the position would name another pair.
  std::optional<std::size_t> at;
  {
    ReadBorrow read(dict.borrow);
    at = dict_key_position(dict.items, key);
  }
  // A given default wins over the error, and the dict stays untouched either way. Without a
  // default, the Key error carries the repr of the key.
  if (!at) {
    if (args.size() >= 2) return args[1];
    DWEM_ASSIGN(std::string text, py_repr_checked(key));
    return PyError::key(std::move(text));
  }
  // Declared before the writer scope so that the removed key and value outlive the borrow; the key
  // is released only when the function returns.
  std::pair<PyValue, PyValue> pair;
  {
    WriteBorrow write(dict.borrow);
    pair = std::move(dict.items[*at]);
    dict.items.erase(dict.items.begin() + static_cast<std::ptrdiff_t>(*at));
  }
  return std::move(pair.second);
}

PyResult dict_copy(const PyValue& receiver, Args) { return py_dict_new(snapshot(receiver.payload<DictObject>())); }

PyResult dict_clear(const PyValue& receiver, Args) {
  replace_items(receiver.payload<DictObject>(), Pairs());
  return py_none();
}

constexpr Entry<SequenceMethod> kDictMethods[] = {
    {"get", dict_get}, {"items", dict_items}, {"keys", dict_keys},
    {"pop", dict_pop}, {"copy", dict_copy},   {"clear", dict_clear},
};

// ---- set

// add, discard and remove take one item as it is; every other set method
// first turns each of its arguments into items.
using ItemMethod = PyResult (*)(SetObject& set, std::string_view name, Args args);

PyResult set_add(SetObject& set, std::string_view name, Args args) {
  DWEM_ASSIGN(PyValue x, method_first_arg(name, args));
  // The search runs on a copy, so no borrow is held while items are compared.
  if (contains(snapshot(set), x)) return py_none();
  WriteBorrow write(set.borrow);
  set.items.push_back(std::move(x));
  return py_none();
}

// Serves both discard and remove, which differ only when the item is absent; that is why the name
// is passed in.
PyResult set_discard(SetObject& set, std::string_view name, Args args) {
  DWEM_ASSIGN(PyValue x, method_first_arg(name, args));
  // The position comes from a copy but is used on set.items below, which is right only while
  // nothing changes the set in between.
  auto at = position_of(snapshot(set), x);
  if (!at) {
    if (name == "remove") {
      DWEM_ASSIGN(std::string text, py_repr_checked(x));
      return PyError::key(std::move(text));
    }
    return py_none();
  }
  // Holds the removed item past the end of the writer scope, so it is released after the borrow is
  // given back.
  PyValue removed;
  {
    WriteBorrow write(set.borrow);
    removed = std::move(set.items[*at]);
    set.items.erase(set.items.begin() + static_cast<std::ptrdiff_t>(*at));
  }
  return py_none();
}

constexpr Entry<ItemMethod> kSetItemMethods[] = {{"add", set_add}, {"discard", set_discard}, {"remove", set_discard}};

// The items of a set method's arguments, each argument turned into items in order.
struct Operands {
  Items own;  // the snapshot of the receiver
  // One entry for each argument, in call order; empty when the method was called without
  // arguments.
  std::vector<Items> others;
};

// Methods that compute a new item vector: given as a new set, or put in place
// of the receiver's items (the _update forms).
using Combine = Items (*)(const Operands& in);

// Testing against the growing result also drops repeats inside the arguments: {1, 2} with [2, 3,
// 3] gives 1, 2, 3. The receiver's items come first, in their own order.
Items union_items(const Operands& in) {
  Items out = in.own;
  for (const Items& other : in.others)
    for (const PyValue& x : other)
      if (!contains(out, x)) out.push_back(x);
  return out;
}

// Keeps the receiver's items found in none of the arguments: {1, 2, 3} with [1] and [3] leaves 2.
// Without arguments none_of is true, so everything is kept.
Items difference_items(const Operands& in) {
  Items out;
  for (const PyValue& x : in.own)
    if (std::none_of(in.others.begin(), in.others.end(), [&](const Items& other) { return contains(other, x); }))
      out.push_back(x);
  return out;
}

// Keeps the receiver's items found in all of the arguments: {1, 2, 3} with [2, 3] and [3, 4]
// leaves 3. Without arguments all_of is true, so the result is the receiver's items unchanged.
Items intersection_items(const Operands& in) {
  Items out;
  for (const PyValue& x : in.own)
    if (std::all_of(in.others.begin(), in.others.end(), [&](const Items& other) { return contains(other, x); }))
      out.push_back(x);
  return out;
}

enum class Target { NewSet, InPlace };
struct CombineMethod {
  Combine combine;
  Target target;
};

constexpr Entry<CombineMethod> kSetCombineMethods[] = {
    {"union", {union_items, Target::NewSet}},
    {"update", {union_items, Target::InPlace}},
    {"difference", {difference_items, Target::NewSet}},
    {"difference_update", {difference_items, Target::InPlace}},
    {"intersection", {intersection_items, Target::NewSet}},
    {"intersection_update", {intersection_items, Target::InPlace}},
};

// Methods that read one iterable (argument 0) against the snapshot.
using AgainstOne = PyValue (*)(const Items& own, const Items& other);

PyValue symmetric_difference(const Items& own, const Items& other) {
  // The argument may repeat items, so it is reduced to distinct ones first; otherwise {1, 2}
  // against [2, 3, 3] would put 3 into the result twice instead of giving 1, 3.
  Items distinct_other;
  for (const PyValue& x : other)
    if (!contains(distinct_other, x)) distinct_other.push_back(x);
  Items out;
  for (const PyValue& x : own)
    if (!contains(distinct_other, x)) out.push_back(x);
  for (const PyValue& x : distinct_other)
    if (!contains(own, x)) out.push_back(x);
  return py_set_new(std::move(out));
}

// True for empty items, so an empty set is a subset of anything.
bool all_in(const Items& items, const Items& in) {
  return std::all_of(items.begin(), items.end(), [&](const PyValue& x) { return contains(in, x); });
}

PyValue issubset(const Items& own, const Items& other) { return py_bool_new(all_in(own, other)); }
// The same test with the sides swapped: each item of the argument must be in the receiver.
PyValue issuperset(const Items& own, const Items& other) { return py_bool_new(all_in(other, own)); }
PyValue isdisjoint(const Items& own, const Items& other) {
  return py_bool_new(std::none_of(own.begin(), own.end(), [&](const PyValue& x) { return contains(other, x); }));
}

constexpr Entry<AgainstOne> kSetAgainstOneMethods[] = {
    {"symmetric_difference", symmetric_difference},
    {"issubset", issubset},
    {"issuperset", issuperset},
    {"isdisjoint", isdisjoint},
};

// Tries the combining table, then the one-argument table, then pop, copy and clear, and refuses
// what is left. The operands are copies, so the set itself is touched only by the in-place forms,
// pop and clear.
PyResult run_set_method(SetObject& set, std::string_view name, Operands in) {
  for (const auto& [method_name, method] : kSetCombineMethods) {
    if (method_name != name) continue;
    Items result = method.combine(in);
    if (method.target == Target::NewSet) return py_set_new(std::move(result));
    // The result was computed in full from copies, so a set may be its own argument:
    // difference_update with itself leaves it empty.
    replace_items(set, std::move(result));
    return py_none();
  }
  for (const auto& [method_name, method] : kSetAgainstOneMethods) {
    if (method_name != name) continue;
    // Only the first argument is used; further ones have been turned into items by now but are
    // ignored.
    if (in.others.empty()) return PyError::type(std::string(name) + "() missing an argument");
    return method(in.own, in.others[0]);
  }
  if (name == "pop") {
    // Emptiness is judged on the snapshot, which must therefore still match the set when front()
    // is read below.
    if (in.own.empty()) return PyError::key("'pop from an empty set'");
    WriteBorrow write(set.borrow);
    // Takes the first stored item, so repeated pops empty the set in stored order.
    PyValue first = std::move(set.items.front());
    set.items.erase(set.items.begin());
    return first;
  }
  if (name == "copy") return py_set_new(std::move(in.own));
  if (name == "clear") {
    replace_items(set, Items());
    return py_none();
  }
  return method_refusal("method set.", name);
}

}  // namespace

PyResult list_method(const PyValue& receiver, std::string_view name, std::span<const PyValue> args) {
  // The dereference unwraps the optional only; an error inside the PyResult is passed on as it is.
  if (auto result = run_named(kListMethods, name, receiver, args)) return std::move(*result);
  return method_refusal("method .", name);
}

PyResult tuple_method(const PyValue& receiver, std::string_view name, std::span<const PyValue> args) {
  if (auto result = run_named(kTupleMethods, name, receiver, args)) return std::move(*result);
  return method_refusal("method .", name);
}

PyResult dict_method(const PyValue& receiver, std::string_view name, std::span<const PyValue> args) {
  if (auto result = run_named(kDictMethods, name, receiver, args)) return std::move(*result);
  return method_refusal("method .", name);
}

PyResult set_method(const PyValue& receiver, std::string_view name, std::span<const PyValue> args) {
  auto& set = receiver.payload<SetObject>();
  // This table must be tried before the loop below, which would read the item given to add,
  // discard or remove as an iterable.
  if (auto result = run_named(kSetItemMethods, name, set, name, args)) return std::move(*result);
  Operands in;
  in.others.reserve(args.size());
  for (const PyValue& arg : args) {
    // A failed conversion returns here, before the set is changed. The loop runs ahead of the name
    // lookup, so an unknown name with an argument that cannot be converted reports the conversion
    // error, not the refusal.
    DWEM_ASSIGN(Items items, py_iter_list(arg));
    in.others.push_back(std::move(items));
  }
  in.own = snapshot(set);
  return run_set_method(set, name, std::move(in));
}

}  // namespace dwem
