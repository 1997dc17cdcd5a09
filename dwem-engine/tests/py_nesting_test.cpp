// Containers that hold themselves, which procedure code can make (list.add,
// d[k] = v), and containers nested past the nesting limit: every walk over
// them ends, with Python's texts and errors.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "py/builtins.h"
#include "py/compare.h"
#include "py/convert.h"
#include "py/format_spec.h"
#include "py/methods.h"
#include "py/text.h"

namespace dwem {
namespace {

PyResult call(const PyValue& receiver, std::string_view name, std::vector<PyValue> args = {}) {
  return py_call_method(receiver, name, args);
}

PyValue add(const PyValue& container, const PyValue& item) {
  EXPECT_TRUE(call(container, "add", {item}).ok());
  return container;
}

// The containers a case makes: a value that holds itself is never freed, so
// each is emptied at the end.
class SelfHolding : public ::testing::Test {
 protected:
  PyValue kept(PyValue v) {
    kept_.push_back(v);
    return v;
  }
  void TearDown() override {
    for (const PyValue& v : kept_) EXPECT_TRUE(call(v, "clear").ok());
  }

  // [1, <itself>]
  PyValue list_holding_itself() {
    const PyValue list = kept(py_list_new({py_int_new(1)}));
    return add(list, list);
  }

 private:
  std::vector<PyValue> kept_;
};

// A chain of n lists, each holding the next: [[[...]]] without a cycle.
PyValue nested_lists(int n) {
  PyValue v = py_list_new({});
  for (int i = 0; i < n; ++i) v = py_list_new({v});
  return v;
}

// repr and str write a container met again inside itself as CPython does;
// a container met twice side by side is written twice.
TEST_F(SelfHolding, ReprWritesTheContainerMetAgainAsPythonDoes) {
  const PyValue list = list_holding_itself();
  const PyValue dict = kept(py_dict_new({{py_str_new("a"), py_int_new(1)}}));
  ASSERT_TRUE(py_setitem(dict, py_str_new("b"), dict).ok());
  const PyValue inner = kept(py_list_new({py_int_new(1)}));
  const PyValue tuple = py_tuple_new({inner});
  add(inner, tuple);
  const PyValue holder = kept(py_dict_new({{py_str_new("k"), kept(py_list_new({}))}}));
  add(*py_getitem(holder, py_str_new("k")), holder);
  const PyValue set = kept(py_set_new({py_int_new(1)}));
  add(set, set);
  const PyValue shared = py_list_new({py_int_new(1)});

  const std::pair<PyValue, const char*> cases[] = {
      {list, "[1, [...]]"},
      {dict, "{'a': 1, 'b': {...}}"},
      {py_tuple_new({list}), "([1, [...]],)"},
      {inner, "[1, ([...],)]"},
      {tuple, "([1, (...)],)"},
      {holder, "{'k': [{...}]}"},
      {set, "{1, set(...)}"},  // Python's text for a set met again, which Python cannot make
      {py_list_new({shared, shared}), "[[1], [1]]"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(py_repr(value), text);
    EXPECT_EQ(*py_repr_checked(value), text);
    EXPECT_EQ(*py_str_checked(value), text);
    EXPECT_EQ(*py_format(value, ""), text);
    EXPECT_LT(least_text_bytes(value), 20u) << text;
  }
}

TEST_F(SelfHolding, JsonRefusesACycleAsPythonDoes) {
  const PyValue list = list_holding_itself();
  const PyValue dict = kept(py_dict_new({}));
  ASSERT_TRUE(py_setitem(dict, py_str_new("self"), py_tuple_new({dict})).ok());
  const PyError circular = PyError::value("Circular reference detected");
  for (const PyValue& v : {list, dict, py_list_new({py_int_new(2), list})}) {
    EXPECT_EQ(py_to_json_checked(v).error(), circular) << py_repr(v);
    EXPECT_TRUE(py_to_json(v).is_null());
  }
  const PyValue shared = py_list_new({py_int_new(1)});
  EXPECT_EQ(write_json(*py_to_json_checked(py_list_new({shared, shared}))), "[[1],[1]]");
}

// A container is equal to itself without a look inside (Python's identity
// test), so adding it again changes nothing; two that each hold themselves
// cannot be compared, and the comparison ends the computation with Python's
// RecursionError text.
TEST_F(SelfHolding, ComparisonsEnd) {
  const PyValue list = list_holding_itself();
  EXPECT_TRUE(py_eq(list, list));
  add(list, list);
  EXPECT_EQ(py_len(list)->as_int(), 2);
  EXPECT_EQ(call(py_list_new({py_none(), list}), "index", {list})->as_int(), 1);
  const PyValue nan_list = py_list_new({py_float_new(std::numeric_limits<double>::quiet_NaN())});
  EXPECT_TRUE(py_eq(nan_list, nan_list));

  const PyValue other = list_holding_itself();
  const std::string too_deep = "RecursionError: maximum recursion depth exceeded in comparison";
  for (const auto& compare : {+[](const PyValue& a, const PyValue& b) { (void)py_eq(a, b); },
                              +[](const PyValue& a, const PyValue& b) { (void)py_lt(a, b); },
                              +[](const PyValue& a, const PyValue& b) { (void)py_le(a, b); }}) {
    try {
      compare(list, other);
      ADD_FAILURE() << "compared";
    } catch (const ComputationAborted& e) {
      EXPECT_EQ(e.what(), too_deep);
    }
  }
  EXPECT_THROW((void)call(py_list_new({other}), "count", {list}), ComputationAborted);
  // The walk's depth is given back when it is left.
  EXPECT_EQ(t_nesting_depth, 0);
}

// Below the limit a deep value is written, compared and converted; past it
// each walk ends with Python's RecursionError (the texts for messages write
// "..." in its place).
TEST(Nesting, WalksEndAtTheLimit) {
  const PyValue deep_enough = nested_lists(kMaxNestingDepth - 1);
  const std::string text = std::string(kMaxNestingDepth, '[') + std::string(kMaxNestingDepth, ']');
  EXPECT_EQ(*py_repr_checked(deep_enough), text);
  EXPECT_EQ(write_json(*py_to_json_checked(deep_enough)), text);
  EXPECT_TRUE(py_eq(deep_enough, nested_lists(kMaxNestingDepth - 1)));
  EXPECT_FALSE(*py_lt(deep_enough, nested_lists(kMaxNestingDepth - 1)));

  const PyValue deep = nested_lists(5000);
  EXPECT_EQ(py_repr_checked(deep).error(),
            PyError::other("RecursionError: maximum recursion depth exceeded while getting the repr of an object"));
  EXPECT_EQ(py_str_checked(py_tuple_new({deep})).error().kind, ErrorKind::Other);
  EXPECT_EQ(py_to_json_checked(py_dict_new({{py_str_new("k"), deep}})).error(),
            PyError::other("RecursionError: maximum recursion depth exceeded while encoding a JSON object"));
  EXPECT_TRUE(py_to_json(deep).is_null());
  const std::string message_text = py_repr(deep);
  EXPECT_EQ(message_text.substr(kMaxNestingDepth - 1, 5), "[...]") << "a list past the limit";
  EXPECT_LE(least_text_bytes(deep), std::size_t{kMaxNestingDepth} + 1);
  EXPECT_THROW((void)py_eq(deep, nested_lists(5000)), ComputationAborted);
  EXPECT_EQ(t_nesting_depth, 0);
}

}  // namespace
}  // namespace dwem
