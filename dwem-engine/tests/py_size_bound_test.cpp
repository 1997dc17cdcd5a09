// The size bound of the runtime: every text and container it builds stays
// within kMaxBuiltBytes, refused with the one error of too_large() before
// building where the size is known and while building otherwise, and results
// below the bound are Python's.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "py/arith.h"
#include "py/builtins.h"
#include "py/convert.h"
#include "py/format_spec.h"
#include "py/methods.h"
#include "py/regex/regex.h"
#include "py/text.h"

namespace dwem {
namespace {

PyValue text_of(std::size_t size, char c = 'a') { return py_str_new(std::string(size, c)); }

// A list that holds the same value n times (shared, so cheap to make).
PyValue list_of(const PyValue& item, std::size_t n) { return py_list_new(std::vector<PyValue>(n, item)); }

PyValue pattern(std::string_view source) { return *re_compile(source); }

PyResult call(const PyValue& receiver, std::string_view name, std::vector<PyValue> args = {}) {
  return py_call_method(receiver, name, args);
}

PyResult text_result(Result<std::string> r) {
  if (!r.ok()) return std::move(r).error();
  return py_str_new(*r);
}

// Short computations that would build a gigabyte or more without the bound,
// each the Python of a line of a few dozen characters.
TEST(SizeBound, HostileBuildersAreRefused) {
  const PyValue mega = text_of(1000000);
  const PyValue many_megas = list_of(mega, 1200);
  const PyValue half = text_of(kMaxBuiltBytes / 2 + 1);
  const PyValue controls = text_of(kMaxBuiltBytes / 4, '\x01');
  const std::function<PyResult()> cases[] = {
      // ''.join(['a' * 10**6] * 1200)
      [&] { return call(py_str_new(""), "join", {many_megas}); },
      // '**'.join of a text of 64 Mi code points (read in place, never split into values)
      [&] { return call(py_str_new("**"), "join", {half}); },
      // re.sub('', 'b' * 40000, 'a' * 30000)
      [&] { return re_sub(pattern(""), text_of(40000, 'b'), text_of(30000)); },
      // a template that repeats one long match many times
      [&] {
        std::string repl;
        for (int i = 0; i < 200; ++i) repl += "\\g<0>";
        return re_sub(pattern("a+"), py_str_new(repl), mega);
      },
      // repr and str of ['a' * 10**6] * 1200, and of the list inside a tuple and a dict
      [&] { return text_result(py_repr_checked(many_megas)); },
      [&] { return text_result(py_str_checked(many_megas)); },
      [&] { return text_result(py_repr_checked(py_tuple_new({py_int_new(1), many_megas}))); },
      [&] { return text_result(py_repr_checked(py_dict_new({{py_str_new("k"), many_megas}}))); },
      [&] { return text_result(py_repr_checked(py_set_new({many_megas}))); },
      // format(x) with the empty spec writes str(x)
      [&] { return text_result(py_format(many_megas, "")); },
      // two texts that pass the bound together
      [&] { return py_add(half, half); },
      // a text whose repr escapes every byte into four
      [&] { return text_result(py_repr_checked(controls)); },
      // list + list and tuple + tuple past the item bound
      [&] { return py_add(list_of(py_none(), kMaxBuiltItems), py_list_new({py_none()})); },
      [&] { return py_add(py_tuple_new(std::vector<PyValue>(kMaxBuiltItems)), py_tuple_new({py_none()})); },
      // a loop over, and splits of, a text into more new strs than the bound holds
      // (each costs its item, its block and its text)
      [&]() -> PyResult {
        auto items = py_iter_list(text_of(kMaxBuiltItems));
        if (!items.ok()) return std::move(items).error();
        return py_none();
      },
      [&] { return call(text_of(kMaxBuiltItems), "split", {py_str_new("")}); },
      [&] { return call(text_of(kMaxBuiltItems, ','), "split", {py_str_new(",")}); },
      [&] {
        const PyValue words = *py_mul(py_str_new("a "), py_int_new(static_cast<std::int64_t>(kMaxBuiltItems / 2)));
        return call(words, "split", {});
      },
      [&] { return re_split(pattern(","), text_of(kMaxBuiltItems, ','), 0); },
      [&]() -> PyResult {
        auto records = re_find_all(pattern(""), text_of(kMaxBuiltItems));
        if (!records.ok()) return std::move(records).error();
        return py_none();
      },
      // messages that quote a value: a missing key, an item not in a list, a bad int() text
      [&] { return py_getitem(py_dict_new({}), many_megas); },
      [&] { return call(py_list_new({}), "index", {many_megas}); },
      [&] { return py_int(controls); },
      // str() of a function's result inside re.sub
      [&] {
        PyValue repl = py_function_new([&](std::span<const PyValue>) -> PyResult { return many_megas; });
        return re_sub(pattern("x"), repl, py_str_new("x"));
      },
      // json of [a text of controls], each written as six bytes
      [&]() -> PyResult {
        auto json = py_to_json_checked(py_list_new({text_of(kMaxBuiltBytes / 6 + 1, '\x01')}));
        if (!json.ok()) return std::move(json).error();
        return py_none();
      },
      // case mappings that grow a text: 'ΐ'.upper() gives three code points of two
      // bytes, 'İ'.lower() three bytes of two
      [&] { return call(*py_mul(py_str_new("ΐ"), py_int_new(kMaxBuiltBytes / 6 + 1)), "upper"); },
      [&] { return call(*py_mul(py_str_new("İ"), py_int_new(kMaxBuiltBytes / 3 + 1)), "lower"); },
      [&] { return call(*py_mul(py_str_new("ΐ "), py_int_new(kMaxBuiltBytes / 7 + 1)), "title"); },
      // the repr of a match of a long text full of escapes
      [&] { return text_result(py_repr_checked(*re_match(pattern("\x01+"), ReMode::Search, controls, 0))); },
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const PyResult r = cases[i]();
    ASSERT_FALSE(r.ok()) << "case " << i;
    EXPECT_EQ(r.error(), too_large()) << "case " << i;
  }
}

// The JSON form counts its tree as it is built: the checked conversion gives
// the bound's error and the plain one, which never fails, a null.
TEST(SizeBound, JsonConversion) {
  const PyValue many_megas = list_of(text_of(1000000), 1200);
  auto checked = py_to_json_checked(many_megas);
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error(), too_large());
  EXPECT_TRUE(py_to_json(many_megas).is_null());
  auto keyed = py_to_json_checked(py_dict_new({{many_megas, py_int_new(1)}}));
  ASSERT_FALSE(keyed.ok());

  auto small = py_to_json_checked(list_of(text_of(1000), 1000));
  ASSERT_TRUE(small.ok());
  EXPECT_EQ(small->items().size(), 1000u);
}

// Exactly at the bound a result is built, one byte or item more is refused:
// the bound is the same for every builder.
TEST(SizeBound, EdgesOfTheBound) {
  const PyValue half = text_of(kMaxBuiltBytes / 2);
  auto sum = py_add(half, half);
  ASSERT_TRUE(sum.ok());
  EXPECT_EQ(sum->as_str().size(), kMaxBuiltBytes);
  EXPECT_FALSE(py_add(*sum, py_str_new("a")).ok());
  EXPECT_TRUE(py_add(*sum, py_str_new("")).ok());

  const PyValue parts = py_list_new({half, half});
  auto joined = call(py_str_new(""), "join", {parts});
  ASSERT_TRUE(joined.ok());
  EXPECT_EQ(joined->as_str().size(), kMaxBuiltBytes);
  EXPECT_FALSE(call(py_str_new("-"), "join", {parts}).ok());

  // A repr that escapes every byte: four bytes each, and the two quotes.
  const std::size_t escaped = (kMaxBuiltBytes - 2) / 4;
  auto repr = py_repr_checked(text_of(escaped, '\x01'));
  ASSERT_TRUE(repr.ok());
  EXPECT_EQ(repr->size(), 4 * escaped + 2);
  EXPECT_FALSE(py_repr_checked(text_of(escaped + 1, '\x01')).ok());

  // JSON counts the six bytes of a control character, its node and the quotes.
  const std::size_t in_json = (kMaxBuiltBytes - sizeof(JsonValue) - 2) / 6;
  EXPECT_TRUE(py_to_json_checked(text_of(in_json, '\x01')).ok());
  EXPECT_EQ(py_to_json_checked(text_of(in_json + 1, '\x01')).error(), too_large());

  // A case mapping stops as soon as it passes the bound.
  const auto upper_fits = static_cast<std::int64_t>(kMaxBuiltBytes / 6);
  auto upper = call(*py_mul(py_str_new("ΐ"), py_int_new(upper_fits)), "upper");
  ASSERT_TRUE(upper.ok());
  EXPECT_EQ(upper->as_str().size(), 6 * (kMaxBuiltBytes / 6));
  EXPECT_EQ(call(*py_mul(py_str_new("ΐ"), py_int_new(upper_fits + 1)), "upper").error(), too_large());

  const auto most = static_cast<std::int64_t>(kMaxBuiltItems);
  auto items = py_mul(py_list_new({py_none()}), py_int_new(most));
  ASSERT_TRUE(items.ok());
  EXPECT_EQ(py_len(*items)->as_int(), most);
  EXPECT_FALSE(py_add(*items, py_list_new({py_none()})).ok());
  EXPECT_FALSE(py_mul(py_list_new({py_none()}), py_int_new(most + 1)).ok());
}

// Below the bound the bounded builders give Python's results; a join over a
// text reads its code points in place, so a text of more code points than a
// list holds still joins.
TEST(SizeBound, ResultsBelowTheBoundAreUnchanged) {
  EXPECT_EQ(py_repr(*call(py_str_new("-"), "join", {py_str_new("héllo")})), "'h-é-l-l-o'");
  EXPECT_EQ(py_repr(*call(py_str_new(""), "join", {py_str_new("")})), "''");
  auto long_join = call(py_str_new(""), "join", {text_of(kMaxBuiltItems + 1)});
  ASSERT_TRUE(long_join.ok());
  EXPECT_EQ(long_join->as_str().size(), kMaxBuiltItems + 1);

  EXPECT_EQ(py_repr(*re_sub(pattern(""), py_str_new("-"), py_str_new("ab"))), "'-a-b-'");
  EXPECT_EQ(py_repr(*re_split(pattern("(,)"), py_str_new("a,b,c"), 1)), "['a', ',', 'b,c']");
  EXPECT_EQ(py_repr(*re_split(pattern(","), py_str_new("a,b,c"), 0)), "['a', 'b', 'c']");
  // No match: the text itself, whatever the replacement is.
  const PyValue text = py_str_new("abc");
  EXPECT_TRUE(re_sub(pattern("x"), py_int_new(1), text)->same_object(text));
  EXPECT_EQ(re_sub(pattern("a"), py_int_new(1), text).error(), PyError::type("repl must be a str or a function"));

  const PyValue nested = py_list_new({py_tuple_new({py_str_new("it's")}), py_dict_new({{py_int_new(1), py_set_new({})}})});
  EXPECT_EQ(*py_repr_checked(nested), "[(\"it's\",), {1: set()}]");
  EXPECT_EQ(*py_repr_checked(nested), py_repr(nested));
  EXPECT_EQ(*py_str_checked(py_fraction_new(BigRational(1, 3))), "1/3");
}

}  // namespace
}  // namespace dwem
