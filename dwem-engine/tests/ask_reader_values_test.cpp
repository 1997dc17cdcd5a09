// Tests of the value steps of the procedure reader on a small fixture pack
// with the inputs the physiology model lacks (vectors, matrices, integers,
// choices and texts, several inputs of one kind): values written after their
// symbol, lists of numbers and their placement, and free numbers placed by
// their words and units. Each case runs the three value steps in order, as
// the reader does, and checks the values given, the notes and the doubt count.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/abort.h"
#include "ask/question_model.h"
#include "ask/reader_state.h"
#include "ask/tokens.h"
#include "json/json.h"
#include "pack/pack.h"
#include "reading_support.h"

namespace dwem {
namespace {

constexpr std::string_view kPack = R"json({
  "model": "reader_fixture", "distribution": "dwem-test", "version": "0.1.0",
  "kinds": {
    "pressure": {"dim": ["1", "-1", "-2", "0", "0", "0", "0", "0"], "unit": "Pa"},
    "volume": {"dim": ["0", "3", "0", "0", "0", "0", "0", "0"], "unit": "m^3"},
    "fraction": {"dim": ["0", "0", "0", "0", "0", "0", "0", "0"], "unit": "1"}
  },
  "relations": [],
  "procedures": [
    {"key": "fx_symbols", "name": "Symbol values", "primary": "W",
     "inputs": [
       {"symbol": "P", "kind": "pressure", "meaning": "arterial pressure"},
       {"symbol": "k", "kind": "number", "type": "integer", "meaning": "beat count"},
       {"symbol": "f", "kind": "fraction", "meaning": "ejection fraction"},
       {"symbol": "sex", "kind": "number", "type": "choice", "choices": ["female", "male"],
        "meaning": "sex of the patient", "required": false},
       {"symbol": "label", "kind": "number", "type": "text", "meaning": "case label", "required": false},
       {"symbol": "y", "kind": "number", "meaning": "plain entry", "required": false},
       {"symbol": "x", "kind": "number", "type": "number", "meaning": "plain number", "required": false}],
     "outputs": [{"symbol": "W", "kind": "number", "meaning": "heart work"}]},
    {"key": "fx_other", "name": "Other symbols", "primary": "o",
     "inputs": [{"symbol": "zz", "kind": "number", "meaning": "other value"}],
     "outputs": [{"symbol": "o", "kind": "number", "meaning": "other result"}]},
    {"key": "fx_lone", "name": "Lone value", "primary": "y",
     "inputs": [{"symbol": "x", "kind": "number", "meaning": "value"}],
     "outputs": [{"symbol": "y", "kind": "number", "meaning": "doubled thing"}]},
    {"key": "fx_lone_rate", "name": "Lone rate", "primary": "y",
     "inputs": [{"symbol": "x", "kind": "number", "meaning": "heart rate"}],
     "outputs": [{"symbol": "y", "kind": "number", "meaning": "doubled thing"}]},
    {"key": "fx_lone_whole", "name": "Lone whole", "primary": "y",
     "inputs": [{"symbol": "n", "kind": "number", "type": "integer", "meaning": "the data"}],
     "outputs": [{"symbol": "y", "kind": "number", "meaning": "doubled thing"}]},
    {"key": "fx_beds", "name": "Beds in series", "primary": "Rt",
     "inputs": [{"symbol": "R", "kind": "number", "type": "vector", "meaning": "resistance of each vascular bed"}],
     "outputs": [{"symbol": "Rt", "kind": "number", "meaning": "total resistance"}]},
    {"key": "fx_flows", "name": "Flows and drops", "primary": "S",
     "inputs": [
       {"symbol": "Q", "kind": "number", "type": "vector", "meaning": "blood flow of each vessel"},
       {"symbol": "P", "kind": "number", "type": "vector", "meaning": "pressure drop of each vessel"},
       {"symbol": "W", "kind": "number", "type": "matrix", "meaning": "weights of the links", "required": false}],
     "outputs": [{"symbol": "S", "kind": "number", "meaning": "network summary"}]},
    {"key": "fx_grid", "name": "Grid", "primary": "S",
     "inputs": [
       {"symbol": "W", "kind": "number", "type": "matrix", "meaning": "link weights", "required": false},
       {"symbol": "V", "kind": "number", "type": "vector", "meaning": "node values"}],
     "outputs": [{"symbol": "S", "kind": "number", "meaning": "grid summary"}]},
    {"key": "fx_mixed", "name": "Mixed quantities", "primary": "VE",
     "inputs": [
       {"symbol": "P", "kind": "pressure", "meaning": "arterial pressure"},
       {"symbol": "V", "kind": "volume", "meaning": "tidal volume"},
       {"symbol": "n", "kind": "number", "type": "integer", "meaning": "age in years"},
       {"symbol": "c", "kind": "number", "meaning": "oxygen saturation in percent"},
       {"symbol": "g", "kind": "number", "meaning": "inspired oxygen fraction"}],
     "outputs": [{"symbol": "VE", "kind": "number", "meaning": "minute ventilation"}]},
    {"key": "fx_twin", "name": "Twin pressures", "primary": "d",
     "inputs": [
       {"symbol": "Pa", "kind": "pressure", "meaning": "arterial pressure"},
       {"symbol": "Pv", "kind": "pressure", "meaning": "venous pressure"}],
     "outputs": [{"symbol": "d", "kind": "pressure", "meaning": "pressure difference"}]}
  ]
})json";

const ModelData& fixture() {
  static const ModelData model = testing::load_test_pack(kPack, "the reader fixture");
  return model;
}

const QuestionModel& fixture_questions() {
  static const std::shared_ptr<const QuestionModel> qm = build_question_model(fixture());
  return *qm;
}

struct ValueCase {
  std::string_view key;
  std::string_view question;
  std::string given;  // "symbol=value" in declared input order, joined by "; "
  std::vector<std::string> doubts;
  std::uint64_t unread = 0;
};

// Runs the value steps of the reader and compares what they leave behind.
void expect_values(const ValueCase& c) {
  const ModelData& model = fixture();
  const Capability* capability = find_procedure(model.procedures, c.key);
  ASSERT_NE(capability, nullptr) << c.key;
  const std::vector<Token> tokens = tokenize_question(c.question);
  const QuestionWords words = question_words_of(tokens);
  ReaderState s(model, fixture_questions(), *capability, tokens, words);
  read_symbol_values(s);
  read_number_lists(s);
  place_free_numbers(s);

  std::string given;
  for (const InputSpec& input : capability->inputs) {
    if (const InputValue* value = s.given_value(input.symbol))
      given += (given.empty() ? "" : "; ") + input.symbol + "=" + testing::value_text(*value);
  }
  EXPECT_EQ(given, c.given) << c.key << ": " << c.question;
  EXPECT_EQ(s.reading.doubts, c.doubts) << c.key << ": " << c.question;
  EXPECT_EQ(s.reading.unread, c.unread) << c.key << ": " << c.question;
}

TEST(ReaderValues, ValuesWrittenAfterTheirSymbol) {
  const ValueCase cases[] = {
      {"fx_symbols", "P = 90 mmHg, k = 72, f = 55 %", "P='90 mmHg'; k=72.0; f=0.55", {}, 0},
      {"fx_symbols", "p : 90 mmHg", "P='90 mmHg'", {}, 0},
      // Refused values leave their number free for the words (nothing takes it here).
      {"fx_symbols", "P = 90", "", {"P needs a unit of its kind"}, 1},
      {"fx_symbols", "P = 90 %", "", {"P needs a unit of its kind"}, 1},
      {"fx_symbols", "f = 0.55 mmHg", "", {"f is a pure number, but a unit is written after it"}, 1},
      {"fx_symbols", "P = 90 mmHg, P = 95 mmHg", "P='95 mmHg'", {"P is given twice"}, 0},
      // No Int here, even for an integer input: the engine checks wholeness.
      {"fx_symbols", "k = 45.5", "k=45.5", {}, 0},
      {"fx_symbols", "sex = female, label: alpha.", "sex='female'; label='alpha'", {}, 0},
      {"fx_symbols", "sex = male", "sex='male'", {}, 0},
      {"fx_symbols", "sex = female and k = 3", "k=3.0; sex='female'", {}, 0},
      {"fx_symbols", "sex = female patient", "", {"sex is written as an expression this reader does not read"}, 0},
      {"fx_symbols", "x = high", "", {}, 0},
      {"fx_symbols", "y = [1, 2, 3]", "y=[1,2,3]", {}, 0},
      {"fx_symbols", "y = (1, 2)", "y=[1,2]", {}, 0},
      // A number input takes no list; the list then finds no list input.
      {"fx_symbols", "x = [1, 2, 3]", "", {}, 1},
      {"fx_symbols", "P =", "", {}, 0},
      // Another capability's symbol: its value is counted and taken away.
      {"fx_lone", "zz = 1", "", {}, 1},
      {"fx_lone", "qq = 1", "x=1.0", {}, 0},
  };
  for (const ValueCase& c : cases) expect_values(c);
}

TEST(ReaderValues, ListsOfNumbers) {
  const ValueCase cases[] = {
      {"fx_beds", "resistances 2, 3 and 6 in parallel", "R=[2.0,3.0,6.0]", {}, 0},
      {"fx_beds", "resistances 2 and 3", "", {}, 2},
      {"fx_beds", "1, 2 and 3, 4", "", {}, 4},
      {"fx_beds", "1, 2, 1e999", "R=[1.0,2.0,null]", {}, 0},
      {"fx_beds", "[a, b]", "", {"a list that is not a list of numbers"}, 0},
      {"fx_beds",
       "(1, 2) and (3, 4)",
       "R=[1,2]",
       {"points written as pairs are read only by a documented form",
        "points written as pairs are read only by a documented form"},
       1},
      {"fx_beds", "[[1, 2], [3, 4]]", "", {}, 1},
      {"fx_beds", "R = [1, 2], then 2, 3 and 6", "R=[1,2]", {}, 1},
      // Without list inputs a run is not gathered: three free numbers.
      {"fx_lone", "2, 3 and 6", "", {}, 3},
      {"fx_flows", "pressure drops [1, 2] and flows [3, 4]", "Q=[3,4]; P=[1,2]", {}, 0},
      {"fx_flows", "[1, 2] then [3, 4]", "Q=[1,2]; P=[3,4]", {}, 0},
      {"fx_flows",
       "flows and pressures [1, 2] and [3, 4]",
       "Q=[1,2]; P=[3,4]",
       {"which list is which is not clear from the words before them"},
       0},
      {"fx_flows",
       "weights [[1, 2], [3, 4]], flows [1, 2], pressure drops [3, 4]",
       "Q=[1,2]; P=[3,4]; W=[[1,2],[3,4]]",
       {},
       0},
      // In order: a required input that does not fit stops the search and stays open.
      {"fx_flows", "[[1, 2]] [1, 2, 3]", "Q=[1,2,3]", {}, 1},
      // An optional input that does not fit is passed over for good.
      {"fx_grid", "[1, 2, 3] and [[1, 2]]", "V=[1,2,3]", {}, 1},
  };
  for (const ValueCase& c : cases) expect_values(c);
}

TEST(ReaderValues, NumbersPlacedByWordsAndUnits) {
  const ValueCase cases[] = {
      {"fx_mixed", "arterial pressure 90 mmHg and tidal volume 500 mL", "P='90 mmHg'; V='500 mL'", {}, 0},
      // A percent is divided unless the input is meant in percent.
      {"fx_mixed", "age 45, oxygen saturation 97 %, inspired fraction 40 %", "n=45; c=97.0; g=0.4", {}, 0},
      {"fx_mixed", "age 45.5", "", {}, 1},
      {"fx_mixed", "age 45 %", "", {}, 1},
      {"fx_mixed", "age 1e300", "n=9223372036854775807", {}, 0},
      {"fx_mixed", "age -1e300", "n=-9223372036854775808", {}, 0},
      {"fx_mixed", "2 m^2", "", {}, 1},
      {"fx_mixed",
       "minute ventilation at volume 500 mL",
       "V='500 mL'",
       {"the words before 500 describe a result, not V"},
       0},
      // Two inputs of the unit's kind: only words that favour one place the number.
      {"fx_twin", "arterial pressure 90 mmHg", "Pa='90 mmHg'", {}, 0},
      {"fx_twin", "pressure 90 mmHg", "", {}, 1},
      {"fx_twin", "90 mmHg, 40 mmHg", "", {}, 2},
  };
  for (const ValueCase& c : cases) expect_values(c);
}

TEST(ReaderValues, LoneNumberOnLoneInput) {
  const ValueCase cases[] = {
      {"fx_lone", "what is it for 7?", "x=7.0", {}, 0},
      {"fx_lone", "what is it for 40 %?", "x=0.4", {}, 0},
      {"fx_lone_whole", "what is it for 7?", "n=7", {}, 0},
      {"fx_lone_whole", "what is it for 7.5?", "", {}, 1},
      // The meaning names something, a unit follows, an output's words draw
      // the number, or two numbers compete: the number stays unplaced.
      {"fx_lone_rate", "what is it for 7?", "", {}, 1},
      {"fx_lone", "what is it for 7 mmHg?", "", {}, 1},
      {"fx_lone", "what doubled thing for 7?", "", {}, 1},
      {"fx_lone", "for 7 and 8", "", {}, 2},
  };
  for (const ValueCase& c : cases) expect_values(c);
}

}  // namespace
}  // namespace dwem
