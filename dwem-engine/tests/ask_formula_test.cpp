// Questions read against the formula capabilities of a fixture model
// (tests/data/packs/formulas.json): the phrase tables' notes and situation
// tags, the stated quantities placed on a relation's symbols, the asked label
// choosing the target, implied values, defaults withdrawn, and the answers
// the question entry gives from those readings; and the fixture's documented
// questions give their documented outcomes.
#include <gtest/gtest.h>

#include <string>

#include "ask/ask.h"
#include "engine/outcome.h"
#include "json/json.h"
#include "reading_support.h"

namespace dwem {
namespace {

// The function-local static loads the fixture once, on the first call, and both tests then read
// the same object. The result is const, so one question cannot change the model that the next one
// is asked against.
const ModelData& formulas_pack() {
  static const ModelData model = testing::load_fixture_pack("formulas.json");
  return model;
}

// "OUTCOME capability {inputs} target [needs [...]] [value x]": what a person
// checks first in an answer.
std::string summary(const JsonValue& answer) {
  // An absent member and one that is not a string both print as "-". That keeps the columns in
  // place when no capability was chosen, as in "OUT_OF_SCOPE - {} -".
  const auto text = [&](const char* key) {
    const JsonValue* member = answer.find(key);
    return member != nullptr && member->is_string() ? member->as_string() : std::string("-");
  };
  // The pointer from find("inputs") is used unchecked, so every answer has to carry that member,
  // if only as an empty object. The inputs are compared as JSON text, so their order counts too:
  // the uniform acceleration question states t before a, yet the line lists u, a, t.
  std::string line = text("outcome") + " " + text("capability") + " " + write_json(*answer.find("inputs")) + " " +
                     text("target");
  // An empty needs list still prints as "needs []", which differs from no list at all. The rows
  // whose situation was not stated rely on this: nothing is left to supply, yet the outcome is
  // NEEDS_INPUT.
  if (const JsonValue* needs = answer.find("needs")) line += " needs " + write_json(*needs);
  if (const JsonValue* solved = answer.find("answer")) {
    const JsonValue* value = solved->find("value");
    // Only a numeric value is printed, so the ambiguous square, with its two results 3 m and -3 m,
    // ends at the target s. The number is compared as text with all its digits: 6.0 must keep its
    // decimal, and a change in the last digit of 19.80570624845274 fails the row.
    if (value != nullptr && value->is_number()) line += " value " + write_json(*value);
  }
  return line;
}

// One row of the table below. The expected summary has to be written exactly as the function
// summary() prints it, and the label serves only to name the row when a check fails.
struct QuestionCase {
  const char* label;
  const char* question;
  const char* summary;
  const char* message;
};

// Several rows fix how a value is derived. "From rest" implies u = 0.0 m/s, so v = 0 + 2 * 3 =
// 6.0. A growth factor of 2 after 3 s gives r = ln 2 / 3 = 0.23105. A difference of 2 m with a
// second length of 3 m gives a = 2 + 3 = 5.0. A speed of 19.8 m/s gives h = 19.8^2 / (2 * 9.80665)
// = 19.988 m.
TEST(FormulaQuestions, ReadingsDecideTheAnswer) {
  // Many rows differ from another by one phrase, so a failure points at the rule that phrase
  // triggers. The first row states no g and uses the default: v = sqrt(2 * 9.80665 * 20) =
  // 19.8057. With "on the moon" added the default no longer applies, and g is asked for instead of
  // being solved with the wrong value. With "in a circle" added, uniform acceleration is ruled out
  // and the reader falls back to average speed, which can place neither stated value. When adding
  // a rule, add the neighbouring row that must not trigger it as well.
  const QuestionCase cases[] = {
      {"a complete formula reading is solved",
       "How fast does a stone dropped near the surface hit the ground after falling 20 m?",
       R"(SOLVED fm_free_fall {"h":"20 m"} v value 19.80570624845274)",
       R"(Free fall from a height.)"},
      {"a required situation that is not stated",
       "How fast does a stone dropped hit the ground after falling 20 m?",
       R"(NEEDS_INPUT fm_free_fall {"h":"20 m"} v needs [])",
       R"(This looks like Free fall from a height, but the question could not be read completely (the )"
       R"(situation 'near surface' is not stated). Check the inputs and solve it from the form.)"},
      {"a situation tag withdraws a default",
       "How fast does a stone dropped near the surface on the moon hit the ground after falling 20 m?",
       R"(NEEDS_INPUT fm_free_fall {"h":"20 m"} v needs ["g"])",
       R"(This looks like Free fall from a height, but the question could not be read completely (it )"
       R"(needs: g). Check the inputs and solve it from the form.)"},
      {"unsupported wording",
       "How fast does a stone dropped near the surface hit the ground after falling 20 m with air resistance?",
       R"(NEEDS_INPUT fm_free_fall {"h":"20 m"} v needs [])",
       R"(This looks like Free fall from a height, but the question could not be read completely (the )"
       R"(wording 'air resistance' is not read by this reader). Check the inputs and solve it from the )"
       R"(form.)"},
      {"a sign word matches as the start of a longer word",
       "How fast does a decelerating stone near the surface hit the ground after falling 20 m?",
       R"(NEEDS_INPUT fm_free_fall {"h":"20 m"} v needs [])",
       R"(This looks like Free fall from a height, but the question could not be read completely (the )"
       R"(wording 'decelerat' is not read by this reader). Check the inputs and solve it from the form.)"},
      {"a sign word of fewer than 6 bytes matches only whole",
       "How fast does a braking stone near the surface hit the ground after falling 20 m?",
       R"(SOLVED fm_free_fall {"h":"20 m"} v value 19.80570624845274)",
       R"(Free fall from a height.)"},
      {"the asked label picks the target; the stated value its symbol",
       "How high was the stone dropped near the surface if it hits the ground at 19.8 m/s?",
       R"(SOLVED fm_free_fall {"v":"19.8 m/s"} h value 19.988477206793352)",
       R"(Free fall from a height.)"},
      {"a tagged kind of quantity: the reader's note, and the value finds no place",
       "How high was the stone dropped near the surface if it hits the ground at 19.8 m/s at 300 K?",
       R"(OUT_OF_SCOPE - {} -)",
       R"(No capability of this model reads this question (the wording sets which state a stated quantity )"
       R"(belongs to). Search the capabilities, or use a documented example.)"},
      {"a written list is not read",
       "How high was the stone dropped near the surface if it hits the ground at [19.8, 20] m/s?",
       R"(NEEDS_INPUT fm_free_fall {} h needs ["v"])",
       R"(This looks like Free fall from a height, but the question could not be read completely (it )"
       R"(needs: v; a list of values). Check the inputs and solve it from the form.)"},
      {"a value implied by the wording",
       "What is the final speed after 3 s at an acceleration of 2 m/s^2 from rest?",
       R"(SOLVED fm_uniform {"u":"0.0 m/s","a":"2 m/s^2","t":"3 s"} v value 6.0)",
       R"(Uniform acceleration.)"},
      {"an excluded situation rules the relation out",
       "What is the final speed after 3 s at an acceleration of 2 m/s^2 from rest in a circle?",
       R"(NEEDS_INPUT fm_average_speed {} v needs ["d","t"])",
       R"(This looks like Average speed, but the question could not be read completely (it needs: d, t; 2 )"
       R"(stated value(s) could not be placed; the result is the 'average' one, which the question does )"
       R"(not say; the question asks about 'final', which this capability does not mention; the asked )"
       R"('final' is not a word of this capability). Check the inputs and solve it from the form.)"},
      {"two admissible values are ambiguous",
       "What is the side length of a square of area 9 m^2?",
       R"(AMBIGUOUS fm_square {"A":"9 m^2"} s)",
       R"(Square area: these inputs allow 2 values of side length (s): 3 m, -3 m. The formula alone )"
       R"(cannot choose between them; use a capability or a condition that tells them apart.)"},
      {"the other direction is solved",
       "What is the area of a square with side length 3 m?",
       R"(SOLVED fm_square {"s":"3 m"} A value 9.0)",
       R"(Square area.)"},
      {"two values of one dimension that no word tells apart: no reading",
       "What is the difference between 5 m and 3 m?",
       R"(OUT_OF_SCOPE - {} -)",
       R"(No capability of this model reads this question. Search the capabilities, or use a documented )"
       R"(example.)"},
      {"the asked words choose among candidates of one kind; context words place the values",
       "What is the first length if the difference is 2 m and the second length is 3 m?",
       R"(SOLVED fm_difference {"d":"2 m","b":"3 m"} a value 5.0)",
       R"(Difference of lengths.)"},
      {"a number without a unit fits a dimensionless quantity",
       "What is the growth rate if the growth factor is 2 after 3 s?",
       R"(SOLVED fm_growth {"q":"2","t":"3 s"} r value 0.23104906018664842)",
       R"(Exponential growth.)"},
      {"two equally long labels that disagree name no quantity",
       "What is the loss gain for an input of 3?",
       R"(OUT_OF_SCOPE - {} -)",
       R"(No capability of this model reads this question (the asked quantity is not named). Search the )"
       R"(capabilities, or use a documented example.)"},
      {"two formula readings of equal score compete",
       "What is the gain for an input of 3?",
       R"(AMBIGUOUS fm_gain_rough {"x":"3"} y)",
       R"(This question can be read by several capabilities (fm_gain_rough, fm_gain_sloppy): choose one.)"},
      {"no label among the asked words",
       "What is the value of the stone?",
       R"(OUT_OF_SCOPE - {} -)",
       R"(No capability of this model reads this question (the asked quantity is not named). Search the )"
       R"(capabilities, or use a documented example.)"},
      {"a second stated length finds no place",
       "What is the final speed of a stone dropped near the surface from 20 m and 5 m?",
       R"(NEEDS_INPUT fm_average_speed {} v needs ["d","t"])",
       R"(This looks like Average speed, but the question could not be read completely (it needs: d, t; 2 )"
       R"(stated value(s) could not be placed; the result is the 'average' one, which the question does )"
       R"(not say; the question asks about 'final', which this capability does not mention; the asked )"
       R"('final' is not a word of this capability; the question asks about a result of 'stone', which )"
       R"(this capability does not name). Check the inputs and solve it from the form.)"},
      {"a documented question of a formula reads its values",
       "Free fall: h = 30 m near the surface, g = 9.81 m/s^2",
       R"(SOLVED fm_free_fall {"h":"30 m","g":"9.81 m/s^2"} v value 24.261079942986875)",
       R"(Free fall from a height.)"},
      {"a stop word among the asked words is no asked term, however it normalises",
       "What does the final speed after 3 s at an acceleration of 2 m/s^2 from rest come to?",
       R"(SOLVED fm_uniform {"u":"0.0 m/s","a":"2 m/s^2","t":"3 s"} v value 6.0)",
       R"(Uniform acceleration.)"},
      {"an asked word the target does not account for",
       "What is the rough final speed after 3 s at an acceleration of 2 m/s^2 from rest?",
       R"(NEEDS_INPUT fm_uniform {"u":"0.0 m/s","a":"2 m/s^2","t":"3 s"} v needs [])",
       R"(This looks like Uniform acceleration, but the question could not be read completely (the asked )"
       R"('rough' is not part of final speed). Check the inputs and solve it from the form.)"},
  };
  // The checks in this loop are non-fatal, so one wrong row does not hide the rows after it. No
  // row uses the answer of another, and rows may be reordered freely.
  for (const QuestionCase& c : cases) {
    const JsonValue answer = ask_question(formulas_pack(), c.question);
    // The left side is a std::string, so this compares characters and not the addresses of the
    // literals.
    EXPECT_EQ(summary(answer), c.summary) << c.label;
    // The message is read unchecked, so solved answers must carry one as well. The whole sentence
    // is compared, including the order of the reasons joined by semicolons, such as "needs: v; a
    // list of values". Rewording a reason in the reader therefore means updating each row that
    // quotes it.
    EXPECT_EQ(answer.find("message")->as_string(), c.message) << c.label;
  }
}

// The questions and their expected outcomes both come from the fixture, so a form added there is
// tested without touching this code. Values are not compared here, only the outcome and, where
// given, the capability.
TEST(FormulaQuestions, DocumentedQuestionsGiveTheirOutcomes) {
  // Without this check an empty form list would let the loop run zero times and the test pass. It
  // is an ASSERT because nothing after it would mean anything.
  ASSERT_FALSE(formulas_pack().forms.empty());
  for (const JsonValue& form : formulas_pack().forms) {
    // Both "q" and "outcome" are read unchecked, so each form of this fixture has to carry them as
    // strings.
    const std::string question = form.find("q")->as_string();
    const JsonValue answer = ask_question(formulas_pack(), question);
    EXPECT_EQ(answer.find("outcome")->as_string(), form.find("outcome")->as_string()) << question;
    const JsonValue* key = form.find("key");
    // A form may leave out "key", and then only its outcome is checked. When it has one, the
    // answer must name the same capability, which catches a right outcome reached through the
    // wrong relation.
    if (key != nullptr) {
      EXPECT_EQ(answer.find("capability")->as_string(), key->as_string()) << question;
    }
  }
}

}  // namespace
}  // namespace dwem
