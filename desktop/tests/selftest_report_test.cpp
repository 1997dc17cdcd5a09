// The self-test's counting and report texts, and its case loop run with
// stand-in cases (the real pipeline is run by the program test).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/abort.h"
#include "data/model_index.h"
#include "selftest/selftest.h"

namespace qelmor {
namespace {

// Builds a case the pipeline answered, so a test can feed the recorder without running the engine.
// The solved flag follows from the outcome text, so "NEEDS_INPUT" can't be paired with a solved
// answer by mistake.
SelftestCase answered(std::string outcome, std::string message = "", std::vector<FigureView> figures = {}) {
  SelftestCase c;
  c.kind = SelftestCase::Kind::Answered;
  // The comparison has to come before the move on the next line, since a moved-from string no
  // longer holds a known text.
  c.answer.solved = outcome == "SOLVED";
  c.answer.outcome = std::move(outcome);
  c.answer.message = std::move(message);
  c.figures = std::move(figures);
  return c;
}

// Whether a figure counts as drawn rests on the bitmap pointer alone. An empty bitmap will do, and
// a null pointer stands for a figure that could not be drawn.
FigureView figure(std::string slug, bool drawn) {
  FigureView f;
  f.slug = std::move(slug);
  if (drawn) f.bitmap = std::make_shared<const FigureBitmap>();
  return f;
}

// For the kinds that carry no answer: the answer and the figures keep their defaults.
SelftestCase of_kind(SelftestCase::Kind kind) {
  SelftestCase c;
  c.kind = kind;
  return c;
}

// Splits the text at newlines and returns the lines beginning with the prefix, in order and
// without their newline. A last line with no newline still counts.
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // For "a\nb" the first pass takes "a" and moves to 2. The second finds no newline, so the end
    // becomes 3, "b" is taken, and moving to 4 ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // Searching backwards from position 0 can match only at the very start, so a prefix further
    // along the line does not count.
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
    at = end + 1;
  }
  return out;
}

TEST(SelftestRecord, EachOutcomeLandsInItsCounterOrList) {
  // The cases below are filled by position, so the field order matters: three lists, then four
  // counters. The ending 1, 2, 1, 0 reads as one solved, two figures, one case with figures, none
  // explained.
  struct Case {
    const char* name;
    SelftestCase result;
    std::vector<std::string> not_answered, crashed, not_drawn;
    std::uint64_t solved, figures, with_figures, explained;
  };
  // The helper takes no explanation, so this case is completed by hand before the table copies it.
  SelftestCase explained = answered("SOLVED");
  explained.answer.explanation = "because";
  const Case cases[] = {
      {"solved without figures", answered("SOLVED"), {}, {}, {}, 1, 0, 0, 0},
      {"solved and explained", explained, {}, {}, {}, 1, 0, 0, 1},
      {"needs input", answered("NEEDS_INPUT", "give MAP"), {"m/k: NEEDS_INPUT give MAP"}, {}, {}, 0, 0, 0, 0},
      {"invalid input", answered("INVALID_INPUT", "X: CO must be positive."),
       {"m/k: INVALID_INPUT X: CO must be positive."}, {}, {}, 0, 0, 0, 0},
      {"not in the data", of_kind(SelftestCase::Kind::NotInData), {"m/k: not in the model's data"}, {}, {}, 0, 0, 0, 0},
      {"crashed", of_kind(SelftestCase::Kind::Crashed), {}, {"m/k"}, {}, 0, 0, 0, 0},
      {"figures drawn", answered("SOLVED", "", {figure("a", true), figure("b", true)}), {}, {}, {}, 1, 2, 1, 0},
      // An undrawn figure still counts as a figure and its case as one with figures.
      {"figure not drawn", answered("SOLVED", "", {figure("a", true), figure("curve", false)}), {}, {}, {"m/k#curve"},
       1, 2, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Recording adds to whatever the row already holds, so each case needs a fresh row for its
    // exact counts to hold.
    SelftestRow row;
    record_selftest_case(row, "m/k", 1.0, c.result);
    EXPECT_EQ(row.not_answered, c.not_answered);
    EXPECT_EQ(row.crashed, c.crashed);
    EXPECT_EQ(row.figures_not_drawn, c.not_drawn);
    EXPECT_EQ(row.solved, c.solved);
    EXPECT_EQ(row.figures, c.figures);
    EXPECT_EQ(row.capabilities_with_figures, c.with_figures);
    EXPECT_EQ(row.explained, c.explained);
  }
}

// Only a strictly longer time replaces the slowest case: 2 gives way to 5 at m/b, the equal 5 at
// m/c changes nothing, and neither does 4.
TEST(SelftestRecord, SlowestIsTheFirstOfTheLongestTimes) {
  SelftestRow row;
  record_selftest_case(row, "m/a", 2.0, answered("SOLVED"));
  record_selftest_case(row, "m/b", 5.0, of_kind(SelftestCase::Kind::Crashed));  // a crash's time counts too
  record_selftest_case(row, "m/c", 5.0, answered("SOLVED"));
  record_selftest_case(row, "m/d", 4.0, answered("SOLVED"));
  EXPECT_EQ(row.slowest_case, "m/b");
  EXPECT_EQ(row.slowest_ms, 5.0);

  SelftestRow zero;
  record_selftest_case(zero, "m/a", 0.0, answered("SOLVED"));
  EXPECT_EQ(zero.slowest_case, "");  // nothing is slower than no time at all
}

TEST(SelftestThreads, ProcessorCountIsCappedAtEightAndZeroMeansTwo) {
  // A count of 0 needs its own answer because std::thread::hardware_concurrency may return 0 when
  // the number is unknown, and a run with no threads would do no cases.
  const std::pair<unsigned, unsigned> cases[] = {{0, 2}, {1, 1}, {2, 2}, {7, 7}, {8, 8}, {16, 8}, {512, 8}};
  for (auto [processors, threads] : cases) EXPECT_EQ(selftest_thread_count(processors), threads) << processors;
}

TEST(SelftestRows, SortIsStableByModelIndex) {
  // Two rows share index 2 and differ only in their label, which is what lets the checks below see
  // whether equal rows kept their order.
  std::vector<SelftestRow> rows(4);
  rows[0].model_index = 2;
  rows[0].slowest_case = "first 2";
  rows[1].model_index = 0;
  rows[2].model_index = 2;
  rows[2].slowest_case = "second 2";
  rows[3].model_index = 1;
  sort_selftest_rows(rows);
  EXPECT_EQ(rows[0].model_index, 0u);
  EXPECT_EQ(rows[1].model_index, 1u);
  EXPECT_EQ(rows[2].slowest_case, "first 2");
  EXPECT_EQ(rows[3].slowest_case, "second 2");
}

TEST(SelftestReport, HeaderAndTableLines) {
  // The version is not an argument, so this expected text must change along with it. The word
  // "models" stays plural even for one.
  EXPECT_EQ(selftest_header("QELMOR Human Physiology", 1), "QELMOR Human Physiology 1.2.0 self-test: 1 models\n");

  SelftestRow row;
  row.capabilities = 96;
  row.solved = 95;
  row.figures = 180;
  row.explained = 0;
  // 812.5 is exact in binary and therefore a true tie. Rounding halves up would print 813 instead.
  row.elapsed_ms = 812.5;  // prints as a whole number, ties to even
  row.not_answered = {"human_physiology/hp_x: NEEDS_INPUT give MAP"};
  row.crashed = {"human_physiology/hp_y"};
  row.figures_not_drawn = {"human_physiology/hp_z#curve"};
  const std::vector<SelftestRow> rows{row};
  // The row itself carries no name, so the name comes from the list passed in. The row's problem
  // lines follow it in a fixed order: not answered, crashed, not drawn.
  EXPECT_EQ(selftest_table(rows, {"human_physiology"}, tally_selftest_rows(rows)),
            "model                       caps  solved  figures  explain        ms\n"
            "human_physiology              96      95      180        0       812\n"
            "  not answered: human_physiology/hp_x: NEEDS_INPUT give MAP\n"
            "  crashed: human_physiology/hp_y\n"
            "  figure not drawn: human_physiology/hp_z#curve\n");
}

TEST(SelftestReport, ListsAreCutButCountedWhole) {
  SelftestRow row;
  // Fifty entries exceed the limit of 40 lines for unanswered cases and undrawn figures. Crashes
  // are listed in full.
  for (int i = 0; i < 50; ++i) {
    const std::string n = std::to_string(i);
    row.not_answered.push_back("na" + n);
    row.crashed.push_back("cr" + n);
    row.figures_not_drawn.push_back("fd" + n);
  }
  row.capabilities = 50;
  const std::vector<SelftestRow> rows{row};
  const SelftestTally tally = tally_selftest_rows(rows);
  const std::string table = selftest_table(rows, {"human_physiology"}, tally);
  EXPECT_EQ(lines_starting(table, "  not answered: ").size(), 40u);
  EXPECT_EQ(lines_starting(table, "  crashed: ").size(), 50u);
  EXPECT_EQ(lines_starting(table, "  figure not drawn: ").size(), 40u);
  // The last line kept is number 39, so the cut keeps the first forty in order and drops the tail.
  EXPECT_EQ(lines_starting(table, "  not answered: ").back(), "  not answered: na39");

  FormulaCheck formulas;
  for (int i = 0; i < 30; ++i) formulas.failures.push_back("f" + std::to_string(i));
  formulas.formulas = 30;
  // Only 20 failure lines are printed, yet failed=30 counts the whole list. The shown_as_text
  // figure is formulas minus typeset, here 30 - 0.
  const std::string math = selftest_math_lines(formulas);
  EXPECT_EQ(lines_starting(math, "  formula not typeset: ").size(), 20u);
  EXPECT_EQ(lines_starting(math, "MATH ").at(0),
            "MATH formulas=30 typeset=0 (0.00%) shown_as_text=30 conditions=0 conditions_with_typeset_math=0 "
            "failed=30");

  const std::string summary = selftest_summary(1, tally, 0.0, 8, false);
  // The spaces around the fields make the match cover whole values, so 500 would not pass for 50.
  EXPECT_NE(summary.find(" not_answered=50 crashed=50 "), std::string::npos) << summary;
  EXPECT_NE(summary.find(" figures_not_drawn=50 "), std::string::npos) << summary;
}

TEST(SelftestReport, AskAndMathLines) {
  struct Case {
    QuestionCheck check;
    const char* line;
  };
  // With no questions the share prints as 0.0% rather than the result of dividing by zero.
  // Otherwise it is rounded to one decimal: 90 of 96 is 93.75, shown as 93.8, and 95 of 96 is
  // about 98.96, shown as 99.0.
  const Case asks[] = {
      {{0, 0, 0}, "ASK example_questions=0 read_as_own_capability=0 (0.0%) own_in_top6=0 (0.0%)\n"},
      {{96, 90, 95}, "ASK example_questions=96 read_as_own_capability=90 (93.8%) own_in_top6=95 (99.0%)\n"},
      {{3, 3, 3}, "ASK example_questions=3 read_as_own_capability=3 (100.0%) own_in_top6=3 (100.0%)\n"},
  };
  for (const Case& c : asks) EXPECT_EQ(selftest_ask_line(c.check), c.line);

  FormulaCheck none;
  EXPECT_EQ(selftest_math_lines(none),
            "MATH formulas=0 typeset=0 (0.00%) shown_as_text=0 conditions=0 conditions_with_typeset_math=0 failed=0\n");
  FormulaCheck some;  // a formula with only an "eq" is shown as text, not a failure
  some.formulas = 96;
  some.typeset = 95;
  some.conditions = 170;
  some.conditions_with_math = 120;
  EXPECT_EQ(selftest_math_lines(some),
            "MATH formulas=96 typeset=95 (98.96%) shown_as_text=1 conditions=170 conditions_with_typeset_math=120 "
            "failed=0\n");
}

TEST(SelftestReport, SummaryPassesOnlyWhenEverythingWasSolvedDrawnAndTypeset) {
  SelftestTally good;
  good.capabilities = 96;
  good.solved = 96;
  good.figures = 150;
  good.capabilities_with_figures = 80;
  // Rounded to whole milliseconds this prints as 42ms, while the total of 0.96 seconds prints with
  // one decimal as 1.0s.
  good.slowest_ms = 41.6;
  good.slowest_case = "human_physiology/hp_slow";
  // An untouched check has no failures and so does not stand in the way of a pass, even with no
  // formulas counted.
  FormulaCheck typeset;
  EXPECT_TRUE(selftest_passed(good, typeset));
  EXPECT_EQ(selftest_summary(1, good, 0.96, 8, true),
            "SUMMARY models=1 capabilities=96 solved=96 not_answered=0 crashed=0 figures=150 (capabilities with "
            "figures 80) figures_not_drawn=0 explained=0 slowest=42ms (human_physiology/hp_slow) total=1.0s "
            "threads=8 => PASS\n");

  // Each entry spoils one thing in an otherwise passing result, which shows that this one
  // condition is enough to fail the run. The lambdas capture nothing, so they convert to plain
  // function pointers.
  struct Case {
    const char* name;
    void (*spoil)(SelftestTally&, FormulaCheck&);
  };
  const Case failing[] = {
      {"one not solved", [](SelftestTally& t, FormulaCheck&) { t.solved = 95; }},
      {"one crash", [](SelftestTally& t, FormulaCheck&) { t.crashed = {"m/k"}; }},
      {"one figure not drawn", [](SelftestTally& t, FormulaCheck&) { t.figures_not_drawn = {"m/k#a"}; }},
      {"one formula failure", [](SelftestTally&, FormulaCheck& f) { f.failures = {"m/k: empty"}; }},
  };
  for (const Case& c : failing) {
    SelftestTally t = good;
    FormulaCheck f;
    c.spoil(t, f);
    EXPECT_FALSE(selftest_passed(t, f)) << c.name;
    // The summary prints the verdict it is handed and the test passes the computed one. The text
    // checked next, "=> FAIL" with its newline, is 8 characters long.
    const std::string summary = selftest_summary(1, t, 0.5, 2, selftest_passed(t, f));
    EXPECT_EQ(summary.substr(summary.size() - 8), "=> FAIL\n") << c.name;
  }
  // The not-answered list alone decides nothing: solved == capabilities is the rule.
  SelftestTally listed = good;
  listed.not_answered = {"m/k: NEEDS_INPUT x"};
  EXPECT_TRUE(selftest_passed(listed, typeset));
}

// Counts are summed and lists joined in row order. Rows 1 and 2 tie at 7 ms, and the earlier one
// keeps the slowest place.
TEST(SelftestReport, TallyAddsRowsAndKeepsTheFirstSlowest) {
  std::vector<SelftestRow> rows(3);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].model_index = i;
    rows[i].capabilities = 10;
    rows[i].solved = 9;
    rows[i].not_answered = {"na" + std::to_string(i)};
  }
  rows[1].slowest_ms = 7;
  rows[1].slowest_case = "one";
  rows[2].slowest_ms = 7;
  rows[2].slowest_case = "two";
  const SelftestTally t = tally_selftest_rows(rows);
  EXPECT_EQ(t.capabilities, 30u);
  EXPECT_EQ(t.solved, 27u);
  EXPECT_EQ(t.not_answered, (std::vector<std::string>{"na0", "na1", "na2"}));
  EXPECT_EQ(t.slowest_case, "one");
}

// The case loop over the real model index, with stand-in cases.
TEST(SelftestCaseLoop, OneRowForTheOneModelWhateverTheThreads) {
  const IndexModel* entry = find_index_model("human_physiology");
  ASSERT_NE(entry, nullptr);
  // The expected count is taken from the index itself, so adding or removing capabilities does not
  // break the test.
  std::uint64_t listed = 0;
  for (const IndexTopic& topic : entry->topics) listed += topic.caps.size();

  SelftestContext context;
  std::atomic<int> calls{0};
  context.run_case = [&](const ModelDescriptor&, std::string_view) {
    ++calls;
    return answered("SOLVED");
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { run_selftest_worker(context); });
  // The workers use the context by reference, so all of them must have finished before the rows
  // are collected or the context goes away.
  for (std::thread& t : threads) t.join();
  collect_selftest_rows(context);
  ASSERT_EQ(context.rows.size(), 1u);
  EXPECT_EQ(context.rows[0].model_index, 0u);
  EXPECT_EQ(context.rows[0].capabilities, listed);
  EXPECT_EQ(context.rows[0].solved, listed);
  // As many calls as listed capabilities: had two threads run the same case, the count would be
  // higher.
  EXPECT_EQ(calls.load(), static_cast<int>(listed));
}

// Threads claim single capabilities: with one model, every thread works, and
// the row still lists its cases in the index's order.
TEST(SelftestCaseLoop, ThreadsShareOneModelsCasesAndTheRowKeepsIndexOrder) {
  const IndexModel* entry = find_index_model("human_physiology");
  ASSERT_NE(entry, nullptr);
  std::vector<std::string> expected;
  for (const IndexTopic& topic : entry->topics) {
    for (const IndexCapability& cap : topic.caps) {
      expected.push_back("human_physiology/" + cap.key + ": NEEDS_INPUT " + cap.key);
    }
  }
  SelftestContext context;
  // Counts the calls begun. The first caller is held until a second arrives, which must come from
  // the other thread. Without this, one thread could finish the whole model before the other
  // started, and the count of working threads would be 1.
  std::atomic<int> entered{0};
  context.run_case = [&](const ModelDescriptor&, std::string_view key) {
    // Each thread's first case waits for the other thread to start one.
    if (entered.fetch_add(1) < 2) {
      // The deadline turns a second thread that never gets a case into a failed check below
      // instead of a test that hangs.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (entered.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    }
    return answered("NEEDS_INPUT", std::string(key));
  };
  std::thread a([&] { run_selftest_worker(context); }), b([&] { run_selftest_worker(context); });
  a.join();
  b.join();
  collect_selftest_rows(context);
  EXPECT_EQ(context.threads_worked.load(), 2u);
  ASSERT_EQ(context.rows.size(), 1u);
  EXPECT_EQ(context.rows[0].not_answered, expected);
}

TEST(SelftestCaseLoop, AnAbortIsThatCaseAloneAndVerboseRunsSayWhy) {
  SelftestContext context;
  context.verbose = true;
  // A plain int and string are enough here, because the worker runs on the test's own thread.
  int n = 0;
  std::string first_key;
  context.run_case = [&](const ModelDescriptor&, std::string_view key) -> SelftestCase {
    ++n;
    if (n == 1) {
      first_key = std::string(key);
      dwem::abort_computation("borrow conflict");
    }
    // An ordinary exception must be contained like the engine's abort: both cases end up in the
    // crashed list.
    if (n == 2) throw std::logic_error("not the engine's kind of failure");
    return answered("SOLVED");
  };
  ::testing::internal::CaptureStderr();
  run_selftest_worker(context);
  const std::string err = ::testing::internal::GetCapturedStderr();
  collect_selftest_rows(context);
  EXPECT_EQ(context.threads_worked.load(), 1u);
  ASSERT_EQ(context.rows.size(), 1u);
  const SelftestRow& row = context.rows[0];
  ASSERT_EQ(row.crashed.size(), 2u);
  EXPECT_EQ(row.crashed[0], "human_physiology/" + first_key);
  EXPECT_EQ(row.solved + 2, row.capabilities);  // every later case still ran
  EXPECT_EQ(err.rfind("start human_physiology\n", 0), 0u) << err;
  EXPECT_NE(err.find("human_physiology/" + first_key + ": borrow conflict\n"), std::string::npos) << err;
}

TEST(SelftestCaseLoop, QuietRunsWriteNothing) {
  SelftestContext context;
  // The return type must be spelled out: with no return statement the lambda would be deduced to
  // return void.
  context.run_case = [](const ModelDescriptor&, std::string_view) -> SelftestCase {
    dwem::abort_computation("borrow conflict");
  };
  ::testing::internal::CaptureStderr();
  run_selftest_worker(context);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  collect_selftest_rows(context);
  ASSERT_EQ(context.rows.size(), 1u);
  // Every case aborts and every one is still counted, so a failure never ends the loop early.
  EXPECT_EQ(context.rows[0].crashed.size(), context.rows[0].capabilities);
}

// The real pipeline on one case each way: a key the model lacks, and a worked example.
TEST(SelftestPipeline, MissingKeyIsNotInTheDataAndAWorkedExampleSolvesWithDrawnFigures) {
  const ModelDescriptor& model = model_descriptors()[0];
  EXPECT_EQ(run_pipeline_case(model, "hp_no_such_capability").kind, SelftestCase::Kind::NotInData);

  const SelftestCase solved = run_pipeline_case(model, "hp_aa_gradient");
  ASSERT_EQ(solved.kind, SelftestCase::Kind::Answered);
  EXPECT_TRUE(solved.answer.solved) << solved.answer.outcome << " " << solved.answer.message;
  // Without this check, an answer with no figures would pass the loop below untested.
  ASSERT_FALSE(solved.figures.empty());
  for (const FigureView& f : solved.figures) {
    ASSERT_TRUE(f.bitmap) << f.slug;
    // Four values per pixel, so 200 by 100 needs 80000. Widening the first factor makes the whole
    // product use std::size_t rather than a narrower type that could overflow.
    EXPECT_EQ(f.bitmap->pixels.size(), std::size_t{f.bitmap->width} * f.bitmap->height * 4) << f.slug;
  }
}

}  // namespace
}  // namespace qelmor
