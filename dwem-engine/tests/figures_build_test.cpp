// The figure builder's entry: reading a figure request, the last-solve cell
// and its cache key, the fixed order of figure kinds with its fallbacks, the
// choice bars, the 250 ms stop and a small budget, and documents that never
// hold a non-finite number.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "figures/build.h"
#include "figures/last_solve.h"
#include "figures_support.h"

namespace dwem {
namespace {

using testing::figures_model;
using testing::lab;
using testing::reset_lab;

// Takes the parsed value without a check of its own, so the text handed in has to be valid JSON;
// unreadable requests are given to figures_json as raw text instead.
JsonValue json(std::string_view text) { return parse_json(text).value(); }

TEST(FigureRequestReading, BudgetMsAndInputs) {
  // The count is held to 1..400: 0 is raised to 1 and 401 lowered to 400. A real such as 1e3 is
  // dropped even though its value is whole, as are negatives, quoted numbers and
  // 18446744073709551616, which is one more than 64 bits hold.
  struct Case {
    const char* budget;
    std::optional<std::uint64_t> read;
  } budgets[] = {{"0", 1}, {"1", 1}, {"401", 400}, {"1e3", std::nullopt}, {"-5", std::nullopt},
                 {"2.5", std::nullopt}, {"\"7\"", std::nullopt}, {"18446744073709551616", std::nullopt}, {"250", 250}};
  for (const Case& c : budgets) {
    EXPECT_EQ(read_figure_request(json(std::string("{\"budget\": ") + c.budget + "}")).budget, c.read) << c.budget;
  }
  EXPECT_EQ(read_figure_request(json("{\"ms\": 250}")).ms, 250.0);
  // Only a positive finite number sets a time. 1e999 is beyond the largest double, so it counts as
  // no time given, just like zero, a negative or a quoted number.
  for (const char* ms : {"0", "-5", "\"3\"", "1e999"}) {
    EXPECT_EQ(read_figure_request(json(std::string("{\"ms\": ") + ms + "}")).ms, std::nullopt) << ms;
  }
  // Inputs may also come as a list of pairs. A malformed entry keeps its place instead of being
  // skipped: a lone name gets a null value, a name that is not text becomes empty with its value
  // kept, and a bare 5 becomes an empty name with null.
  const FigureRequest pairs =
      read_figure_request(json(R"({"key": "k", "target": 3, "inputs": [["FiO2", 0.21], ["x"], [7, 1], 5]})"));
  EXPECT_EQ(pairs.key, "k");
  EXPECT_EQ(pairs.target, std::nullopt);
  ASSERT_EQ(pairs.inputs.size(), 4u);
  EXPECT_EQ(pairs.inputs[0], (std::pair<std::string, InputValue>{"FiO2", InputValue::real(0.21)}));
  EXPECT_EQ(pairs.inputs[1], (std::pair<std::string, InputValue>{"x", InputValue::null()}));
  EXPECT_EQ(pairs.inputs[2], (std::pair<std::string, InputValue>{"", InputValue::integer(1)}));
  EXPECT_EQ(pairs.inputs[3], (std::pair<std::string, InputValue>{"", InputValue::null()}));
  // Seventy inputs, named 0 to 69, of which the first 64 are read; the last one kept is therefore
  // named 63.
  std::string many = "{\"inputs\": {";
  for (int i = 0; i < 70; ++i) many += (i ? ",\"" : "\"") + std::to_string(i) + "\": " + std::to_string(i);
  const FigureRequest first64 = read_figure_request(json(many + "}}"));
  ASSERT_EQ(first64.inputs.size(), 64u);
  EXPECT_EQ(first64.inputs.back().first, "63");
  // A request that is valid JSON but no object reads as an empty request, not as an error.
  EXPECT_EQ(read_figure_request(json("[1, 2]")).inputs.size(), 0u);
}

TEST(FigureCacheKey, KeepsTheRequestAsItStands) {
  // The key text is a list in the fixed order key, inputs, target, wherever these stand in the
  // request. Other members, such as x, are left out, and the values keep their spelling: 1.0 stays
  // 1.0 and the quoted 2 stays text.
  EXPECT_EQ(figure_cache_key(json(R"({"target": "y", "inputs": {"a": 1.0, "b": "2"}, "key": "k", "x": 1})")),
            R"(["k",{"a":1.0,"b":"2"},"y"])");
  // The order of the inputs is part of the key, so the same inputs in another order count as
  // another request.
  EXPECT_NE(figure_cache_key(json(R"({"key": "k", "inputs": {"a": 1, "b": 2}})")),
            figure_cache_key(json(R"({"key": "k", "inputs": {"b": 2, "a": 1}})")));
  // A missing member is written as null, so leaving the target out and giving it as null lead to
  // the same key.
  EXPECT_EQ(figure_cache_key(json(R"({"key": "k"})")), figure_cache_key(json(R"({"key": "k", "target": null})")));
  EXPECT_NE(figure_cache_key(json(R"({"inputs": {"a": 1.0}})")), figure_cache_key(json(R"({"inputs": {"a": 1}})")));
  EXPECT_EQ(figure_cache_key(json("[]")), "[null,null,null]");
}

// The order P, R, n matters here: the key texts written out by hand in the next test must match it
// character for character.
constexpr std::string_view kFlow = R"({"key": "fg_flow", "inputs": {"P": "100 Pa", "R": 4, "n": 2}})";

TEST(LastSolveCell, HoldsOnlyTheLatestSolvedResultOfItsThread) {
  const JsonValue request = json(kFlow);
  // Only the outcome is set, as nothing but the outcome decides here whether the cell keeps a
  // result.
  SolveResult solved;
  solved.outcome = Outcome::Solved;
  remember_last_solve(figures_model(), request, solved, 150);
  ASSERT_TRUE(lookup_last_solve(figures_model(), request));
  EXPECT_EQ(lookup_last_solve(figures_model(), request)->work, 150u);
  const JsonValue reordered = json(R"({"key": "fg_flow", "inputs": {"R": 4, "P": "100 Pa", "n": 2}})");
  EXPECT_FALSE(lookup_last_solve(figures_model(), reordered));
  // The cell belongs to one thread, so another thread finds nothing under the same model and
  // request. The join comes before the next step because the lambda borrows the request by
  // reference.
  std::thread([&] { EXPECT_FALSE(lookup_last_solve(figures_model(), request)); }).join();
  SolveResult needs;
  needs.outcome = Outcome::NeedsInput;
  // Remembering an unsolved result does not leave the earlier solved one in place: it empties the
  // cell, so a stale answer cannot be found after a failed solve.
  remember_last_solve(figures_model(), request, needs, 150);
  EXPECT_FALSE(lookup_last_solve(figures_model(), request));
  // Filed under a key text written by the caller, as the answer pipeline writes it.
  file_last_solve(figures_model(), R"(["fg_flow",{"P":"100 Pa","R":4,"n":2},null])", solved, 7);
  ASSERT_TRUE(lookup_last_solve(figures_model(), request));
  EXPECT_EQ(lookup_last_solve(figures_model(), request)->work, 7u);
  file_last_solve(figures_model(), R"(["fg_flow",{"P":"100 Pa","R":4,"n":2},null])", needs, 7);
  EXPECT_FALSE(lookup_last_solve(figures_model(), request));
}

// Runs the whole path from request text to JSON list and reads the figures back. The caption
// member of the JSON lands in the fourth field of Figure, which the tests read as desc. With the
// default lab clock, time moves only as the lab sets it, so the 250 ms stop falls at the same
// solve on each run.
std::vector<Figure> build_flow(std::string_view request_text, const FigureClock& clock = testing::lab_clock()) {
  const JsonValue list = json(figures_json(figures_model(), request_text, clock));
  std::vector<Figure> figures;
  for (const JsonValue& f : list.items()) {
    EXPECT_EQ(f.members()[0].first, "slug");
    EXPECT_EQ(f.members()[3].first, "caption");
    figures.push_back({f.find("slug")->as_string(), f.find("title")->as_string(), f.find("svg")->as_string(),
                       f.find("caption")->as_string()});
  }
  return figures;
}

// Keeps the order of the build, so comparing the list checks both which figures were drawn and
// which came first.
std::vector<std::string> titles(const std::vector<Figure>& figures) {
  std::vector<std::string> out;
  for (const Figure& f : figures) out.push_back(f.title);
  return out;
}

// A solved result refers to its model's texts, so it is found only on the
// model it was solved on: not on a copy (another model), not on a model left
// behind by a move, and not on a model loaded after the first was freed,
// whose figures solve for themselves.
TEST(LastSolveCell, ASolveIsFoundOnlyOnItsOwnModel) {
  reset_lab(150);
  // The cell outlives a single test on the same thread, so a result left by an earlier test has to
  // go first.
  clear_last_solve();
  const JsonValue request = json(kFlow);
  // Held by pointer so that the model can be freed in the middle of the test.
  auto first = std::make_unique<ModelData>(figures_model());
  // Solved on this very model, since the result refers to texts that the model owns.
  remember_last_solve(*first, request, solve_capability(*first, "fg_flow", testing::flow_inputs(), std::nullopt), 150);
  ASSERT_TRUE(lookup_last_solve(*first, request));
  EXPECT_FALSE(lookup_last_solve(figures_model(), request));
  const ModelData copy = *first;
  EXPECT_FALSE(lookup_last_solve(copy, request));
  // A move carries the solve along; the model left behind has none, also
  // when it is moved into again and out once more.
  ModelData moved = std::move(*first);
  EXPECT_TRUE(lookup_last_solve(moved, request));
  EXPECT_FALSE(lookup_last_solve(*first, request));
  *first = std::move(moved);
  EXPECT_TRUE(lookup_last_solve(*first, request));
  EXPECT_FALSE(lookup_last_solve(moved, request));

  first.reset();
  // The allocator may place this model at the address just freed, so an address alone could not
  // tell the two apart; the lookup must still find nothing.
  const auto second = std::make_unique<ModelData>(figures_model());
  EXPECT_FALSE(lookup_last_solve(*second, request));
  // Empties the log of solves so that the check below sees only those made by the build itself.
  lab().solved.clear();
  const JsonValue list = json(figures_json(*second, kFlow, testing::lab_clock()));
  EXPECT_EQ(list.items().size(), 2u);
  EXPECT_FALSE(lab().solved.empty());
}

TEST(BuildFigures, SweepsTheBestInputsFirst) {
  reset_lab(150);
  clear_last_solve();
  const std::vector<Figure> figures = build_flow(kFlow);
  // n (2 to 1 and 3) changes F by a third, R and P (0.6 and 1.4 times) by a quarter.
  EXPECT_EQ(titles(figures), (std::vector<std::string>{"Flow as vessels varies", "Flow as resistance varies"}));
  // Stops the test here if a figure is missing, as the lines below index into the list.
  ASSERT_EQ(figures.size(), 2u);
  // The slug is the relation's key with its underscore turned into a hyphen, then a number counted
  // from 1, so the second figure ends in 2.
  EXPECT_EQ(figures[1].slug, "fg-flow-live-2");
  EXPECT_TRUE(figures[0].desc.ends_with(" Your inputs: P = 100 Pa, R = 4, n = 2."));
  EXPECT_NE(figures[0].svg.find("<path class=\"dwemp-c2\""), std::string::npos);  // G is plotted beside F
  // F and G share the axis, so its label is the neutral Value with their common unit rather than
  // the name of either.
  EXPECT_NE(figures[0].svg.find(">Value (Pa)</text>"), std::string::npos);
}

TEST(BuildFigures, AnEarlierSolvedResultSavesTheCalibratingSolve) {
  reset_lab(150);
  const JsonValue request = json(kFlow);
  // Solved from the inputs as the request reader returns them, so the remembered result is the one
  // the build would have computed for itself.
  const SolveResult result =
      solve_capability(figures_model(), "fg_flow", read_figure_request(request).inputs, std::nullopt);
  remember_last_solve(figures_model(), request, result, 150);
  lab().solved.clear();
  const std::vector<Figure> cached = build_flow(kFlow);
  const std::size_t with_cache = lab().solved.size();
  // Without this the second build could use the remembered result too, and the two solve counts
  // would not differ.
  clear_last_solve();
  lab().solved.clear();
  const std::vector<Figure> calibrated = build_flow(kFlow);
  // The remembered result may change only the number of solves, not which figures are drawn.
  EXPECT_EQ(titles(cached), titles(calibrated));
  EXPECT_GT(lab().solved.size(), with_cache);

  SolveResult refused = result;
  refused.outcome = Outcome::InvalidInput;
  remember_last_solve(figures_model(), request, refused, 150);
  EXPECT_EQ(build_flow(kFlow).size(), 2u);  // ignored: solved again
}

// The choice is matched without regard to case or surrounding spaces: " Exercise " selects
// exercise. The caption lists each choice with its value, here 50 at rest and 100 at exercise.
TEST(BuildFigures, ChoiceBarsForEveryChoiceWithTheUsersOneHighlighted) {
  reset_lab(150);
  clear_last_solve();
  const std::vector<Figure> figures =
      build_flow(R"({"key": "fg_flow", "inputs": {"P": "100 Pa", "R": 4, "n": 2, "mode": " Exercise "}})");
  ASSERT_GE(figures.size(), 2u);
  EXPECT_EQ(figures[1].title, "Flow for each choice of breathing state");
  EXPECT_TRUE(figures[1].desc.starts_with("Flow for every choice of mode, every other input as you entered it "
                                          "(highlighted: your choice). rest: 50; exercise: 100."));
  // The closing quote in the search text matters: without it dwemp-b would also match dwemp-b4,
  // the class of the bars that are not highlighted.
  const std::size_t highlighted = figures[1].svg.find("class=\"dwemp-b\"");
  EXPECT_GT(highlighted, figures[1].svg.find("class=\"dwemp-b4\""));  // the second bar, exercise

  // A true or false input is treated as a choice of two, with true listed first.
  const std::vector<Figure> boolean =
      build_flow(R"({"key": "fg_flow", "inputs": {"P": "100 Pa", "R": 4, "n": 2, "on": true}})");
  ASSERT_GE(boolean.size(), 2u);
  EXPECT_EQ(boolean[1].title, "Flow for each choice of valve open");
  EXPECT_NE(boolean[1].desc.find("true: 50; false: 25."), std::string::npos);
}

TEST(BuildFigures, ThreeFiguresBeforeTheFurtherSweepsEndTheBuild) {
  reset_lab(150);
  clear_last_solve();
  // The main sweep, the choice bars and the map's bars make three figures, so
  // the further sweep over the second input is not drawn.
  const std::vector<Figure> figures =
      build_flow(R"({"key": "fg_map", "inputs": {"x": 2, "z": 3, "level": "low"}})");
  EXPECT_EQ(titles(figures), (std::vector<std::string>{"Y value as x varies", "Y value for each choice of level",
                                                       "The computed shares"}));
  EXPECT_EQ(figures[2].desc, "Shares for your inputs: a 2, b 2. Your inputs: x = 2, z = 3, level = low.");
}

TEST(BuildFigures, FallsBackToTheComputedValues) {
  reset_lab(150);
  clear_last_solve();
  // A budget of one solve leaves nothing for sweeps after the calibrating solve.
  const std::vector<Figure> lone = build_flow(R"({"key": "fg_units", "inputs": {"x": 2}, "budget": 0})");
  ASSERT_EQ(lone.size(), 1u);
  EXPECT_EQ(lone[0].title, "The computed first");
  EXPECT_EQ(lone[0].desc, "The answer for your inputs: a (first) = 2. Your inputs: x = 2.");
  // F and G are both in Pa and so form a group of two. The third output of this relation has no
  // unit and is left out of the caption.
  const std::vector<Figure> pair = build_flow(R"({"key": "fg_flow", "inputs": {"P": "100 Pa", "R": 4, "n": 2},
                                                  "budget": 1})");
  ASSERT_EQ(pair.size(), 1u);
  EXPECT_EQ(pair[0].title, "The computed values side by side");
  EXPECT_TRUE(pair[0].desc.starts_with("Every answer of one unit for your inputs: F (flow) = 50; G (half the flow) = 25."));
  EXPECT_NE(pair[0].svg.find(">Value (Pa)</text>"), std::string::npos);
}

TEST(BuildFigures, TheClockStopsSweepsButNotFallbacks) {
  // The calibrating solve alone passes the 250 ms stop, so no sweep may start. The fallback still
  // appears because it draws values already computed and needs no further solve, hence the single
  // entry in the log.
  reset_lab(150, 300000);  // every solve takes 300 ms
  clear_last_solve();
  const std::vector<Figure> figures = build_flow(kFlow);
  EXPECT_EQ(titles(figures), (std::vector<std::string>{"The computed values side by side"}));
  EXPECT_EQ(lab().solved.size(), 1u);
}

TEST(BuildFigures, NothingToDrawForAnUnsolvedOrUnreadableRequest) {
  reset_lab(150);
  clear_last_solve();
  EXPECT_EQ(figures_json(figures_model(), "{not json"), "[]");
  // R and n are missing, so the solve asks for input instead of answering. Each case in this test
  // yields an empty list, never an error text, so a caller can always parse the reply.
  EXPECT_EQ(figures_json(figures_model(), R"({"key": "fg_flow", "inputs": {"P": "100 Pa"}})"), "[]");
  EXPECT_EQ(figures_json(figures_model(), R"({"inputs": {"P": "100 Pa"}})"), "[]");
  EXPECT_EQ(figures_json(figures_model(), R"({"key": "fg_flow", "inputs": {"P": "1 Pa", "R": -1, "n": 2}})"), "[]");
}

TEST(BuildFigures, ASpentBudgetLeavesWholeDocuments) {
  // The costs run from far below the 2000 floor of the base work to far above it, and the budgets
  // from one solve to the full count, so builds are cut short at many different points.
  for (const std::uint64_t cost : {150u, 20000u, 1000000u}) {
    for (const int budget : {1, 3, 9, 20, 400}) {
      // At 7 ms a solve the clock reaches 252 ms after 36 solves, so a budget of 400 is ended by
      // time or work and not by the count.
      reset_lab(cost, 7000);
      clear_last_solve();
      // P divided by R is 1e-600, far below the smallest double, so the drawing code has to cope
      // with values that vanish to zero.
      const std::string request = R"({"key": "fg_flow", "inputs": {"P": "1e-300 Pa", "R": 1e300, "n": 40, "mode": "rest"},)"
                                  R"( "budget": )" + std::to_string(budget) + "}";
      for (const Figure& f : build_flow(request)) {
        EXPECT_TRUE(f.svg.starts_with("<svg ") && f.svg.ends_with("</svg>"));
        // A non-finite coordinate or label would be printed as nan or inf, so neither may occur
        // anywhere in the document.
        EXPECT_EQ(f.svg.find("nan"), std::string::npos);
        EXPECT_EQ(f.svg.find("inf"), std::string::npos);
      }
    }
  }
}

// Fills in the computed outputs alone and leaves the rest at its defaults, which lets a single
// figure function be called directly, without a request or a solve.
FigureContext context_of(ComputedOutputs computed) {
  FigureContext context;
  context.computed = std::move(computed);
  return context;
}

TEST(BuilderFigures, LetterShiftsPairATextInputWithATextOutput) {
  // The number n is passed over and the text out is taken as the partner. Each letter of it lies
  // three places after the one in the input: A to D, t to w, n to q.
  FigureContext context = context_of({{"n", "", "", json("12")}, {"out", "", "", json("\"Dwwdfn dw gdzq\"")}});
  context.declared.push_back(DeclaredInput{});
  context.declared[0].symbol = "msg";
  context.declared[0].type = "text";
  context.request_inputs = {{"msg", InputValue::str("Attack at dawn")}};
  const std::optional<FigureDraft> draft = figure_letter_shifts(context);
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->title, "How far each letter of msg moves");
  EXPECT_EQ(draft->desc, "For each letter of msg and the same position of out: how many places along the alphabet "
                         "(A to Z, wrapping round) it moved.");
  // The label under a bar joins the letter before and after with its case kept, so A to D gives AD
  // and t to w gives tw.
  EXPECT_NE(draft->body.find(">AD</text>"), std::string::npos);
  EXPECT_NE(draft->body.find(">tw</text>"), std::string::npos);
  EXPECT_NE(draft->body.find("text-anchor=\"middle\">3</text>"), std::string::npos);
  // The texts now have 15 characters and 1, against 14 each before, so the positions no longer
  // pair up and no figure is drawn.
  context.request_inputs = {{"msg", InputValue::str("Attack at dawn!")}};
  context.computed[1].value = json("\"D\"");
  EXPECT_FALSE(figure_letter_shifts(context));
}

TEST(BuilderFigures, AnswerBarsChartAMapOfNumbers) {
  // An object of re and im is a complex number, not a map of shares, so it gets no bars even when
  // one value would be enough.
  EXPECT_FALSE(figure_answer_bars(context_of({{"z", "", "", json(R"({"re": 1, "im": 2})")}}), 1));
  const FigureContext mixed = context_of({{"m", "Pa", "shares", json(R"({"a": 1, "b": "x"})")}});
  // The second argument is the least number of values worth charting. The text under b does not
  // count, which leaves one number: too few for 2, enough for 1.
  EXPECT_FALSE(figure_answer_bars(mixed, 2));
  const std::optional<FigureDraft> one = figure_answer_bars(mixed, 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->title, "The computed shares");
  EXPECT_EQ(one->desc, "Shares for your inputs: a 1.");
  // Builds a map of 31 numbers, which is too many bars for one chart, so no figure comes back.
  std::string wide = "{";
  for (int i = 0; i < 31; ++i) wide += (i ? ",\"k" : "\"k") + std::to_string(i) + "\": 1";
  EXPECT_FALSE(figure_answer_bars(context_of({{"w", "", "", json(wide + "}")}}), 1));
}

TEST(BuilderFigures, ValuesSideBySideGroupByUnit) {
  // Three outputs in three units form no group of two, so a minimum of 2 draws nothing. With a
  // minimum of 1 the first output stands alone, and its name also fills the brackets because it
  // has no meaning text.
  const FigureContext three = context_of({{"a", "Pa", "", json("1")}, {"b", "m", "", json("2")}, {"c", "s", "", json("3")}});
  EXPECT_FALSE(figure_values_side_by_side(three, 2));
  ASSERT_TRUE(figure_values_side_by_side(three, 1));
  EXPECT_EQ(figure_values_side_by_side(three, 1)->desc, "The answer for your inputs: a (a) = 1.");
  ComputedOutputs many;
  for (int i = 0; i < 15; ++i) many.push_back({"output_number_" + std::to_string(i), "1", "", json("1.5")});
  // Has the same unit as the numbers but holds text, so it cannot become a bar.
  many.push_back({"text", "1", "", json("\"x\"")});
  const std::optional<FigureDraft> twelve = figure_values_side_by_side(context_of(many), 2);
  ASSERT_TRUE(twelve);
  EXPECT_EQ(twelve->title, "The computed values side by side");
  // Of the fifteen values in one unit the first twelve are drawn, numbers 0 to 11; the rest are
  // missing from the caption as well.
  EXPECT_NE(twelve->desc.find("output_number_11"), std::string::npos);
  EXPECT_EQ(twelve->desc.find("output_number_12"), std::string::npos);
  EXPECT_NE(twelve->body.find(">out...</text>"), std::string::npos);  // 12 chars, then 6 for more than 8 bars
  // The unit 1 marks a plain number, so the axis label carries no unit in brackets, unlike the Pa
  // case.
  EXPECT_NE(twelve->body.find(">Value</text>"), std::string::npos);
}

}  // namespace
}  // namespace dwem
