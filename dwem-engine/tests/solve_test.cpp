// Tests of the solve entry and the procedure-call path on a small fixture pack
// (tests/data/packs/fixture.json) with a scripted native procedure: which
// message each faulty request gets, how plain numbers and quantities are read
// into SI, the checks before the procedure runs, how the procedure's outcome
// becomes the result (the residual limit, non-finite outputs, an abort inside
// the procedure), capabilities computed from their output expressions, and
// the "answer" object written from a result.
#include "engine/solve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/abort.h"
#include "engine/answer.h"
#include "reading_support.h"

namespace dwem {
namespace {

// Infinity stands both for inputs that overflow while being read and for outputs or residuals that
// must be refused.
constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN is unequal to itself, so expectations involving it go through same_double or std::isnan; a
// plain EXPECT_EQ would fail even on the right result.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Expected word for word in most tests. It shares the outcome INTERNAL_ERROR with kFailedChecks
// and with the text for an aborted computation, so only the message tells the three cases apart.
const char* const kInternalError =
    "Internal error: this is a defect in the engine, not a property of your question. Please report it with the "
    "question.";
// Expected when the computation did deliver something but its residual or one of its outputs was
// refused, as opposed to kInternalError, where there was no usable answer to check.
const char* const kFailedChecks = "I computed a value but it did not pass the checks, so I am not showing it.";

// The function-local static loads the pack on the first call and later calls share it. It is
// handed out const; a test that needs to change the model works on the copy held by SolveTest.
const ModelData& fixture_pack() {
  static const ModelData model = testing::load_fixture_pack("fixture.json");
  return model;
}

// The native procedure of these tests: it keeps the inputs it was given and
// answers what the test scripted.
struct FakeProcedure {
  // The state is static because dispatch is a static function used by address, with no object to
  // carry it. It therefore outlives a single test, and SolveTest::SetUp has to reset all four
  // members.
  static inline ProcedureOutcome script;
  static inline InputMap seen;
  static inline int calls = 0;
  static inline bool aborts = false;

  // The key is ignored, so one script answers whichever native capability the request names. Tests
  // that script outputs must use the output names of the capability they ask for.
  static ProcedureOutcome dispatch(std::string_view /*key*/, const InputMap& inputs) {
    ++calls;
    seen = inputs;
    // The call is counted and the inputs recorded before the abort, so a test can still prove that
    // the procedure was entered.
    if (aborts) abort_computation("a borrow conflict inside the procedure");
    return script;
  }
};

// The value the last dispatch saw for a symbol; none when it saw no such input.
std::optional<TypedValue> seen_value(std::string_view symbol) {
  const auto found = FakeProcedure::seen.find(symbol);
  if (found == FakeProcedure::seen.end()) return std::nullopt;
  return found->second;
}

// The default residual of 0 passes the residual check, so a test that is not about residuals only
// has to list its outputs.
ProcedureOutcome solved(std::vector<ProcedureOutput> outputs, double residual = 0.0) {
  return ProcedureSolved{std::move(outputs), residual};
}

// Turns a test's JSON text into a value. A typo aborts here, before the engine is called, so it
// cannot pass for a refusal by the engine.
JsonValue json(std::string_view text) {
  JsonParseResult parsed = parse_json(text);
  if (!parsed.ok()) abort_computation("test JSON does not parse: " + std::string(text));
  return std::move(parsed).value();
}

// Equality that also accepts NaN against NaN. With a = NaN and b = 1 the first branch gives false;
// with a = 1 and b = NaN the plain comparison does. There is no tolerance, so the SI values in the
// tables must match to the last bit.
bool same_double(double a, double b) { return std::isnan(a) ? std::isnan(b) : a == b; }

// Gives each test its own model and a freshly reset FakeProcedure. Requests go through solve(),
// which covers the reading of the request as well as the solving; a test may alter model_ between
// two solves.
class SolveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A copy, because tests replace conditions, kinds and the dispatcher. Changing the shared pack
    // instead would leak into later tests.
    model_ = fixture_pack();
    model_.native = &FakeProcedure::dispatch;
    // The default answer is one output y with residual 0, enough for SOLVED. Tests that only look
    // at how inputs are read can thus leave the script alone.
    FakeProcedure::script = solved({{"y", JsonValue::number(1.0)}});
    FakeProcedure::seen = InputMap();
    FakeProcedure::calls = 0;
    FakeProcedure::aborts = false;
  }

  // A request written as its JSON text.
  SolveResult solve(std::string_view request) const {
    // The request is read first and its three parts passed on, so a missing key reaches the engine
    // as an empty one and is reported as unknown capability ''.
    const SolveRequest r = read_solve_request(json(request));
    return solve_capability(model_, r.key, r.inputs, r.target);
  }

  // Returns a reference into model_, so a change made through it is seen by the next solve().
  Capability& capability(std::string_view key) {
    for (Capability& c : model_.procedures) {
      if (c.key == key) return c;
    }
    // A misspelt key in a test stops that test instead of handing back some other capability.
    abort_computation("no fixture capability " + std::string(key));
  }

  ModelData model_;
};

// The A-a gradient's inputs, all valid.
constexpr std::string_view kGradientInputs =
    R"("FiO2": 0.21, "Patm": "760 mmHg", "PaCO2": "5332.9 Pa", "PaO2": 11999, "RQ": 0.8)";

// Splices raw JSON into the request. more_inputs must start with a comma, as in , "mode": "rest",
// because it follows the last valid input; target is JSON too, so a name needs its own quotes, and
// the default is the literal null.
std::string gradient_request(std::string_view more_inputs = "", std::string_view target = "null") {
  return R"({"key": "fx_gradient", "inputs": {)" + std::string(kGradientInputs) + std::string(more_inputs) +
         R"(}, "target": )" + std::string(target) + "}";
}

// --- Which message a request gets.

struct MessageCase {
  // The request is JSON text; outcome and message are compared whole, so any change of wording in
  // the engine must be made here as well.
  const char* request;
  const char* outcome;
  const char* message;
};

// The table pins the order of the checks as much as the texts. For example, FiO2 = 2 breaks FiO2
// <= 1, yet with Patm, PaCO2 and RQ missing the answer is NEEDS_INPUT, because conditions wait
// until the inputs are complete. The optional mode is not listed among the missing ones.
TEST_F(SolveTest, FaultyRequestsGetTheirMessage) {
  const MessageCase cases[] = {
      // Keys: procedures byte for byte; a formula key takes the formula path.
      {R"({"key": "FX_ROOT", "inputs": {"x": 4}})", "INVALID_INPUT", "unknown capability 'FX_ROOT'"},
      {R"({"inputs": {"x": 4}})", "INVALID_INPUT", "unknown capability ''"},
      {R"({"key": "fx_flow_relation", "inputs": {"V": 1}, "target": "V"})", "INVALID_INPUT",
       "V is given as an input and asked for as the target."},
      // Undeclared names list every declared input; the first faulty input decides.
      {R"({"key": "fx_root", "inputs": {"z": 1}})", "INVALID_INPUT",
       "'z' is not an input of fx_root. It takes: x (radicand)."},
      {R"({"key": "fx_series", "inputs": {"r": "1 2"}})", "INVALID_INPUT",
       "'r' is not an input of fx_series. It takes: R (resistances), n (number of repeats), k (branches), label "
       "(label)."},
      {R"({"key": "fx_constant", "inputs": {"x": 1}})", "INVALID_INPUT",
       "'x' is not an input of fx_constant. It takes: ."},
      {R"({"key": "fx_root", "inputs": {"x": "abc", "z": 1}})", "INVALID_INPUT", "x='abc' is not a number."},
      {R"({"key": "fx_root", "inputs": {"z": 1, "x": "abc"}})", "INVALID_INPUT",
       "'z' is not an input of fx_root. It takes: x (radicand)."},
      // Typed inputs: only choices are coerced for a capability that is not native.
      {R"({"key": "fx_cylinder", "inputs": {"r": 1, "h": 2, "w": "1, 2"}})", "INVALID_INPUT",
       "w: a vector input is not supported by this build."},
      {R"({"key": "fx_cylinder", "inputs": {"r": 1, "h": 2, "shape": "square"}})", "INVALID_INPUT",
       "shape: one of round, Oval; got 'square'."},
      {R"({"key": "fx_series", "inputs": {"R": 5, "n": 1}})", "INVALID_INPUT", "R: expected a vector, got 5."},
      {R"({"key": "fx_series", "inputs": {"R": "1, 2", "n": 1, "k": 7}})", "INVALID_INPUT",
       "k: must be at most 6, got 7."},
      {R"({"key": "fx_echo", "inputs": {"t": 5}})", "INVALID_INPUT", "t: expected text, got 5."},
      // Missing inputs are reported after every given input was read, before any check.
      {R"({"key": "fx_gradient", "inputs": {}})", "NEEDS_INPUT",
       "fx_gradient needs FiO2, Patm, PaCO2, PaO2, RQ (fraction of inspired O2; barometric pressure; arterial PCO2; "
       "arterial PO2; respiratory quotient). Example: solve('fx_gradient', FiO2=0.21, Patm='101325 Pa', "
       "PaCO2='5332.9 Pa', PaO2='11999 Pa', RQ=0.8)."},
      {R"({"key": "fx_gradient", "inputs": {"FiO2": 2, "PaO2": 1, "mode": "rest"}})", "NEEDS_INPUT",
       "fx_gradient needs Patm, PaCO2, RQ (barometric pressure; arterial PCO2; respiratory quotient). Example: "
       "solve('fx_gradient', FiO2=0.21, Patm='101325 Pa', PaCO2='5332.9 Pa', PaO2='11999 Pa', RQ=0.8)."},
      // Whole numbers, then the conditions in declaration order.
      {R"({"key": "fx_series", "inputs": {"R": "1", "n": 2.5}})", "INVALID_INPUT",
       "Series resistance: n must be a whole number."},
      {R"({"key": "fx_gradient", "inputs": {"FiO2": 1.5, "Patm": 1, "PaCO2": 1, "PaO2": 1, "RQ": 0}})",
       "INVALID_INPUT", "A-a gradient: the condition FiO2 <= 1 does not hold for these inputs."},
      {R"({"key": "fx_gradient", "inputs": {"FiO2": 1, "Patm": 1, "PaCO2": 1, "PaO2": 1, "RQ": 0}})",
       "INVALID_INPUT", "A-a gradient: the condition RQ > 0 does not hold for these inputs."},
  };
  for (const MessageCase& c : cases) {
    const SolveResult r = solve(c.request);
    // EXPECT rather than ASSERT, with the request in the output, so one wrong message does not
    // hide the cases after it.
    EXPECT_EQ(outcome_text(r.outcome), c.outcome) << c.request;
    EXPECT_EQ(r.message, c.message) << c.request;
  }
  // The counter covers the whole table: even the requests that fail at the last stage, a
  // condition, must be turned away before the dispatcher is called.
  EXPECT_EQ(FakeProcedure::calls, 0);
}

TEST_F(SolveTest, FailuresBeforeTheProcedureCarryOnlyOutcomeAndMessage) {
  for (const char* request : {R"({"key": "nope"})", R"({"key": "fx_gradient", "inputs": {"FiO2": 0.2, "RQ": "x"}})",
                              R"({"key": "fx_gradient", "inputs": {"FiO2": 0.2, "Patm": 1}})"}) {
    const SolveResult r = solve(request);
    EXPECT_TRUE(r.si.empty() && r.values.empty() && r.input_records.empty() && r.assumptions.empty()) << request;
    EXPECT_TRUE(!r.value && !r.unit && !r.solved_for && !r.target) << request;
    EXPECT_TRUE(r.phrase.empty() && r.name.empty() && r.equation.empty()) << request;
  }
}

// --- Reading inputs into SI.

struct ReadCase {
  // One input of fx_echo and what it should become. raw is pasted into the request as it stands,
  // so text carries its own JSON quotes; si is ignored when a message is expected, and the tables
  // put 0 there.
  const char* symbol;
  const char* raw;  // JSON
  double si;
  const char* message;  // null when the value reads
};

// The outcome of reading one input of fx_echo: its SI value in the result and
// in the procedure's inputs, or the message.
void expect_reads(const SolveResult& r, const ReadCase& c) {
  // A refused input has no SI value and no dispatch to look at, so the helper stops after
  // comparing the message.
  if (c.message) {
    EXPECT_EQ(outcome_text(r.outcome), "INVALID_INPUT") << c.symbol << "=" << c.raw;
    EXPECT_EQ(r.message, c.message) << c.symbol << "=" << c.raw;
    return;
  }
  // ASSERT leaves only this helper, not the calling loop: the remaining cases still run, while the
  // indexing and dereferencing below are skipped for a result that lacks them.
  ASSERT_EQ(outcome_text(r.outcome), "SOLVED") << c.symbol << "=" << c.raw << ": " << r.message;
  ASSERT_EQ(r.si.size(), 1u) << c.raw;
  EXPECT_EQ(r.si[0].name, c.symbol);
  EXPECT_PRED2(same_double, r.si[0].value, c.si) << c.symbol << "=" << c.raw;
  // The value is checked a second time as the procedure received it, since the list in the result
  // and the typed input map could disagree.
  const auto typed = FakeProcedure::seen.find(c.symbol);
  ASSERT_NE(typed, FakeProcedure::seen.end());
  // The tag has to be right before std::get<double>, which throws when the variant holds something
  // else.
  ASSERT_EQ(typed->second.tag(), TypedValue::Tag::Number);
  EXPECT_PRED2(same_double, std::get<double>(typed->second.v), c.si);
}


// x has no unit, so text is accepted only as a number or a fraction: "1 / 4" gives 0.25 and
// "-3/-4" gives 0.75. Blanks inside a number are dropped, so "1 000" is 1000, but underscores, hex
// and non-ASCII digits are refused. Refused values that are not text are echoed in Python
// notation, null as None.
TEST_F(SolveTest, PlainNumbersRead) {
  const ReadCase cases[] = {
      {"x", "7", 7, nullptr},
      {"x", "2.5", 2.5, nullptr},
      {"x", "true", 1, nullptr},
      {"x", "false", 0, nullptr},
      {"x", R"("1 / 4")", 0.25, nullptr},
      {"x", R"("-3/-4")", 0.75, nullptr},
      {"x", R"("2e3")", 2000, nullptr},
      {"x", R"("1 000")", 1000, nullptr},
      {"x", "\" 12\u00a0\"", 12, nullptr},
      {"x", R"("1e400")", kInf, nullptr},
      {"x", R"("inf/1")", kInf, nullptr},  // the fraction form does not test letters
      {"x", R"("nan/2")", kNaN, nullptr},
      {"x", R"("1/0")", 0, "x='1/0' is not a number."},
      {"x", R"("1/2/3")", 0, "x='1/2/3' is not a number."},
      {"x", R"("")", 0, "x='' is not a number."},
      {"x", R"("inf")", 0, "x='inf' is not a number."},
      {"x", R"("3 mmHg")", 0, "x='3 mmHg' is not a number."},
      {"x", R"("1_000")", 0, "x='1_000' is not a number."},
      {"x", R"("0x10")", 0, "x='0x10' is not a number."},
      {"x", "\"\u0661\u0662\"", 0, "x='\u0661\u0662' is not a number."},
      {"x", "\"5\u00e9\"", 0, "x='5\u00e9' is not a number."},
      {"x", "null", 0, "x=None is not a number."},
      {"x", "[1]", 0, "x=[1] is not a number."},
      {"x", R"({"a": 1})", 0, "x={'a': 1} is not a number."},
      // A kind the model lacks reads as a plain number.
      {"v", "12", 12, nullptr},
      {"v", R"("3 m/s")", 0, "v='3 m/s' is not a number."},
  };
  for (const ReadCase& c : cases) {
    // Builds, for instance, {"key": "fx_echo", "inputs": {"x": "2e3"}}. A single input is enough
    // for fx_echo, which lets each case test one value alone.
    expect_reads(solve(R"({"key": "fx_echo", "inputs": {")" + std::string(c.symbol) + "\": " + c.raw + "}}"),
                 c);
  }
}

// A bare number counts as already being in the unit of its kind, so 760 for P is 760 Pa, while
// "760 mmHg" is converted. T takes the Celsius offset, 37 + 273.15 = 310.15. The two messages
// separate text that does not parse as number and unit from a readable unit of the wrong
// dimension.
TEST_F(SolveTest, QuantitiesReadIntoSi) {
  const ReadCase cases[] = {
      {"P", "760", 760, nullptr},
      {"P", R"("760")", 760, nullptr},
      {"P", "7.5", 7.5, nullptr},
      {"P", R"("760 mmHg")", 101325.01443540001, nullptr},
      {"P", R"("1.5e3 Pa")", 1500, nullptr},
      {"P", R"("  .5 kPa ")", 500, nullptr},
      {"P", R"("+.5e-1Pa")", 0.05, nullptr},
      {"P", R"("1e3Pa")", 1000, nullptr},
      {"T", R"("37 degC")", 310.15, nullptr},
      {"T", R"("37degC")", 310.15, nullptr},
      {"T", "\"37 \u00b0C\"", 310.15, nullptr},
      {"T", "310.15", 310.15, nullptr},
      {"dT", R"("1.5 degC")", 1.5, nullptr},  // a difference never takes the offset
      {"f", R"("0.8")", 0.8, nullptr},
      {"P", R"("5 parsec")", 0, "cannot read P='5 parsec': give a number and a unit of pressure (e.g. '3 Pa')."},
      {"P", R"("5e")", 0, "cannot read P='5e': give a number and a unit of pressure (e.g. '3 Pa')."},
      {"P", R"("- 5 kPa")", 0, "cannot read P='- 5 kPa': give a number and a unit of pressure (e.g. '3 Pa')."},
      {"P", R"("kPa 5")", 0, "cannot read P='kPa 5': give a number and a unit of pressure (e.g. '3 Pa')."},
      {"P", R"(" ")", 0, "cannot read P=' ': give a number and a unit of pressure (e.g. '3 Pa')."},
      {"P", "true", 0, "cannot read P=True: give a number and a unit of pressure (e.g. '3 Pa')."},
      {"P", "[1, 2]", 0, "cannot read P=[1, 2]: give a number and a unit of pressure (e.g. '3 Pa')."},
      {"P", "null", 0, "cannot read P=None: give a number and a unit of pressure (e.g. '3 Pa')."},
      {"dT", R"("x")", 0,
       "cannot read dT='x': give a number and a unit of temperature difference (e.g. '3 K')."},
      {"P", R"("5 m")", 0, "P is a pressure: its unit must be like Pa, not 'm'."},
      {"dT", R"("5 m")", 0, "dT is a temperature difference: its unit must be like K, not 'm'."},
      {"f", R"("0.8 Pa")", 0, "f is a fraction: its unit must be like 1, not 'Pa'."},
  };
  for (const ReadCase& c : cases) {
    expect_reads(solve(R"({"key": "fx_echo", "inputs": {")" + std::string(c.symbol) + "\": " + c.raw + "}}"),
                 c);
  }
}

// Loading remembers where each input's kind stands and how the kind's unit
// reads; kinds changed since must still read as they are now.
TEST_F(SolveTest, QuantitiesReadByTheKindsAsTheyAreNow) {
  // Shorter names sort first: every earlier kind moves.
  model_.kinds.insert_or_assign("a", QuantityKind{"a", "1", {}, false});
  // With "a" and "b" placed in front, a position remembered at loading points at a different kind,
  // so an unchecked lookup by position would read P or T by the wrong one.
  model_.kinds.insert_or_assign("b", QuantityKind{"b", "1", {}, false});
  // With kPa as the unit, a bare 3 means 3 kPa and gives 3000, whereas "3 Pa" names its unit and
  // still gives 3.
  model_.kinds["pressure"].unit = "kPa";
  // Only the dimension changes; the unit text stays K. Metres now fit and kelvins do not, which
  // yields the odd but expected message "must be like K, not 'K'". A bare 3 is refused too, since
  // its implied unit K no longer matches.
  model_.kinds["temperature"].dim = parse_unit("m").value().dim;
  const ReadCase cases[] = {
      {"P", R"("3 Pa")", 3, nullptr},
      {"P", "3", 3000, nullptr},
      {"P", R"("3 kPa")", 3000, nullptr},
      {"P", R"("3 m")", 0, "P is a pressure: its unit must be like kPa, not 'm'."},
      {"T", R"("3 m")", 3, nullptr},
      {"T", R"("3 K")", 0, "T is a temperature: its unit must be like K, not 'K'."},
      {"T", "3", 0, "T is a temperature: its unit must be like K, not 'K'."},
      {"dT", R"("1.5 degC")", 1.5, nullptr},
  };
  for (const ReadCase& c : cases) {
    expect_reads(solve(R"({"key": "fx_echo", "inputs": {")" + std::string(c.symbol) + "\": " + c.raw + "}}"),
                 c);
  }
}

// Inputs in array form can repeat a symbol. P is first 1 and later "3 kPa", so it ends as 3000 but
// stays ahead of x, which came in between.
TEST_F(SolveTest, ARepeatedSymbolKeepsTheLaterValueAtItsFirstPlace) {
  const SolveResult r = solve(
      R"({"key": "fx_echo", "inputs": [["P", 1], ["x", 2], ["s", "low"], ["P", "3 kPa"], ["s", "HIGH"]]})");
  ASSERT_EQ(outcome_text(r.outcome), "SOLVED") << r.message;
  // Only P and x are counted: s is a text choice and has no SI number, though the procedure does
  // receive it, hence the three inputs seen below.
  ASSERT_EQ(r.si.size(), 2u);
  EXPECT_EQ(r.si[0].name, "P");
  EXPECT_EQ(r.si[0].value, 3000.0);
  EXPECT_EQ(r.si[1].name, "x");
  EXPECT_EQ(FakeProcedure::seen.size(), 3u);
  EXPECT_EQ(seen_value("P"), TypedValue::number(3000.0));
  EXPECT_EQ(seen_value("s"), TypedValue::text("High"));  // the choice as declared
}

// Infinity counts as whole and NaN does not. The JSON number 1e999 reads as NaN and is refused,
// unlike the quoted "1e400" in PlainNumbersRead, which reads as infinity.
TEST_F(SolveTest, WholeNumberInputs) {
  const struct {
    const char* raw;
    bool whole;
  } cases[] = {{"2", true}, {"-3.0", true}, {R"("-0")", true}, {R"("inf/1")", true},
               {"2.5", false}, {R"("1/3")", false}, {"1e999", false} /* reads as NaN */};
  for (const auto& c : cases) {
    const SolveResult r = solve(R"({"key": "fx_echo", "inputs": {"q": )" + std::string(c.raw) + "}}");
    if (c.whole) {
      EXPECT_EQ(outcome_text(r.outcome), "SOLVED") << c.raw << ": " << r.message;
    } else {
      // The message starts with the capability's display name, Echo, not with the key used in the
      // request.
      EXPECT_EQ(r.message, "Echo: q must be a whole number.") << c.raw;
    }
  }
}

// --- Conditions: the sign of the difference against zero.

TEST_F(SolveTest, ConditionsCompareTheirDifferenceWithZero) {
  // The ordering operators have no tolerance: -1e-300 already fails >= 0. NotEqual does have one,
  // so 1e-12 counts as equal to zero and 2e-12 does not. NaN satisfies no operator here, not even
  // NotEqual, although NaN != 0 is true in C++. For the complex cases, a real part of -1000 allows
  // an imaginary part up to 1e-12 x 1000 = 1e-9.
  const struct {
    ConditionOp op;
    const char* diff;  // an expression node over x
    const char* x;
    bool holds;
  } cases[] = {
      {ConditionOp::Greater, R"({"s": "x"})", "1", true},
      {ConditionOp::Greater, R"({"s": "x"})", "0", false},
      {ConditionOp::Less, R"({"s": "x"})", "-1", true},
      {ConditionOp::Less, R"({"s": "x"})", "0", false},
      {ConditionOp::GreaterOrEqual, R"({"s": "x"})", "0", true},
      {ConditionOp::GreaterOrEqual, R"({"s": "x"})", "-1e-300", false},
      {ConditionOp::LessOrEqual, R"({"s": "x"})", "0", true},
      {ConditionOp::LessOrEqual, R"({"s": "x"})", "1e-300", false},
      {ConditionOp::NotEqual, R"({"s": "x"})", "2e-12", true},
      {ConditionOp::NotEqual, R"({"s": "x"})", "-2e-12", true},
      {ConditionOp::NotEqual, R"({"s": "x"})", "1e-12", false},
      {ConditionOp::GreaterOrEqual, R"({"s": "x"})", R"("nan/1")", false},
      {ConditionOp::LessOrEqual, R"({"s": "x"})", R"("nan/1")", false},
      {ConditionOp::NotEqual, R"({"s": "x"})", R"("nan/1")", false},
      {ConditionOp::NotEqual, R"({"s": "y"})", "1", false},  // an evaluation error is NaN
      // A real part with an imaginary part beyond 1e-12 x max(|re|, 1) is NaN.
      {ConditionOp::Less, R"({"+": [{"c": [-1, 1e-12]}, {"s": "x"}]})", "0", true},
      {ConditionOp::Less, R"({"+": [{"c": [-1, 2e-12]}, {"s": "x"}]})", "0", false},
      {ConditionOp::Less, R"({"+": [{"c": [-1000, 1e-9]}, {"s": "x"}]})", "0", true},
  };
  Capability& root = capability("fx_root");
  // Sends the capability to the scripted procedure once the condition holds. Computed from its own
  // expression, a negative x would be refused for having no real root, and the Less cases could
  // not end in SOLVED.
  root.native = true;
  for (const auto& c : cases) {
    // Replaces the whole list, so the condition under test is the only one that can refuse the
    // request. "x test" is the text the message quotes; value() aborts if the node in the table is
    // malformed.
    root.conditions = {Condition{"x test", read_expr_node(json(c.diff)).value(), c.op}};
    const SolveResult r = solve(R"({"key": "fx_root", "inputs": {"x": )" + std::string(c.x) + "}}");
    if (c.holds) {
      EXPECT_EQ(outcome_text(r.outcome), "SOLVED") << static_cast<int>(c.op) << " " << c.diff << " x=" << c.x << ": " << r.message;
    } else {
      EXPECT_EQ(r.message, "Square root: the condition x test does not hold for these inputs.")
          << static_cast<int>(c.op) << " " << c.diff << " x=" << c.x;
    }
  }
}

// --- The procedure's outcome.

TEST_F(SolveTest, ASolvedProcedureFillsTheResult) {
  // AaG is the primary output although it comes second, and note is not declared by the
  // capability. An undeclared output must still be listed, with an empty unit.
  FakeProcedure::script = solved({{"PAO2", JsonValue::number(13000.5)},
                                  {"AaG", JsonValue::number(1001.25)},
                                  {"note", JsonValue::string("undeclared")}});
  // The choice is matched without regard to case or surrounding blanks. The target PaO2 is also a
  // given input; a formula key such as fx_flow_relation refuses that, but a procedure ignores the
  // target.
  const SolveResult r = solve(gradient_request(R"(, "mode": " EXERCISE ")", R"("PaO2")"));
  ASSERT_EQ(outcome_text(r.outcome), "SOLVED") << r.message;
  EXPECT_EQ(r.message, "");
  EXPECT_EQ(r.value, 1001.25);
  EXPECT_EQ(r.unit, "Pa");
  EXPECT_EQ(r.solved_for, "AaG");
  EXPECT_EQ(r.target, "AaG");  // the request's target plays no part
  EXPECT_EQ(r.phrase, "alveolar PO2");  // the first declared output, not the primary
  EXPECT_EQ(r.name, "A-a gradient");
  EXPECT_EQ(r.equation, "A-a = FiO2 (Patm - 6266 Pa) - PaCO2/RQ - PaO2");
  EXPECT_EQ(r.assumptions, (std::vector<std::string>{"steady state", "water vapour at body temperature"}));
  ASSERT_EQ(r.values.size(), 3u);
  EXPECT_EQ(r.values[0].name, "PAO2");
  EXPECT_EQ(r.values[0].unit, "Pa");
  EXPECT_EQ(r.values[2].value, JsonValue::string("undeclared"));
  EXPECT_EQ(r.values[2].unit, "");

  // The records hold all six inputs, including the text choice, whereas si holds numbers only.
  ASSERT_EQ(r.input_records.size(), 6u);
  const std::string symbols[] = {"FiO2", "Patm", "PaCO2", "PaO2", "RQ"};
  // Units are reported as the model writes them: FiO2 has an empty one and RQ has "1", though both
  // are plain ratios.
  const std::string units[] = {"", "Pa", "Pa", "Pa", "1"};
  // Stops before mode, the sixth record, which has no partner in si.
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(r.input_records[i].symbol, symbols[i]);
    EXPECT_EQ(r.input_records[i].unit, units[i]);
    EXPECT_EQ(r.input_records[i].value, r.si[i].value);
    EXPECT_EQ(r.input_records[i].text, "");
  }
  EXPECT_EQ(r.input_records[5].symbol, "mode");
  // A text input is marked by a NaN value together with its text; a numeric record has a value and
  // an empty text.
  EXPECT_TRUE(std::isnan(r.input_records[5].value));
  EXPECT_EQ(r.input_records[5].text, "exercise");
  EXPECT_EQ(r.si[1].value, 101325.01443540001);
  EXPECT_EQ(seen_value("mode"), TypedValue::text("exercise"));
}

TEST_F(SolveTest, OnlyAPassedCheckShowsTheOutputs) {
  // The limit is inclusive: 1e-9 passes, and the next double above it does not. A NaN residual
  // must fail, so the check has to be one that NaN cannot satisfy. A null or non-finite output is
  // refused even when it is not the primary and the primary itself is a good 12.5.
  const struct {
    const char* what;
    ProcedureOutcome outcome;
    bool passes;
  } cases[] = {
      {"residual 0", solved({{"AaG", JsonValue::number(12.5)}}, 0.0), true},
      {"residual exactly 1e-9", solved({{"AaG", JsonValue::number(12.5)}}, 1e-9), true},
      {"residual just above 1e-9", solved({{"AaG", JsonValue::number(12.5)}}, std::nextafter(1e-9, 1.0)), false},
      {"NaN residual", solved({{"AaG", JsonValue::number(12.5)}}, kNaN), false},
      {"infinite residual", solved({{"AaG", JsonValue::number(12.5)}}, kInf), false},
      // An infinite output is the same in both runs; it reaches the engine as null.
      {"infinite primary", solved({{"AaG", JsonValue::number(kInf)}}, 0.0), false},
      {"overflowing number text", solved({{"AaG", *JsonValue::from_number_text("1e999")}}, 0.0), false},
      {"infinite other output", solved({{"PAO2", JsonValue::null()}, {"AaG", JsonValue::number(12.5)}}, 0.0), false},
  };
  for (const auto& c : cases) {
    FakeProcedure::script = c.outcome;
    const SolveResult r = solve(gradient_request());
    // These fields describe the question rather than the answer, so they are filled whether or not
    // the check passed. Only value and values are withheld.
    EXPECT_EQ(r.unit, "Pa") << c.what;
    EXPECT_EQ(r.solved_for, "AaG") << c.what;
    EXPECT_EQ(r.target, "AaG") << c.what;
    EXPECT_EQ(r.name, "A-a gradient") << c.what;
    EXPECT_EQ(r.si.size(), 5u) << c.what;
    if (c.passes) {
      EXPECT_EQ(outcome_text(r.outcome), "SOLVED") << c.what;
      EXPECT_EQ(r.value, 12.5) << c.what;
      EXPECT_EQ(r.values.size(), 1u) << c.what;
    } else {
      EXPECT_EQ(outcome_text(r.outcome), "INTERNAL_ERROR") << c.what;
      EXPECT_EQ(r.message, kFailedChecks) << c.what;
      EXPECT_FALSE(r.value) << c.what;
      EXPECT_TRUE(r.values.empty()) << c.what;
    }
  }
}

// A list, a text or a boolean is a legitimate output, so the result is SOLVED and the output is
// listed while value stays empty. true does not become 1 here, although it does when given as a
// plain number input.
TEST_F(SolveTest, APrimaryThatIsNotANumberSolvesWithoutAValue) {
  for (const char* primary : {R"([1, 2])", R"("high")", "true"}) {
    FakeProcedure::script = solved({{"AaG", json(primary)}});
    const SolveResult r = solve(gradient_request());
    EXPECT_EQ(outcome_text(r.outcome), "SOLVED") << primary;
    EXPECT_FALSE(r.value) << primary;
    EXPECT_EQ(r.unit, "Pa") << primary;
    ASSERT_EQ(r.values.size(), 1u);
    EXPECT_EQ(r.values[0].value, json(primary));
  }
  // An absent primary differs from a null one: null fails the check, whereas here the outcome
  // remains SOLVED without a value.
  FakeProcedure::script = solved({{"PAO2", JsonValue::number(1.0)}});  // the primary is missing
  const SolveResult r = solve(gradient_request());
  EXPECT_EQ(outcome_text(r.outcome), "SOLVED");
  EXPECT_FALSE(r.value);
}

TEST_F(SolveTest, RefusalsOfTheProcedure) {
  // A rejection is the procedure's own judgement of the inputs. Its reason is placed between the
  // capability's name and a full stop, so the script must not end with one.
  FakeProcedure::script = ProcedureRejected{"PaO2 must be below the alveolar PO2"};
  SolveResult r = solve(gradient_request(R"(, "mode": "rest")"));
  EXPECT_EQ(outcome_text(r.outcome), "INVALID_INPUT");
  EXPECT_EQ(r.message, "A-a gradient: PaO2 must be below the alveolar PO2.");
  // A rejection keeps the numbers read and solved_for, but leaves unit, target, name, equation and
  // the input records unset. mode is text, which is why there are five values and not six.
  EXPECT_EQ(r.si.size(), 5u);
  EXPECT_EQ(r.solved_for, "AaG");
  EXPECT_FALSE(r.unit);
  EXPECT_FALSE(r.target);
  EXPECT_EQ(r.name, "");
  EXPECT_EQ(r.equation, "");
  EXPECT_TRUE(r.input_records.empty());

  // Without any answer from the procedure the fault is not in the inputs, so the values read are
  // dropped as well.
  FakeProcedure::script = ProcedureNoAnswer{};
  r = solve(gradient_request());
  EXPECT_EQ(outcome_text(r.outcome), "INTERNAL_ERROR");
  EXPECT_EQ(r.message, kInternalError);
  EXPECT_TRUE(r.si.empty());

  // With no dispatcher at all, a native capability must end in the same message instead of calling
  // through a null pointer.
  model_.native = nullptr;
  r = solve(gradient_request());
  EXPECT_EQ(outcome_text(r.outcome), "INTERNAL_ERROR");
  EXPECT_EQ(r.message, kInternalError);
}

TEST_F(SolveTest, AnAbortInsideTheProcedureEndsOnlyThatComputation) {
  // dispatch now throws ComputationAborted after recording the call.
  FakeProcedure::aborts = true;
  SolveResult r;
  // The abort has to be turned into a result inside the engine; if it escaped, one bad computation
  // would end the caller too.
  ASSERT_NO_THROW(r = solve(gradient_request()));
  // Proves that the abort came from inside the procedure and not from a check before it.
  EXPECT_EQ(FakeProcedure::calls, 1);
  EXPECT_EQ(outcome_text(r.outcome), "INTERNAL_ERROR");
  EXPECT_EQ(r.message, "This computation stopped unexpectedly. Try other inputs.");
  EXPECT_FALSE(r.value);
}

// --- Capabilities computed from their output expressions (no dispatcher needed).

TEST_F(SolveTest, ExpressionOutputs) {
  // Removes the dispatcher, so a result can only come from the output expressions in the pack.
  model_.native = nullptr;
  // h = 200 cm becomes 2 m, so the volume is pi x 1 x 1 x 2 = 6.283185307179586 and the diameter
  // is 2. The value comes from the primary output V, but the phrase comes from the first declared
  // output, the diameter.
  SolveResult r = solve(R"({"key": "fx_cylinder", "inputs": {"r": "1 m", "h": "200 cm", "shape": "oval"}})");
  ASSERT_EQ(outcome_text(r.outcome), "SOLVED") << r.message;
  EXPECT_EQ(r.value, 6.283185307179586);
  EXPECT_EQ(r.unit, "m^3");
  EXPECT_EQ(r.phrase, "diameter");
  ASSERT_EQ(r.values.size(), 2u);
  EXPECT_EQ(write_json(r.values[0].value), "2.0");
  EXPECT_EQ(r.values[0].unit, "m");
  EXPECT_EQ(r.values[1].name, "V");
  EXPECT_EQ(r.input_records.back().text, "Oval");

  // The decay messages give only the power of ten: e^-1000 is about 5.1e-435 and is reported as
  // 1e-435. A double holds 0 for that, so the size cannot be taken from the rounded result. An
  // infinite result is an internal error, not a fault of the input.
  const MessageCase cases[] = {
      {R"({"key": "fx_root", "inputs": {"x": -4}})", "INVALID_INPUT",
       "Square root: y has no real value for these inputs."},
      {R"({"key": "fx_decay", "inputs": {"x": 1000}})", "INVALID_INPUT",
       "Decay factor: with these inputs, y comes out at about 1e-435, smaller than the smallest number this program "
       "can represent (about 1e-308): it is effectively zero."},
      {R"({"key": "fx_decay", "inputs": {"x": 709}})", "INVALID_INPUT",  // 1.2e-308 is subnormal
       "Decay factor: with these inputs, y comes out at about 1e-308, smaller than the smallest number this program "
       "can represent (about 1e-308): it is effectively zero."},
      {R"({"key": "fx_root", "inputs": {"x": "inf/1"}})", "INTERNAL_ERROR", kInternalError},
      {R"({"key": "fx_unfinished", "inputs": {"x": 1}})", "INTERNAL_ERROR", kInternalError},
      {R"({"key": "fx_miscount", "inputs": {"x": 1}})", "INTERNAL_ERROR", kFailedChecks},
      {R"({"key": "fx_cylinder", "inputs": {"r": "1 m", "h": "0 m"}})", "INVALID_INPUT",
       "Cylinder volume: the condition h != 0 does not hold for these inputs."},
  };
  for (const MessageCase& c : cases) {
    r = solve(c.request);
    EXPECT_EQ(outcome_text(r.outcome), c.outcome) << c.request;
    EXPECT_EQ(r.message, c.message) << c.request;
  }

  r = solve(R"({"key": "fx_decay", "inputs": {"x": 700}})");  // 9.86e-305: small, not effectively zero
  EXPECT_EQ(outcome_text(r.outcome), "SOLVED") << r.message;
  r = solve(R"({"key": "fx_root", "inputs": {"x": 0}})");  // exactly zero, and no magnitude to report
  EXPECT_EQ(outcome_text(r.outcome), "SOLVED") << r.message;
  EXPECT_EQ(r.value, 0.0);
}

// --- The "answer" object.

// The answer's text, checked to be the same whether streamed or written from the object.
std::string written_answer(const SolveResult& r) {
  // Two code paths produce the answer, and comparing them here extends that check to each test
  // using this helper. EXPECT is needed because ASSERT does not compile in a function that returns
  // a value.
  const std::string text = write_json(answer_object(r));
  EXPECT_EQ(answer_text(r), text);
  return text;
}

// value and unit are written as null when absent; the other optional members are left out
// entirely.
TEST(SolveAnswer, AResultWithoutOptionalFieldsHasFourMembers) {
  EXPECT_EQ(written_answer(fail_result(Outcome::InvalidInput, "unknown capability 'x'")),
            R"({"outcome":"INVALID_INPUT","message":"unknown capability 'x'","value":null,"unit":null})");
  // An empty list by itself is written as []. Leaving out an empty assumptions member is thus
  // decided where the answer is assembled, not where the list is written.
  EXPECT_EQ(write_json(text_list_value({})), "[]");
}

TEST(SolveAnswer, EveryMemberInItsPlace) {
  SolveResult r;
  r.value = 2.0;
  r.outcome = Outcome::Solved;
  // Each entry is written as a [name, value] pair. Q shows that an infinite number becomes null
  // inside the list without affecting its neighbours.
  r.si = {{"P", 101325.0}, {"Q", kInf}, {"R", 1e-6}};
  // Entries here are triples with the unit last, which stays as an empty text when there is none.
  // The number 2.50 keeps its trailing zero, so parsed numbers are written with their original
  // text.
  r.values = {{"V", JsonValue::number(2.0), "m^3"}, {"L", json("[1, 2.50]"), ""}};
  r.phrase = "volume";
  r.assumptions = {"steady state"};
  r.name = "Cylinder";
  r.equation = "V = pi r^2 h";
  r.input_records = {{"P", "Pa", 101325.0, ""}};  // written into no answer
  r.unit = "m^3";
  r.solved_for = "V";
  r.target = "V";
  EXPECT_EQ(written_answer(r),
            R"({"outcome":"SOLVED","message":"","value":2.0,"unit":"m^3","solved_for":"V",)"
            R"("si":[["P",101325.0],["Q",null],["R",1e-6]],"values":[["V",2.0,"m^3"],["L",[1,2.50],""]],)"
            R"("target":"V","phrase":"volume","assumptions":["steady state"],"name":"Cylinder",)"
            R"("equation":"V = pi r^2 h"})");

  r.value = kNaN;  // a value with no JSON form is null
  // An empty unit is still a unit and is written as "", whereas an absent one is written as null.
  r.unit = "";
  EXPECT_NE(written_answer(r).find(R"("value":null,"unit":"",)"), std::string::npos);

  // Texts that need escapes, and results with some optional members absent or empty.
  r.message = "a \"quoted\" \\ line\nnext\ttab \x01 \xC3\xA9 \xFF";
  // Two three-byte UTF-8 characters, next to the message above with its control character and a
  // lone 0xFF, which is not valid UTF-8.
  r.name = "PO\xE2\x82\x82";
  r.values.clear();
  r.target.reset();
  r.phrase.clear();
  r.equation.clear();
  // Called only for the comparison inside the helper: both writers must agree on escapes and on
  // which members they leave out.
  written_answer(r);
  r.solved_for.reset();
  r.si.clear();
  r.assumptions.clear();
  r.unit.reset();
  r.value.reset();
  written_answer(r);
}

TEST(SolveAnswer, RequestTextsAnswerAsTheDriverDoes) {
  // The pack is used directly, without the fixture's dispatcher, so fx_root is computed from its
  // expression and a native capability has nothing to run.
  const ModelData& model = fixture_pack();
  // Each answer is only the expected beginning. Text that is not JSON has an outcome of its own,
  // while valid JSON of the wrong shape is read as an empty key or as no inputs. The raw strings
  // marked j contain a bracket followed by a quote, which would end a plain raw string.
  const struct {
    const char* request;
    const char* answer;
  } cases[] = {
      {"not json", R"({"outcome":"UNRECOGNIZED_FORMAT","message":"not a JSON request: )"},
      {"", R"({"outcome":"UNRECOGNIZED_FORMAT","message":"not a JSON request: )"},
      {R"({"key": "fx_root", "inputs": [["x", "9"]], "target": "z"})",
       R"({"outcome":"SOLVED","message":"","value":3.0,"unit":"","solved_for":"y","si":[["x",9.0]],)"
       R"j("values":[["y",3.0,""]],"target":"y","phrase":"root","name":"Square root","equation":"y = sqrt(x)"})j"},
      // Inputs in array form: a pair without a string name has an empty name, one without a value null.
      {R"({"key": "fx_root", "inputs": [[5, 1]]})",
       R"j({"outcome":"INVALID_INPUT","message":"'' is not an input of fx_root. It takes: x (radicand).",)j"},
      {R"({"key": "fx_root", "inputs": [["x"]]})",
       R"({"outcome":"INVALID_INPUT","message":"x=None is not a number.",)"},
      {R"({"key": "fx_root", "inputs": "x=4"})", R"({"outcome":"NEEDS_INPUT",)"},
      {R"([1, 2])", R"({"outcome":"INVALID_INPUT","message":"unknown capability ''",)"},
      // Without a dispatcher a native procedure gives the internal error.
      {R"({"key": "fx_constant"})", R"({"outcome":"INTERNAL_ERROR","message":"Internal error: )"},
  };
  for (const auto& c : cases) {
    const std::string answer = answer_request_text(model, c.request);
    // Cuts the answer to the length of the expected text, so the parts left out of the table, such
    // as the parser's own explanation, may vary.
    EXPECT_EQ(answer.substr(0, std::string_view(c.answer).size()), c.answer) << c.request;
  }
}

// A result holds the texts a solve made and refers to the model's: both
// must read the same after the result is copied, moved (short texts live
// inside the string that holds them) or outlives the one it was copied from.
TEST(SolveResultTexts, HeldAndReferredTextsSurviveCopiesAndMoves) {
  const std::string model_name = "a capability name long enough to live outside its string";
  const std::vector<std::string> model_assumptions = {"steady state"};
  // The results refer to the two objects above, which are declared first and therefore outlive
  // them.
  std::vector<SolveResult> results;
  // Lengths 0 to 23 cover texts that common std::string implementations keep inside the object
  // and, at the upper end, ones they allocate.
  for (std::size_t n = 0; n < 24; ++n) {
    SolveResult r;
    r.phrase = std::string(n, 'p');
    r.assumptions = std::vector<std::string>{std::string(n, 'a')};
    r.name = ResultText::of(model_name);
    // Even n replaces the held list with a reference to the model's, so both kinds are moved about
    // in the same vector.
    if (n % 2 == 0) r.assumptions = ResultTexts::of(model_assumptions);
    results.push_back(SolveResult(r));  // the vector's growth moves the earlier ones
  }
  for (std::size_t n = 0; n < results.size(); ++n) {
    const SolveResult copy = results[n];
    EXPECT_EQ(copy.phrase, std::string(n, 'p'));
    // Comparing addresses rather than contents proves that the name still refers to the model's
    // string after the moves and the copy, and was not duplicated on the way.
    EXPECT_EQ(&copy.name.str(), &model_name);
    EXPECT_EQ(copy.assumptions, n % 2 == 0 ? model_assumptions : std::vector<std::string>{std::string(n, 'a')});
    EXPECT_EQ(answer_text(copy), answer_text(results[n]));
  }
  // A copy of the last result, whose name refers to model_name. Clearing it must only drop the
  // reference, not empty the string behind it.
  SolveResult cleared = results.back();
  cleared.name.clear();
  cleared.assumptions.clear();
  EXPECT_TRUE(cleared.name.empty() && cleared.assumptions.empty());
  // Clearing a referred text leaves the model's alone.
  EXPECT_EQ(model_name, "a capability name long enough to live outside its string");
  EXPECT_EQ(model_assumptions.size(), 1u);
}

}  // namespace
}  // namespace dwem
