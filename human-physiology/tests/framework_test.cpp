// The procedure framework: the shared input checks and their messages, working
// units, output cleaning, the run-and-check routine with its residual and
// diagnostics, the dispatcher's key table and calls, the module constants, and
// the registration of the physiology model from its embedded pack.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "base/abort.h"
#include "coerce/coerce.h"
#include "framework/key_table.h"
#include "framework/procedure_code.h"
#include "json/json.h"
#include "lib.h"
#include "procedures.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/methods.h"
#include "py/mpf.h"
#include "py/text.h"
#include "test_data.h"

namespace dwem {
namespace {

// The tests turn each result into one text, a repr or an error's debug form, and compare that text
// with an expected string, so a wrong type, sign of zero or error kind shows as plainly as a wrong
// number. Two pieces of state outlive a single check: the work meter, whose limit and tripped flag
// the tests lower and restore by hand, and the globals through which scripted procedures take
// their replies and record their calls, which the RunAndCheck fixture empties around each test.
// Later tests walk the real key table and the registered model, and hold the two against each
// other.
constexpr WorkingUnit kMmHg = kWorkingUnits[working_unit_index("mmHg")].unit;
constexpr WorkingUnit kLitre = kWorkingUnits[working_unit_index("L")].unit;
constexpr WorkingUnit kDegreeCelsius = kWorkingUnits[working_unit_index("degC")].unit;
constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN is unequal to itself, so the expectations that involve it compare the text "nan" or a
// message, not the number.
const double kNaN = std::nan("");

PyValue f(double d) { return py_float_new(d); }
PyValue i(std::int64_t n) { return py_int_new(n); }
PyValue s(std::string_view t) { return py_str_new(t); }
PyValue dict(std::vector<std::pair<PyValue, PyValue>> pairs) { return py_dict_new(std::move(pairs)); }
// Takes decimal text because the tests need integers past 64 bits, such as one of 30 digits and
// one of 401.
PyValue big(const char* decimal) { return py_int_from_big(BigInt(decimal)); }

// A result as one text: the value's repr, or the error's debug form.
std::string describe(const PyResult& r) { return r.ok() ? py_repr(*r) : py_error_debug(r.error()); }
// A Status carries no value, so success is written "None", as a Python function that returns
// nothing would print. An expected "None" from this overload therefore means that the check
// passed.
std::string describe(const Status& st) { return st.ok() ? "None" : py_error_debug(st.error()); }
// Three outcomes have to stay apart here: the two answers, and an error in place of an answer.
// is_female("F") is the third kind, not "False".
std::string describe(const Result<bool>& r) { return r.ok() ? (*r ? "True" : "False") : py_error_debug(r.error()); }

double parse(const std::string& text) { return parse_float_text(text).value(); }

// --- Shared input checks -------------------------------------------------

enum class Check { Finite, Positive, Nonnegative, Fraction, FractionOpen0, FractionOpen1, FractionOpen };

// The two flags of check_fraction open the range at 0 and at 1, in that order. With the first set,
// 0.0 is refused and 1.0 still passes; with the second set it is the other way round. A swap of
// the flags would be caught by the FractionOpen0 and FractionOpen1 cases.
PyResult run_check(Check check, const PyValue& x, std::string_view name) {
  switch (check) {
    case Check::Finite: return check_finite(x, name);
    case Check::Positive: return check_positive(x, name);
    case Check::Nonnegative: return check_nonnegative(x, name);
    case Check::Fraction: return check_fraction(x, name, false, false);
    case Check::FractionOpen0: return check_fraction(x, name, true, false);
    case Check::FractionOpen1: return check_fraction(x, name, false, true);
    case Check::FractionOpen: return check_fraction(x, name, true, true);
  }
  // Reached for a value outside the enumerators. The error's text matches no expected string, so a
  // new enumerator without its own case above fails the test that uses it.
  return PyError::other("no such check");
}

TEST(SharedChecks, GiveTheFloatOrTheirSentence) {
  // A 1 followed by 400 zeros lies far above the largest double, about 1.8e308, so turning it into
  // a float overflows. That error comes through as it is, not as the sentence about a finite
  // number.
  const std::string ten_to_400 = "1" + std::string(400, '0');
  struct Case {
    Check check;
    PyValue x;
    const char* expected;  // the returned value's repr, or the error
  };
  // A bool is refused although Python counts it as an int, and so are numeric text, a fraction and
  // a complex with zero imaginary part. Negative zero is not below 0, so the nonnegative and
  // closed fraction checks return it with its sign, while the positive and open ones refuse it
  // like 0.0. 5e-324 is the smallest positive double and 1.0000000000000002 the next one above 1,
  // so these cases sit directly on the edges.
  const Case cases[] = {
      {Check::Finite, py_bool_new(true), R"(Value("PaO2 must be a finite number"))"},
      {Check::Positive, py_bool_new(false), R"(Value("PaO2 must be a finite number"))"},
      {Check::Finite, i(3), "3.0"},
      {Check::Finite, big("123456789012345678901234567890"), "1.2345678901234568e+29"},
      {Check::Finite, big(ten_to_400.c_str()), "Overflow"},
      {Check::Finite, f(kNaN), R"(Value("PaO2 must be a finite number"))"},
      {Check::Finite, f(kInf), R"(Value("PaO2 must be a finite number"))"},
      {Check::Finite, f(-kInf), R"(Value("PaO2 must be a finite number"))"},
      {Check::Finite, py_none(), R"(Value("PaO2 must be a finite number"))"},
      {Check::Finite, s("1.5"), R"(Value("PaO2 must be a finite number"))"},
      {Check::Finite, py_fraction_new(BigRational(1, 2)), R"(Value("PaO2 must be a finite number"))"},
      {Check::Finite, py_complex_new(1.0, 0.0), R"(Value("PaO2 must be a finite number"))"},
      {Check::Finite, f(-0.0), "-0.0"},
      {Check::Positive, f(0.0), R"(Value("PaO2 must be positive"))"},
      {Check::Positive, f(-0.0), R"(Value("PaO2 must be positive"))"},
      {Check::Positive, f(5e-324), "5e-324"},
      {Check::Positive, i(7), "7.0"},
      {Check::Nonnegative, f(-0.0), "-0.0"},
      {Check::Nonnegative, f(-1e-300), R"(Value("PaO2 must be zero or positive"))"},
      {Check::Nonnegative, f(kNaN), R"(Value("PaO2 must be a finite number"))"},
      {Check::Fraction, f(0.0), "0.0"},
      {Check::Fraction, f(1.0), "1.0"},
      {Check::Fraction, f(-0.0), "-0.0"},
      {Check::Fraction, i(1), "1.0"},
      {Check::FractionOpen0, f(0.0), R"(Value("PaO2 must be a fraction between 0 and 1"))"},
      {Check::FractionOpen0, f(-0.0), R"(Value("PaO2 must be a fraction between 0 and 1"))"},
      {Check::FractionOpen0, f(1.0), "1.0"},
      {Check::FractionOpen1, f(1.0), R"(Value("PaO2 must be a fraction between 0 and 1"))"},
      {Check::FractionOpen1, f(0.0), "0.0"},
      {Check::FractionOpen, f(0.5), "0.5"},
      {Check::Fraction, f(1.0000000000000002), R"(Value("PaO2 must be a fraction between 0 and 1"))"},
      {Check::FractionOpen, f(1.0000000000000002), R"(Value("PaO2 must be a fraction between 0 and 1"))"},
      {Check::Fraction, f(-1e-300), R"(Value("PaO2 must be a fraction between 0 and 1"))"},
      {Check::Fraction, py_bool_new(true), R"(Value("PaO2 must be a finite number"))"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(run_check(c.check, c.x, "PaO2")), c.expected)
        << "check " << static_cast<int>(c.check) << " of " << py_repr(c.x);
  }
}

// Each comparison of a range test is the runtime's < or <=, with its unit of
// work: a check charges for the comparisons it makes and fails at the limit.
TEST(SharedChecks, ChargeOneUnitPerComparison) {
  struct Case {
    Check check;
    PyValue x;
    std::uint64_t units;
  };
  // The finite test comes first and costs nothing, which is why NaN and a bool give 0 units. The
  // fraction check then compares with the lower bound and, if that holds, with the upper: 0.5
  // costs 2, 0.0 in the open range fails on the first comparison and costs 1, and 1.5 passes the
  // first and fails the second, so it costs 2.
  const Case cases[] = {
      {Check::Finite, f(0.5), 0},          {Check::Finite, i(2), 0},
      {Check::Positive, f(0.5), 1},        {Check::Positive, f(-1.0), 1},
      {Check::Positive, f(kNaN), 0},       {Check::Nonnegative, i(0), 1},
      {Check::FractionOpen, f(0.5), 2},    {Check::FractionOpen, f(0.0), 1},
      {Check::Fraction, f(1.5), 2},        {Check::FractionOpen1, py_bool_new(true), 0},
  };
  WorkMeter& meter = work_meter();
  for (const Case& c : cases) {
    SCOPED_TRACE(py_repr(c.x));
    // The counter runs on across cases and tests, so work is measured as a difference and not as
    // an absolute count.
    const std::uint64_t start = meter.counter;
    (void)run_check(c.check, c.x, "x");
    EXPECT_EQ(meter.counter - start, c.units);
    // Without a comparison there is nothing to stop. The count is also unsigned, so subtracting 1
    // from 0 below would wrap and put the limit under the present counter.
    if (c.units == 0) continue;
    // With 2 units expected the limit allows one more: the first comparison fits and the second
    // goes over. With 1 unit the limit equals the counter, and the single comparison already
    // fails.
    meter.limit = meter.counter + c.units - 1;  // the last comparison trips
    EXPECT_EQ(describe(run_check(c.check, c.x, "x")), R"(Unsupported("work limit"))");
    // The meter outlives this case, so both the limit and the flag are put back before the next
    // one. Left as they are, later cases would run under a limit that is already used up.
    meter.limit = std::numeric_limits<std::uint64_t>::max();
    meter.tripped = false;
  }
}

// The condition given to require is judged by Python truth: an empty list counts as false and NaN
// as true. The sex is matched exactly, so a capital letter, a trailing blank or the short form "F"
// gives the error and not a guess.
TEST(SharedChecks, RequireAndSex) {
  EXPECT_EQ(describe(require(true, "no")), "None");
  EXPECT_EQ(describe(require(false, "need SaO2 > SvO2")), R"(Value("need SaO2 > SvO2"))");
  EXPECT_EQ(describe(require(py_list_new({}), "empty")), R"(Value("empty"))");
  EXPECT_EQ(describe(require(f(kNaN), "nan")), "None");
  EXPECT_EQ(describe(is_female(s("female"))), "True");
  EXPECT_EQ(describe(is_female(s("male"))), "False");
  for (const PyValue& sex : {s("F"), s("Female"), s("male "), i(1), py_none()})
    EXPECT_EQ(describe(is_female(sex)), R"(Value("sex must be female or male"))") << py_repr(sex);
}

// --- Working units --------------------------------------------------------

TEST(WorkingUnits, ConvertSpecEntriesInPlaceAndLeaveTheRest) {
  // Two entries need real conversion: 310.15 less the offset 273.15 gives 37.0, and 13332 divided
  // by 133.322387415 gives 99.9982092917429. The entry n has no unit in the list below and has to
  // come through unchanged.
  PyValue kwargs = dict({{s("T"), f(310.15)},
                         {s("Patm"), i(13332)},
                         {s("flag"), py_bool_new(true)},
                         {s("sex"), s("male")},
                         {s("h"), py_none()},
                         {s("n"), f(2.5)}});
  PyResult out = to_working_units({{"Patm", kMmHg},
                                   {"T", kDegreeCelsius},
                                   {"flag", kMmHg},
                                   {"sex", kMmHg},
                                   {"h", kLitre},
                                   {"absent", kLitre}},
                                  kwargs);
  // Keys keep the keyword dict's order; an int becomes a float; bool, str and
  // None stay; a unit-table symbol the dict lacks adds nothing.
  EXPECT_EQ(describe(out), "{'T': 37.0, 'Patm': 99.9982092917429, 'flag': True, 'sex': 'male', 'h': None, 'n': 2.5}");
  // The conversion builds a new dict. The caller's own one still holds the SI values, so it can be
  // read again for a second run without being converted twice.
  EXPECT_EQ(describe(kwargs), "{'T': 310.15, 'Patm': 13332, 'flag': True, 'sex': 'male', 'h': None, 'n': 2.5}");
}

TEST(WorkingUnits, AgreeWithCPythonBitForBit) {
  const std::vector<std::string> lines = testing::data_lines("working_units.txt");
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    auto fields = testing::split_blanks(line);
    // A line holds the SI value, the two numbers of the working unit in the order of its fields,
    // and the repr expected after conversion.
    ASSERT_EQ(fields.size(), 4u) << line;
    // A number written without a point or exponent is passed as an int, the others as floats, so
    // the file decides which path is taken: "101325" goes in as an int and "101325.0" as a float.
    PyValue si = fields[0].find_first_of(".e") == std::string::npos ? i(std::stoll(fields[0])) : f(parse(fields[0]));
    PyResult out = to_working_units({{"x", WorkingUnit{parse(fields[1]), parse(fields[2])}}}, dict({{s("x"), si}}));
    ASSERT_TRUE(out.ok()) << line;
    // Comparing the repr is as strict as comparing bits for finite floats: Python's repr is the
    // shortest text that reads back to the same double, and it shows the sign of zero.
    EXPECT_EQ(describe(py_getitem(*out, s("x"))), fields[3]) << line;
  }
}

TEST(WorkingUnits, FailuresAreTheRuntimeErrors) {
  // Conversion subtracts the offset and then divides by the scale, so a scale of 0 gives the
  // runtime's division error and not an infinity.
  EXPECT_EQ(describe(to_working_units({{"x", WorkingUnit{0.0, 0.0}}}, dict({{s("x"), f(1.0)}}))), "ZeroDivision");
  // The expected text is taken from the runtime's own subtraction of a float from a list. The
  // error is that of the subtraction even though the offset of mmHg is 0.0, so a shortcut that
  // skipped a zero offset would change what is reported here.
  EXPECT_EQ(describe(to_working_units({{"x", kMmHg}}, dict({{s("x"), py_list_new({f(1.0)})}}))),
            describe(py_sub(py_list_new({f(1.0)}), f(0.0))));
  // kwargs given as a sequence of pairs, as dict() takes it.
  EXPECT_EQ(describe(to_working_units({{"x", kLitre}}, py_list_new({py_tuple_new({s("x"), f(0.002)})}))),
            "{'x': 2.0}");
  // The unit list is empty, yet the malformed pair still fails: the keyword dict is built from the
  // sequence before units matter.
  EXPECT_EQ(describe(to_working_units({}, py_list_new({py_tuple_new({s("x")})}))),
            R"(Value("dictionary update sequence element has the wrong length"))");
}

// An adapter's reading of its key's inputs gives what the dict and its
// subscripts (or kw.get with the row's default) give: the same values, the
// same error, the same work.
TEST(WorkingUnits, KeyInputsReadAsThroughTheDict) {
  // Runs the same reading twice, first the long way through a converted dict and its subscripts,
  // then through read_key_inputs, and compares both the text and the units of work. The text holds
  // the values in row order or the first error alone, so a difference in the order of failure
  // shows too.
  const auto expect_same = [](std::string_view key, const PyValue& kwargs) {
    SCOPED_TRACE(std::string(key) + " " + py_repr(kwargs));
    const std::size_t k = key_index(key);
    ASSERT_LT(k, kKeyCount);
    const std::string_view row = kKeyTable[k].inputs;
    WorkMeter& meter = work_meter();
    std::uint64_t start = meter.counter;
    // The values read, or the first error alone.
    std::string through_dict;
    // All conversions are done before any input is looked up, so a failed conversion is reported
    // ahead of a missing input.
    const PyResult working = to_working_units(key_unit_spec(k), kwargs);
    if (!working.ok()) through_dict = describe(working);
    for (std::size_t n = 0; working.ok() && n < symbol_count(row); ++n) {
      const InputRule rule = input_rule(row, n);
      PyResult item = py_getitem_text(*working, rule.symbol);
      // An empty fallback marks a required input, and for it the lookup error stands. Otherwise
      // the row's literal takes the place of the missing value after conversion, so a default is
      // already in working units and is not converted.
      if (!item.ok() && !rule.fallback.empty())
        item = rule.fallback == "None" ? py_none() : f(parse(std::string(rule.fallback)));
      if (!item.ok()) {
        // Stops at the first missing input, as a body reading its arguments one by one would.
        // Going on would add work that the direct reading does not do.
        through_dict = describe(item);
        break;
      }
      through_dict += describe(item) + ' ';
    }
    const std::uint64_t dict_work = meter.counter - start;

    start = meter.counter;
    // The reader fills one slot for each symbol of the row, so the buffer has to have exactly that
    // length before the call.
    std::vector<PyValue> out(symbol_count(row));
    const Status read = read_key_inputs(k, kwargs, out);
    std::string direct = read.ok() ? "" : describe(read);
    for (std::size_t n = 0; read.ok() && n < out.size(); ++n) direct += describe(out[n]) + ' ';
    EXPECT_EQ(direct, through_dict);
    // Equal values are not enough: a request that hits the work limit must stop at the same point
    // by either way of reading.
    EXPECT_EQ(meter.counter - start, dict_work);
  };
  // The entries are not in the row's order and include one that the key does not know, so values
  // have to be found by symbol and not by position.
  const PyValue aa = dict({{s("RQ"), f(0.8)},
                           {s("Patm"), i(101325)},
                           {s("PH2O"), f(6266.15)},
                           {s("FiO2"), f(0.21)},
                           {s("PaO2"), f(11999.0)},
                           {s("PaCO2"), f(5332.9)},
                           {s("extra"), s("x")}});
  expect_same("hp_aa_gradient", aa);
  // A missing input fails after the conversions; a failed conversion first.
  expect_same("hp_aa_gradient", dict({{s("Patm"), f(101325.0)}, {s("FiO2"), f(0.21)}}));
  expect_same("hp_aa_gradient", dict({{s("Patm"), py_list_new({f(1.0)})}, {s("FiO2"), f(0.21)}}));
  // Defaults of the row for what the request lacks; None, bools and strs unconverted.
  expect_same("hp_anion_gap", dict({{s("Na"), f(140.0)}, {s("Cl"), f(104.0)}, {s("HCO3"), f(24.0)}}));
  expect_same("hp_anion_gap", dict({{s("Na"), f(140.0)}, {s("Cl"), f(104.0)}, {s("HCO3"), f(24.0)}, {s("albumin"), i(2)}}));
  expect_same("hp_respiratory_time_constant", dict({{s("R"), f(10.0)}, {s("C"), f(50.0)}}));
  expect_same("hp_respiratory_time_constant", dict({{s("t"), py_bool_new(true)}, {s("R"), f(1.0)}, {s("C"), f(2.0)}}));
  expect_same("hp_gas_volume_conversion", dict({{s("V"), f(0.004)}, {s("T"), s("hot")}, {s("Patm"), py_none()}}));
  // A key of ten inputs among twelve entries, keys of other kinds, kwargs as pairs.
  std::vector<std::pair<PyValue, PyValue>> many;
  // Each value is the entry's own position, from 0.0 for PK to 11.0 for v, so a value read from
  // the wrong entry shows up in the compared text.
  for (std::string_view symbol : {"PK", "PNa", "PCl", "K_o", "K_i", "Na_o", "Na_i", "Cl_o", "Cl_i", "T", "u", "v"})
    many.push_back({s(symbol), f(static_cast<double>(many.size()))});
  expect_same("hp_ghk_voltage", dict(many));
  expect_same("hp_fev1_fvc_ratio", dict({{i(1), f(2.0)}, {s("FVC"), f(0.004)}, {s("FEV1"), f(0.003)}}));
  expect_same("hp_fev1_fvc_ratio", py_list_new({py_tuple_new({s("FVC"), f(0.004)}), py_tuple_new({s("FEV1"), f(0.003)})}));
}

// The typed inputs read directly give what the keyword dict of them gives:
// the same values, the same first error, the same work; and each reading
// makes its own lists, so a body that changes one leaves the next run's alone.
TEST(WorkingUnits, TypedInputsReadAsTheirKeywordDict) {
  using T = TypedValue;
  struct Case {
    std::string_view key;
    InputMap inputs;
  };
  const Case cases[] = {
      // Out of row order, with an input of another key.
      {"hp_aa_gradient",
       {{"RQ", T::number(0.8)}, {"Patm", T::integer(101325)}, {"PH2O", T::number(6266.15)}, {"FiO2", T::number(0.21)},
        {"PaO2", T::number(11999.0)}, {"PaCO2", T::number(5332.9)}, {"extra", T::text("x")}}},
      // A missing input fails after the conversions; a failed conversion first.
      {"hp_aa_gradient", {{"Patm", T::number(101325.0)}, {"FiO2", T::number(0.21)}}},
      {"hp_aa_gradient", {{"Patm", T::vector({1.0})}, {"FiO2", T::number(0.21)}}},
      // Defaults for what the request lacks; bools and texts unconverted.
      {"hp_anion_gap", {{"Na", T::number(140.0)}, {"Cl", T::number(104.0)}, {"HCO3", T::number(24.0)}}},
      {"hp_respiratory_time_constant", {{"R", T::number(10.0)}, {"C", T::number(50.0)}}},
      {"hp_respiratory_time_constant", {{"t", T::boolean(true)}, {"R", T::number(1.0)}, {"C", T::number(2.0)}}},
      {"hp_gas_volume_conversion", {{"V", T::number(0.004)}, {"T", T::text("hot")}}},
      {"hp_laplace_wall_tension", {{"shape", T::vector({1.0, 2.0})}, {"P", T::number(1.5)}, {"r", T::number(0.01)}}},
      {"hp_laplace_wall_tension", {{"r", T::matrix({{1.0}})}, {"shape", T::text("sphere")}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<PyValue, PyValue>> pairs;
    // The pairs keep the map's order, so both forms of the inputs present their entries in the
    // same sequence and have the same first error.
    for (const auto& [symbol, typed] : c.inputs) pairs.emplace_back(s(symbol), input_to_py(typed));
    const PyValue kwargs = dict(pairs);
    SCOPED_TRACE(std::string(c.key) + " " + py_repr(kwargs));
    const std::size_t k = key_index(c.key);
    ASSERT_LT(k, kKeyCount);
    // Serves both forms, since AdapterInputs can be made from a keyword dict as well as from a
    // typed map. It returns the values along with their text, because the check further down has
    // to alter the lists that a reading handed out.
    const auto read = [&](const AdapterInputs& inputs, std::uint64_t& work) {
      const std::uint64_t start = work_meter().counter;
      std::vector<PyValue> out(symbol_count(kKeyTable[k].inputs));
      const Status status = read_key_inputs(k, inputs, out);
      work = work_meter().counter - start;
      std::string text = status.ok() ? "" : describe(status);
      for (std::size_t n = 0; status.ok() && n < out.size(); ++n) text += describe(out[n]) + ' ';
      return std::pair{text, out};
    };
    std::uint64_t dict_work = 0;
    std::uint64_t typed_work = 0;
    const auto [through_dict, dict_values] = read(kwargs, dict_work);
    const auto [direct, first_values] = read(AdapterInputs(c.inputs), typed_work);
    EXPECT_EQ(direct, through_dict);
    EXPECT_EQ(typed_work, dict_work);
    // A list the first reading gave, emptied, is not what the second gives.
    for (const PyValue& v : first_values)
      if (v.is(Kind::List)) {
        // Emptying is done through the runtime's own method, so it changes the list object itself,
        // as a procedure's body could do.
        ASSERT_TRUE(py_call_method(v, "clear", {}).ok());
      }
    std::uint64_t again_work = 0;
    // Had the readings shared a list, the one cleared above would print as [] here, where the text
    // through the dict still has its elements.
    EXPECT_EQ(read(AdapterInputs(c.inputs), again_work).first, through_dict);
  }
}

TEST(WorkingUnits, KeyUnitSpecsComeFromTheirRows) {
  std::string spec;
  // Only inputs that need conversion appear, in row order, each with its scale and offset: a litre
  // is 0.001 of the SI unit, and a Celsius temperature has scale 1 and offset 273.15.
  for (const UnitSpecEntry& e : key_unit_spec(key_index("hp_gas_volume_conversion")))
    spec += std::string(e.symbol) + ":" + py_repr(f(e.unit.scale)) + "," + py_repr(f(e.unit.offset)) + " ";
  EXPECT_EQ(spec, "V:0.001,0.0 T:1.0,273.15 Patm:133.322387415,0.0 PH2O:133.322387415,0.0 ");
  // A key whose row names no units gets an empty list, not an error.
  EXPECT_TRUE(key_unit_spec(key_index("hp_severinghaus_po2")).empty());
}

// The one reader of a default's literal decides both what compiles and what
// is read at start: a literal it calls well formed must never reach the
// abort of the start-up reading.
TEST(WorkingUnits, DefaultLiteralsReadOneWay) {
  // An integer may have 18 digits, which always fits in 64 bits; one of 19 digits is refused by
  // length, even this one, which would fit. A decimal point needs a digit on both sides, so "1."
  // and ".5" are malformed although Python accepts them, and so is a leading plus. An exponent
  // without digits and a number too large for a double are refused as well, and a quoted text may
  // not hold a quote inside.
  const struct {
    std::string_view text;
    FallbackForm form;
  } cases[] = {
      {"", FallbackForm::Required},          {"None", FallbackForm::None},
      {"'hot'", FallbackForm::Text},          {"''", FallbackForm::Text},
      {"'", FallbackForm::Malformed},         {"'a'b'", FallbackForm::Malformed},
      {"37", FallbackForm::Int},              {"-4", FallbackForm::Int},
      {"123456789012345678", FallbackForm::Int}, {"1234567890123456789", FallbackForm::Malformed},
      {"37.0", FallbackForm::Float},          {"-0.2095", FallbackForm::Float},
      {"1e-3", FallbackForm::Float},          {"2.5E+2", FallbackForm::Float},
      {"0.0", FallbackForm::Float},           {"0.001e-300", FallbackForm::Malformed},
      {"1e300", FallbackForm::Float},         {"1e999", FallbackForm::Malformed},
      {"1.2.3", FallbackForm::Malformed},     {"1e", FallbackForm::Malformed},
      {"1.", FallbackForm::Malformed},        {".5", FallbackForm::Malformed},
      {"-", FallbackForm::Malformed},         {"1e+", FallbackForm::Malformed},
      {"nan", FallbackForm::Malformed},       {"+1", FallbackForm::Malformed},
  };
  for (const auto& c : cases) EXPECT_EQ(fallback_form(c.text), c.form) << c.text;
}

// --- Output cleaning ------------------------------------------------------

TEST(CleanOutputs, RoundsFloatsAsCPythonDoes) {
  // Each line pairs a float with the repr expected after cleaning. The check that there are lines
  // at all keeps an empty data file from passing as a success.
  const std::vector<std::string> lines = testing::data_lines("clean_outputs.txt");
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    auto fields = testing::split_blanks(line);
    ASSERT_EQ(fields.size(), 2u) << line;
    EXPECT_EQ(describe(clean_outputs(f(parse(fields[0])))), fields[1]) << line;
  }
}

TEST(CleanOutputs, LeavesOtherKindsAndWalksContainers) {
  struct Case {
    PyValue value;
    const char* expected;
  };
  // Floats are rounded to 12 significant digits, not 12 decimals: 1/3 becomes 0.333333333333,
  // while 123456789012.345678 loses its whole fraction and becomes 123456789012.0. Negative zero
  // turns into 0.0 and NaN and the infinities stay. Tuples come back as lists at any depth shown
  // here. Dict keys, complex numbers, fractions and texts that look like floats are left alone, so
  // the key 0.30000000000000004 keeps all its digits.
  const Case cases[] = {
      {f(kNaN), "nan"},
      {f(kInf), "inf"},
      {f(-kInf), "-inf"},
      {i(7), "7"},
      {big("123456789012345678901234567890"), "123456789012345678901234567890"},
      {py_bool_new(true), "True"},
      {s("0.30000000000000004"), "'0.30000000000000004'"},
      {py_none(), "None"},
      {py_tuple_new({f(1.0), f(2.5)}), "[1.0, 2.5]"},
      {py_complex_new(0.30000000000000004, -0.0), "(0.30000000000000004-0j)"},
      {py_fraction_new(BigRational(1, 3)), "Fraction(1, 3)"},
      {dict({{s("b"), f(-0.0)}, {f(0.30000000000000004), py_list_new({f(1.0 / 3.0), py_tuple_new({f(2.0 / 3.0)})})},
             {s("a"), dict({{s("x"), f(123456789012.345678)}})}}),
       "{'b': 0.0, 0.30000000000000004: [0.333333333333, [0.666666666667]], 'a': {'x': 123456789012.0}}"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(clean_outputs(c.value)), c.expected);
}

TEST(CleanOutputs, CleanedResultIsTheCleanedDict) {
  const PyValue nested = py_list_new({f(1.0 / 3.0), py_tuple_new({f(-0.0), s("x")})});
  // The sum 0.1 + 0.2 is 0.30000000000000004 as a double, so the expected 0.3 shows that rounding
  // took place. The nested list goes into both ways, which would make a change to it by the first
  // call visible in the second.
  const PyResult direct = cleaned({{"a", f(0.1 + 0.2)}, {"b", nested}, {"c", i(7)}, {"d", f(kNaN)}, {"e", py_none()}});
  const PyResult through_dict =
      clean_outputs(result_dict({{"a", f(0.1 + 0.2)}, {"b", nested}, {"c", i(7)}, {"d", f(kNaN)}, {"e", py_none()}}));
  EXPECT_EQ(describe(direct), "{'a': 0.3, 'b': [0.333333333333, [0.0, 'x']], 'c': 7, 'd': nan, 'e': None}");
  EXPECT_EQ(describe(direct), describe(through_dict));
  EXPECT_EQ(py_repr(nested), "[0.3333333333333333, (-0.0, 'x')]");  // the result's values are new
}

// --- value_difference and the debug text of errors -------------------------

TEST(ValueDifference, ComparesOutputsOfTwoRuns) {
  struct Case {
    PyValue a, b;
    const char* expected;
  };
  // Numbers differ by their distance over the larger magnitude: 100 and 101 give 1/101, and 1 and
  // -1 give 2, so the result can exceed 1. There is no floor near zero, hence 1.0 for 0.0 against
  // 1e-300. Sequences give the largest difference of their items, whether list or tuple, and
  // infinity when their lengths differ. An infinity against 1.0 gives NaN, but inside a sequence
  // that NaN does not displace the largest number found, so the list case still ends at 1/101.
  const Case cases[] = {
      {s("a"), s("a"), "0.0"},
      {s("a"), s("b"), "inf"},
      {py_bool_new(true), py_bool_new(true), "0.0"},
      {py_bool_new(true), f(1.0), "0.0"},
      {py_bool_new(true), f(2.0), "inf"},
      {s("1.0"), f(1.0), "inf"},
      {py_list_new({i(1), i(2)}), py_tuple_new({i(1), f(2.0)}), "0.0"},
      {py_list_new({i(1)}), py_list_new({i(1), i(2)}), "inf"},
      {py_list_new({i(1)}), i(1), "inf"},
      {py_list_new({}), py_tuple_new({}), "0.0"},
      {py_list_new({f(1.0), f(kInf), f(100.0)}), py_list_new({f(1.0), f(1.0), f(101.0)}), "0.009900990099009901"},
      {py_none(), py_none(), "0.0"},
      {py_none(), i(0), "inf"},
      {f(100.0), f(101.0), "0.009900990099009901"},
      {f(1.0), f(-1.0), "2.0"},
      {f(0.0), f(1e-300), "1.0"},
      {f(0.0), f(-0.0), "0.0"},
      {f(kNaN), f(kNaN), "inf"},
      {f(kInf), f(kInf), "0.0"},
      {f(kInf), f(1.0), "nan"},
      {i(3), f(3.0), "0.0"},
      {py_fraction_new(BigRational(1, 3)), f(1.0 / 3.0), "0.0"},
      {dict({}), dict({}), "inf"},
      {py_complex_new(1.0, 0.0), py_complex_new(1.0, 0.0), "inf"},
      {big(("1" + std::string(400, '0')).c_str()), f(1.0), "Overflow"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(value_difference(c.a, c.b)), c.expected) << py_repr(c.a) << " vs " << py_repr(c.b);
  }
}

// Two floats are compared directly; an mpf of the same number takes the
// general path through float(), -, abs(), max() and /. Both give the same
// value and charge the same work, also when the limit stops them.
TEST(ValueDifference, FloatsAsTheGeneralPath) {
  // The pairs lead to the ends of the formula: two zeros of opposite sign, NaN on either side,
  // equal and opposite infinities, the smallest double, and 1e308 against its negative, whose
  // distance overflows to infinity.
  const double pairs[][2] = {{100.0, 101.0}, {1.0, -1.0}, {0.0, -0.0}, {0.0, 1e-300}, {kNaN, 1.0}, {1.0, kNaN},
                             {kInf, 1.0},    {kInf, kInf}, {-kInf, kInf}, {2.5, 2.5}, {1e308, -1e308}, {5e-324, 0.0}};
  WorkMeter& meter = work_meter();
  for (const auto& [x, y] : pairs) {
    SCOPED_TRACE(float_repr(x) + " vs " + float_repr(y));
    const PyValue general = py_mpf_new(bigfloat_from_f64(x, 100));
    std::uint64_t start = meter.counter;
    // The float result serves as the expected text for the general path, so this test holds the
    // two ways to each other; the expected numbers themselves are in the test above.
    const std::string fast = describe(value_difference(f(x), f(y)));
    const std::uint64_t fast_units = meter.counter - start;
    start = meter.counter;
    EXPECT_EQ(describe(value_difference(general, f(y))), fast);
    EXPECT_EQ(meter.counter - start, fast_units);
    // Tries every budget too small to finish, from none up to one unit short, so that each place
    // where the comparison can be stopped is reached. Both paths must then give the same error at
    // the same count.
    for (std::uint64_t allowed = 0; allowed < fast_units; ++allowed) {
      meter.limit = meter.counter + allowed;
      start = meter.counter;
      EXPECT_EQ(describe(value_difference(f(x), f(y))), R"(Unsupported("work limit"))");
      const std::uint64_t fast_stop = meter.counter - start;
      meter.limit = meter.counter + allowed;
      start = meter.counter;
      EXPECT_EQ(describe(value_difference(general, f(y))), R"(Unsupported("work limit"))");
      EXPECT_EQ(meter.counter - start, fast_stop);
      // Put back after each budget, or the next pass and the tests that follow would start with a
      // meter that is already stopped.
      meter.limit = std::numeric_limits<std::uint64_t>::max();
      meter.tripped = false;
    }
  }
}

TEST(PyErrorDebug, NamesTheVariantAndQuotesItsMessage) {
  struct Case {
    PyError error;
    const char* expected;
  };
  const Case cases[] = {
      {PyError::zero_division(), "ZeroDivision"},
      {PyError::overflow(), "Overflow"},
      {PyError::index(), "Index"},
      {PyError::value("math domain error"), R"(Value("math domain error"))"},
      {PyError::type("a number is required"), R"(Type("a number is required"))"},
      {PyError::key("'FiO2'"), R"(Key("'FiO2'"))"},
      {PyError::unsupported("work limit"), R"(Unsupported("work limit"))"},
      {PyError::other("TypeError"), R"(Other("TypeError"))"},
      {PyError::value(""), R"(Value(""))"},
      {PyError::value(std::string("q\"b\\t\tr\rn\nz\0x", 13)), R"(Value("q\"b\\t\tr\rn\nz\0x"))"},
      {PyError::value("\x7f\x01\xc2\x85\xc2\xad|\xc3\xa9\xe2\x80\x83|\xe2\x80\xa8"),
       R"(Value("\u{7f}\u{1}\u{85}\u{ad}|é\u{2003}|\u{2028}"))"},
  };
  for (const Case& c : cases) EXPECT_EQ(py_error_debug(c.error), c.expected);
}

// --- The run-and-check routine ---------------------------------------------

// A procedure that answers its calls from a script and keeps what it was given.
std::vector<PyResult> g_replies;
// Grows by one for each run, and its size picks the reply: the first call takes the first entry of
// g_replies, the second the next. Both lists therefore have to be emptied together before a new
// script starts.
std::vector<PyValue> g_calls;

// What an adapter was given, as a keyword dict: the dict itself, or one of
// every typed input in the map's order, made afresh.
PyValue given_dict(const AdapterInputs& given) {
  // AdapterInputs holds either a keyword dict or typed inputs. A null dict means the typed map is
  // there, and the code below relies on that when it follows the pointer.
  if (given.kwargs() != nullptr) return *given.kwargs();
  std::vector<std::pair<PyValue, PyValue>> pairs;
  for (const auto& [symbol, typed] : *given.typed()) pairs.emplace_back(s(symbol), input_to_py(typed));
  return dict(std::move(pairs));
}

PyResult scripted_adapter(const AdapterInputs& given) {
  // Recorded before the reply is chosen, so a call beyond the end of the script still counts and
  // the tests on the number of runs see it.
  g_calls.push_back(given_dict(given));
  if (g_calls.size() > g_replies.size()) return PyError::other("unscripted call");
  return g_replies[g_calls.size() - 1];
}

// Packs the positional values into one tuple, so that a body's calls land in the same record and
// follow the same script as an adapter's. In g_calls such a call is a tuple, not a dict.
PyResult scripted_body(std::span<const PyValue> args) {
  return scripted_adapter(py_tuple_new({args.begin(), args.end()}));
}

// There is no return because abort_computation does not come back: it throws ComputationAborted.
PyResult aborting_adapter(const AdapterInputs&) { abort_computation("a broken invariant"); }

// The names are not in alphabetical order, so a test can tell the entry's own order from a sorted
// one, and from a map that starts with a.
const std::string_view kScriptedInputs[] = {"b", "a", "zz"};

// Gives a whole outcome as one line. Outputs are written as JSON, where a non-finite float becomes
// null, but the residual uses the float's repr, so an infinite or NaN residual can still be told
// apart.
std::string outcome_text(const ProcedureOutcome& outcome) {
  if (auto* r = std::get_if<ProcedureRejected>(&outcome)) return "Rejected: " + r->message;
  if (std::holds_alternative<ProcedureNoAnswer>(outcome)) return "NoAnswer";
  const auto& solved = std::get<ProcedureSolved>(outcome);
  std::string text = "Solved {";
  for (const ProcedureOutput& o : solved.outputs) text += o.name + "=" + write_json(o.value) + ";";
  return text + "} residual " + float_repr(solved.residual);
}

// Keeps the scripted globals and the DWEM_DEBUG variable from leaking between tests. Both belong
// to the whole process, so they are cleared before and after each test, and a test that fails
// half-way leaves nothing behind for the next.
class RunAndCheck : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override {
    unsetenv("DWEM_DEBUG");
    reset();
  }
  static void reset() {
    g_replies.clear();
    g_calls.clear();
  }
  // The outcome of a first result with the scripted second run, under
  // DWEM_DEBUG (empty value) with what it wrote to standard error, and without
  // it, when nothing may be written.
  std::string check(PyResult first, std::vector<PyResult> rerun, std::string* debug_text) {
    // The first result is handed to check_procedure ready made, so the adapter here answers the
    // second run alone. That is why a script of one reply is enough and the recorded calls number
    // 0 or 1.
    const ProcedureEntry entry{"hp_scripted", kScriptedInputs, scripted_adapter};
    InputMap inputs{{"a", TypedValue::number(1.5)}};
    unsetenv("DWEM_DEBUG");
    reset();
    // Copied here and moved further down, because the same script has to serve both the quiet and
    // the loud pass.
    g_replies = rerun;
    ::testing::internal::CaptureStderr();
    std::string quiet = outcome_text(check_procedure(first, inputs, entry));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // Saved now, since the reset below empties the record that the two passes are compared by.
    std::size_t quiet_calls = g_calls.size();

    reset();
    g_replies = std::move(rerun);
    // The value is empty on purpose of the check: being set is what turns the diagnostics on, not
    // what the variable contains.
    setenv("DWEM_DEBUG", "", 1);
    ::testing::internal::CaptureStderr();
    std::string loud = outcome_text(check_procedure(std::move(first), inputs, entry));
    *debug_text = ::testing::internal::GetCapturedStderr();
    unsetenv("DWEM_DEBUG");
    // The variable may add text to standard error but must not change the outcome or the number of
    // runs.
    EXPECT_EQ(quiet, loud);
    EXPECT_EQ(quiet_calls, g_calls.size());
    return loud;
  }
};

TEST_F(RunAndCheck, OutcomesResidualsAndDiagnostics) {
  PyValue one = dict({{s("a"), f(1.5)}});
  PyValue items_of_list = f(0.0);
  struct Case {
    const char* label;
    PyResult first;
    std::vector<PyResult> rerun;
    const char* outcome;
    // A null pointer stands for the one text that is not spelled out in the table; the loop builds
    // it from the runtime's own error.
    const char* debug;
    std::size_t runs;  // calls of the procedure by the check
  };
  // A failed first result ends the matter without a second run: a Value error is a rejection with
  // its sentence, other failures give no answer. After that the outputs of the second run are
  // looked up in the first, so an extra key in the second gives infinity and an extra key in the
  // first goes unnoticed. A relative difference of about 1e-10 passes silently and one of 2e-9 is
  // reported. A second run that fails on a Value or Key error counts as infinite, one stopped by
  // the work limit as NaN.
  const Case cases[] = {
      {"rejection", PyError::value("need Ppeak >= Pplat > PEEP"), {}, "Rejected: need Ppeak >= Pplat > PEEP", "", 0},
      {"zero_division", PyError::zero_division(), {}, "NoAnswer", "internal error: ZeroDivision\n", 0},
      {"missing_input", PyError::key("'FiO2'"), {}, "NoAnswer", "internal error: Key(\"'FiO2'\")\n", 0},
      {"not_a_dict", py_list_new({f(1.0)}), {}, "NoAnswer", "", 0},
      {"identical", one, {dict({{s("a"), f(1.5)}})}, "Solved {a=1.5;} residual 0.0", "", 1},
      {"empty", dict({}), {dict({})}, "Solved {} residual 0.0", "", 1},
      {"rerun_rejects", one, {PyError::value("x must be positive")}, "Solved {a=1.5;} residual inf",
       "check failed: residual inf\n", 1},
      {"rerun_other_error", one, {PyError::key("'a'")}, "Solved {a=1.5;} residual inf", "check failed: residual inf\n",
       1},
      {"rerun_extra_key", one, {dict({{s("a"), f(1.5)}, {s("b"), f(2.0)}})}, "Solved {a=1.5;} residual inf",
       "check failed: residual inf\n", 1},
      {"first_extra_key", dict({{s("a"), f(1.5)}, {s("b"), f(2.0)}}), {dict({{s("a"), f(1.5)}})},
       "Solved {a=1.5;b=2.0;} residual 0.0", "", 1},
      {"rerun_other_order", dict({{s("a"), f(100.0)}, {s("b"), f(2.0)}, {i(3), s("x")}}),
       {dict({{i(3), s("x")}, {s("b"), f(2.0)}, {py_str_shared("a"), f(101.0)}})},
       "Solved {a=100.0;b=2.0;3=\"x\";} residual 0.009900990099009901",
       "check failed: residual 0.009900990099009901\n", 1},
      {"work_limit", one, {PyError::unsupported("work limit")}, "Solved {a=1.5;} residual nan",
       "check error: Unsupported(\"work limit\")\ncheck failed: residual NaN\n", 1},
      {"relative", dict({{s("a"), f(100.0)}}), {dict({{s("a"), f(101.0)}})},
       "Solved {a=100.0;} residual 0.009900990099009901", "check failed: residual 0.009900990099009901\n", 1},
      {"above_one", dict({{s("a"), f(1.0)}}), {dict({{s("a"), f(-1.0)}})}, "Solved {a=1.0;} residual 2.0",
       "check failed: residual 2\n", 1},
      {"small_residual_written_positionally", dict({{s("a"), f(1.0)}}), {dict({{s("a"), f(1.000000002)}})},
       "Solved {a=1.0;} residual 1.9999999394361373e-09", "check failed: residual 0.0000000019999999394361373\n", 1},
      {"within_tolerance", dict({{s("a"), f(1.0)}}), {dict({{s("a"), f(1.0000000001)}})},
       "Solved {a=1.0;} residual 1.000000082640371e-10", "", 1},
      {"infinite_against_finite", dict({{s("a"), f(kInf)}, {s("b"), f(1.0)}}),
       {dict({{s("a"), f(1.0)}, {s("b"), f(1.0)}})}, "Solved {a=null;b=1.0;} residual 0.0", "", 1},
      {"rerun_not_a_dict", one, {py_list_new({})}, "Solved {a=1.5;} residual nan", nullptr, 1},
      {"outputs_as_json", dict({{i(1), f(kNaN)}, {s("s"), s("x")}, {s("l"), py_tuple_new({f(1.0), i(2)})}}),
       {dict({{s("s"), s("x")}, {s("l"), py_list_new({f(1.0), f(2.0)})}})},
       "Solved {1=null;s=\"x\";l=[1.0,2];} residual 0.0", "", 1},
  };
  for (const Case& c : cases) {
    // The label names the failing row, which the outcome text alone would not do, as several rows
    // expect the same one.
    SCOPED_TRACE(c.label);
    std::string debug;
    EXPECT_EQ(check(c.first, c.rerun, &debug), c.outcome);
    if (c.debug != nullptr) {
      EXPECT_EQ(debug, c.debug);
    } else {  // the runtime's own refusal of list.items()
      EXPECT_EQ(debug, "check error: " + describe(py_call_method(py_list_new({}), "items", {})) +
                           "\ncheck failed: residual NaN\n");
    }
    // The record is that of the loud pass; the helper has already compared its length with the
    // quiet one.
    EXPECT_EQ(g_calls.size(), c.runs);
  }
}

TEST_F(RunAndCheck, SecondRunGetsEveryRequestInput) {
  const ProcedureEntry entry{"hp_scripted", kScriptedInputs, scripted_adapter};
  // Three of the five inputs are not among the entry's names, and the entry's b is missing from
  // the map. An adapter receives the map as it is, without filtering and without a complaint about
  // b.
  InputMap inputs{{"a", TypedValue::number(1.5)},
                  {"zz", TypedValue::integer(2)},
                  {"c", TypedValue::text("series")},
                  {"d", TypedValue::boolean(true)},
                  {"e", TypedValue::vector({1.0, 2.0})}};
  // Unlike the helper above, run_procedure_entry makes both runs itself, so the script needs two
  // replies.
  g_replies = {dict({}), dict({})};
  ProcedureOutcome outcome = run_procedure_entry(entry, inputs);
  ASSERT_EQ(g_calls.size(), 2u);
  // Both runs: all entries of the map, in the map's order (an adapter reads
  // its own inputs from them in entry order).
  for (const PyValue& given : g_calls) {
    // The count rules out additional entries, which the lookups in the next line would not notice.
    EXPECT_EQ(py_len(given)->as_int(), 5);
    for (const auto& [symbol, typed] : inputs) EXPECT_TRUE(py_eq(*py_getitem(given, s(symbol)), input_to_py(typed)));
  }
  EXPECT_EQ(outcome_text(outcome), "Solved {} residual 0.0");
}

TEST_F(RunAndCheck, FirstRunTakesEntryOrderWhateverTheMapOrder) {
  const ProcedureEntry* entry = find_procedure_entry("hp_fev1_fvc_ratio");  // FEV1, FVC
  ASSERT_NE(entry, nullptr);
  const InputMap orders[] = {
      {{"FEV1", TypedValue::number(0.003)}, {"FVC", TypedValue::number(0.004)}},
      {{"FVC", TypedValue::number(0.004)}, {"FEV1", TypedValue::number(0.003)}},
      {{"c", TypedValue::number(0.0)}, {"FVC", TypedValue::number(0.004)}, {"FEV1", TypedValue::number(0.003)}},
  };
  // The first order is the entry's own and sets the expectation, so the other two have to match it
  // in values, order of outputs and residual. The check for "Solved" keeps three equal failures
  // from passing.
  const std::string expected = outcome_text(run_procedure_entry(*entry, orders[0]));
  EXPECT_NE(expected.find("Solved"), std::string::npos) << expected;
  for (const InputMap& inputs : orders) EXPECT_EQ(outcome_text(run_procedure_entry(*entry, inputs)), expected);
  // Without an input the key requires, nothing: the adapter's Key error.
  EXPECT_EQ(outcome_text(run_procedure_entry(*entry, {{"FVC", TypedValue::number(0.004)}})), "NoAnswer");
}

// An adapter that keeps only the text of its keyword dict, so that the dict is
// no longer held after the run, and on its first run empties a list input in
// place and changes the dict itself.
std::vector<std::string> g_seen;
PyResult clearing_adapter(const AdapterInputs& given) {
  const PyValue kwargs = given_dict(given);
  // The text is taken before anything is altered, so the record shows what the run was given and
  // not what it left behind.
  g_seen.push_back(py_repr(kwargs));
  // The second run stops here. Only the first one does damage, and the second entry of g_seen is
  // the evidence.
  if (g_seen.size() > 1) return dict({});
  // Some of the cases have no zz, and then the failed lookup is simply passed over; an integer zz
  // is left alone too.
  const PyResult zz = py_getitem(kwargs, s("zz"));
  if (zz.ok() && zz->is(Kind::List)) DWEM_TRY(py_call_method(*zz, "clear", {}));
  // If this change reached the second run, its text would show b as -1.0 in place of the map's
  // value, in each of the cases.
  DWEM_TRY(py_setitem(kwargs, s("b"), f(-1.0)));
  return dict({});
}

TEST_F(RunAndCheck, SecondRunDictIsTheMapWhateverTheFirstRunDid) {
  const ProcedureEntry entry{"hp_clearing", kScriptedInputs, clearing_adapter};  // b, a, zz
  struct Case {
    const char* label;
    InputMap inputs;
    const char* second;
  };
  // The maps cover the entry's order in full, a prefix of it, another order, and an unknown input
  // at the end or at the front. The expected text follows the map's order each time, not the
  // entry's b, a, zz.
  const Case cases[] = {
      {"entry_order", {{"b", TypedValue::number(1.0)}, {"a", TypedValue::text("x")}, {"zz", TypedValue::integer(3)}},
       "{'b': 1.0, 'a': 'x', 'zz': 3}"},
      {"entry_prefix", {{"b", TypedValue::number(1.0)}, {"a", TypedValue::boolean(true)}},
       "{'b': 1.0, 'a': True}"},
      {"other_order", {{"a", TypedValue::number(2.0)}, {"b", TypedValue::number(1.0)}}, "{'a': 2.0, 'b': 1.0}"},
      {"extra_input", {{"b", TypedValue::number(1.0)}, {"a", TypedValue::number(2.0)}, {"c", TypedValue::number(0.0)}},
       "{'b': 1.0, 'a': 2.0, 'c': 0.0}"},
      {"extra_input_first", {{"c", TypedValue::number(0.0)}, {"b", TypedValue::number(1.0)}},
       "{'c': 0.0, 'b': 1.0}"},
      {"list_changed_by_the_first_run",
       {{"b", TypedValue::number(1.0)}, {"a", TypedValue::number(2.0)}, {"zz", TypedValue::vector({1.0})}},
       "{'b': 1.0, 'a': 2.0, 'zz': [1.0]}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    g_seen.clear();
    EXPECT_EQ(outcome_text(run_procedure_entry(entry, c.inputs)), "Solved {} residual 0.0");
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[1], c.second);
  }
}

TEST_F(RunAndCheck, PositionalBodyGetsOneValuePerInput) {
  // The adapter slot is null and the body sits in the next one, which makes the runner pass values
  // by position.
  const ProcedureEntry entry{"hp_scripted", kScriptedInputs, nullptr, scripted_body};
  g_replies = {dict({{s("r"), f(2.0)}}), dict({{s("r"), f(2.0)}})};
  InputMap all{
      {"a", TypedValue::number(1.5)}, {"b", TypedValue::text("series")}, {"zz", TypedValue::vector({1.0, 2.0})}};
  EXPECT_EQ(outcome_text(run_procedure_entry(entry, all)), "Solved {r=2.0;} residual 0.0");
  ASSERT_EQ(g_calls.size(), 2u);
  // The map starts with a, yet the body gets b first: positions follow the entry's names and not
  // the map.
  EXPECT_EQ(py_repr(g_calls[0]), "('series', 1.5, [1.0, 2.0])");
  EXPECT_EQ(py_repr(g_calls[1]), "('series', 1.5, [1.0, 2.0])");

  // Emptied so that the last check can show that zz, missing from this map, is noticed before the
  // body is entered and not by it.
  g_calls.clear();
  EXPECT_EQ(outcome_text(run_procedure_entry(entry, {{"a", TypedValue::number(1.5)}, {"b", TypedValue::text("x")}})),
            "NoAnswer");
  EXPECT_TRUE(g_calls.empty());  // the body is not called
}

// A positional body that keeps the text of its values and on its first run
// empties its list input in place.
PyResult clearing_body(std::span<const PyValue> args) {
  g_seen.push_back(py_repr(py_tuple_new({args.begin(), args.end()})));
  // The third argument is zz, by the order of kScriptedInputs, so this body fits entries with
  // these three inputs. The size is 1 during the first run because the text was added a line
  // earlier.
  if (g_seen.size() == 1 && args[2].is(Kind::List)) DWEM_TRY(py_call_method(args[2], "clear", {}));
  return dict({});
}

TEST_F(RunAndCheck, PositionalSecondRunSeesTheInputsWhateverTheFirstRunDid) {
  const ProcedureEntry entry{"hp_clearing", kScriptedInputs, nullptr, clearing_body};  // b, a, zz
  const InputMap cases[] = {
      {{"a", TypedValue::number(1.5)}, {"b", TypedValue::text("x")}, {"zz", TypedValue::integer(2)}},
      {{"a", TypedValue::number(1.5)}, {"b", TypedValue::text("x")}, {"zz", TypedValue::vector({1.0, 2.0})}},
  };
  for (const InputMap& inputs : cases) {
    g_seen.clear();
    EXPECT_EQ(outcome_text(run_procedure_entry(entry, inputs)), "Solved {} residual 0.0");
    ASSERT_EQ(g_seen.size(), 2u);
    // Comparing the two texts is enough: if the list emptied by the first run were passed on, the
    // second text would end in [] and not in [1.0, 2.0].
    EXPECT_EQ(g_seen[1], g_seen[0]);
  }
}

TEST_F(RunAndCheck, EntryWithoutCodeAnswersNothingAndAnAbortReachesTheCaller) {
  // An entry with neither an adapter nor a body is legal in the table and answers nothing. An
  // abort is different: it is not turned into an outcome but passes through the runner as an
  // exception.
  EXPECT_EQ(outcome_text(run_procedure_entry(ProcedureEntry{"hp_unbuilt", kScriptedInputs}, {})), "NoAnswer");
  const ProcedureEntry aborting{"hp_aborting", kScriptedInputs, aborting_adapter};
  EXPECT_THROW(run_procedure_entry(aborting, {}), ComputationAborted);
}

// --- The dispatcher's table -------------------------------------------------

std::vector<std::string> symbols_of(std::string_view inputs) {
  // Reads the row's text through the same input_rule that the framework uses, and keeps the names
  // without their units and defaults.
  std::vector<std::string> out;
  for (std::size_t n = 0; n < symbol_count(inputs); ++n) out.emplace_back(input_rule(inputs, n).symbol);
  return out;
}

TEST(Dispatcher, KnowsEveryKeyWithItsInputs) {
  for (const KeyRow& row : kKeyTable) {
    const ProcedureEntry* e = find_procedure_entry(row.key);
    ASSERT_NE(e, nullptr) << row.key;
    EXPECT_EQ(e->key, row.key);
    EXPECT_EQ(std::vector<std::string>(e->inputs.begin(), e->inputs.end()), symbols_of(row.inputs)) << row.key;
  }
  // The number is fixed by hand, so adding or removing a key has to be followed by a change here.
  // The two keys checked next share a long prefix but not their inputs, which shows that the
  // longer one is not taken for the shorter.
  EXPECT_EQ(procedure_table().size(), 96u);
  EXPECT_EQ(find_procedure_entry("hp_egfr_ckd_epi_2021")->inputs.size(), 3u);
  EXPECT_EQ(find_procedure_entry("hp_egfr_ckd_epi_2021_cys")->inputs.size(), 4u);
  EXPECT_EQ(find_procedure_entry("hp_ghk_voltage")->inputs.back(), "T");
}

TEST(Dispatcher, MatchesKeysExactly) {
  const std::string too_long = "hp_pulmonary_vascular_resistance_";  // 33 bytes
  // Near misses of real keys: other case, a blank before or after, a character too few or too
  // many, and nothing at all. The key of 33 bytes is a real one of 32 with an underscore added, so
  // a comparison cut off at 32 bytes would wrongly accept it.
  for (std::string_view key : {std::string_view("HP_BMI"), std::string_view("hp_bmi "), std::string_view(" hp_bmi"),
                               std::string_view("hp_bm"), std::string_view(""), std::string_view("hp_bmiX"),
                               std::string_view("hp_egfr_ckd_epi_202"), std::string_view(too_long)}) {
    EXPECT_EQ(find_procedure_entry(key), nullptr) << '"' << key << '"';
    EXPECT_EQ(outcome_text(dispatch_procedure(key, {})), "NoAnswer") << '"' << key << '"';
  }
  EXPECT_NE(find_procedure_entry("hp_bmi"), nullptr);
  EXPECT_NE(find_procedure_entry("hp_pulmonary_vascular_resistance"), nullptr);
}

TEST(Dispatcher, TopicsNotBuiltAnswerNothing) {
  // Every key outside the Respiratory topic, with every input given.
  for (const KeyRow& row : kKeyTable) {
    const ProcedureEntry* e = find_procedure_entry(row.key);
    // Entries that have code are passed over, so a key leaves this test by itself once it gets an
    // adapter or a body.
    if (e->adapter != nullptr || e->positional != nullptr) continue;
    InputMap inputs;
    for (std::string_view symbol : e->inputs) inputs.emplace(std::string(symbol), TypedValue::number(1.0));
    EXPECT_EQ(outcome_text(dispatch_procedure(row.key, inputs)), "NoAnswer") << row.key;
  }
}

TEST(Dispatcher, ReachesTheKeysCode) {
  // A positional key: NoAnswer without its input, an answer with it.
  EXPECT_EQ(outcome_text(dispatch_procedure("hp_severinghaus_po2", {})), "NoAnswer");
  // Only the kind of outcome is checked here, because the aim is to see that the key leads to its
  // code; the numbers are not compared.
  EXPECT_TRUE(std::holds_alternative<ProcedureSolved>(
      dispatch_procedure("hp_severinghaus_po2", {{"SO2", TypedValue::number(0.5)}})));
  // An adapter key with an empty map: its first subscript fails, NoAnswer.
  EXPECT_EQ(outcome_text(dispatch_procedure("hp_aa_gradient", {})), "NoAnswer");
}

// --- Module constants -------------------------------------------------------

std::vector<double> read_constants() {
  std::vector<double> out;
  // The order of this list is the order of the expected values in the test below, so a constant
  // added here needs its number at the same place there.
  for (auto read : {const_pa_per_cmh2o, const_va_co2_factor, const_barometric_exponent, const_pa_per_mmhg,
                    const_co2_solubility, const_bicarbonate_pk, const_hb_o2_capacity, const_o2_solubility,
                    const_kelvin_offset, const_body_temperature_k, const_gas_constant, const_faraday_constant,
                    const_standard_gravity, const_elementary_charge, const_procedure_pi, const_wood_unit_factor,
                    const_procedure_inf}) {
    PyResult r = read();
    EXPECT_TRUE(r.ok() && r->is(Kind::Float));
    // A failed read still takes up a place, so the later values stay aligned. NaN equals nothing,
    // which makes the comparison of the lists fail at that place.
    out.push_back(r.ok() ? r->as_float() : kNaN);
  }
  return out;
}

TEST(ModuleConstants, ReadExactlyOnEveryThread) {
  // Compared with == and no tolerance, so each literal has to read as exactly the stored double.
  // That is why the Faraday constant is written as 96485.33212331001.
  const std::vector<double> expected = {98.0665, 862.9470986637378, 5.255785959221189, 133.322387415, 0.03, 6.1,
                                        1.34, 0.003, 273.15, 310.15, 8.314462618, 96485.33212331001, 9.80665,
                                        1.602176634e-19, 3.141592653589793, 79.993432449, kInf};
  EXPECT_EQ(read_constants(), expected);
  EXPECT_EQ(read_constants(), expected);  // a read does not change what the next one gives
  std::vector<double> on_other_thread;
  // The thread writes to a local variable by reference, so it is joined in the same statement,
  // before the vector is read.
  std::thread([&] { on_other_thread = read_constants(); }).join();
  EXPECT_EQ(on_other_thread, expected);
  // The derived constants are the stored doubles of their definitions.
  EXPECT_EQ(const_va_co2_factor()->as_float(), 760 * 310.15 / 273.15);
  EXPECT_EQ(const_wood_unit_factor()->as_float(), 133.322387415 * 0.6);
  EXPECT_EQ(const_faraday_constant()->as_float(), 1.602176634e-19 * 6.02214076e23);
  // Calls the initializer directly, without going through the reader used in the list above.
  EXPECT_EQ(init_const_procedure_inf()->as_float(), kInf);
}

// --- Registration -----------------------------------------------------------

TEST(PhysiologyModel, ReadsTheEmbeddedPackOnce) {
  // Asked for before the readiness check on the next line, which expects the model to have been
  // loaded by then.
  const ModelData& model = physiology_model();
  EXPECT_TRUE(physiology_model_ready());
  EXPECT_EQ(model.model, hp::kModelId);
  EXPECT_EQ(model.version, hp::kModelVersion);
  EXPECT_EQ(model.distribution, "human-physiology-qelmor");
  EXPECT_EQ(model.native, &dispatch_procedure);
  EXPECT_TRUE(model.formulas.empty());
  // Compares addresses, so a second call must return the same object and not an equal copy.
  EXPECT_EQ(&physiology_model(), &model);

  // Every procedure of the pack is native, in table order, declares the
  // table's inputs and has code behind it.
  std::size_t last = 0;
  for (const Capability& cap : model.procedures) {
    SCOPED_TRACE(cap.key);
    std::size_t index = key_index(cap.key);
    ASSERT_LT(index, kKeyCount);
    // The pack may leave out keys of the table but has to keep their order. The lower bound starts
    // at 0, and a strict comparison would refuse the first key of the table, whose index is 0.
    EXPECT_GE(index, last);
    last = index;
    EXPECT_TRUE(cap.native);
    std::vector<std::string> symbols;
    for (const InputSpec& in : cap.inputs) symbols.push_back(in.symbol);
    // The pack and the key table state the inputs separately, and positional code depends on their
    // order, so names and order both have to agree.
    EXPECT_EQ(symbols, symbols_of(kKeyTable[index].inputs));
    const ProcedureEntry* e = find_procedure_entry(cap.key);
    EXPECT_TRUE(e->adapter != nullptr || e->positional != nullptr);
  }
  // The Respiratory topic, the first 27 keys of the table, is all there.
  std::size_t respiratory = 0;
  // Each comparison adds 1 when true. The order test above would also pass for a pack with gaps,
  // so this count is what shows that none of the topic's keys is left out.
  for (const Capability& cap : model.procedures) respiratory += key_index(cap.key) < 27;
  EXPECT_EQ(respiratory, 27u);
}

TEST(PhysiologyModel, ThreadsAskingAtOnceShareOneInstance) {
  // Each thread writes to its own element, so the array needs no lock, and the joins come before
  // the elements are read.
  const ModelData* seen[4] = {};
  std::vector<std::thread> threads;
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = &physiology_model(); });
  for (auto& t : threads) t.join();
  for (const ModelData* m : seen) EXPECT_EQ(m, &physiology_model());
}

// Bad model data does not come back as an error value: loading throws ComputationAborted, with the
// reason in quoted debug form inside a fixed sentence. The second case has a quote in a kind's
// name to show that it is escaped there.
TEST(PhysiologyModel, APackThatDoesNotReadIsAProgramFault) {
  struct Case {
    const char* pack;
    const char* message;
  };
  const Case cases[] = {
      {"{}", R"(the bundled model data is valid: "no kinds")"},
      {R"({"kinds": {"p\"q": {"dim": ["a"]}}, "relations": []})",
       R"(the bundled model data is valid: "bad dimension of p\"q")"},
  };
  for (const Case& c : cases) {
    try {
      (void)load_physiology_model(c.pack);
      // Reached only when the load returns normally, and without it a pack that is wrongly
      // accepted would pass the test.
      ADD_FAILURE() << c.pack;
    } catch (const ComputationAborted& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // The embedded text goes through the same function and loads, so the failures above come from
  // their packs. It also shows that a failed load does not spoil a later one.
  EXPECT_EQ(load_physiology_model(physiology_pack_text()).native, &dispatch_procedure);
}

}  // namespace
}  // namespace dwem
