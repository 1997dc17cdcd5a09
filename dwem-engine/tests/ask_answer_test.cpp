// Tests of the answer assembly of the question entry on the small fixture pack
// (tests/data/packs/fixture.json: procedures and one formula capability): the
// refusal shape, the two shapes of a reading's answer with their key order and
// messages, the request a reading carries, the JSON form of read values, and
// the alternatives offered. Then the decision between readings on a pack of two
// capabilities that differ only by name, and one formula capability
// (tests/data/packs/ask.json), with the debug lines that show the readings.
#include "ask/ask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/abort.h"
#include "engine/answer.h"
#include "engine/solve.h"
#include "reading_support.h"

namespace dwem {
namespace {

// JSON has no spelling for infinity or NaN, so a read value holding one needs a form of its own.
// ReadValuesAreWrittenAsJson feeds both constants through a reading and expects null for them.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The fixture pack is loaded once for the whole test program and handed out by const reference, so
// no test can change what another one sees.
const ModelData& fixture_pack() {
  // A function-local static is built on the first call, so the file is read when a test first
  // needs it, not while the program starts, and later calls return the same object.
  static const ModelData model = testing::load_fixture_pack("fixture.json");
  return model;
}

// Alpha rate (2 x) and Beta rate (3 x), both of a count x, and Ohm's law, a formula.
const ModelData& rates_pack() {
  // Loaded on first use and then shared, as in fixture_pack. Capabilities of this pack have the
  // prefix ax_, those of the other fx_, so a key in an expected answer tells which pack was asked.
  static const ModelData model = testing::load_fixture_pack("ask.json");
  return model;
}

// Builds a Reading by hand, so that solve_reading can be tested without reading a question. The
// defaults describe a reading with nothing missing; a test makes it incomplete by naming needs or
// by giving an unread count above zero.
Reading reading_of(std::string key, NamedInputs inputs, std::vector<std::string> needs = {},
                   std::uint64_t unread = 0, std::vector<std::string> doubts = {},
                   std::optional<std::string> target = std::nullopt) {
  // Members that are not assigned below keep their default values. The arguments are taken by
  // value and moved in, so the caller's own lists stay usable for a second call, as the solver
  // tests need.
  Reading reading;
  reading.key = std::move(key);
  reading.inputs = std::move(inputs);
  reading.needs = std::move(needs);
  reading.unread = unread;
  reading.doubts = std::move(doubts);
  reading.target = std::move(target);
  return reading;
}

// Goes through alternatives_list instead of writing the JSON by hand, so the name comes from the
// pack: "fx_echo" gives one object with capability "fx_echo" and name "Echo".
JsonValue::Array one_alternative(const char* key) {
  return alternatives_list(fixture_pack(), {key});
}

// Even a refusal carries capability, inputs and target, as null, an empty object and null, so a
// client finds the same leading members whatever the outcome.
TEST(AskAnswer, FailureAnswerHasTheRefusalShape) {
  // The comparison is made on the written text, not on parsed members, so it also fixes the order
  // of the keys. Reordering them in failure_answer breaks this test.
  EXPECT_EQ(write_json(failure_answer(Outcome::OutOfScope, "No capability reads this.")),
            R"({"outcome":"OUT_OF_SCOPE","capability":null,"inputs":{},"target":null,"message":"No capability reads this."})");
}

// --- Readings that are not solved: NEEDS_INPUT with every problem named.

struct UnsolvedCase {
  // Printed only when the case fails, to tell which row of the table it was.
  const char* label;
  Reading reading;
  // Copied unchanged into the "reading" member of the answer: "reader" or "form" in these cases.
  const char* reading_text;
  // An empty list leaves the "alternatives" member out altogether instead of writing an empty
  // array. A list with entries is written between "reading" and "outcome".
  JsonValue::Array alternatives;
  // The complete answer text, so an extra, missing or moved member fails the case.
  const char* expected;
};

// Each case has a need or an unread value, which stops solve_reading before the solver: the
// outcome is NEEDS_INPUT and there is no "answer" member. The message joins its parts with "; " in
// a fixed order. One need, one unread value and two notes give "it needs: PaO2; 1 stated value(s)
// could not be placed; first note; second note".
TEST(AskAnswer, IncompleteReadingsNeedInput) {
  const UnsolvedCase cases[] = {
      {"two needs",
       reading_of("fx_gradient", {{"FiO2", InputValue::real(0.21)}, {"Patm", InputValue::str("760 mmHg")}},
                  {"PaO2", "RQ"}),
       "reader",
       {},
       R"({"capability":"fx_gradient","name":"A-a gradient","kind":"procedure",)"
       R"("inputs":{"FiO2":0.21,"Patm":"760 mmHg"},"target":null,)"
       R"("request":{"key":"fx_gradient","inputs":{"FiO2":0.21,"Patm":"760 mmHg"},"target":null},)"
       R"("reading":"reader","outcome":"NEEDS_INPUT","needs":["PaO2","RQ"],)"
       R"("message":"This looks like A-a gradient, but the question could not be read completely )"
       R"((it needs: PaO2, RQ). Check the inputs and solve it from the form."})"},
      {"only unplaced values: an empty needs array",
       reading_of("fx_echo", {{"x", InputValue::integer(3)}}, {}, 2), "reader", {},
       R"({"capability":"fx_echo","name":"Echo","kind":"procedure","inputs":{"x":3},"target":null,)"
       R"("request":{"key":"fx_echo","inputs":{"x":3},"target":null},"reading":"reader",)"
       R"("outcome":"NEEDS_INPUT","needs":[],)"
       R"("message":"This looks like Echo, but the question could not be read completely )"
       R"((2 stated value(s) could not be placed). Check the inputs and solve it from the form."})"},
      {"needs, then unplaced values, then the notes in order; the procedure's target stays out of the request",
       reading_of("fx_gradient", {}, {"PaO2"}, 1, {"first note", "second note"}, "AaG"), "form",
       one_alternative("fx_echo"),
       R"({"capability":"fx_gradient","name":"A-a gradient","kind":"procedure","inputs":{},"target":"AaG",)"
       R"("request":{"key":"fx_gradient","inputs":{},"target":null},"reading":"form",)"
       R"("alternatives":[{"capability":"fx_echo","name":"Echo"}],"outcome":"NEEDS_INPUT","needs":["PaO2"],)"
       R"("message":"This looks like A-a gradient, but the question could not be read completely )"
       R"((it needs: PaO2; 1 stated value(s) could not be placed; first note; second note). )"
       R"(Check the inputs and solve it from the form."})"},
      {"a formula's target goes into the request",
       reading_of("fx_flow_relation", {{"V", InputValue::str("2 L")}}, {"t"}, 0, {}, "Q"), "reader", {},
       R"({"capability":"fx_flow_relation","name":"Flow from volume and time","kind":"formula",)"
       R"("inputs":{"V":"2 L"},"target":"Q","request":{"key":"fx_flow_relation","inputs":{"V":"2 L"},"target":"Q"},)"
       R"("reading":"reader","outcome":"NEEDS_INPUT","needs":["t"],)"
       R"("message":"This looks like Flow from volume and time, but the question could not be read completely )"
       R"((it needs: t). Check the inputs and solve it from the form."})"},
      {"a key in neither list has an empty name and kind",
       reading_of("fx_nowhere", {}, {"a"}), "reader", {},
       R"({"capability":"fx_nowhere","name":"","kind":"","inputs":{},"target":null,)"
       R"("request":{"key":"fx_nowhere","inputs":{},"target":null},"reading":"reader",)"
       R"("outcome":"NEEDS_INPUT","needs":["a"],)"
       R"("message":"This looks like , but the question could not be read completely (it needs: a). )"
       R"(Check the inputs and solve it from the form."})"},
  };
  for (const UnsolvedCase& c : cases) {
    // The "request" member is what a form would send back to be solved. Its target is filled for a
    // formula, where the quantity solved for is a choice ("Q"), and is null for a procedure even
    // when the reading has a target ("AaG").
    EXPECT_EQ(write_json(solve_reading(fixture_pack(), c.reading, c.reading_text, c.alternatives)), c.expected)
        << c.label;
  }
}

// --- The JSON form of the values read.

TEST(AskAnswer, ReadValuesAreWrittenAsJson) {
  // A list holding a null checks that array values pass through with their elements unchanged,
  // next to the scalar kinds below.
  JsonValue::Array list = {JsonValue::integer(1), JsonValue::null()};
  // The need "x" in the last argument keeps this reading incomplete. Without it the solver would
  // run on these odd inputs, and the test is only about how they are written.
  const Reading reading = reading_of(
      "fx_echo",
      {{"nan", InputValue::real(kNaN)},
       {"inf", InputValue::real(-kInf)},
       {"big", InputValue::real(1e16)},
       {"int", InputValue::integer(-42)},
       {"nan", InputValue::real(2.5)},  // a repeated name replaces the earlier value in its place
       {"list", InputValue::array(list)},
       {"flag", InputValue::boolean(false)},
       {"none", InputValue::null()},
       {"text", InputValue::str("a \"quoted\" text")}},
      {"x"});
  // The name "nan" is given twice, first as NaN and later as 2.5. The written object has it once,
  // in first position with the later value, so a duplicate changes the value but not the order of
  // the members.
  const JsonValue answer = solve_reading(fixture_pack(), reading, "reader", {});
  const std::string inputs =
      R"({"nan":2.5,"inf":null,"big":1e+16,"int":-42,"list":[1,null],"flag":false,"none":null,)"
      R"("text":"a \"quoted\" text"})";
  // The values are written twice in an answer, at the top and inside "request". Both must give the
  // same text, so that sending the request back repeats what the user was shown.
  EXPECT_EQ(write_json(*answer.find("inputs")), inputs);
  EXPECT_EQ(write_json(*answer.find("request")->find("inputs")), inputs);

  // Above, the NaN was replaced by a later value and did not reach the output. Here nothing
  // replaces it, so NaN and positive infinity both have to come out as null, this time inside
  // "request".
  const Reading non_finite = reading_of("fx_echo", {{"x", InputValue::real(kNaN)}, {"P", InputValue::real(kInf)}}, {"q"});
  EXPECT_EQ(write_json(*solve_reading(fixture_pack(), non_finite, "reader", {}).find("request")),
            R"({"key":"fx_echo","inputs":{"x":null,"P":null},"target":null})");
}

// --- Complete readings are solved.

TEST(AskAnswer, SolvedReadingCarriesTheSolversAnswer) {
  // The same inputs go to solve_reading and straight to the solver, so the two results can be
  // compared without writing the computed volume into the test.
  const NamedInputs inputs = {{"r", InputValue::str("1 m")}, {"h", InputValue::str("2 m")}};
  const JsonValue answer =
      solve_reading(fixture_pack(), reading_of("fx_cylinder", inputs, {}, 0, {}, "V"), "form", one_alternative("fx_root"));
  // The target here is nullopt although the reading asks for "V": the capability is a procedure,
  // and its request target is null in the expected text as well.
  const SolveResult result = solve_capability(fixture_pack(), "fx_cylinder", inputs, std::nullopt);
  // An ASSERT, because the text below has SOLVED written into it. If the solver refused, the
  // comparison that follows would only report a confusing difference.
  ASSERT_EQ(outcome_text(result.outcome), "SOLVED");
  // The solver's part is spliced in as the last member, followed by the closing brace. The outer
  // message is the capability's name with a full stop, "Cylinder volume.", whatever message the
  // inner answer object carries.
  EXPECT_EQ(write_json(answer),
            R"({"capability":"fx_cylinder","name":"Cylinder volume","kind":"procedure",)"
            R"("inputs":{"r":"1 m","h":"2 m"},"target":"V",)"
            R"("request":{"key":"fx_cylinder","inputs":{"r":"1 m","h":"2 m"},"target":null},"reading":"form",)"
            R"("alternatives":[{"capability":"fx_root","name":"Square root"}],)"
            R"("outcome":"SOLVED","message":"Cylinder volume.","answer":)" +
                write_json(answer_object(result)) + "}");
}

// The reading is complete, as nothing is needed or unplaced, so it reaches the solver. The
// negative radius is then refused there and not by the reading step.
TEST(AskAnswer, RefusedSolveAnswersWithTheSolversOutcomeAndMessage) {
  const NamedInputs inputs = {{"r", InputValue::str("-1 m")}, {"h", InputValue::str("2 m")}};
  const JsonValue answer = solve_reading(fixture_pack(), reading_of("fx_cylinder", inputs), "reader", {});
  const SolveResult result = solve_capability(fixture_pack(), "fx_cylinder", inputs, std::nullopt);
  // Shows first that the solver does refuse these inputs. Which refusal it gives is left open, so
  // the test does not depend on how that rule is classified.
  ASSERT_NE(outcome_text(result.outcome), "SOLVED");
  // Outcome and message are taken over from the solver unchanged, unlike a solved answer, whose
  // outer message is made from the name.
  EXPECT_EQ(answer.find("outcome")->as_string(), outcome_text(result.outcome));
  EXPECT_EQ(answer.find("message")->as_string(), result.message);
  // A refusal still carries the solver's answer object, so a client can read the details in the
  // same place as for a solved question.
  EXPECT_EQ(*answer.find("answer"), answer_object(result));
  // find returns a null pointer for an absent member. "needs" belongs to readings that were
  // stopped before solving; an empty array here would wrongly suggest that case.
  EXPECT_EQ(answer.find("needs"), nullptr);
}

// The list is written as given: no sorting, no removal of repeats, and a key unknown to the pack
// stays with an empty name. Removing duplicates is therefore left to the caller.
TEST(AskAnswer, AlternativesKeepOrderAndDuplicates) {
  EXPECT_EQ(write_json(JsonValue::array(alternatives_list(
                fixture_pack(), {"fx_echo", "fx_nowhere", "fx_flow_relation", "fx_echo"}))),
            R"([{"capability":"fx_echo","name":"Echo"},{"capability":"fx_nowhere","name":""},)"
            R"({"capability":"fx_flow_relation","name":"Flow from volume and time"},)"
            R"({"capability":"fx_echo","name":"Echo"}])");
  // No keys give an empty array, which is also the value that makes solve_reading leave
  // "alternatives" out.
  EXPECT_TRUE(alternatives_list(fixture_pack(), {}).empty());
}

// --- The decision between readings.

struct DecisionCase {
  const char* label;
  // The text as a user would type it. It goes through ask_question, so these cases cover the
  // choice of a reading as well as its answer.
  const char* question;
  const char* answer;
};

// The number of complete readings decides. One is solved: x = 3 under the beta rate gives 3 * 3 =
// 9.0. Two equal ones give AMBIGUOUS, with the first key as the capability and the other as an
// alternative. None complete gives NEEDS_INPUT for the top reading, and no reading at all gives
// OUT_OF_SCOPE. Plain words read the value as the float 3.0.
TEST(AskDecision, OutcomeFollowsTheReadings) {
  const DecisionCase cases[] = {
      {"one complete reading is solved", "what is the beta rate? x = 3",
       R"({"capability":"ax_beta","name":"Beta rate","kind":"procedure","inputs":{"x":3.0},"target":"rate",)"
       R"("request":{"key":"ax_beta","inputs":{"x":3.0},"target":null},"reading":"reader","outcome":"SOLVED",)"
       R"("message":"Beta rate.","answer":{"outcome":"SOLVED","message":"","value":9.0,"unit":"",)"
       R"("solved_for":"rate","si":[["x",3.0]],"values":[["rate",9.0,""]],"target":"rate","phrase":"rate",)"
       R"("name":"Beta rate","equation":"rate = 3 x"}})"},
      {"equal complete readings compete: the first by key is named, without its answer",
       "alpha beta rate: what is the rate? x = 3",
       R"({"capability":"ax_alpha","name":"Alpha rate","kind":"procedure","inputs":{"x":3.0},"target":"rate",)"
       R"("request":{"key":"ax_alpha","inputs":{"x":3.0},"target":null},"reading":"reader",)"
       R"("alternatives":[{"capability":"ax_beta","name":"Beta rate"}],"outcome":"AMBIGUOUS",)"
       R"("message":"This question can be read by several capabilities (ax_alpha, ax_beta): choose one."})"},
      {"no complete reading: the top one needs input, the others are alternatives", "alpha rate",
       R"({"capability":"ax_alpha","name":"Alpha rate","kind":"procedure","inputs":{},"target":"rate",)"
       R"("request":{"key":"ax_alpha","inputs":{},"target":null},"reading":"reader",)"
       R"("alternatives":[{"capability":"ax_beta","name":"Beta rate"}],"outcome":"NEEDS_INPUT","needs":["x"],)"
       R"("message":"This looks like Alpha rate, but the question could not be read completely (it needs: x). )"
       R"(Check the inputs and solve it from the form."})"},
      // The formula reader finds no label for the asked quantity and says so.
      {"no reading at all: out of scope, with the reader's notes and the scored capabilities",
       "what is the voltage from Ohm's law?",
       R"({"outcome":"OUT_OF_SCOPE","capability":null,"inputs":{},"target":null,)"
       R"("message":"No capability of this model reads this question (the asked quantity is not named). )"
       R"(Search the capabilities, or use a )"
       R"(documented example.","alternatives":[{"capability":"ax_ohm","name":"Ohm's law"}]})"},
  };
  for (const DecisionCase& c : cases) {
    // ask_question is given only the pack and the text, so each row stands alone and the order of
    // the rows does not matter.
    EXPECT_EQ(write_json(ask_question(rates_pack(), c.question)), c.answer) << c.label;
  }
}

// Documented questions are tried before plain words; what the forms that match
// agree on decides.
TEST(AskDecision, DocumentedFormsAnswerFirst) {
  // Answers found this way are marked "form", and x = 6 stays the integer 6 in the inputs while
  // the solver reports 2 * 6 = 12.0. When forms disagree, the capability is null and the
  // candidates are listed as alternatives. That differs from competing plain-word readings, where
  // the first one is named.
  const DecisionCase cases[] = {
      {"one capability's form reads the values", "alpha rate of a count: x = 6",
       R"({"capability":"ax_alpha","name":"Alpha rate","kind":"procedure","inputs":{"x":6},"target":"rate",)"
       R"("request":{"key":"ax_alpha","inputs":{"x":6},"target":null},"reading":"form","outcome":"SOLVED",)"
       R"("message":"Alpha rate.","answer":{"outcome":"SOLVED","message":"","value":12.0,"unit":"",)"
       R"("solved_for":"rate","si":[["x",6.0]],"values":[["rate",12.0,""]],"target":"rate","phrase":"rate",)"
       R"("name":"Alpha rate","equation":"rate = 2 x"}})"},
      // The documented refusal in the words of the capability's form is that
      // capability's question: its solver answers (here it has nothing to refuse).
      {"a form without capability gives way to the one capability that reads it", "alpha rate of a count: x = 7",
       R"({"capability":"ax_alpha","name":"Alpha rate","kind":"procedure","inputs":{"x":7},"target":"rate",)"
       R"("request":{"key":"ax_alpha","inputs":{"x":7},"target":null},"reading":"form","outcome":"SOLVED",)"
       R"("message":"Alpha rate.","answer":{"outcome":"SOLVED","message":"","value":14.0,"unit":"",)"
       R"("solved_for":"rate","si":[["x",7.0]],"values":[["rate",14.0,""]],"target":"rate","phrase":"rate",)"
       R"("name":"Alpha rate","equation":"rate = 2 x"}})"},
      {"forms of two capabilities disagree", "either rate: x = 4",
       R"({"outcome":"AMBIGUOUS","capability":null,"inputs":{},"target":null,"message":"This question matches )"
       R"(documented questions of different capabilities, or reads its values differently: choose one.",)"
       R"("alternatives":[{"capability":"ax_alpha","name":"Alpha rate"},{"capability":"ax_beta",)"
       R"("name":"Beta rate"}],"reading":"form"})"},
      {"with two capabilities, a form without capability still disagrees", "either rate: x = 9",
       R"({"outcome":"AMBIGUOUS","capability":null,"inputs":{},"target":null,"message":"This question matches )"
       R"(documented questions of different capabilities, or reads its values differently: choose one.",)"
       R"("alternatives":[{"capability":"ax_alpha","name":"Alpha rate"},{"capability":"ax_beta",)"
       R"("name":"Beta rate"}],"reading":"form"})"},
      {"a form without capability answers its documented outcome", "Please beta rate of nothing?",
       R"({"outcome":"UNRECOGNIZED_FORMAT","capability":null,"inputs":{},"target":null,"message":"This )"
       R"(documented question is not answered by the package: see the capability's guide for what it )"
       R"(computes.","reading":"form"})"},
  };
  for (const DecisionCase& c : cases) {
    // The questions for x = 6 and x = 7 differ only in the number, yet take different paths
    // through the documented forms. Changing the entries in ask.json can move a row to another
    // path.
    EXPECT_EQ(write_json(ask_question(rates_pack(), c.question)), c.answer) << c.label;
  }
}

// DWEM_ASK_DEBUG exactly "1" writes one line per reading (at most 8) to standard error.
TEST(AskDecision, DebugLinesOnlyForOne) {
  const struct {
    // The near misses "true", "01" and "1 " show that the value is compared as text, neither
    // trimmed nor read as a number.
    const char* value;
    // Lines come best score first. Both readings of "alpha rate" lack x, and ax_beta also carries
    // doubts because the question names the other capability.
    const char* lines;
  } cases[] = {
      {"1",
       "ax_alpha                                 score  15.710 complete false needs [\"x\"] unread 0 doubt [] "
       "target Some(\"rate\")\n"
       "ax_beta                                  score   7.757 complete false needs [\"x\"] unread 0 doubt "
       "[\"the question asks about 'alpha', which this capability does not mention\", \"the question does not say "
       "'beta', which tells this capability from Alpha rate\", \"the asked 'alpha' is not a word of this "
       "capability\"] target Some(\"rate\")\n"},
      {"true", ""},
      {"01", ""},
      {"1 ", ""},
  };
  for (const auto& c : cases) {
    // The variable changes between calls within one process, so the cases can hold only if
    // ask_question looks at it anew on each call. Keeping the first value would make the later
    // rows print too.
    setenv("DWEM_ASK_DEBUG", c.value, 1);
    ::testing::internal::CaptureStderr();
    // The returned answer is dropped, as only the text written to standard error between the two
    // capture calls counts here.
    ask_question(rates_pack(), "alpha rate");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.lines) << "DWEM_ASK_DEBUG=" << c.value;
  }
  // The environment belongs to the whole process, so the last value set in the loop would
  // otherwise remain for tests that run later.
  unsetenv("DWEM_ASK_DEBUG");
}

}  // namespace
}  // namespace dwem
