// The self-test behind --selftest: every capability's worked example computed
// through the same pipeline as the window's Compute, with its figures; every
// example question routed; every formula tree typeset off-screen; and a
// report on standard output ending in PASS or FAIL. The report's texts are
// built by pure functions here so that they can be checked without the engine.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "compute/answer.h"
#include "data/model_document.h"
#include "raster/render.h"

namespace qelmor {

// One model's result.
struct SelftestRow {
  std::uint64_t model_index = 0;  // position in model_descriptors(); the sort key
  std::vector<std::string> not_answered;
  std::vector<std::string> crashed;            // case labels
  std::vector<std::string> figures_not_drawn;  // "{label}#{slug}"
  double slowest_ms = 0.0;
  std::string slowest_case;
  std::uint64_t capabilities = 0;
  std::uint64_t solved = 0;
  std::uint64_t figures = 0;
  std::uint64_t capabilities_with_figures = 0;
  std::uint64_t explained = 0;
  double elapsed_ms = 0.0;  // 0.0 when the model is not in the index
};

// What one case came to.
struct SelftestCase {
  enum class Kind { Crashed, NotInData, Answered };
  Kind kind = Kind::Crashed;
  std::string abort_message;  // Crashed: why the computation stopped
  AnswerView answer;          // Answered
  std::vector<FigureView> figures;
};

// Runs one capability of a model: the real pipeline, or a stand-in in tests.
// It must not let an abort out; run_selftest_worker guards it anyway.
using SelftestCaseRunner = std::function<SelftestCase(const ModelDescriptor&, std::string_view key)>;

// The form, the answer and (when solved) the light figures at scale 1.0.
SelftestCase run_pipeline_case(const ModelDescriptor& model, std::string_view key);

// One capability of one model, as the threads claim them.
struct SelftestJob {
  std::size_t model_index = 0;
  std::string key;
  std::string label;  // "{model id}/{key}"
};

// What a case came to, with its time; written by the one thread that ran it.
struct SelftestSlot {
  SelftestCase result;
  double ms = 0.0;
  std::chrono::steady_clock::time_point start, end;
};

// Shared by the self-test's threads for the length of a run. The threads
// claim single capabilities (not whole models) with one atomic increment, so
// that every thread has work while any is left.
struct SelftestContext {
  std::once_flag prepared;
  std::vector<SelftestJob> jobs;     // every capability of every model, in table and index order
  std::vector<SelftestSlot> slots;   // one per job
  std::vector<bool> model_listed;    // per model: the index has an entry for it
  std::atomic<std::size_t> next_case{0};
  std::atomic<unsigned> threads_worked{0};
  bool verbose = false;
  std::mutex mutex;  // guards rows, and standard error in verbose runs
  std::vector<SelftestRow> rows;  // filled by collect_selftest_rows
  SelftestCaseRunner run_case = run_pipeline_case;
};

// The body of a self-test thread: claims capabilities until none is left and
// runs each as a case, guarded so that an abort is that case's failure.
void run_selftest_worker(SelftestContext& context);

// After the threads: one row per model, its cases counted in index order.
void collect_selftest_rows(SelftestContext& context);

// Adds a finished case to the row: its outcome, its figures, and its time to
// the slowest place (the earlier case keeps it on a tie).
void record_selftest_case(SelftestRow& row, std::string_view label, double ms, const SelftestCase& result);

// Stable, by model index.
void sort_selftest_rows(std::vector<SelftestRow>& rows);

// min(processors, 8); 2 when the system reports none.
unsigned selftest_thread_count(unsigned processors);
// The processors this process may run on (its affinity), else the system's count.
unsigned usable_processors();

// The rows added up, in row order.
struct SelftestTally {
  std::uint64_t capabilities = 0, solved = 0, figures = 0, capabilities_with_figures = 0, explained = 0;
  std::vector<std::string> not_answered, crashed, figures_not_drawn;
  double slowest_ms = 0.0;
  std::string slowest_case;
};
SelftestTally tally_selftest_rows(const std::vector<SelftestRow>& rows);

struct QuestionCheck {
  std::uint64_t example_questions = 0;
  std::uint64_t read_as_own = 0;
  std::uint64_t own_in_top6 = 0;
};

struct FormulaCheck {
  std::uint64_t formulas = 0;
  std::uint64_t typeset = 0;
  std::uint64_t conditions = 0;
  std::uint64_t conditions_with_math = 0;
  std::vector<std::string> failures;
};

// The report's parts, each a whole number of lines.
std::string selftest_header(std::string_view title, std::size_t models);
// The table (head and one line per row, the row's model id from `model_ids`)
// and the lists of not answered (first 40), crashed (all) and figures not
// drawn (first 40).
std::string selftest_table(const std::vector<SelftestRow>& rows, const std::vector<std::string>& model_ids,
                           const SelftestTally& tally);
std::string selftest_ask_line(const QuestionCheck& check);
// The first 20 formula failures and the MATH line.
std::string selftest_math_lines(const FormulaCheck& check);
bool selftest_passed(const SelftestTally& tally, const FormulaCheck& formulas);
std::string selftest_summary(std::size_t models, const SelftestTally& tally, double total_seconds, unsigned threads,
                             bool passed);

// The --selftest run: prints the report and returns the exit status, 0 when
// it passed, 1 when it failed.
int run_selftest();

}  // namespace qelmor
