// The question router: documented questions route to their own capability
// with the values read; other answers become a message and alternatives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "data/model_index.h"
#include "lib.h"
#include "route/router.h"

namespace qelmor {
namespace {

using dwem::JsonValue;

// A text that does not parse is reported and gives a default value, so the test goes on without
// calling value() on a failed result.
JsonValue parse(const std::string& text) {
  dwem::JsonParseResult parsed = dwem::parse_json(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? std::move(parsed).value() : JsonValue();
}

// The documented questions of every respiratory capability, as the pack's
// forms give them with their expected outcomes.
TEST(RouteQuestion, DocumentedQuestionsOfTheRespiratoryCapabilities) {
  // Runs against the real model and index, so a change to the forms or titles of the pack can
  // change what this test expects.
  const dwem::ModelData& model = dwem::physiology_model();
  const IndexModel& index = *find_index_model("human_physiology");
  const IndexTopic& respiratory = index.topics.back();
  std::size_t solved = 0;
  std::string key;  // a form without a key belongs to the keyed one before it
  for (const JsonValue& form : model.forms) {
    if (const JsonValue* k = form.find("key"); k != nullptr && k->is_string()) key = k->as_string();
    const IndexPlace place = find_index_capability(index, key);
    // Topics are compared by address, which works because respiratory refers into the same index
    // that the lookup searches.
    if (place.topic != &respiratory) continue;
    const std::string question = form.find("q")->as_string();
    const std::string outcome = form.find("outcome")->as_string();
    SCOPED_TRACE(question);
    const RoutedQuestion routed = route_question(question);
    // A solved form routes to its capability; a documented failure either
    // routes there with the engine's outcome or names no capability.
    if (outcome == "SOLVED") {
      ASSERT_TRUE(std::holds_alternative<Routed>(routed));
    }
    if (std::holds_alternative<Routed>(routed)) {
      const Routed& r = std::get<Routed>(routed);
      EXPECT_EQ(r.hit.key, key);
      EXPECT_EQ(r.hit.title, place.capability->title);
      EXPECT_EQ(r.hit.topic, "Respiratory");
      EXPECT_EQ(r.hit.model_display, "Human Physiology");
      EXPECT_EQ(r.hit.model_id, "human_physiology");
      EXPECT_GT(r.hit.score, 0.0f);
      // A documented failure that is routed must carry its own outcome and still counts as
      // answered: the engine ran and gave a result, even if not a solved one.
      EXPECT_EQ(r.outcome, outcome);
      EXPECT_TRUE(r.answered);
      EXPECT_TRUE(r.needs.empty());
      EXPECT_FALSE(r.target);
      EXPECT_LE(r.alternatives.size(), 6u);
      if (outcome == "SOLVED") {
        ++solved;
        EXPECT_EQ(r.message, place.capability->title + ".");
        // The values read are the documented form's inputs, numbers and units split.
        const JsonValue& inputs = *form.find("inputs");
        // The loop below indexes both lists together, so their sizes must agree first.
        ASSERT_EQ(r.read_values.size(), inputs.members().size());
        for (std::size_t i = 0; i < r.read_values.size(); ++i) {
          const auto& [name, value] = inputs.members()[i];
          EXPECT_EQ(r.read_values[i].name, name);
          if (value.is_string()) {
            const std::string& text = value.as_string();
            // Split at the first blank: "40 mmHg" gives "40" and "mmHg". Without a blank, find
            // returns npos and substr takes the whole text.
            const std::size_t blank = text.find(' ');
            EXPECT_EQ(r.read_values[i].value, text.substr(0, blank));
            EXPECT_EQ(r.read_values[i].unit, blank == std::string::npos ? "" : text.substr(blank + 1));
          } else {
            // Compared as numbers, so a different spelling of the same value does not matter.
            EXPECT_EQ(std::stod(r.read_values[i].value), *value.number_value());
            EXPECT_EQ(r.read_values[i].unit, "");
          }
        }
      } else {
        EXPECT_NE(r.message.find(place.capability->title + ": "), std::string::npos) << r.message;
      }
    } else {
      EXPECT_EQ(std::get<NotRouted>(routed).message, kNoModelReads);
      EXPECT_LE(std::get<NotRouted>(routed).alternatives.size(), 6u);
    }
  }
  // Guards against a loop that passes because it skipped everything: a wrong topic or an empty
  // list of forms would leave the count at 0.
  EXPECT_EQ(solved, 55u);  // two per capability, three for the time constant
}

TEST(RouteQuestion, AnIncompleteQuestionNamesWhatItNeeds) {
  // The blanks in front and the newline at the end are there on purpose and must not disturb the
  // reading.
  const RoutedQuestion routed = route_question("  A-a gradient with FiO2 0.21, PaCO2 40 mmHg and PaO2 90 mmHg\n");
  ASSERT_TRUE(std::holds_alternative<Routed>(routed));
  const Routed& r = std::get<Routed>(routed);
  EXPECT_EQ(r.hit.key, "hp_aa_gradient");
  EXPECT_EQ(r.outcome, "NEEDS_INPUT");
  // The question is routed to its capability but not answered, since three inputs are still
  // missing.
  EXPECT_FALSE(r.answered);
  EXPECT_EQ(r.needs, (std::vector<std::string>{"Patm", "PH2O", "RQ"}));
  EXPECT_FALSE(r.message.empty());
  ASSERT_EQ(r.read_values.size(), 3u);
  EXPECT_EQ(r.read_values[1].name, "PaCO2");
  EXPECT_EQ(r.read_values[1].value, "40");
  EXPECT_EQ(r.read_values[1].unit, "mmHg");
}

TEST(RouteQuestion, BlankTextAsksForAQuestion) {
  // U+3000 is the ideographic space, so blank means more than the ASCII blanks.
  for (const char* text : {"", "   ", "\t\n \u3000"}) {
    const RoutedQuestion routed = route_question(text);
    ASSERT_TRUE(std::holds_alternative<NotRouted>(routed));
    EXPECT_EQ(std::get<NotRouted>(routed).message, kTypeAQuestion);
    EXPECT_TRUE(std::get<NotRouted>(routed).alternatives.empty());
  }
}

// In a fresh process (the model is process-wide), a blank question leaves the
// model unloaded.
TEST(RouteQuestionDeathTest, BlankTextDoesNotLoadTheModel) {
  // The threadsafe style starts the test program anew for the child. A plain fork would inherit a
  // model already loaded by an earlier test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits with 0 only if the model was unloaded both before and after the question, so a
  // model loaded too early also fails the test.
  EXPECT_EXIT(
      {
        const bool loaded_before = dwem::physiology_model_ready();
        route_question(" \t ");
        std::_Exit(loaded_before || dwem::physiology_model_ready() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}

// Gives eight hits, more than the six a result keeps, and counts its calls so that a test can tell
// whether the local search was used.
std::vector<CapabilityHit> fallback_hits(int& calls) {
  ++calls;
  std::vector<CapabilityHit> hits;
  for (int i = 0; i < 8; ++i) hits.push_back(make_search_hit("human_physiology", "k" + std::to_string(i), "", "", 1.0f));
  return hits;
}

TEST(RouteAnswer, NotRoutedMessagesAndAlternatives) {
  struct Case {
    const char* name;
    std::string answer;
    std::string message;
    std::vector<std::string> keys;
    int fallback_calls;
  };
  // Of these eight entries the one with the number 7 is skipped, and the list is cut after six,
  // which drops "e". The repeated "a" stays, unlike in a routed answer.
  const std::string many = R"([{"capability":"hp_bmi","name":"x"},{"capability":"a"},{"capability":"b"},)"
                           R"({"capability":"a"},{"capability":7},{"capability":"c"},{"capability":"d"},)"
                           R"({"capability":"e"}])";
  // The engine's message is shown only for AMBIGUOUS, and only if it is a text; otherwise the
  // fixed one is used. The local search runs only when the answer has no array of alternatives.
  const std::vector<Case> cases = {
      {"ambiguous keeps the engine's message",
       R"({"capability":null,"outcome":"AMBIGUOUS","message":"This could be A or B: choose one.","alternatives":)" +
           many + "}",
       "This could be A or B: choose one.", {"hp_bmi", "a", "b", "a", "c", "d"}, 0},
      {"any other outcome has the fixed message",
       R"({"outcome":"OUT_OF_SCOPE","message":"engine words","alternatives":[{"capability":"a","name":"A"}]})",
       std::string(kNoModelReads), {"a"}, 0},
      {"ambiguous without a text message", R"({"outcome":"AMBIGUOUS","message":3,"alternatives":[{"capability":"a"}]})",
       std::string(kNoModelReads), {"a"}, 0},
      {"no alternatives: the local search", R"({"outcome":"UNRECOGNIZED_FORMAT","message":"m"})",
       std::string(kNoModelReads), {"k0", "k1", "k2", "k3", "k4", "k5"}, 1},
      {"alternatives not an array", R"({"outcome":"AMBIGUOUS","message":"m","alternatives":{}})", "m",
       {"k0", "k1", "k2", "k3", "k4", "k5"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    const RoutedQuestion routed = route_answer(parse(c.answer), "", [&] { return fallback_hits(calls); });
    ASSERT_TRUE(std::holds_alternative<NotRouted>(routed));
    const NotRouted& r = std::get<NotRouted>(routed);
    EXPECT_EQ(r.message, c.message);
    std::vector<std::string> keys;
    for (const CapabilityHit& hit : r.alternatives) keys.push_back(hit.key);
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(calls, c.fallback_calls);
  }
}

TEST(RouteAnswer, RoutedFields) {
  int calls = 0;
  // The inputs appear twice, in the answer and in its request, and the expected values below come
  // from the request. The outcome is ambiguous although a solved answer is attached.
  const JsonValue answer = parse(
      R"({"capability":"hp_bmi","name":"engine name","inputs":{"top":1},)"
      R"("request":{"key":"hp_bmi","inputs":{"weight":"70 kg","height":1.75,"flag":true,"none":null,)"
      R"("list":[1,"a",null],"nested":[[1]],"obj":{"a":1}},"target":""},)"
      R"("alternatives":[{"capability":"hp_bmi"},{"capability":"hp_nope","name":"Nope"},{"capability":"hp_nope"},)"
      R"({"capability":"a"},{"capability":"b"},{"capability":"c"},{"capability":"d"},{"capability":"e"},)"
      R"({"capability":"f"}],"outcome":"AMBIGUOUS","message":"choose","needs":["x",3,"y"],"answer":{"outcome":"SOLVED"}})");
  // hp_bmi is neither first nor listed once: its score must be found by key, and the first match,
  // 2.5, counts.
  const std::string search = R"([{"key":"hp_x","score":9},{"key":"hp_bmi","score":2.5},{"key":"hp_bmi","score":1}])";
  const RoutedQuestion routed = route_answer(answer, search, [&] { return fallback_hits(calls); });
  ASSERT_TRUE(std::holds_alternative<Routed>(routed));
  const Routed& r = std::get<Routed>(routed);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(r.hit.key, "hp_bmi");
  EXPECT_EQ(r.hit.title, "Body mass index");  // the index's title wins over the engine's name
  EXPECT_EQ(r.hit.topic, "Body composition");
  EXPECT_EQ(r.hit.score, 2.5f);
  std::vector<std::vector<std::string>> values;
  for (const ReadValue& v : r.read_values) values.push_back({v.name, v.value, v.unit});
  // Only texts are split into number and unit. A null becomes an empty value, a list of plain
  // items is joined with commas and shows its null as a word, and a nested list or an object is
  // written as compact JSON.
  EXPECT_EQ(values, (std::vector<std::vector<std::string>>{{"weight", "70", "kg"},
                                                          {"height", "1.75", ""},
                                                          {"flag", "true", ""},
                                                          {"none", "", ""},
                                                          {"list", "1, a, null", ""},
                                                          {"nested", "[[1]]", ""},
                                                          {"obj", "{\"a\":1}", ""}}));
  // An empty target that was given stays an empty text, which is different from no target.
  EXPECT_EQ(r.target, std::optional<std::string>(""));
  std::vector<std::string> keys;
  for (const CapabilityHit& hit : r.alternatives) {
    keys.push_back(hit.key);
    EXPECT_EQ(hit.score, 0.0f);
  }
  // The routed capability itself is left out, the second hp_nope is dropped, and "f" falls past
  // the limit of six.
  EXPECT_EQ(keys, (std::vector<std::string>{"hp_nope", "a", "b", "c", "d", "e"}));
  EXPECT_EQ(r.alternatives[0].title, "Nope");  // not in the index: the engine's name
  EXPECT_EQ(r.alternatives[0].topic, "");
  EXPECT_EQ(r.outcome, "AMBIGUOUS");
  EXPECT_FALSE(r.answered);  // never for an ambiguous reading
  EXPECT_EQ(r.message, "choose");
  // The number among the needs is skipped, and the texts keep their order.
  EXPECT_EQ(r.needs, (std::vector<std::string>{"x", "y"}));
}

TEST(RouteAnswer, RoutedEdgeCases) {
  // std::get throws if the answer was not routed, so every case here also checks that it was. The
  // default search text does not parse, on purpose.
  const auto route = [](const std::string& answer, const std::string& search = "not json") {
    return std::get<Routed>(route_answer(parse(answer), search, [] { return std::vector<CapabilityHit>(); }));
  };
  // The request's inputs win even when empty; without a request object the answer's own.
  EXPECT_TRUE(route(R"({"capability":"k","inputs":{"a":1},"request":{"inputs":{}}})").read_values.empty());
  // The request is an array and not an object, so it is passed over and the answer's own inputs
  // are read.
  EXPECT_EQ(route(R"({"capability":"k","inputs":{"a":1},"request":[]})").read_values.size(), 1u);
  // A key outside the search, and an unparsable search, give score 0.
  EXPECT_EQ(route(R"({"capability":"k"})", R"([{"key":"other","score":3}])").hit.score, 0.0f);
  EXPECT_EQ(route(R"({"capability":"k"})").hit.score, 0.0f);
  // A key the index does not list: the engine's name (or the key) and no topic.
  const Routed named = route(R"({"capability":"k","name":"Engine"})");
  EXPECT_EQ(named.hit.title, "Engine");
  EXPECT_EQ(named.hit.topic, "");
  EXPECT_EQ(named.hit.model_display, "Human Physiology");
  // An empty name counts as no name, so the title is the key.
  EXPECT_EQ(route(R"({"capability":"k","name":""})").hit.title, "k");
  // A null answer is no answer; a solved one starts the computation.
  EXPECT_FALSE(route(R"({"capability":"k","outcome":"SOLVED","answer":null})").answered);
  // An empty object is an answer, unlike null.
  EXPECT_TRUE(route(R"({"capability":"k","outcome":"SOLVED","answer":{}})").answered);
  // Needs that are not a list are ignored, and a target outside the request is not read.
  const Routed bare = route(R"({"capability":"k","needs":"x","target":"y"})");
  EXPECT_TRUE(bare.needs.empty());
  EXPECT_FALSE(bare.target);
  EXPECT_TRUE(bare.outcome.empty());
  EXPECT_TRUE(bare.message.empty());
}

TEST(ReadValue, SplitsANumberFromItsUnit) {
  struct Case {
    const char* text;
    const char* value;
    const char* unit;
  };
  // A split needs a complete number followed by a blank. "2e mmHg" has an exponent without digits,
  // "5mmHg" has no blank and "." has no digit, so each stays whole as the value with an empty
  // unit. Blanks at both ends are dropped first, and only the blank after the number splits, so
  // "37 degC body" keeps "degC body" as its unit.
  const Case cases[] = {
      {"0.21", "0.21", ""},
      {"760 mmHg", "760", "mmHg"},
      {" -1.5e-3  mmol/L ", "-1.5e-3", "mmol/L"},
      {"2e mmHg", "2e mmHg", ""},
      {"5mmHg", "5mmHg", ""},
      {"+", "+", ""},
      {"abc", "abc", ""},
      {"+.5 L", "+.5", "L"},
      {". L", ". L", ""},
      {"1E+2 Pa", "1E+2", "Pa"},
      {"3e-x kg", "3e-x kg", ""},
      {"7 ", "7", ""},
      {"37 degC body", "37", "degC body"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ReadValue v = read_value("x", JsonValue::string(c.text));
    EXPECT_EQ(v.value, c.value);
    EXPECT_EQ(v.unit, c.unit);
  }
}

}  // namespace
}  // namespace qelmor
