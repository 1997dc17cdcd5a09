// Documented forms on small fixture forms: which inputs become slots and in
// what shape, and what a typed question reads through them.
#include "ask/forms.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ask/tokens.h"

namespace dwem {
namespace {

// Parses JSON written in a test. ASSERT cannot be used in a function that returns a value, so bad
// text is reported with EXPECT and a default JsonValue is returned to let the test go on.
JsonValue json(std::string_view text) {
  JsonParseResult parsed = parse_json(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? std::move(parsed).value() : JsonValue();
}

// One check of a fixture form: `from` replaced by `to` in the question, and
// the inputs documented with the members of `changed` (a JSON object) instead.
struct Change {
  // Only the first occurrence in the question is replaced, so the text must be long enough to hit
  // the right place: "a = 40" and not "40" when the question has two of them.
  std::string from;
  std::string to;
  // "{}" leaves the inputs as documented, and a name the form does not have is added. Both serve
  // to build checks that must not confirm a slot.
  std::string changed;
};

// A SOLVED fixture form with one check per change (no "checks" member when
// `checks` is false).
JsonValue solved_form(const std::string& q, std::string_view inputs, const std::vector<Change>& changes,
                      bool checks = true) {
  // The key "k" names no capability of the empty model that learn uses by default, so the inputs
  // are taken as plain values and not as formula quantities in SI.
  JsonValue form = JsonValue::object();
  form.add("q", JsonValue::string(q));
  form.add("outcome", JsonValue::string("SOLVED"));
  form.add("key", JsonValue::string("k"));
  form.add("inputs", json(inputs));
  // A missing "checks" member and an empty list mean different things. Without the member, slots
  // are accepted unconfirmed; with an empty list, none is confirmed and every input stays fixed.
  if (!checks) return form;
  JsonValue list = JsonValue::array();
  for (const Change& change : changes) {
    std::string check_q = q;
    // A mistyped `from` is named by the EXPECT below; the replace after it then throws
    // out_of_range, so such a check cannot slip through unchanged.
    const std::size_t at = check_q.find(change.from);
    EXPECT_NE(at, std::string::npos) << change.from;
    check_q.replace(at, change.from.size(), change.to);
    // Each check starts from a fresh copy of the documented inputs, so the changes do not add up
    // from one check to the next.
    JsonValue check_inputs = *form.find("inputs");
    JsonValue changed = json(change.changed);
    for (auto& [name, value] : changed.members()) {
      // An existing input is overwritten where it stands, which keeps the order of the members.
      if (JsonValue* old = check_inputs.find(name)) {
        *old = std::move(value);
      } else {
        // An input the form does not document goes to the end. The case "check adding an input"
        // uses this to show that such a check confirms nothing.
        check_inputs.add(name, std::move(value));
      }
    }
    JsonValue check = JsonValue::object();
    check.add("q", JsonValue::string(check_q));
    check.add("inputs", std::move(check_inputs));
    list.push_back(std::move(check));
  }
  form.add("checks", std::move(list));
  return form;
}

// Learns a form that is expected to be usable. On failure it reports and returns an empty form, so
// the expectations after it fail with readable text instead of reading an empty optional.
StructuredForm learn(const JsonValue& form, const ModelData& model = ModelData()) {
  std::optional<StructuredForm> learned = read_documented_form(model, form);
  EXPECT_TRUE(learned.has_value());
  return learned ? std::move(*learned) : StructuredForm();
}

// "name=value ..." of the inputs, values as Python writes them (760 an
// integer, 0.3 a float, '760 mmHg' a text); "none" for no match.
std::string describe(const std::optional<NamedInputs>& inputs) {
  // No match and a match without inputs are different results: "none" for the first, an empty text
  // for the second. Forms that are not solved rely on this difference.
  if (!inputs) return "none";
  std::string text;
  for (const auto& [name, value] : *inputs) {
    text += (text.empty() ? "" : " ") + name + "=" + describe_input_value(value);
  }
  return text;
}

// Takes a typed question through tokens, span and match. The request phrases and final marks are
// cut off before matching, so "the x: a = 1!" can match a form documented as "What is x: a = 1?".
std::string read_question(const StructuredForm& form, std::string_view question) {
  const std::vector<Token> tokens = tokenize_question(question);
  // The span is half open: start is the first token kept and end is one past the last, so equal
  // values mean that nothing is left.
  const auto [start, end] = structured_span(tokens);
  return describe(match_form(form, copy_tokens(tokens, start, end)));
}

// "name:Shape@position ..." for the slots, "name:Fixed" for the other inputs.
std::string describe_slots(const StructuredForm& form) {
  // The names are picked by the index of the shape variant, so their order must follow the order
  // of its alternatives. A new or moved alternative needs the same change here, or the tests would
  // print wrong names.
  static constexpr std::array<std::string_view, 7> kShapes{"Plain",   "Percent",   "WithUnit", "ToSi",
                                                           "Element", "WholeList", "ListText"};
  std::string text;
  for (const FormInput& input : form.inputs) {
    text += (text.empty() ? "" : " ") + input.name + ":";
    // An input holds either a slot, whose value is read from the question, or the documented JSON
    // value. get_if gives null for the second kind.
    if (const auto* slot = std::get_if<FormSlot>(&input.value)) {
      // The position counts tokens from the start of the span, not characters and not tokens of
      // the full question.
      text += std::string(kShapes[slot->shape.index()]) + "@" + std::to_string(slot->position);
    } else {
      text += "Fixed";
    }
  }
  return text;
}

// Joins the tokens of the span with single spaces, so the result also shows where the tokenizer
// splits: "gradient:" comes out as "gradient :".
std::string span_text(std::string_view question) {
  const std::vector<Token> tokens = tokenize_question(question);
  const auto [start, end] = structured_span(tokens);
  std::string text;
  for (const Token& token : copy_tokens(tokens, start, end)) text += (text.empty() ? "" : " ") + token.text;
  return text;
}

// Phrases are taken off the front one after another ("the the x" leaves "x"), and so are final
// marks at the back ("x. ." leaves "x"). A semicolon is not such a mark and stays. The hyphen
// makes "what-is" a single token that is no phrase.
TEST(StructuredSpan, DropsRequestPhrasesAndFinalMarks) {
  const struct {
    std::string_view question;
    std::string_view span;
  } cases[] = {
      {"What is the A-a gradient: RQ = 0.8?", "A-a gradient : RQ = 0.8"},
      {"Please can you tell me the A-a gradient", "A-a gradient"},
      {"could you work out what's the x", "x"},
      {"whats x", "x"},
      {"the the x", "x"},
      {"What are the x", "x"},
      {"Give me x", "x"},
      {"x = 0.8?!", "x = 0.8"},
      {"x = 0.8;", "x = 0.8 ;"},
      {"x. .", "x"},
      // A phrase stays when nothing would follow it.
      {"the", "the"},
      {"please", "please"},
      {"what is", "what is"},
      {"what is?", ""},  // the mark follows the phrase, then goes too
      {"?", ""},
      {"", ""},
      // Only Word tokens form phrases, and only at the start.
      {"x, the y", "x , the y"},
      {"what-is x", "what-is x"},
  };
  for (const auto& c : cases) EXPECT_EQ(span_text(c.question), c.span) << c.question;
}

TEST(StructuredSpan, PhraseNeedsATokenAfterIt) {
  // «the» alone is the whole span; before a final mark both go.
  EXPECT_EQ(structured_span(tokenize_question("the")), (std::pair<std::size_t, std::size_t>{0, 1}));
  // Two tokens: "the" may go because "?" follows it, which moves start to 1. Then the mark goes
  // and end drops from 2 to 1, which leaves an empty span.
  EXPECT_EQ(structured_span(tokenize_question("the ?")), (std::pair<std::size_t, std::size_t>{1, 1}));
}

// Case carries meaning in a symbol, so tokens of this kind must match exactly. One capital
// followed by small letters counts for the short "Na" but not for "Gradient" or "Été". Short words
// such as "of" and "an" do not count, although the single letter "x" does. The accented cases need
// letter case beyond ASCII.
TEST(IsSymbolLike, ComparesSymbolsAsWritten) {
  const struct {
    std::string_view text;
    bool symbol_like;
  } cases[] = {
      {"FiO2", true},      {"PaCO2", true},   {"pH", true},       {"Na", true},      {"RQ", true},
      {"x", true},         {"mmHg", true},    {"A-A", true},      {"aÉb", true},     {"A-a", false},
      {"gradient", false}, {"Gradient", false}, {"ÉTÉ", true},    {"Été", false},    {"the", false},
      {"of", false},       {"an", false},     {"760", false},     {"=", false},      {"[1]", false},
  };
  for (const auto& c : cases) {
    const std::vector<Token> tokens = tokenize_question(c.text);
    // The call below reads the first token, so there must be one. The assertion also shows that
    // "A-a" and "[1]" are single tokens.
    ASSERT_EQ(tokens.size(), 1u) << c.text;
    EXPECT_EQ(is_symbol_like(tokens[0]), c.symbol_like) << c.text;
  }
}

TEST(WithoutWhiteSpace, DropsEveryWhiteSpaceCharacter) {
  EXPECT_EQ(without_white_space("[1, 2,\t3]"), "[1,2,3]");
  EXPECT_EQ(without_white_space("a\u00a0b\u3000c\u2029d\u0085e"), "abcde");
  EXPECT_EQ(without_white_space("\u00e9 \u200b"), "\u00e9\u200b");  // zero-width space is not White_Space
  EXPECT_EQ(without_white_space(""), "");
}

// Each of the six numbers is written just once, so each documented value leads to a single token.
// A repeated number would turn its inputs into fixed ones.
const std::string kAaQuestion =
    "A-a gradient: FiO2 = 0.21, Patm = 760 mmHg, PH2O = 47 mmHg, PaCO2 = 40 mmHg, PaO2 = 90 mmHg, RQ = 0.8";
// The two bare numbers become Plain slots. The pressures are texts with a unit and become WithUnit
// slots, which hand on the typed text instead of a converted number.
constexpr std::string_view kAaInputs =
    R"({"FiO2": 0.21, "Patm": "760 mmHg", "PH2O": "47 mmHg", "PaCO2": "40 mmHg", "PaO2": "90 mmHg", "RQ": 0.8})";

// One check per input, as a slot without a confirming check is dropped once "checks" is present.
// The last one writes 1.20 where the input says 1.2: the values are compared, not their spelling.
JsonValue aa_form() {
  return solved_form(kAaQuestion, kAaInputs,
                     {{"0.21", "0.388", R"({"FiO2": 0.388})"},
                      {"760", "761", R"({"Patm": "761 mmHg"})"},
                      {"47", "48", R"({"PH2O": "48 mmHg"})"},
                      {"40", "41", R"({"PaCO2": "41 mmHg"})"},
                      {"90", "91", R"({"PaO2": "91 mmHg"})"},
                      {"0.8", "1.20", R"({"RQ": 1.2})"}});
}

TEST(ReadDocumentedForm, LearnsTheAaGradientSlots) {
  // The positions can be counted by hand: "A-a", "gradient", ":", "FiO2" and "=" are tokens 0 to
  // 4, so 0.21 is token 5. The comma, "Patm" and "=" follow, which puts 760 at 9 and its unit at
  // 10.
  const StructuredForm form = learn(aa_form());
  EXPECT_EQ(form.outcome, Outcome::Solved);
  EXPECT_EQ(form.key, "k");
  EXPECT_FALSE(form.target.has_value());
  EXPECT_EQ(describe_slots(form),
            "FiO2:Plain@5 Patm:WithUnit@9 PH2O:WithUnit@14 PaCO2:WithUnit@19 PaO2:WithUnit@24 RQ:Plain@29");
  // FiO2 is documented as the float 0.21, so its slot is not an integer one and accepts fractions.
  // std::get throws if the input is fixed or has another shape, which fails the test.
  EXPECT_EQ(std::get<SlotPlain>(std::get<FormSlot>(form.inputs[0].value).shape).integer, false);
  EXPECT_EQ(std::get<SlotWithUnit>(std::get<FormSlot>(form.inputs[1].value).shape).unit, "mmHg");
  // There is one mark per token of the form. The marked positions lie just after the number tokens
  // 9, 14, 19 and 24, and the bare numbers at 5 and 29 have none.
  std::vector<std::size_t> marked;
  for (std::size_t i = 0; i < form.unit_marks.size(); ++i) {
    if (form.unit_marks[i]) marked.push_back(i);
  }
  EXPECT_EQ(marked, (std::vector<std::size_t>{10, 15, 20, 25}));
}

// The physiology pack's tests cover the wording rules on the real form; these
// are the readings of its slots.
TEST(MatchForm, ReadsTheAaGradientSlots) {
  // Plain slots convert: 3e-1 becomes 0.3, and 8 becomes 8.0 because RQ is documented as a float.
  // WithUnit slots keep the typed spelling, such as '1e3 mmHg'. One slot that cannot be read
  // rejects the whole question: another unit, a word, a list, or 1e999, which is beyond the range
  // of a double.
  const StructuredForm form = learn(aa_form());
  const struct {
    std::string question;
    std::string read;
  } cases[] = {
      {"A-a gradient: FiO2 = 3e-1, Patm = 1e3 mmHg, PH2O = +47 mmHg, PaCO2 = 40.0 mmHg, PaO2 = -1 mmHg, RQ = 8",
       "FiO2=0.3 Patm='1e3 mmHg' PH2O='+47 mmHg' PaCO2='40.0 mmHg' PaO2='-1 mmHg' RQ=8.0"},
      {"A-a gradient: FiO2 = 0.3, Patm = 760 kPa, PH2O = 47 mmHg, PaCO2 = 40 mmHg, PaO2 = 90 mmHg, RQ = 0.8",
       "none"},
      {"A-a gradient: FiO2 = x, Patm = 760 mmHg, PH2O = 47 mmHg, PaCO2 = 40 mmHg, PaO2 = 90 mmHg, RQ = 0.8", "none"},
      {"A-a gradient: FiO2 = [0.3], Patm = 760 mmHg, PH2O = 47 mmHg, PaCO2 = 40 mmHg, PaO2 = 90 mmHg, RQ = 0.8",
       "none"},
      {"A-a gradient: FiO2 = 0.3, Patm = 760 mmHg, PH2O = 47 mmHg, PaCO2 = 40 mmHg, PaO2 = 90 mmHg, RQ = 1e999",
       "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_question(form, c.question), c.read) << c.question;
}

TEST(ReadDocumentedForm, KeepsOnlyUnambiguousConfirmedSlots) {
  // Counting tokens, the two 40s are 4 and 8, 0.98 is 13 and 7 is 17. Only the last two values
  // lead to a single token, so c and d are the only possible slots here.
  const std::string q = "x: a = 40, b = 40 mmHg, c = 0.98, d = 7";
  const std::string inputs = R"({"a": 40, "b": "40 mmHg", "c": 0.98, "d": 7})";
  // Replaces the longer text "a = 40" so that the intended one of the two 40s changes. Even so, a
  // stays fixed, because its value still fits two tokens.
  const Change a{"a = 40", "a = 41", R"({"a": 41})"};
  // The confirming check for d: token 17 becomes 8, the slot reads 8, and the check documents d as
  // 8. Most later cases spoil one part of this pattern and expect d to become fixed.
  const Change d{"7", "8", R"({"d": 8})"};
  const struct {
    std::string_view name;
    JsonValue form;
    std::string slots;
  } cases[] = {
      // One value written at two tokens (the two «40») learns no slot; nor
      // does c, which no check changes.
      {"repeated token", solved_form(q, inputs, {a, d}), "a:Fixed b:Fixed c:Fixed d:Plain@17"},
      {"one token, two values", solved_form("x: a = 40", R"({"a": 40, "b": 40.0})", {a}), "a:Fixed b:Fixed"},
      {"no checks member", solved_form(q, inputs, {}, false), "a:Fixed b:Fixed c:Plain@13 d:Plain@17"},
      {"empty checks", solved_form(q, inputs, {}), "a:Fixed b:Fixed c:Fixed d:Fixed"},
      {"a check writing 8.00", solved_form(q, inputs, {{"7", "8.00", R"({"d": 8})"}}),
       "a:Fixed b:Fixed c:Fixed d:Plain@17"},
      {"check value not read", solved_form(q, inputs, {{"7", "8", R"({"d": 9})"}}), "a:Fixed b:Fixed c:Fixed d:Fixed"},
      {"check changing two tokens", solved_form(q, inputs, {{"0.98, d = 7", "0.99, d = 8", R"({"d": 8})"}}),
       "a:Fixed b:Fixed c:Fixed d:Fixed"},
      {"check with another token count", solved_form(q, inputs, {{"7", "8 mL", R"({"d": 8})"}}),
       "a:Fixed b:Fixed c:Fixed d:Fixed"},
      {"check changing another input", solved_form(q, inputs, {{"7", "8", R"({"c": 8})"}}),
       "a:Fixed b:Fixed c:Fixed d:Fixed"},
      {"check changing two inputs", solved_form(q, inputs, {{"7", "8", R"({"c": 0.5, "d": 8})"}}),
       "a:Fixed b:Fixed c:Fixed d:Fixed"},
      {"check adding an input", solved_form(q, inputs, {{"7", "8", R"({"d": 8, "e": 1})"}}),
       "a:Fixed b:Fixed c:Fixed d:Fixed"},
      {"check changing no input", solved_form(q, inputs, {{"7", "8", "{}"}}), "a:Fixed b:Fixed c:Fixed d:Fixed"},
      {"a rejection outweighs a confirmation", solved_form(q, inputs, {d, {"7", "9", R"({"d": 10})"}}),
       "a:Fixed b:Fixed c:Fixed d:Fixed"},
      {"element written twice", solved_form("x: v = [2, 2, 3]", R"({"v": 2})", {}, false), "v:Fixed"},
      // The number after "^" is an exponent, and does not repeat the one before it.
      {"exponent", solved_form("x: a = 2 m^2", R"({"a": 2})", {}, false), "a:Plain@4"},
      // A text without a unit is never a slot.
      {"text without unit", solved_form("x: a = 0.21", R"({"a": "0.21"})", {}, false), "a:Fixed"},
      {"unit written otherwise", solved_form("x: a = 5 mmHg", R"({"a": "5 mm Hg"})", {}, false), "a:Fixed"},
      {"values that are never slots", solved_form("x: a = 5", R"({"a": true, "b": null, "c": {"si": 5}})", {}, false),
       "a:Fixed b:Fixed c:Fixed"},
  };
  // An input that is no slot is not an error. It remains as a fixed value, and the form then
  // matches only questions that repeat it.
  for (const auto& c : cases) EXPECT_EQ(describe_slots(learn(c.form)), c.slots) << c.name;
}

TEST(ReadDocumentedForm, OnlyTheFirst32ChecksCount) {
  const Change other{"x:", "y:", R"({})"};  // changes no slot's token: skipped, yet counted
  const Change confirm{"7", "8", R"({"d": 8})"};
  // 31 checks that confirm nothing, followed by the good one as number 32, the last that is looked
  // at. The slot is therefore confirmed.
  std::vector<Change> changes(31, other);
  changes.push_back(confirm);
  EXPECT_EQ(describe_slots(learn(solved_form("x: d = 7", R"({"d": 7})", changes))), "d:Plain@4");
  // One more filler in front moves the good check to place 33, where it is ignored. "checks" is
  // present but confirms nothing, so d becomes fixed.
  changes.insert(changes.begin(), other);
  EXPECT_EQ(describe_slots(learn(solved_form("x: d = 7", R"({"d": 7})", changes))), "d:Fixed");
}

// A form needs a question text whatever its outcome. A SOLVED one also needs a non-empty text as
// key and an object of inputs. An entry lacking one of these gives no form at all, rather than a
// form with gaps.
TEST(ReadDocumentedForm, UnusableEntries) {
  const ModelData model;
  const char* const none[] = {
      R"({"outcome": "SOLVED", "key": "k", "inputs": {}})",
      R"({"q": 5, "outcome": "NEEDS_INPUT"})",
      R"({"q": "x = 1", "outcome": "SOLVED", "inputs": {"x": 1}})",
      R"({"q": "x = 1", "outcome": "SOLVED", "key": "", "inputs": {"x": 1}})",
      R"({"q": "x = 1", "outcome": "SOLVED", "key": 5, "inputs": {"x": 1}})",
      R"({"q": "x = 1", "outcome": "SOLVED", "key": "k"})",
      R"({"q": "x = 1", "outcome": "SOLVED", "key": "k", "inputs": [1]})",
      R"([1])",
  };
  for (const char* text : none) EXPECT_FALSE(read_documented_form(model, json(text)).has_value()) << text;
}

// Such forms need no more than a question. The first case does have key, inputs and target, and
// the expectations below show that all three are dropped when the outcome is not SOLVED.
TEST(ReadDocumentedForm, FormsThatAreNotSolved) {
  const struct {
    std::string_view form;
    std::string_view outcome;
  } cases[] = {
      {R"({"q": "What is x: a = 1?", "outcome": "NEEDS_INPUT", "key": "k", "inputs": {"a": 1}, "target": "y"})",
       "NEEDS_INPUT"},
      // An outcome text the engine does not know counts as none.
      {R"({"q": "What is x: a = 1?", "outcome": "solved", "key": "k", "inputs": {"a": 1}})", ""},
      {R"({"q": "What is x: a = 1?", "outcome": 3})", ""},
      {R"({"q": "What is x: a = 1?"})", ""},
  };
  for (const auto& c : cases) {
    const StructuredForm form = learn(json(c.form));
    // An absent outcome is printed as an empty text, so a single comparison covers a known
    // outcome, an unknown text, a number and a missing member.
    EXPECT_EQ(form.outcome ? outcome_text(*form.outcome) : "", c.outcome) << c.form;
    EXPECT_EQ(form.key, "") << c.form;
    EXPECT_TRUE(form.inputs.empty()) << c.form;
    EXPECT_FALSE(form.target.has_value()) << c.form;
    // The five tokens are "x", ":", "a", "=" and "1". "What is" and the final mark are cut from
    // the documented question just as from a typed one.
    EXPECT_EQ(form.tokens.size(), 5u) << c.form;
    EXPECT_EQ(form.unit_marks, std::vector<std::uint8_t>(5, 0)) << c.form;
    // It matches only its own words, and reads nothing.
    EXPECT_EQ(read_question(form, "Please x: a = 1 now"), "none");
    // With no slots, even a number must be the documented one: 2 does not match 1.
    EXPECT_EQ(read_question(form, "x: a = 2"), "none");
    // "x" is symbol-like, so its case counts and the capital X does not match.
    EXPECT_EQ(read_question(form, "X: a = 1"), "none");
    // An empty text, not "none": the question matches after trimming, but there is no input to
    // read.
    EXPECT_EQ(read_question(form, "the x: a = 1!"), "");
    EXPECT_EQ(read_question(form, "x: A = 1"), "");  // «a» is a stop word, so never symbol-like
  }
}

TEST(ReadDocumentedForm, KeepsATextTarget) {
  // The target is kept as written, with no lookup, since the model here is empty.
  EXPECT_EQ(learn(json(R"({"q": "x", "outcome": "SOLVED", "key": "k", "inputs": {}, "target": "y"})")).target, "y");
  // A target that is not a text is ignored and the form stays usable, unlike a bad key, which
  // rejects the form.
  EXPECT_FALSE(learn(json(R"({"q": "x", "outcome": "SOLVED", "key": "k", "inputs": {}, "target": 1})")).target);
}

// An integer slot takes any spelling of a whole number (7.6e2 gives 760) but no fraction, and the
// cases accept 9000000000000000 and refuse that plus 2. Percent divides by 100, so 30 % gives 0.3.
// To SI uses factor and offset: 30 degC gives 30 + 273.15 = 303.15. The um case expects the last
// digits that floating-point multiplication leaves.
TEST(MatchForm, ReadsEveryShape) {
  const struct {
    std::string_view name;
    JsonValue form;
    // A list is one token, so Element slots of the same list share a position: a and c both stand
    // at 4.
    std::string slots;
    // Lists must keep their nesting depth, while the length is free for a whole list. An Element
    // slot also requires the same length and equal values in the other places, where 1.0 equals 1.
    // A list text is rebuilt with ", " between the items, unless the documented text has brackets;
    // then the typed token is kept.
    std::vector<std::pair<std::string_view, std::string_view>> questions;  // question, what it reads
  } cases[] = {
      {"integer",
       solved_form("x: n = 760", R"({"n": 760})", {}, false),
       "n:Plain@4",
       {{"x: n = 761", "n=761"}, {"x: n = 760.5", "none"}, {"x: n = 7.6e2", "n=760"},
        {"x: n = 9000000000000000", "n=9000000000000000"}, {"x: n = 9000000000000002", "none"}}},
      {"float", solved_form("x: n = 7.0", R"({"n": 7.0})", {}, false), "n:Plain@4", {{"x: n = 8", "n=8.0"}}},
      {"percent",
       solved_form("x: f = 21 %", R"({"f": 0.21})", {}, false),
       "f:Percent@4",
       {{"x: f = 30 %", "f=0.3"}, {"x: f = 30%", "f=0.3"}, {"x: f = 30", "none"}}},
      {"to SI",
       solved_form("x: r = 100 um", R"({"r": 0.0001})", {}, false),
       "r:ToSi@4",
       {{"x: r = 50 um", "r=4.9999999999999996e-05"}, {"x: r = 50 mm", "none"}}},
      {"to SI with an offset",
       solved_form("x: T = 20 degC", R"({"T": 293.15})", {}, false),
       "T:ToSi@4",
       {{"x: T = 30 degC", "T=303.15"}}},
      {"unit over three tokens",
       solved_form("x: V = 200 mL/min", R"({"V": "200 mL/min"})", {{"200", "250", R"({"V": "250 mL/min"})"}}),
       "V:WithUnit@4",
       {{"x: V = 250 mL/min", "V='250 mL/min'"}, {"x: V = 250 mL/s", "none"}}},
      {"whole list",
       solved_form("x: v = [1, 2, 3]", R"({"v": [1, 2, 3]})", {}, false),
       "v:WholeList@4",
       {{"x: v = [4, 5]", "v=[4, 5]"}, {"x: v = (4, 5)", "v=[4, 5]"}, {"x: v = [[4], [5]]", "none"},
        {"x: v = [4, ]", "v=[4.0]"}, {"x: v = []", "v=[]"}}},
      {"nested list",
       solved_form("x: v = [[1], [2]]", R"({"v": [[1], [2]]})", {}, false),
       "v:WholeList@4",
       {{"x: v = [[4]]", "v=[[4]]"}, {"x: v = [4]", "none"}}},
      {"element",
       solved_form("x: v = [1, 2.5, 3]", R"({"v": 2.5})", {}, false),
       "v:Element@4",
       {{"x: v = [1, 7, 3]", "v=7.0"}, {"x: v = [1.0, 7, 3]", "v=7.0"}, {"x: v = [9, 7, 3]", "none"},
        {"x: v = [1, 7]", "none"}, {"x: v = [1, [7], 3]", "none"}}},
      {"integer element",
       solved_form("x: v = [1, 2, 3]", R"({"v": 2})", {}, false),
       "v:Element@4",
       {{"x: v = [1, 7, 3]", "v=7"}, {"x: v = [1, 7.5, 3]", "none"}}},
      {"two elements of one list",
       solved_form("x: v = [1, 2, 3]", R"({"a": 1, "c": 3})", {}, false),
       "a:Element@4 c:Element@4",
       {{"x: v = [5, 2, 6]", "a=5 c=6"}, {"x: v = [5, 9, 6]", "none"}}},
      {"list text",
       solved_form("x: v = [1, 2]", R"({"v": "1, 2"})", {}, false),
       "v:ListText@4",
       {{"x: v = [4, 5, 6]", "v='4, 5, 6'"}, {"x: v = ( 4 ,5 )", "v='4, 5'"}}},
      {"bracketed list text",
       solved_form("x: v = [1, 2]", R"({"v": " [1, 2]"})", {}, false),
       "v:ListText@4",
       {{"x: v = [4,5]", "v='[4,5]'"}}},
      {"a list that is not a slot",
       solved_form("x: v = [1, 2], n = 3", R"({"n": 3, "v": [1, 2]})", {{"3", "4", R"({"n": 4})"}}),
       "n:Plain@8 v:Fixed",
       {{"x: v = [1,2], n = 4", "n=4 v=[1, 2]"}, {"x: v = [1, 3], n = 4", "none"}}},
  };
  for (const auto& c : cases) {
    const StructuredForm form = learn(c.form);
    // The shape is checked before the questions, so a wrong reading can be told apart from a slot
    // that was learned wrongly.
    EXPECT_EQ(describe_slots(form), c.slots) << c.name;
    // Each question is read on its own by the same form; matching takes the form by const
    // reference and keeps nothing between questions.
    for (const auto& [question, read] : c.questions) EXPECT_EQ(read_question(form, question), read) << question;
  }
}

TEST(ReadDocumentedForm, MarksTheTokensOfEveryUnit) {
  const StructuredForm form =
      learn(solved_form("x: V = 200 mL/min, r = 100 um", R"({"V": "200 mL/min", "r": 0.0001})", {}, false));
  // "mL/min" is split into three tokens, 5 to 7, and all of them are marked. The "um" at 12 is
  // marked too, although r is documented as a bare SI number and the unit appears only in the
  // question.
  EXPECT_EQ(form.unit_marks, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1}));
}

// A model with one formula capability whose quantities are documented in SI.
ModelData formula_model() {
  ModelData model;
  // Adds one kind under its own name. The dimension is taken from the unit text, so the two cannot
  // disagree, but the text must parse: value() aborts on a failed result.
  const auto kind = [&](std::string name, std::string_view unit, bool difference) {
    model.kinds[name] = QuantityKind{name, std::string(unit), parse_unit(unit).value().dim, difference};
  };
  kind("temperature", "K", false);
  // Same unit and dimension as temperature; only the flag differs. It decides whether 5 degC means
  // 5 K, as for a difference, or 278.15 K.
  kind("temperature_difference", "K", true);
  kind("pressure", "Pa", false);
  kind("number", "1", false);
  Relation relation;
  // Must equal the key that formula_form writes, or the inputs would not be taken as quantities of
  // this formula.
  relation.key = "f";
  for (const auto& [name, kind_name] : {std::pair{"T", "temperature"},
                                        {"dT", "temperature_difference"},
                                        {"drop", "pressure"},
                                        {"n", "number"}}) {
    // Each symbol refers to its kind by name, so the second text of a pair must be one of the
    // names registered above.
    RelationSymbol symbol;
    symbol.name = name;
    symbol.kind = kind_name;
    relation.order.push_back(symbol);
  }
  model.formulas.push_back(relation);
  return model;
}

// Puts the form together as JSON text. The question is inserted without escaping, so it must not
// contain a quote or a backslash.
JsonValue formula_form(std::string_view q, std::string_view inputs, std::string_view checks = "") {
  std::string text = R"({"q": ")" + std::string(q) + R"(", "outcome": "SOLVED", "key": "f", "inputs": )" +
                     std::string(inputs);
  // Without checks the member is left out entirely, which lets slots be learned unconfirmed; an
  // empty list would make them all fixed.
  if (!checks.empty()) text += R"(, "checks": )" + std::string(checks);
  return json(text + "}");
}

// The typed value is converted to SI only to find its token: 20 + 273.15 equals the documented
// 293.15. The slot then gives the text '30 degC' and leaves the conversion to the solver. If the
// documented number has the opposite sign, the slot flips the typed one, so 7 Pa becomes '-7 Pa'
// and -7 Pa becomes '7 Pa'. A unit of another dimension is not accepted even when the numbers
// agree.
TEST(ReadDocumentedForm, FormulaQuantitiesInSi) {
  const ModelData model = formula_model();
  const struct {
    std::string_view name;
    JsonValue form;
    std::string slots;
    std::vector<std::pair<std::string_view, std::string_view>> questions;
  } cases[] = {
      {"offset unit",
       formula_form("f: T = 20 degC", R"({"T": {"si": 293.15}})"),
       "T:WithUnit@4",
       {{"f: T = 30 degC", "T='30 degC'"}}},
      {"difference kind takes no offset",
       formula_form("f: dT = 5 degC", R"({"dT": {"si": 5}})"),
       "dT:WithUnit@4",
       {{"f: dT = 6 degC", "dT='6 degC'"}}},
      {"negated",
       formula_form("f: drop = 5 Pa", R"({"drop": {"si": -5}})"),
       "drop:WithUnit@4",
       {{"f: drop = 7 Pa", "drop='-7 Pa'"}, {"f: drop = -7 Pa", "drop='7 Pa'"}, {"f: drop = +7 Pa", "drop='-7 Pa'"}}},
      {"dimensionless without unit",
       formula_form("f: n = 3", R"({"n": {"si": 3}, "T": {"si": 1e1}})"),
       "n:WithUnit@4 T:Fixed",
       {{"f: n = 4", "n='4' T=10.0"}}},
      {"a unit of another dimension", formula_form("f: T = 5 Pa", R"({"T": {"si": 5}})"), "T:Fixed", {}},
      {"a dimensioned quantity without unit", formula_form("f: T = 5", R"({"T": {"si": 5}})"), "T:Fixed", {}},
      {"no list slots", formula_form("f: n = [3]", R"({"n": {"si": 3}})"), "n:Fixed", {}},
      {"confirmed by a check",
       formula_form("f: T = 20 degC", R"({"T": {"si": 293.15}})",
                    R"([{"q": "f: T = 25 degC", "inputs": {"T": {"si": 298.15}}}])"),
       "T:WithUnit@4",
       {}},
      {"rejected by a check",
       formula_form("f: T = 20 degC", R"({"T": {"si": 293.15}})",
                    R"([{"q": "f: T = 25 degC", "inputs": {"T": {"si": 25}}}])"),
       "T:Fixed",
       {}},
  };
  // The two cases with checks differ in one number: 25 degC is 298.15 in SI, so a check that
  // documents 25 rejects the slot.
  for (const auto& c : cases) {
    const StructuredForm form = learn(c.form, model);
    EXPECT_EQ(describe_slots(form), c.slots) << c.name;
    for (const auto& [question, read] : c.questions) EXPECT_EQ(read_question(form, question), read) << question;
  }
  // A fixed formula input keeps its SI number, written as the shortest text.
  const StructuredForm fixed = learn(formula_form("f: T = 5", R"({"T": {"si": 5}})"), model);
  EXPECT_EQ(std::get<JsonValue>(fixed.inputs[0].value), JsonValue::number(5.0));
  // Without a finite SI number there is no form at all.
  EXPECT_FALSE(read_documented_form(model, formula_form("f: x", R"({"T": 5})")).has_value());
  // 1e999 is too large for a double, so the number is not finite. The line above fails for another
  // reason: a bare 5 has no "si" member.
  EXPECT_FALSE(read_documented_form(model, formula_form("f: x", R"({"T": {"si": 1e999}})")).has_value());
}

}  // namespace
}  // namespace dwem
