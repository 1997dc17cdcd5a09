// Values: truth, index conversion, iteration, sharing and borrows, shared name
// strs, the work meter.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "py/text.h"
#include "py/value.h"

namespace dwem {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The kind takes a full word through alignment, so 24 bytes is one word for it and two of payload
// on a 64-bit target.
TEST(PyValue, IsAKindAndTwoWords) { EXPECT_LE(sizeof(PyValue), 24u); }

TEST(PyValue, TruthOfEachKind) {
  // The low 64 bits of 2**64 are all zero, so a truth test that cut the number to one word would
  // wrongly give false.
  BigInt two_64("18446744073709551616");
  // A NaN is true because it differs from zero, and a complex is true as soon as either part does.
  // Containers go by their size alone: a set holding 0 is true.
  const std::pair<PyValue, bool> cases[] = {
      {py_none(), false},
      {py_bool_new(false), false},
      {py_bool_new(true), true},
      {py_int_new(0), false},
      {py_int_new(-1), true},
      {py_int_from_big(two_64), true},
      {py_float_new(0.0), false},
      {py_float_new(-0.0), false},
      {py_float_new(kNaN), true},
      {py_complex_new(0.0, 0.0), false},
      {py_complex_new(-0.0, 0.0), false},
      {py_complex_new(0.0, kNaN), true},
      {py_complex_new(kNaN, 0.0), true},
      {py_complex_new(0.0, -1e-300), true},
      {py_fraction_new(BigRational(0)), false},
      {py_fraction_new(BigRational(1, 3)), true},
      {py_str_new(""), false},
      {py_str_new("0"), true},
      {py_list_new({}), false},
      {py_list_new({py_none()}), true},
      {py_tuple_new({}), false},
      {py_dict_new({}), false},
      {py_set_new({}), false},
      {py_set_new({py_int_new(0)}), true},
  };
  for (const auto& [value, truth] : cases) EXPECT_EQ(py_truthy(value), truth) << py_repr(value);
}

// The cases are the two ends of the signed 64-bit range and their outer neighbours. A number that
// fits becomes an Int even when it arrives as a big one, so it has a single form.
TEST(PyValue, IntegersAreNormalised) {
  EXPECT_TRUE(py_int_from_big(BigInt("9223372036854775807")).is(Kind::Int));
  EXPECT_TRUE(py_int_from_big(BigInt("-9223372036854775808")).is(Kind::Int));
  EXPECT_TRUE(py_int_from_big(BigInt("9223372036854775808")).is(Kind::BigInt));
  EXPECT_TRUE(py_int_from_big(BigInt("-9223372036854775809")).is(Kind::BigInt));
}

// A bool converts as 0 or 1, but a float is refused even when it is whole. An int too wide for 64
// bits has the right type, so it gets the unsupported error and not the type error.
TEST(PyValue, ToI64) {
  EXPECT_EQ(*py_to_i64(py_bool_new(true)), 1);
  EXPECT_EQ(*py_to_i64(py_int_new(-7)), -7);
  EXPECT_EQ(py_to_i64(py_float_new(2.0)).error(), PyError::type("an integer is required"));
  EXPECT_EQ(py_to_i64(py_str_new("2")).error(), PyError::type("an integer is required"));
  EXPECT_EQ(py_to_i64(py_int_from_big(BigInt("18446744073709551616"))).error(),
            PyError::unsupported("an integer beyond 64 bits"));
}

// A blank follows each item, the last one too, so the expected texts end in a blank.
std::string reprs(const std::vector<PyValue>& items) {
  std::string out;
  for (const auto& item : items) out += py_repr(item) + " ";
  return out;
}

TEST(PyIteration, ItemsOfEachIterableKind) {
  EXPECT_EQ(reprs(*py_iter_list(py_str_new("aé€"))), "'a' 'é' '€' ");
  EXPECT_EQ(reprs(*py_iter_list(py_tuple_new({py_int_new(1), py_none()}))), "1 None ");
  // "b" goes in before "a" to tell insertion order from sorted order.
  auto dict = py_dict_new({{py_str_new("b"), py_int_new(1)}, {py_str_new("a"), py_int_new(2)}});
  EXPECT_EQ(reprs(*py_iter_list(dict)), "'b' 'a' ");
  for (const PyValue& v : {py_int_new(1), py_float_new(1.0), py_none(), py_fraction_new(BigRational(1))})
    EXPECT_EQ(py_iter_list(v).error(), PyError::type("object is not iterable"));
}

// An iterator over a list reads the list itself, so items appended during the loop are visited;
// one over a set works on items gathered when it was made.
TEST(PyIteration, ListIsWalkedLiveOtherIterablesAreCollected) {
  auto list = py_list_new({py_int_new(1), py_int_new(2)});
  auto it = *py_iter(list);
  std::vector<PyValue> seen;
  // The list starts with two items. The first pass appends 3, the second appends 4, and then the
  // size check stops the growth, so the loop ends after four items.
  while (auto item = it.next()) {
    seen.push_back(*item);
    auto& items = list.payload<ListObject>().items;
    if (items.size() < 4) {
      // Taking the write borrow here would throw if the iterator kept a read borrow between steps.
      // It is released at the end of the block, before next() runs again.
      WriteBorrow write(list.payload<ListObject>().borrow);
      items.push_back(py_int_new(static_cast<std::int64_t>(items.size()) + 1));
    }
  }
  EXPECT_EQ(reprs(seen), "1 2 3 4 ");

  auto set = py_set_new({py_int_new(1)});
  auto set_it = *py_iter(set);
  // The item is added after the iterator was made, so it must not turn up in the walk.
  set.payload<SetObject>().items.push_back(py_int_new(2));
  EXPECT_EQ(py_repr(*set_it.next()), "1");
  EXPECT_FALSE(set_it.next().has_value());
}

// pos is the caller's and carries the progress from call to call. The int at index 1 gives the
// error, and the call after it reports the end, not the empty tuple at index 2: an error finishes
// the walk.
TEST(PyIteration, EachNextStopsAtTheFirstError) {
  std::vector<PyValue> values = {py_str_new("ab"), py_int_new(3), py_tuple_new({})};
  std::size_t pos = 0;
  auto first = py_iter_list_each_next(values, pos);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ((*first)->size(), 2u);
  auto second = py_iter_list_each_next(values, pos);
  EXPECT_EQ(second.error(), PyError::type("object is not iterable"));
  auto end = py_iter_list_each_next(values, pos);
  // An end is a successful result without a value, which keeps it apart from both an error and an
  // empty list.
  ASSERT_TRUE(end.ok());
  EXPECT_FALSE(end->has_value());
}

// A copy adds an owner, not a container, so the push through b shows in a. Moving b into c hands
// its share over without a new owner, and the end of c takes the count from 2 to 1.
TEST(PySharing, CopiesShareOneContainer) {
  auto a = py_list_new({});
  PyValue b = a;
  b.payload<ListObject>().items.push_back(py_int_new(1));
  EXPECT_EQ(py_repr(a), "[1]");
  EXPECT_EQ(a.object()->owners, 2);
  { PyValue c = std::move(b); }
  EXPECT_EQ(a.object()->owners, 1);
}

// A conflict throws and does not return a PyError, so it can't pass for an ordinary Python error.
TEST(PySharing, BorrowConflictAbortsTheComputation) {
  auto list = py_list_new({py_int_new(1)});
  auto& obj = list.payload<ListObject>();
  {
    // The borrow lasts until its block ends; while it does, even reading the truth of the list is
    // a conflict.
    WriteBorrow write(obj.borrow);
    EXPECT_THROW(py_repr(list), ComputationAborted);
    EXPECT_THROW(py_truthy(list), ComputationAborted);
  }
  {
    ReadBorrow read(obj.borrow);
    EXPECT_NO_THROW(py_repr(list));  // readers share
    EXPECT_THROW(WriteBorrow{obj.borrow}, ComputationAborted);
  }
  // Had a refused borrow left its mark on the state, this repr would throw.
  EXPECT_EQ(py_repr(list), "[1]");  // the state is free again after the aborts
}

TEST(PySharedStr, SameTextSameValue) {
  const PyValue first = py_str_shared("PaO2");
  // Identity is compared, not equal text: the second request must hand back the very same str.
  EXPECT_TRUE(py_str_shared("PaO2").same_object(first));
  EXPECT_EQ(first.as_str(), "PaO2");
  EXPECT_FALSE(py_str_shared("PaCO2").same_object(first));
  EXPECT_EQ(py_str_shared("").as_str(), "");
  // Keyed by the text, not by where it lies: a buffer that changes gives the
  // new text, and the str handed out before keeps the old one.
  std::string buffer = "FiO2";
  const PyValue before = py_str_shared(buffer);
  buffer[0] = 'X';
  EXPECT_EQ(py_str_shared(buffer).as_str(), "XiO2");
  EXPECT_EQ(before.as_str(), "FiO2");
}

TEST(PySharedStr, ManyNamesEachKeepTheirText) {
  // Far more names than the thread keeps: a name pushed out comes back as a
  // new str of the same text, and values handed out stay valid.
  std::vector<PyValue> held;
  // The first round fills and overflows the store; the second asks again for names that were
  // pushed out meanwhile.
  for (int round = 0; round < 2; ++round) {
    for (int n = 0; n < 2000; ++n) {
      // Every third name gets a tail that takes it past 16 bytes, so short and long texts are
      // mixed in the store.
      const std::string name = "name_" + std::to_string(n) + (n % 3 == 0 ? "_with_a_longer_tail" : "");
      const PyValue v = py_str_shared(name);
      ASSERT_EQ(v.as_str(), name);
      // Held in the first round only, which gives 20 values for n = 0, 100, up to 1900; the index
      // k below therefore stands for n = 100 * k.
      if (round == 0 && n % 100 == 0) held.push_back(v);
    }
  }
  for (std::size_t k = 0; k < held.size(); ++k) {
    const int n = static_cast<int>(k) * 100;
    EXPECT_EQ(held[k].as_str(), "name_" + std::to_string(n) + (n % 3 == 0 ? "_with_a_longer_tail" : ""));
  }
}

TEST(PySharedStr, NamesDifferingInOneByteStayApart) {
  // Texts of one length that differ in a single byte, many of which share a
  // slot (beyond 16 bytes a middle byte never changes it): each call gives
  // its own text, whichever byte differs.
  for (std::size_t length = 1; length <= 24; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      std::string text(length, 'x');
      // The 32 characters run from 'A' to the backquote and leave out the filler 'x', so each text
      // differs from the filler in exactly one place.
      for (char c = 'A'; c < 'A' + 32; ++c) {
        text[at] = c;
        ASSERT_EQ(py_str_shared(text).as_str(), text);
      }
    }
  }
}

// here stays alive throughout, so its address can't be reused for the other thread's str and
// different pointers do mean different objects. The join comes before the read of there.
TEST(PySharedStr, EachThreadHasItsOwn) {
  const PyValue here = py_str_shared("RQ");
  const Object* there = nullptr;
  std::thread([&] {
    const PyValue v = py_str_shared("RQ");
    there = v.object();
  }).join();
  EXPECT_NE(there, here.object());
}

TEST(WorkMeter, LimitTripsOnTheCharge) {
  WorkMeter& m = work_meter();
  // The meter belongs to the thread and may already hold charges from other tests, so the limit is
  // set relative to it.
  const std::uint64_t start = m.counter;
  // Two charges reach the limit and pass; the third goes beyond it and is refused. A refused
  // charge is counted too, so the counter ends at start + 3.
  m.limit = start + 2;
  m.tripped = false;
  EXPECT_TRUE(count_work().ok());
  EXPECT_TRUE(count_work().ok());
  EXPECT_FALSE(m.tripped);
  auto third = count_work();
  EXPECT_EQ(third.error(), PyError::unsupported("work limit"));
  EXPECT_TRUE(m.tripped);
  EXPECT_EQ(m.counter, start + 3);
  // The meter outlives the test: with the low limit left in place, later tests on this thread
  // would fail on their charges.
  m.limit = std::numeric_limits<std::uint64_t>::max();
  m.tripped = false;
}

TEST(WorkMeter, EachThreadHasItsOwn) {
  // Raises this thread's counter so that a meter shared between threads could not read 0 in the
  // new one.
  work_meter().counter += 100;
  WorkMeter seen;
  std::thread([&] { seen = work_meter(); }).join();
  EXPECT_EQ(seen.counter, 0u);
  EXPECT_EQ(seen.limit, std::numeric_limits<std::uint64_t>::max());
  EXPECT_FALSE(seen.tripped);
}

TEST(PyError, Diagnostic) {
  // A kind with a message shows it quoted and escaped; a kind without one is its bare name, with
  // no parentheses.
  EXPECT_EQ(PyError::value("math domain error").diagnostic(), "Value(\"math domain error\")");
  EXPECT_EQ(PyError::type("a \"q\"\n").diagnostic(), "Type(\"a \\\"q\\\"\\n\")");
  EXPECT_EQ(PyError::zero_division().diagnostic(), "ZeroDivision");
  EXPECT_EQ(PyError::index().diagnostic(), "Index");
}

}  // namespace
}  // namespace dwem
