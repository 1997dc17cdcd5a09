// Formula capabilities answered end to end on a fixture of relations
// (tests/data/packs/formulas.json): quantities named by symbol, kind, role,
// label or description; targets chosen or given; defaults; the solver's
// admissibility outcomes and their explanations; the residual test with its
// rounding bounds; cancellation; and the rounding-error bounds themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>

#include "engine/answer.h"
#include "engine/formula.h"
#include "engine/relation.h"
#include "engine/solve.h"
#include "expr/expr.h"
#include "reading_support.h"

namespace dwem {
namespace {

// The fixture is loaded on the first call and then shared by the tests through a const reference,
// which stays valid until the program ends. No test can therefore change what another one sees.
const ModelData& formulas_pack() {
  static const ModelData model = testing::load_fixture_pack("formulas.json");
  return model;
}

struct RequestCase {
  // The label goes into the failure message and plays no part in the request.
  const char* label;
  // The request is JSON text, as a caller would send it. Input values may be strings with a unit
  // or bare numbers. A role by itself does not name a quantity: the target height is refused for
  // the quantity length/height, although drop height, its description, is accepted.
  const char* request;
  // The expected answer is compared as one string, so the order of the members, the spelling of
  // numbers (20.0, 1e+16) and the blanks in messages all count. A change to the answer writer
  // shows up here even when the values are right.
  const char* answer;
};

// Each case runs the whole path: names are resolved, defaults filled in, the target chosen, the
// relation solved and the outcome put into words. For a drop of 20 m the default g gives the
// square root of 2 times 9.80665 times 20, about 19.806 m/s. With g given as 1.62 and v as 19.8, h
// is 392.04 / 3.24 = 121, and the standard gravity assumption disappears from the answer.
TEST(FormulaPath, RequestsGetTheirAnswers) {
  // Adjacent raw literals join without a separator, and many cuts fall inside a word. A blank at
  // the edge of a piece belongs to the expected text, so a case can be rewrapped only if the
  // joined string stays the same.
  const RequestCase cases[] = {
      {"a missing lhs is computed, the default filling in with its assumption",
       R"({"key":"fm_free_fall","inputs":{"h":"20 m"}})",
       R"({"outcome":"SOLVED","message":"","value":19.80570624845274,"unit":"m/s","solved_for":"v","si":[["h",)"
       R"(20.0],["g",9.80665]],"target":"v","phrase":"final speed","assumptions":["no air resistance",)"
       R"("standard gravity","the situation is: near surface"],"name":"Free fall from a height",)"
       R"("equation":"v^2 = 2 g h"})"},
      {"inputs and target named by kind and description",
       R"({"key":"fm_free_fall","inputs":{"speed":"19.8 m/s"},"target":"drop height"})",
       R"({"outcome":"SOLVED","message":"","value":19.988477206793352,"unit":"m","solved_for":"h","si":[["v",)"
       R"(19.8],["g",9.80665]],"target":"h","phrase":"drop height","assumptions":["no air resistance",)"
       R"("standard gravity","the situation is: near surface"],"name":"Free fall from a height",)"
       R"("equation":"v^2 = 2 g h"})"},
      {"a label phrase names a quantity; a given value keeps its default out",
       R"({"key":"fm_free_fall","inputs":{"v":"19.8 m/s","acceleration due to gravity":"1.62 m/s^2"},)"
       R"("target":"h"})",
       R"({"outcome":"SOLVED","message":"","value":121.0,"unit":"m","solved_for":"h","si":[["v",19.8],["g",)"
       R"(1.62]],"target":"h","phrase":"drop height","assumptions":["no air resistance",)"
       R"("the situation is: near surface"],"name":"Free fall from a height","equation":"v^2 = 2 g h"})"},
      {"kind/role names a quantity",
       R"({"key":"fm_free_fall","inputs":{"v":"19.8 m/s","acceleration/gravity":"1.62 m/s^2"},"target":"h"})",
       R"({"outcome":"SOLVED","message":"","value":121.0,"unit":"m","solved_for":"h","si":[["v",19.8],["g",)"
       R"(1.62]],"target":"h","phrase":"drop height","assumptions":["no air resistance",)"
       R"("the situation is: near surface"],"name":"Free fall from a height","equation":"v^2 = 2 g h"})"},
      {"a defaulted symbol asked for is solved, not defaulted",
       R"({"key":"fm_free_fall","inputs":{"v":"19.8 m/s","h":"20 m"},"target":"g"})",
       R"({"outcome":"SOLVED","message":"","value":9.801000000000002,"unit":"m/s^2","solved_for":"g",)"
       R"("si":[["v",19.8],["h",20.0]],"target":"g","phrase":"gravitational acceleration",)"
       R"("assumptions":["no air resistance","the situation is: near surface"],)"
       R"("name":"Free fall from a height","equation":"v^2 = 2 g h"})"},
      {"kind/ with nothing after it is the plain role, which no acceleration here has",
       R"({"key":"fm_free_fall","inputs":{"acceleration/":"1.62 m/s^2"}})",
       R"({"outcome":"INVALID_INPUT","message":"'acceleration/' is not an input of fm_free_fall. It takes: v ()"
       R"(speed, m/s), g (acceleration/gravity, m/s^2), h (length/height, m).","value":null,"unit":null})"},
      {"a misspelt name lists the quantities",
       R"({"key":"fm_free_fall","inputs":{"hh":"20 m"}})",
       R"({"outcome":"INVALID_INPUT","message":"'hh' is not an input of fm_free_fall. It takes: v (speed,)"
       R"( m/s), g (acceleration/gravity, m/s^2), h (length/height, m).","value":null,"unit":null})"},
      {"a target that names no quantity",
       R"({"key":"fm_free_fall","inputs":{"h":"20 m"},"target":"height"})",
       R"({"outcome":"INVALID_INPUT","message":"target 'height' is not a quantity of fm_free_fall. It has: v ()"
       R"(speed, m/s), g (acceleration/gravity, m/s^2), h (length/height, m).","value":null,"unit":null})"},
      {"the target also given",
       R"({"key":"fm_free_fall","inputs":{"h":"20 m"},"target":"h"})",
       R"({"outcome":"INVALID_INPUT","message":"h is given as an input and asked for as the target.",)"
       R"("value":null,"unit":null})"},
      {"every quantity given",
       R"({"key":"fm_free_fall","inputs":{"h":"20 m","v":"3 m/s","g":"9.8 m/s^2"}})",
       R"({"outcome":"INVALID_INPUT","message":"every quantity of fm_free_fall is given; leave out the one to )"
       R"(compute (or pass target=).","value":null,"unit":null})"},
      {"a value that does not read",
       R"({"key":"fm_free_fall","inputs":{"h":"tall"}})",
       R"({"outcome":"INVALID_INPUT","message":"cannot read h='tall': give a number and a unit of length (e.g.)"
       R"( '3 m').","value":null,"unit":null})"},
      {"a unit of another dimension",
       R"({"key":"fm_free_fall","inputs":{"h":"5 kg"}})",
       R"({"outcome":"INVALID_INPUT","message":"h is a length: its unit must be like m, not 'kg'.",)"
       R"("value":null,"unit":null})"},
      {"a known value breaks its sign word, before any form is tried",
       R"({"key":"fm_free_fall","inputs":{"h":"-3 m"}})",
       R"({"outcome":"INVALID_INPUT","message":"Free fall from a height: drop height (h) must be zero or more,)"
       R"( but it was given as -3 m. Check this input.","value":null,"unit":null,"solved_for":"v","si":[["h",)"
       R"(-3.0],["g",9.80665]]})"},
      {"no closed form gives a real value",
       R"({"key":"fm_free_fall","inputs":{"h":"20 m","g":"-9.8 m/s^2"}})",
       R"({"outcome":"INVALID_INPUT","message":"Free fall from a height: with these inputs,)"
       R"( no real value of final speed (v) satisfies the formula (it would need, for example,)"
       R"( the square root or logarithm of a negative number,)"
       R"( or a division by zero). These inputs cannot all hold at once: check each value and its unit.",)"
       R"("value":null,"unit":null,"solved_for":"v","si":[["h",20.0],["g",-9.8]]})"},
      {"the only value breaks the target's sign word",
       R"({"key":"fm_free_fall","inputs":{"v":"19.8 m/s","g":"-9.8 m/s^2"},"target":"h"})",
       R"({"outcome":"INVALID_INPUT","message":"Free fall from a height: with these inputs,)"
       R"( drop height (h) would come out as -20 m, which is impossible: it must be zero or more. These inputs)"
       R"( cannot all hold at once: check each value and its unit.","value":null,"unit":null,"solved_for":"h",)"
       R"("si":[["v",19.8],["g",-9.8]]})"},
      {"no inputs: the lhs is the target, the others are needed",
       R"({"key":"fm_uniform","inputs":{}})",
       R"({"outcome":"NEEDS_INPUT","message":"fm_uniform needs u (initial speed, m/s), a (acceleration,)"
       R"( m/s^2), t (elapsed time, s). Example: solve('fm_uniform', u='... m/s', a='... m/s^2', t='... s').",)"
       R"("value":null,"unit":null})"},
      {"two missing besides the lhs: no target, the example leaves the lhs out",
       R"({"key":"fm_uniform","inputs":{"v":"3 m/s"}})",
       R"({"outcome":"NEEDS_INPUT","message":"fm_uniform needs u (initial speed, m/s), a (acceleration,)"
       R"( m/s^2), t (elapsed time, s). Example: solve('fm_uniform', u='... m/s', a='... m/s^2', t='... s').",)"
       R"("value":null,"unit":null})"},
      {"one missing besides the lhs",
       R"({"key":"fm_difference","inputs":{"a":"1 m"}})",
       R"({"outcome":"NEEDS_INPUT","message":"fm_difference needs b (second length,)"
       R"( m). Example: solve('fm_difference', a='... m', b='... m').","value":null,"unit":null})"},
      {"two admissible roots are ambiguous, in form order",
       R"({"key":"fm_square","inputs":{"A":"4 m^2"}})",
       R"({"outcome":"AMBIGUOUS","message":"Square area: these inputs allow 2 values of side length (s): 2 m,)"
       R"( -2 m. The formula alone cannot choose between them; use a capability or a condition that tells them)"
       R"( apart.","value":null,"unit":null,"solved_for":"s","si":[["A",4.0]]})"},
      {"the other direction has one root",
       R"({"key":"fm_square","inputs":{"s":"3 m"}})",
       R"({"outcome":"SOLVED","message":"","value":9.0,"unit":"m^2","solved_for":"A","si":[["s",3.0]],)"
       R"("target":"A","phrase":"area","name":"Square area","equation":"A = s^2"})"},
      {"log1p cancels to an exact zero that no form determines",
       R"({"key":"fm_growth","inputs":{"q":1,"t":"2 s"}})",
       R"({"outcome":"OUT_OF_SCOPE","message":"Exponential growth: with these inputs growth rate (r) cannot be)"
       R"( computed reliably: nearly equal quantities cancel in the formula and no digit of the result survive)"
       R"(s in double precision. Check each value and its unit.","value":null,"unit":null,"solved_for":"r",)"
       R"("si":[["q",1.0],["t",2.0]]})"},
      {"an overflowing value with a known magnitude",
       R"({"key":"fm_growth","inputs":{"r":"500 1/s","t":"2 s"}})",
       R"({"outcome":"OUT_OF_SCOPE","message":"Exponential growth: with these inputs,)"
       R"( growth factor (q) comes out at about 1e434, larger than the largest number this program can represe)"
       R"(nt (about 1e308).","value":null,"unit":null,"solved_for":"q","si":[["r",500.0],["t",2.0]]})"},
      {"a known value breaking its sign word is reported whatever the target",
       R"({"key":"fm_growth","inputs":{"q":2,"t":"-2 s"}})",
       R"({"outcome":"INVALID_INPUT","message":"Exponential growth: elapsed time (t) must be zero or more,)"
       R"( but it was given as -2 s. Check this input.","value":null,"unit":null,"solved_for":"r","si":[["q",)"
       R"(2.0],["t",-2.0]]})"},
      {"a bare number of a dimensionless quantity is quoted without the unit 1",
       R"({"key":"fm_growth","inputs":{"q":-4,"t":"2 s"}})",
       R"({"outcome":"INVALID_INPUT","message":"Exponential growth: growth factor (q) must be greater than zero,)"
       R"( but it was given as -4. Check this input.","value":null,"unit":null,"solved_for":"r","si":[["q",)"
       R"(-4.0],["t",2.0]]})"},
      {"cancellation leaves two certain digits",
       R"({"key":"fm_difference","inputs":{"a":"1 m","b":"0.999999999999 m"}})",
       R"({"outcome":"OUT_OF_SCOPE","message":"Difference of lengths: with these inputs only about 2 significa)"
       R"(nt digits of difference (d) are certain (nearly equal quantities cancel in the formula): difference )"
       R"(≈ 9.99978e-13 m. Give the inputs with more significant digits,)"
       R"( or check that they are not almost equal by mistake.","value":null,"unit":null,"solved_for":"d",)"
       R"("si":[["a",1.0],["b",0.999999999999]]})"},
      {"a value within its own rounding bound reads as exactly zero",
       R"({"key":"fm_difference","inputs":{"a":"1 m","b":"0.999999999999999 m"}})",
       R"({"outcome":"SOLVED","message":"","value":0.0,"unit":"m","solved_for":"d","si":[["a",1.0],["b",)"
       R"(0.999999999999999]],"target":"d","phrase":"difference","name":"Difference of lengths",)"
       R"("equation":"d = a - b"})"},
      {"an exact zero is never refused for cancellation",
       R"({"key":"fm_difference","inputs":{"a":"1 m","b":"1 m"}})",
       R"({"outcome":"SOLVED","message":"","value":0.0,"unit":"m","solved_for":"d","si":[["a",1.0],["b",1.0]],)"
       R"("target":"d","phrase":"difference","name":"Difference of lengths","equation":"d = a - b"})"},
      {"a badly determined difference is zero",
       R"({"key":"fm_difference","inputs":{"a":"1e16 m","b":"9999999999999998 m"}})",
       R"({"outcome":"SOLVED","message":"","value":0.0,"unit":"m","solved_for":"d","si":[["a",1e+16],["b",)"
       R"(9999999999999998.0]],"target":"d","phrase":"difference","name":"Difference of lengths",)"
       R"("equation":"d = a - b"})"},
      {"zero is not admissible for a positive target",
       R"({"key":"fm_positive_gap","inputs":{"a":"1e16 m","b":"9999999999999998 m"}})",
       R"({"outcome":"INVALID_INPUT","message":"Positive gap: with these inputs,)"
       R"( gap (p) would come out as 0 m, which is impossible: it must be greater than zero. These inputs cann)"
       R"(ot all hold at once: check each value and its unit.","value":null,"unit":null,"solved_for":"p",)"
       R"("si":[["a",1e+16],["b",9999999999999998.0]]})"},
      {"a sloppy closed form fails the residual test",
       R"({"key":"fm_gain_sloppy","inputs":{"x":1}})",
       R"({"outcome":"INVALID_INPUT","message":"Sloppy gain: with these inputs,)"
       R"( no real value of gain (y) satisfies the formula (it would need, for example,)"
       R"( the square root or logarithm of a negative number,)"
       R"( or a division by zero). These inputs cannot all hold at once: check each value and its unit.",)"
       R"("value":null,"unit":null,"solved_for":"y","si":[["x",1.0]]})"},
      {"a residual term's rounding bound covers the same sloppiness",
       R"({"key":"fm_gain_rough","inputs":{"x":1}})",
       R"({"outcome":"SOLVED","message":"","value":2.02,"unit":"1","solved_for":"y","si":[["x",1.0]],)"
       R"("target":"y","phrase":"gain","name":"Rough gain","equation":"y = 2 x + k - k"})"},
      {"a value from a relation whose dimensions are not consistent is not trusted",
       R"({"key":"fm_gain_unchecked","inputs":{"x":1}})",
       R"({"outcome":"INTERNAL_ERROR","message":"","value":null,"unit":"1","solved_for":"y","si":[["x",1.0]],)"
       R"("target":"y","phrase":"loss","name":"Unchecked gain","equation":"y = 2 x"})"},
      {"a value of 0 km/h converts to 0 m/s",
       R"({"key":"fm_uniform","inputs":{"u":"0 km/h","a":"2 m/s^2","t":"3 s"}})",
       R"({"outcome":"SOLVED","message":"","value":6.0,"unit":"m/s","solved_for":"v","si":[["u",0.0],["a",)"
       R"(2.0],["t",3.0]],"target":"v","phrase":"final speed","name":"Uniform acceleration",)"
       R"("equation":"v = u + a t"})"},
      {"cancellation leaves at most one digit",
       R"({"key":"fm_difference","inputs":{"a":"1 m","b":"0.99999999999999 m"}})",
       R"({"outcome":"OUT_OF_SCOPE","message":"Difference of lengths: with these inputs difference (d) cannot )"
       R"(be computed reliably: nearly equal quantities cancel in the formula. Give the inputs with more signi)"
       R"(ficant digits, or check that they are not almost equal by mistake.","value":null,"unit":null,)"
       R"("solved_for":"d","si":[["a",1.0],["b",0.99999999999999]]})"},
  };
  // The three difference cases near 1 m step through the cancellation limits. For a plus -1 times
  // b near 1, the node rules tested below give a bound of 6 kU, about 1.3e-15. A difference of
  // 1e-12 is then known to about two digits and is quoted in the refusal; one of 1e-14 has at most
  // one digit and is not quoted; one of 1e-15 lies inside the bound and counts as exactly zero,
  // which is an answer and not a refusal.
  for (const RequestCase& c : cases) {
    // Failures do not stop the loop, so one run names each broken case by its label. For the gain
    // pair, both closed forms miss y = 2 x: the rough one answers 2.02 for x = 1 and is accepted
    // because the residual's rounding bound covers the miss of 0.02, while the sloppy one has no
    // such cover and ends as having no real value.
    EXPECT_EQ(answer_request_text(formulas_pack(), c.request), c.answer) << c.label;
  }
}

// What no answer writer shows: the records of the inputs, the texts they were
// given as, and a symbol given twice under two names.
TEST(FormulaPath, InputRecordsFollowTheGivenOrderThenTheDefaults) {
  // Both names resolve to h, and the two texts mean the same 20 m, so the value cannot show which
  // one was used. The recorded text can: it is the later one, 2000 cm.
  const NamedInputs inputs = {{"h", InputValue::str("20 m")}, {"drop height", InputValue::str("2000 cm")}};
  const SolveResult result = solve_capability(formulas_pack(), "fm_free_fall", inputs, std::nullopt);
  ASSERT_EQ(result.outcome, Outcome::Solved);
  // There are two records, not three: the second naming of h replaces the first instead of adding
  // an entry, and the other record is the default for g. The assertion also guards the indexing
  // below.
  ASSERT_EQ(result.input_records.size(), 2u);
  EXPECT_EQ(result.input_records[0].symbol, "h");
  EXPECT_EQ(result.input_records[0].unit, "m");
  EXPECT_EQ(result.input_records[0].value, 20.0);
  EXPECT_EQ(result.input_records[0].text, "2000 cm");
  EXPECT_EQ(result.input_records[1].symbol, "g");
  // A default has no text from the request, so its record carries the word default and the
  // assumption behind it.
  EXPECT_EQ(result.input_records[1].text, "default: standard gravity");
  ASSERT_EQ(result.si.size(), 2u);
  EXPECT_EQ(result.si[0].name, "h");
}

// A quantity of a kind the model lacks cannot be read: the pack is at fault,
// not the request.
TEST(FormulaPath, AQuantityOfAnUnknownKindIsAFaultOfThePack) {
  // The kinds table is empty while both symbols are of kind charge, so the pack loads but offers
  // no unit or dimension to read a value against.
  const ModelData model = testing::load_test_pack(
      R"({"kinds": {}, "relations": [{"key": "q", "name": "Q", "lhs": "y", "order": ["y", "x"],
          "symbols": {"y": {"kind": "charge"}, "x": {"kind": "charge"}}, "forms": {"y": [{"form": {"s": "x"},
          "terms": [], "bounded_terms": []}]}, "residual_terms": [], "residual_bounded": []}]})",
      "a pack with an unknown kind");
  // The input is a plain integer and cannot itself be misread, which leaves the missing kind as
  // the cause. The outcome is an internal error and not invalid input, so the caller is not told
  // to correct a good request.
  const SolveResult given = solve_capability(model, "q", {{"x", InputValue::integer(1)}}, std::nullopt);
  EXPECT_EQ(given.outcome, Outcome::InternalError);
  // Without inputs the unknown kind only leaves the units out of the message.
  EXPECT_EQ(solve_capability(model, "q", {}, std::nullopt).message,
            "q needs x (charge, ). Example: solve('q', x='... ').");
}

TEST(FormulaPath, SymbolsResolveByTheFirstRuleThatSinglesOneOut) {
  // The result is dereferenced at once, so both keys must exist in formulas.json. The references
  // point into the shared model and stay valid for the whole test.
  const Relation& fall = *find_procedure(formulas_pack().formulas, "fm_free_fall");
  const Relation& difference = *find_procedure(formulas_pack().formulas, "fm_difference");
  // Symbols match by exact case: v is found, V is not. Kinds are more lenient, since Speed with a
  // capital and blanks around it still finds v. A name that fits several quantities gives no
  // symbol instead of the first match; adding the role, as in length/first, singles one out of the
  // three lengths.
  const struct {
    const Relation* relation;
    const char* text;
    std::optional<std::string> symbol;
  } cases[] = {
      {&fall, "v", "v"},
      {&fall, "  Speed ", "v"},
      {&fall, "final_speed", "v"},  // the description, underscores read as blanks
      {&fall, "acceleration/gravity", "g"},
      {&fall, "acceleration/", std::nullopt},
      {&fall, "gravity", "g"},  // a label phrase
      {&fall, "V", std::nullopt},
      {&difference, "length", std::nullopt},  // three lengths: the kind alone singles none out
      {&difference, "length/first", "a"},
      {&difference, "second length", "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_symbol(*c.relation, formulas_pack(), c.text), c.symbol) << c.text;
  }
}

// --- The solver on one target whose closed forms are given values.

// A relation y of kind length with the closed forms `forms` (JSON nodes) and no
// residual terms, so that every real, representable candidate passes.
Relation relation_with_forms(const std::string& forms, const std::string& sign) {
  // The sign word and the forms are pasted into the JSON as they are, so forms must be one or more
  // complete objects separated by commas. The dimensions are marked consistent because a relation
  // without that mark has its value withheld, as the unchecked gain case above shows.
  const std::string pack = R"({"kinds": {"length": {"unit": "m", "dim": ["0", "1"]}}, "relations": [{"key": "r",
      "name": "R", "order": ["y"], "symbols": {"y": {"kind": "length", "sign": ")" + sign + R"(", "desc": "height"}},
      "forms": {"y": [)" + forms + R"(]}, "residual_terms": [], "residual_bounded": [],
      "dimensions_consistent": true}]})";
  // The relation is returned by value, so the caller has its own object and does not depend on how
  // long the loaded model lives.
  return testing::load_test_pack(pack, "a relation of the solver test").formulas.front();
}

TEST(RelationSolver, CandidatesAreJudgedOneByOne) {
  // Each form is a constant or a constant expression, so a case fixes the candidate directly. The
  // exponent 921.034 is 400 times the natural logarithm of 10, which makes exp overflow at a known
  // 1e400. The stored 1e-320 is a subnormal slightly below its decimal text, so the floor of its
  // decade is -321 and the message says 1e-321, while 3e-320 gives 1e-320.
  const struct {
    const char* forms;
    const char* sign;
    // These texts lack the relation's name in front. The full answers above begin with it, so the
    // prefix is added outside explain_relation_outcome.
    const char* explained;  // empty for Found
    // For a case with an explanation this is a filler that the loop does not compare.
    double value;
  } cases[] = {
      // Values within 1e-6 of each other are one root.
      {R"({"form": {"n": 2}, "terms": [], "bounded_terms": []}, {"form": {"n": 2.0000000001}, "terms": [],
          "bounded_terms": []})", "any", "", 2.0},
      {R"({"form": {"n": 2}, "terms": [], "bounded_terms": []}, {"form": {"n": 2.01}, "terms": [],
          "bounded_terms": []})", "any",
       "these inputs allow 2 values of height (y): 2 m, 2.01 m. The formula alone cannot choose between them; use a "
       "capability or a condition that tells them apart.", 0},
      // Not real, then practically real.
      {R"({"form": {"c": [1e-12, 5e-4]}, "terms": [], "bounded_terms": []})", "any",
       "with these inputs, no real value of height (y) satisfies the formula (it would need, for example, the square "
       "root or logarithm of a negative number, or a division by zero). These inputs cannot all hold at once: check "
       "each value and its unit.", 0},
      {R"({"form": {"c": [3, 1e-12]}, "terms": [], "bounded_terms": []})", "any", "", 3.0},
      // A subnormal value is out of range, explained by the floor of its decade.
      {R"({"form": {"n": 3e-320}, "terms": [], "bounded_terms": []})", "any",
       "with these inputs, height (y) comes out at about 1e-320 m, smaller than the smallest number this program can "
       "represent (about 1e-308): it is effectively zero.", 0},
      {R"({"form": {"n": 1e-320}, "terms": [], "bounded_terms": []})", "any",
       "with these inputs, height (y) comes out at about 1e-321 m, smaller than the smallest number this program can "
       "represent (about 1e-308): it is effectively zero.", 0},
      // An overflowing value whose magnitude and sign are known.
      {R"({"form": {"f": "exp", "a": [{"n": 921.0340371976183}]}, "terms": [], "bounded_terms": []})", "positive",
       "with these inputs, height (y) comes out at about 1e400 m, larger than the largest number this program can "
       "represent (about 1e308).", 0},
      {R"({"form": {"*": [{"n": -1}, {"f": "exp", "a": [{"n": 921.0340371976183}]}]}, "terms": [],
          "bounded_terms": []})", "positive",
       "with these inputs, height (y) would come out at about -1e400 m, which is impossible: it must be greater than "
       "zero. These inputs cannot all hold at once: check each value and its unit.", 0},
      // A form that does not evaluate is passed over; the next one answers.
      {R"({"form": {"s": "nowhere"}, "terms": [], "bounded_terms": []}, {"form": {"n": 5}, "terms": [],
          "bounded_terms": []})", "positive", "", 5.0},
      // An infinite form falls back to its alternative.
      {R"({"form": {"^": [{"n": 0}, {"n": -1}]}, "alt": {"n": 7}, "terms": [], "bounded_terms": []})", "any", "",
       7.0},
  };
  for (const auto& c : cases) {
    const Relation relation = relation_with_forms(c.forms, c.sign);
    // No known values are passed, because the constant forms need none. The form that names the
    // symbol nowhere relies on this: it cannot be evaluated, and the solver moves on to the next
    // form, which gives 5.
    const RelationOutcome outcome = solve_relation(relation, "y", {});
    // The model passed here is the fixture pack and not the one the relation was loaded from. That
    // works because both give kind length the unit m, which the messages quote.
    EXPECT_EQ(explain_relation_outcome(relation, formulas_pack(), outcome, {}), c.explained) << c.forms;
    if (*c.explained == '\0') {
      EXPECT_EQ(outcome.kind, RelationOutcomeKind::Found) << c.forms;
      // The comparison is exact. For the close pair 2 and 2.0000000001 it shows that the first
      // form's value is returned, not a mean of the two, and for the complex constant with parts 3
      // and 1e-12 that the tiny imaginary part is dropped without touching the real one.
      EXPECT_EQ(outcome.value, c.value) << c.forms;
    }
  }
}

// --- Rounding-error bounds.

ExprNode parsed(std::string_view json) {
  ExprResult<ExprNode> node = read_expr_node(parse_json(json).value());
  // A malformed expression is a mistake in the test's own table, so the run is aborted with the
  // reader's message instead of letting a case go on without a tree.
  if (!node) abort_computation("bad test expression: " + node.error());
  return *node;
}

// This is 2 to the power -52, the gap between 1 and the next double. Rounding to nearest errs by
// at most half of that, so charging a full kU for each step leaves a margin.
constexpr double kU = 2.220446049250313e-16;

TEST(ErrorBounds, PropagateByNodeKind) {
  // A constant or symbol carries kU times its modulus, so 1 has the bound kU and 0 has none. A
  // product adds the relative errors of its factors and one more for its own rounding, which is
  // where the 3 kU for -1 times x comes from. The asin case needs its cap because the slope of
  // asin is infinite at 1: near there, a shift of d in the argument moves the result by about the
  // square root of 2 d.
  const struct {
    const char* expr;
    double x;
    double value;
    double bound;
  } cases[] = {
      {R"({"n": 1})", 0, 1, kU},
      {R"({"n": 0})", 0, 0, 0},
      // x - x: u for x, 3u for -1 x, and 2u for the sum's own rounding.
      {R"({"+": [{"s": "x"}, {"*": [{"n": -1}, {"s": "x"}]}]})", 1, 0, 6 * kU},
      {R"({"+": [{"s": "x"}, {"*": [{"n": -1}, {"s": "x"}]}]})", 0, 0, 0},
      // A zero factor's bound enters through the other factors' moduli.
      {R"({"*": [{"n": 3}, {"+": [{"s": "x"}, {"n": 0}]}]})", 0, 0, 0},
      {R"({"^": [{"s": "x"}, {"n": -1}]})", 0, INFINITY, INFINITY},
      // asin at 1 is capped by the square root of twice the argument's bound.
      {R"({"f": "asin", "a": [{"s": "x"}]})", 1, std::asin(1.0), std::sqrt(2 * kU) + std::asin(1.0) * 2 * kU},
  };
  for (const auto& c : cases) {
    const ExprResult<BoundedValue> v = eval_expr_with_error(parsed(c.expr), {{"x", c.x}});
    // Zero to the power -1 also passes this check: an infinite value with an infinite bound is a
    // result, not an evaluation error.
    ASSERT_TRUE(v.ok()) << c.expr;
    EXPECT_EQ(v->re, c.value) << c.expr;
    // Exact comparison is possible because kU is a power of two, so small multiples such as 6 kU
    // carry no rounding. In the asin row the expected bound is itself rounded, so regrouping its
    // terms could change the last bit.
    EXPECT_EQ(v->error, c.bound) << c.expr;
  }
  // A symbol without a value is an error that names the symbol; it is not read as zero.
  EXPECT_EQ(eval_expr_with_error(parsed(R"({"s": "y"})"), {}).error(), "no value for y");
}

// A tree is not determined when its value could be nothing but rounding error. For a - a with a =
// 1 the value is 0 and the bound 6 kU, so nothing is known; with a = 0 the bound is 0 as well, and
// the zero is exact.
TEST(ErrorBounds, DeterminedTreesJudgeExponentsInDecades) {
  const struct {
    const char* expr;
    double a;
    double b;
    bool determined;
  } cases[] = {
      {R"({"+": [{"s": "a"}, {"*": [{"n": -1}, {"s": "a"}]}]})", 1, 0, false},
      {R"({"+": [{"s": "a"}, {"*": [{"n": -1}, {"s": "a"}]}]})", 0, 0, true},
      {R"({"f": "exp", "a": [{"n": 1000}]})", 0, 0, true},  // overflows, but its magnitude is known
      // 10^(a - b) with a = b = 1e15: the exponent's bound is more than half a decade.
      {R"({"^": [{"n": 10}, {"+": [{"s": "a"}, {"*": [{"n": -1}, {"s": "b"}]}]}]})", 1e15, 1e15, false},
      {R"({"^": [{"n": 10}, {"+": [{"s": "a"}, {"*": [{"n": -1}, {"s": "b"}]}]}]})", 3, 1, true},
  };
  for (const auto& c : cases) {
    // For a power of ten the error of the exponent is what counts. With a = b = 1e15 the bound of
    // a - b is 6 kU times 1e15, about 1.3 decades, so even the order of magnitude is unknown. With
    // 3 and 1 it is a tiny fraction of a decade, and the result near 100 is determined.
    EXPECT_EQ(tree_is_determined(parsed(c.expr), {{"a", c.a}, {"b", c.b}}), c.determined) << c.expr;
  }
}

TEST(ErrorBounds, ResidualSumsAtATrialValue) {
  const std::vector<ExprNode> terms = {parsed(R"({"s": "y"})"), parsed(R"({"*": [{"n": -2}, {"s": "x"}]})")};
  // The trial value 2 replaces the 5 stored for y: the sum is 2 - 2 = 0, where 5 would have given
  // 3. A known value for the target may thus stay in the table without disturbing the check.
  const std::optional<BoundedSum> sum = sum_with_error_at(terms, {{"x", 1}, {"y", 5}}, "y", 2);
  ASSERT_TRUE(sum);
  EXPECT_EQ(sum->value, 0.0);
  // The bounds of the terms are simply added, 2 kU and 6 kU. A sum node inside an expression would
  // also charge for its own rounding, as the x - x case above does with its extra 2 kU.
  EXPECT_EQ(sum->error, 2 * kU + 6 * kU);  // y, then -2 x: two relative errors and its own rounding
  // A term with a real imaginary part gives no sum at all, so the absence of a result has to be
  // checked before the value is used.
  EXPECT_FALSE(sum_with_error_at({parsed(R"({"c": [1, 1]})")}, {}, "y", 2));
  // No terms give a sum of zero, which is a result and different from no sum. The one-target
  // relations of the solver test have empty residual lists like this one.
  const std::optional<BoundedSum> none = sum_with_error_at({}, {}, "y", 2);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->value, 0.0);
}

}  // namespace
}  // namespace dwem
