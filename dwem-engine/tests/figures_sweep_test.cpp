// Sweeps: the coarse-to-fine order, ranges and samples of a varied input, the
// texts that carry a swept value into a re-solve, the candidates a request
// offers, how probing chooses and ranks them, and the sweep figure's texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "figures/build.h"
#include "figures/order.h"
#include "figures/sweep.h"
#include "figures_support.h"

namespace dwem {
namespace {

using testing::figures_model;
using testing::lab;
using testing::reset_lab;

// The second member of each pair is its starting position, so two equal keys left out of position
// order show that the sort was not stable.
TEST(FigureSweep, SortsStablyByInsertionAndByMerging) {
  for (const std::size_t n : {0u, 1u, 7u, 20u, 21u, 64u, 1000u}) {
    std::vector<std::pair<int, std::size_t>> items;
    // 7919 leaves 2 when divided by 13, so the keys run 0, 2, 4 up to 12, then 1, 3 and so on.
    // Keys repeat from the 14th item, so the sizes from 20 up test ties, while 7 items arrive
    // already in order.
    for (std::size_t i = 0; i < n; ++i) items.emplace_back(static_cast<int>((i * 7919) % 13), i);
    stable_sort_by(items, [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < n; ++i) {
      ASSERT_TRUE(items[i - 1].first < items[i].first ||
                  (items[i - 1].first == items[i].first && items[i - 1].second < items[i].second))
          << n << " at " << i;
    }
  }
}

// The two ends come first, then the middle, then the middles of what remains, so a sweep cut short
// after a few values still spans the whole range. For 5 that is 0 and 4, then 2, then 1 and 3.
TEST(FigureSweep, BisectionOrderGoesCoarseToFine) {
  using V = std::vector<std::uint64_t>;
  EXPECT_EQ(bisection_order(0), V{});
  EXPECT_EQ(bisection_order(1), (V{0}));
  EXPECT_EQ(bisection_order(2), (V{0, 1}));
  EXPECT_EQ(bisection_order(3), (V{0, 2, 1}));
  EXPECT_EQ(bisection_order(5), (V{0, 4, 2, 1, 3}));
  EXPECT_EQ(bisection_order(9), (V{0, 8, 4, 2, 6, 1, 3, 5, 7}));
}

// Sets just the fields the tests below share. A test that needs bounds, a step, a unit or a place
// within a text adds them to the returned copy.
SweepCandidate candidate(double value, bool integer = false) {
  SweepCandidate c;
  c.symbol = "x";
  c.label = "flow rate";
  c.value = value;
  c.integer = integer;
  return c;
}

TEST(FigureSweep, RangesAndValuesOfACandidate) {
  using V = std::vector<double>;
  struct Case {
    const char* what;
    SweepCandidate c;
    std::uint64_t n;
    V values;
  };
  std::vector<Case> cases;
  // A plain value spans three quarters of itself to each side, so 2.0 gives 0.5 to 3.5, and five
  // even values are 0.75 apart and include 2.0.
  cases.push_back({"plain 2.0, n 5", candidate(2.0), 5, {0.5, 1.25, 2.0, 2.75, 3.5}});
  // Four even values, 0.5, 1.5, 2.5 and 3.5, miss the user's 2.0, so it is put in as a fifth. The
  // count asked for can thus be exceeded by one.
  cases.push_back({"plain 2.0, n 4", candidate(2.0), 4, {0.5, 1.5, 2.0, 2.5, 3.5}});
  cases.push_back({"plain -4", candidate(-4), 2, {-7, -4, -1}});
  // Three quarters of zero would be an empty range, so zero gets -1 to 1 instead, and the next
  // case has its lower half cut off by the minimum.
  cases.push_back({"plain 0", candidate(0), 3, {-1, 0, 1}});
  SweepCandidate zero_min = candidate(0);
  zero_min.min = 0.0;
  cases.push_back({"plain 0, min 0", zero_min, 3, {0, 0.5, 1}});
  SweepCandidate three = candidate(3, true);
  three.min = 1.0;
  // The 41 values asked for are a ceiling here: just seven whole numbers fit in the range from 1
  // to 7, and none is repeated.
  cases.push_back({"integer 3, min 1", three, 41, {1, 2, 3, 4, 5, 6, 7}});
  cases.push_back({"integer 25", candidate(25, true), 9, {5, 10, 15, 20, 25, 30, 35, 40, 45}});
  SweepCandidate ten = candidate(10, true);
  ten.max = 10.0;
  cases.push_back({"integer 10, max 10", ten, 5, {-10, -5, 0, 5, 10}});
  // With decades set the range reaches a factor of ten to each side and the spacing is by ratio,
  // so 0.02 sits in the middle of 0.002 and 0.2.
  SweepCandidate decade = candidate(0.02);
  decade.decades = true;
  cases.push_back({"decades 0.02", decade, 3, {0.002, 0.02, 0.2}});
  SweepCandidate stepped = candidate(1);
  stepped.step = 0.5;
  stepped.min = 0.0;
  stepped.max = 2.0;
  // A step together with both bounds walks the whole of 0 to 2, not the 0.25 to 1.75 that a plain
  // 1 would get, and five steps fit although 41 were asked for.
  cases.push_back({"step 0.5", stepped, 41, {0, 0.5, 1, 1.5, 2}});
  SweepCandidate pinned = candidate(5);
  pinned.min = 5.0;
  pinned.max = 5.0;
  // Equal bounds would leave a range of no width, so the upper end moves to 6, past the stated
  // maximum.
  cases.push_back({"min = max = 5", pinned, 2, {5, 6}});
  SweepCandidate listed = candidate(3);
  // A given list replaces the range. The NaN is dropped, the candidate's own 3 is added, and the
  // values come back in ascending order.
  listed.listed = V{4, NAN, 1};
  cases.push_back({"listed without the value", listed, 9, {1, 3, 4}});
  for (const Case& c : cases) {
    const V values = sweep_values(c.c, c.n);
    ASSERT_EQ(values.size(), c.values.size()) << c.what;
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], c.values[i], 1e-15) << c.what;
  }
  EXPECT_EQ(sweep_range(pinned), (std::pair<double, double>{5, 6}));
}

TEST(FigureSweep, CarriesTheSweptValueAsText) {
  const NamedInputs inputs = {{"A", InputValue::str("1 2; 3 4")}, {"n", InputValue::integer(2)},
                              {"P", InputValue::str("7.5 mmHg")}, {"t", InputValue::str("dose 250 mg")}};
  SweepCandidate m = candidate(4);
  m.symbol = "A";
  m.element = true;
  m.index = 3;
  m.columns = 2;
  m.element_values = {1, 2, 3, 4};
  // The whole matrix is written anew from element_values, not patched in the typed text, which is
  // why the untouched 1 becomes 1.0. Index 3 with two columns is the last entry of the second row.
  EXPECT_EQ(std::get<std::string>(inputs_with_swept_value(inputs, m, 9)[0].second.v), "1.0 2.0; 3.0 9.0");
  // Without a column count the entries are written as a vector, separated by commas.
  m.columns.reset();
  EXPECT_EQ(std::get<std::string>(inputs_with_swept_value(inputs, m, 9)[0].second.v), "1.0, 2.0, 3.0, 9.0");
  SweepCandidate n = candidate(2, true);
  n.symbol = "n";
  // An integer input must be given a whole number, so the swept value is rounded, with halves
  // going away from zero: 2.5 becomes 3 and -2.5 becomes -3.
  EXPECT_EQ(std::get<std::string>(inputs_with_swept_value(inputs, n, 2.5)[1].second.v), "3");
  EXPECT_EQ(std::get<std::string>(inputs_with_swept_value(inputs, n, -2.5)[1].second.v), "-3");
  SweepCandidate p = candidate(7.5);
  p.symbol = "P";
  p.written_unit = "mmHg";
  // The unit the user typed goes back behind the number, so the new value is read in mmHg like the
  // old one.
  EXPECT_EQ(std::get<std::string>(inputs_with_swept_value(inputs, p, 8)[2].second.v), "8.0 mmHg");
  SweepCandidate t = candidate(250, true);
  t.symbol = "t";
  t.text = "dose 250 mg";
  // The span is counted in characters from zero and its end is exclusive: 5 to 8 covers the three
  // digits of 250. Everything around it is kept, and 125.5 is rounded since the number is an
  // integer.
  t.span = {5, 8};
  const NamedInputs swept = inputs_with_swept_value(inputs, t, 125.5);
  EXPECT_EQ(std::get<std::string>(swept[3].second.v), "dose 126 mg");
  EXPECT_EQ(swept[1].second, inputs[1].second);  // the others are copies
}

TEST(FigureSweep, NamesAndLabelsOfAVariedInput) {
  SweepCandidate m = candidate(1);
  m.symbol = "A";
  m.element = true;
  m.index = 5;
  m.columns = 3;
  // Index 5 counts from zero along the rows. With three columns it falls in the second row and
  // third column, and the name counts both from one.
  EXPECT_EQ(swept_input_name(m), "A[2,3]");
  m.columns.reset();
  m.index = 0;
  m.symbol = "v";
  EXPECT_EQ(swept_input_name(m), "v[1]");
  SweepCandidate t = candidate(1);
  t.text = "x";
  t.symbol = "dose";
  EXPECT_EQ(swept_input_name(t), "the number in dose");
  SweepCandidate f = candidate(1);
  f.unit = "L/min";
  EXPECT_EQ(swept_input_label(f), "Flow rate (L/min)");
  // A unit of 1 means a plain number, so the label shows no brackets.
  f.unit = "1";
  EXPECT_EQ(swept_input_label(f), "Flow rate");
  // A long label of a vector or matrix entry keeps which entry it is, cut to what the x axis holds.
  SweepCandidate e = candidate(1);
  e.element = true;
  e.unit = "mmHg";
  const std::string long_name = "Partial pressures of the gases dissolved in arterial blood";
  // The name gives way while the entry and the unit stay whole. The first two labels are 44
  // characters before the unit; the longer row and column tail leaves less room for the name, and
  // the space left at its cut is trimmed, giving 43.
  for (const auto& [tail, x_label] : {
           std::pair<std::string, std::string>{", entry 2", "Partial pressures of the gases d..., entry 2 (mmHg)"},
           {", entry 3", "Partial pressures of the gases d..., entry 3 (mmHg)"},
           {", row 1 column 2", "Partial pressures of the..., row 1 column 2 (mmHg)"},
       }) {
    e.label = long_name + tail;
    EXPECT_EQ(swept_input_label(e), x_label);
  }
  e.label = "Tidal volumes, entry 2";
  EXPECT_EQ(swept_input_label(e), "Tidal volumes, entry 2 (mmHg)");
}

FigureContext flow_context(NamedInputs inputs) {
  // The lab is shared by all tests, so it is reset here before anything is solved. The solve below
  // is itself logged, so a test that checks the log must clear it after calling this.
  reset_lab(150);
  const SolveResult first = solve_capability(figures_model(), "fg_flow", inputs, std::nullopt);
  return figure_context(figures_model(), "fg_flow", inputs, first);
}

TEST(FigureCandidates, ComeFromNumbersIntegersAndNumbersInTexts) {
  const FigureContext context = flow_context({{"P", InputValue::str("40 Pa")}, {"R", InputValue::real(4.0)},
                                              {"n", InputValue::integer(3)}, {"mode", InputValue::str("rest")},
                                              {"note", InputValue::str("7 of 9 and 11, 12.5 h, 1234567")}});
  const std::vector<SweepCandidate> list = gather_sweep_candidates(context);
  // P, R and n give one each, mode holds no number, and the note adds just its 7 and its 9.
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].symbol, "P");
  EXPECT_EQ(list[0].written_unit, "Pa");
  EXPECT_EQ(list[0].unit, "Pa");
  EXPECT_EQ(list[0].label, "driving pressure");
  EXPECT_EQ(list[1].unit, "");  // a plain number of kind "number"
  EXPECT_TRUE(list[2].integer);
  EXPECT_EQ(list[2].min, 1.0);
  // Two numbers can come from one text, so the label tells which number is meant and quotes the
  // text, shortened.
  EXPECT_EQ(list[3].label, "the number 7 in note (7 of 9 and 11, 12.5 h...)");
  EXPECT_EQ(list[4].value, 9);
  // In the note the digit 9 stands at position 5, and the span ends just after it.
  EXPECT_EQ(list[4].span, (std::pair<std::uint64_t, std::uint64_t>{5, 6}));

  const FigureContext decimal = flow_context({{"P", InputValue::str("40")}, {"R", InputValue::str("4 Pa")},
                                              {"n", InputValue::str("2.5")},
                                              {"note", InputValue::str("dose 250 mg every 12.5 h")}});
  const std::vector<SweepCandidate> second = gather_sweep_candidates(decimal);
  ASSERT_EQ(second.size(), 3u);  // an integer written 2.5 gives none
  EXPECT_EQ(second[0].unit, "Pa");  // no unit typed: the kind's
  EXPECT_EQ(second[1].written_unit, "Pa");
  // Of the two numbers in the note, 250 is taken and the decimal 12.5 is not.
  EXPECT_EQ(second[2].value, 250);
}

// The values of an input the procedure received, solve by solve.
std::vector<double> solved_values(std::string_view symbol) {
  std::vector<double> values;
  // An input missing from a solve is recorded as NaN, which equals nothing, so a comparison with
  // expected values fails instead of passing by chance.
  for (const InputMap& inputs : lab().solved) values.push_back(testing::lab_number(inputs, symbol, NAN));
  return values;
}

TEST(FigureCandidates, ProbesAroundTheValueAndRanksByReaction) {
  const FigureContext context = flow_context({{"P", InputValue::str("40 Pa")}, {"R", InputValue::integer(4)},
                                              {"n", InputValue::integer(3)}});
  BudgetState budget;
  budget.clock = testing::lab_clock();
  budget.start = lab().now;
  budget.model = &figures_model();
  budget.key = "fg_flow";
  budget.base_work = 2000;
  // Drops the first solve made by flow_context, so that the log holds probes alone.
  lab().solved.clear();
  const std::vector<SweepCandidate> ranked = search_sweep_candidates(context, budget);
  // Each candidate stops at its first set that changes the answer: 0.6 and 1.4 times
  // P and R, then n - 1 and n + 1 (d = round(0.4 * 3) = 1).
  EXPECT_EQ(solved_values("P"), (std::vector<double>{24, 56, 40, 40, 40, 40}));
  EXPECT_EQ(solved_values("n"), (std::vector<double>{3, 3, 3, 3, 2, 4}));
  // F = P n / R: P and R change F by up to 0.25 relatively, n by 0.2; equal scores keep their order.
  ASSERT_EQ(ranked.size(), 3u);
  // F starts at 30. P = 24 gives 18, and 12 / (30 + 18) is 0.25; n = 2 gives 20, and 10 / (30 +
  // 20) is 0.2, so n comes last.
  EXPECT_EQ(ranked[2].symbol, "n");
  // C equals n and stays put while P moves, so it is not among the outputs to plot for P.
  EXPECT_EQ(ranked[0].plotted, (std::vector<OutputSelector>{{"F", std::nullopt}, {"G", std::nullopt}}));
}

TEST(FigureCandidates, FewSolvesLeftKeepOneCandidateUnprobed) {
  const FigureContext context = flow_context({{"P", InputValue::str("2.0 Pa")}, {"R", InputValue::integer(4)}});
  BudgetState budget;
  budget.clock = testing::lab_clock();
  budget.start = lab().now;
  budget.model = &figures_model();
  budget.key = "fg_flow";
  budget.max_solves = 5;
  const std::vector<SweepCandidate> list = search_sweep_candidates(context, budget);
  ASSERT_EQ(list.size(), 1u);
  // The values are 0.7 and 1.3 times 2.0, left on the candidate for the sweep to use.
  EXPECT_EQ(list[0].listed, (std::vector<double>{1.4, 2.6}));

  const FigureContext integer = flow_context({{"n", InputValue::integer(40)}, {"P", InputValue::integer(1)}});
  budget.max_solves = 2;
  const std::vector<SweepCandidate> halves = search_sweep_candidates(integer, budget);
  ASSERT_EQ(halves.size(), 1u);
  // These are fractions of 40 in order of importance, not of size: a half, a quarter, three
  // quarters, then eighths and finer. 40 / 16 = 2.5 is rounded to 3 and 40 / 32 = 1.25 to 1.
  EXPECT_EQ(halves[0].listed, (std::vector<double>{20, 10, 30, 5, 15, 3, 35, 1}));
  EXPECT_TRUE(halves[0].decades);
}

TEST(FigureSweepFigure, DrawsTheCurveAndDescribesIt) {
  const FigureContext context = flow_context({{"P", InputValue::str("100 Pa")}, {"R", InputValue::integer(4)},
                                              {"n", InputValue::integer(2)}});
  BudgetState budget;
  budget.clock = testing::lab_clock();
  budget.start = lab().now;
  budget.model = &figures_model();
  budget.key = "fg_flow";
  budget.base_work = 2000;
  SweepCandidate p = gather_sweep_candidates(context)[0];
  // Gathering alone does not choose outputs, so a test that skips the probing search has to name
  // the ones to plot.
  p.plotted = {{"F", std::nullopt}};
  const std::optional<FigureDraft> draft = figure_sweep(budget, context, p, 4);
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->title, "Flow as driving pressure varies");
  // The grid is 25, 75, 125 and 175, and the user's 100 makes the fifth solution. F there is 100 *
  // 2 / 4 = 50.
  EXPECT_EQ(draft->desc, "Flow as P runs from 25 to 175 Pa, every other input as you entered it (5 solutions). "
                         "Marked: your P = 100 Pa gives F = 50.");
  EXPECT_EQ(budget.solves, 4u);  // 0.5, 3.5, 1.5 and 2.5 of the range; the user's value costs nothing
  // The readout gives G as well, although F alone is plotted.
  EXPECT_NE(draft->body.find("<text class=\"dwemp-mt\" x=\"96\" y=\"20\">F = 50 Pa;  G = 25 Pa</text>"),
            std::string::npos);
}

TEST(FigureSweepFigure, CountsGapsAndCostlyValues) {
  // R from 1 to 7: R <= 0 is refused, so a symmetric sweep from -4 to 12 has gaps below 0.
  const FigureContext context = flow_context({{"P", InputValue::str("100 Pa")}, {"R", InputValue::integer(4)},
                                              {"n", InputValue::integer(2)}});
  BudgetState budget;
  budget.clock = testing::lab_clock();
  budget.start = lab().now;
  budget.model = &figures_model();
  budget.key = "fg_flow";
  budget.base_work = 2000;
  SweepCandidate r = gather_sweep_candidates(context)[1];
  r.plotted = {{"F", std::nullopt}};
  // Nine values from -4 to 12 are 2 apart, so -4, -2 and 0 are refused by the procedure and the
  // answers begin at 2.
  r.symmetric = true;
  const std::optional<FigureDraft> draft = figure_sweep(budget, context, r, 9);
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->desc.find("left out"), std::string::npos);  // gaps below the admissible stretch are dropped

  SweepCandidate flat = gather_sweep_candidates(context)[1];
  flat.plotted = {{"C", std::nullopt}};  // C does not depend on R
  // A curve that stays level says nothing about R, so no figure is made.
  EXPECT_FALSE(figure_sweep(budget, context, flat, 9));
}

struct ClassSweep {
  FigureContext context;
  BudgetState budget;
};

// A sweep of fg_class at x = 2 (k = 5), with a budget of max_solves.
ClassSweep class_sweep(std::uint64_t max_solves = 400) {
  ClassSweep s;
  const NamedInputs inputs = {{"x", InputValue::real(2.0)}, {"k", InputValue::integer(5)}};
  // This solve runs under the lab's present settings, so x = 2 must be answerable when class_sweep
  // is called. Tests set admit_lo and admit_hi around 2 beforehand, and make values costly
  // afterwards.
  const SolveResult first = solve_capability(figures_model(), "fg_class", inputs, std::nullopt);
  s.context = figure_context(figures_model(), "fg_class", inputs, first);
  s.budget.clock = testing::lab_clock();
  s.budget.start = lab().now;
  s.budget.model = &figures_model();
  s.budget.key = "fg_class";
  s.budget.base_work = 2000;
  s.budget.max_solves = max_solves;
  lab().solved.clear();
  return s;
}

TEST(FigureSweepFigure, WalksWholeStepsWithinTheBounds) {
  reset_lab(150);
  ClassSweep s = class_sweep();
  SweepCandidate k = gather_sweep_candidates(s.context)[1];
  ASSERT_EQ(k.symbol, "k");
  // A walk goes outwards from the user's 5 one whole step at a time, taking the lower side first,
  // and ends at the bounds, here after four solves although 10 values were asked for.
  k.walk = true;
  k.min = 3.0;
  k.max = 7.0;
  k.plotted = {{"y", std::nullopt}};
  const std::optional<FigureDraft> bounded = figure_sweep(s.budget, s.context, k, 10);
  EXPECT_EQ(solved_values("k"), (std::vector<double>{4, 6, 3, 7}));
  ASSERT_TRUE(bounded);
  EXPECT_NE(bounded->desc.find("(5 solutions)"), std::string::npos);

  lab().solved.clear();
  k.min.reset();
  k.max.reset();
  const std::optional<FigureDraft> free = figure_sweep(s.budget, s.context, k, 10);
  ASSERT_TRUE(free);
  // Without bounds the walk takes 8 steps down and 7 up, from 5 - 8 = -3 to 5 + 7 = 12, so the 10
  // passed in does not limit it.
  EXPECT_EQ(lab().solved.size(), 15u);  // with the user's own value, 16 answers
  EXPECT_NE(free->desc.find("as k runs from -3 to 12,"), std::string::npos);
}

TEST(FigureSweepFigure, ASecondPassZoomsInWhereAnswersExist) {
  reset_lab(150);
  lab().admit_lo = 1.6;
  lab().admit_hi = 2.1;
  // Nine grid values 0.5, 0.875, ..., 3.5: only 1.625 and 2.0 (the user's) have answers.
  ClassSweep s = class_sweep(38);  // 30 solves left after the first pass
  s.budget.base_work = 100000;     // so that the count alone limits
  SweepCandidate x = gather_sweep_candidates(s.context)[0];
  x.plotted = {{"y", std::nullopt}};
  const std::optional<FigureDraft> draft = figure_sweep(s.budget, s.context, x, 9);
  // 8 solves in the first pass, then 14 values evenly between 1.25 and 2.375 (q = 15), of
  // which 1.625 and 2.0 are samples already.
  const std::vector<double> xs = solved_values("x");
  ASSERT_EQ(xs.size(), 8u + 12u);
  // The zoom reaches from the refused neighbour below to the refused neighbour above, and its
  // first new value lies one fifteenth of that width in.
  EXPECT_DOUBLE_EQ(xs[8], 1.25 + 1.125 / 15);
  ASSERT_TRUE(draft);
  // The new values are 0.075 apart, so 1.55 and 2.15 fall outside the admitted 1.6 to 2.1, and the
  // curve ends at the last answers inside it.
  EXPECT_NE(draft->desc.find("as x runs from 1.625 to 2.075,"), std::string::npos);
}

TEST(FigureSweepFigure, ShadesBandsOfACategoricalOutput) {
  reset_lab(150);
  ClassSweep s = class_sweep();
  SweepCandidate x = gather_sweep_candidates(s.context)[0];
  x.plotted = {{"y", std::nullopt}};
  x.band_output = "grade";
  const std::optional<FigureDraft> draft = figure_sweep(s.budget, s.context, x, 9);
  ASSERT_TRUE(draft);
  // The grades are listed as they are met from left to right: low up to 1.625, mid from 2.0 to
  // 2.75, high from 3.125.
  EXPECT_TRUE(draft->desc.ends_with(" Shaded by grade: low, mid, high.")) << draft->desc;
  EXPECT_NE(draft->body.find("<rect class=\"dwemp-s3\""), std::string::npos);

  // Without a curve to draw, the bands alone make the figure, titled after the categories.
  x.plotted.clear();
  const std::optional<FigureDraft> bands = figure_sweep(s.budget, s.context, x, 9);
  ASSERT_TRUE(bands);
  EXPECT_EQ(bands->title, "Grade as x varies");
  EXPECT_EQ(bands->body.find("<path"), std::string::npos);
}

TEST(FigureSweepFigure, CountsValuesThatTakeTooLong) {
  reset_lab(150);
  ClassSweep s = class_sweep();
  SweepCandidate x = gather_sweep_candidates(s.context)[0];
  x.plotted = {{"y", std::nullopt}};
  // Set after class_sweep, so the first solve is unaffected. A costly solve has 10000000 more
  // units of work to count and ends at the work limit, which the figure reports apart from an
  // ordinary refusal.
  lab().costly_lo = 2.6;  // 2.75 of the grid 0.5, 0.875, ..., 3.5
  lab().costly_hi = 2.9;
  const std::optional<FigureDraft> one = figure_sweep(s.budget, s.context, x, 9);
  ASSERT_TRUE(one);
  EXPECT_NE(one->desc.find("(8 solutions). 1 value that would take too long to compute here is left out. Marked"),
            std::string::npos);
  lab().costly_lo = 1.0;  // 1.25, 1.625, 2.375, 2.75 and 3.125; 2.0 is the user's own
  lab().costly_hi = 3.3;
  const std::optional<FigureDraft> four = figure_sweep(s.budget, s.context, x, 9);
  ASSERT_TRUE(four);
  // The user's 2.0 lies in the costly stretch too, but its answer is already in the context and is
  // not solved again, so five values are left out, not six.
  EXPECT_NE(four->desc.find(" 5 values that would take too long to compute here are left out."), std::string::npos);
  lab().work_per_solve = 10000000;
  // Every new solve now runs out of work, and one point does not make a curve.
  EXPECT_FALSE(figure_sweep(s.budget, s.context, x, 9));  // the user's sample alone
}

}  // namespace
}  // namespace dwem
