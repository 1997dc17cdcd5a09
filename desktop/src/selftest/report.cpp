// The self-test's bookkeeping and report texts: how a case is counted, how
// rows add up, and the exact lines printed. No engine here.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "selftest/selftest.h"

namespace qelmor {

namespace {

constexpr std::size_t kListedNotAnswered = 40;
constexpr std::size_t kListedNotDrawn = 40;
constexpr std::size_t kListedFormulaFailures = 20;

// Formats in two passes: the first only measures the text, the second writes into a string of
// exactly that size. An empty result or a formatting error gives an empty string. The attribute
// lets the compiler check the arguments against the format.
__attribute__((format(printf, 1, 2))) std::string text_of(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  // The measuring pass uses up its argument list, so the writing pass needs a copy taken
  // beforehand.
  std::va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  // The size passed counts the terminating null, which lands on the string's own terminator;
  // without the + 1 the last character would be cut.
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, again);
  va_end(again);
  return out;
}

unsigned long long ull(std::uint64_t n) { return static_cast<unsigned long long>(n); }

// Texts beyond the limit are left out without a note; the full count appears in the summary line.
void append_lines(std::string& out, const char* prefix, const std::vector<std::string>& texts, std::size_t limit) {
  for (std::size_t i = 0; i < texts.size() && i < limit; ++i) {
    out += prefix;
    out += texts[i];
    out += '\n';
  }
}

// count x 100 / total, the total taken as 1 when there is nothing to count.
double percent(std::uint64_t count, std::uint64_t total) {
  return static_cast<double>(count) * 100.0 / static_cast<double>(total == 0 ? 1 : total);
}

}  // namespace

// Adds one case to its row. The caller counts the case in `capabilities` itself, so a crashed or
// missing case still weighs against `solved`.
void record_selftest_case(SelftestRow& row, std::string_view label, double ms, const SelftestCase& result) {
  // Runs before the kind is looked at, so a crashed case can be the slowest too. On equal times
  // the earlier case keeps its place.
  if (ms > row.slowest_ms) {
    row.slowest_ms = ms;
    row.slowest_case = std::string(label);
  }
  switch (result.kind) {
    case SelftestCase::Kind::Crashed:
      row.crashed.emplace_back(label);
      return;
    case SelftestCase::Kind::NotInData:
      row.not_answered.push_back(std::string(label) + ": not in the model's data");
      return;
    case SelftestCase::Kind::Answered:
      break;
  }
  if (result.answer.solved) {
    ++row.solved;
    // Counted only inside the solved branch, so `explained` never exceeds `solved`.
    if (result.answer.explanation) ++row.explained;
  } else {
    row.not_answered.push_back(std::string(label) + ": " + result.answer.outcome + " " + result.answer.message);
  }
  // Counts the capability once however many figures it has: a case with three figures adds 1 here
  // and 3 to `figures`.
  if (!result.figures.empty()) ++row.capabilities_with_figures;
  for (const FigureView& figure : result.figures) {
    ++row.figures;
    // The slug tells apart several figures of one case, as in "label#slug".
    if (!figure.bitmap) row.figures_not_drawn.push_back(std::string(label) + "#" + figure.slug);
  }
}

void sort_selftest_rows(std::vector<SelftestRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const SelftestRow& a, const SelftestRow& b) { return a.model_index < b.model_index; });
}

// A count of 0 means the number of processors is unknown, and two threads are used. Otherwise
// there is one thread per processor up to eight: 4 gives 4, 12 gives 8.
unsigned selftest_thread_count(unsigned processors) {
  if (processors == 0) return 2;
  return std::min(processors, 8u);
}

// Sums the counters and joins the lists in row order, so rows sorted beforehand give failure lists
// in model order. The slowest case is the maximum over the rows, the earlier row winning a tie.
SelftestTally tally_selftest_rows(const std::vector<SelftestRow>& rows) {
  SelftestTally t;
  for (const SelftestRow& row : rows) {
    t.capabilities += row.capabilities;
    t.solved += row.solved;
    t.figures += row.figures;
    t.capabilities_with_figures += row.capabilities_with_figures;
    t.explained += row.explained;
    t.not_answered.insert(t.not_answered.end(), row.not_answered.begin(), row.not_answered.end());
    t.crashed.insert(t.crashed.end(), row.crashed.begin(), row.crashed.end());
    t.figures_not_drawn.insert(t.figures_not_drawn.end(), row.figures_not_drawn.begin(), row.figures_not_drawn.end());
    if (row.slowest_ms > t.slowest_ms) {
      t.slowest_ms = row.slowest_ms;
      t.slowest_case = row.slowest_case;
    }
  }
  return t;
}

std::string selftest_header(std::string_view title, std::size_t models) {
  // A string_view need not end in a null, so its length is passed as the precision.
  return text_of("%.*s 1.2.0 self-test: %zu models\n", static_cast<int>(title.size()), title.data(), models);
}

std::string selftest_table(const std::vector<SelftestRow>& rows, const std::vector<std::string>& model_ids,
                           const SelftestTally& tally) {
  std::string out = text_of("%-26s %5s %7s %8s %8s %9s\n", "model", "caps", "solved", "figures", "explain", "ms");
  for (const SelftestRow& row : rows) {
    // An index without an id leaves the name column blank instead of reading past the list.
    const std::string id = row.model_index < model_ids.size() ? model_ids[row.model_index] : std::string();
    out += text_of("%-26s %5llu %7llu %8llu %8llu %9.0f\n", id.c_str(), ull(row.capabilities), ull(row.solved),
                   ull(row.figures), ull(row.explained), row.elapsed_ms);
  }
  append_lines(out, "  not answered: ", tally.not_answered, kListedNotAnswered);
  // The limit is the list's own size, so crashes are listed in full, unlike the two lists around
  // them.
  append_lines(out, "  crashed: ", tally.crashed, tally.crashed.size());
  append_lines(out, "  figure not drawn: ", tally.figures_not_drawn, kListedNotDrawn);
  return out;
}

// Both percentages are taken of the example questions: 45 read as their own out of 60 prints
// 75.0%. With no questions both print 0.0%.
std::string selftest_ask_line(const QuestionCheck& check) {
  return text_of("ASK example_questions=%llu read_as_own_capability=%llu (%.1f%%) own_in_top6=%llu (%.1f%%)\n",
                 ull(check.example_questions), ull(check.read_as_own),
                 percent(check.read_as_own, check.example_questions), ull(check.own_in_top6),
                 percent(check.own_in_top6, check.example_questions));
}

std::string selftest_math_lines(const FormulaCheck& check) {
  std::string out;
  append_lines(out, "  formula not typeset: ", check.failures, kListedFormulaFailures);
  // The counts are unsigned, so the comparison keeps the difference from wrapping round to a huge
  // number. With 10 formulas and 9 typeset, 1 is shown as text.
  const std::uint64_t as_text = check.formulas >= check.typeset ? check.formulas - check.typeset : 0;
  out += text_of(
      "MATH formulas=%llu typeset=%llu (%.2f%%) shown_as_text=%llu conditions=%llu conditions_with_typeset_math=%llu "
      "failed=%zu\n",
      ull(check.formulas), ull(check.typeset), percent(check.typeset, check.formulas), ull(as_text),
      ull(check.conditions), ull(check.conditions_with_math), check.failures.size());
  return out;
}

// Unanswered cases need no test of their own, since each leaves `solved` below `capabilities`.
// Formulas merely shown as text, missing explanations and the question figures do not fail the
// run; a formula or condition tree that cannot be measured does, through `failures`.
bool selftest_passed(const SelftestTally& tally, const FormulaCheck& formulas) {
  return tally.solved == tally.capabilities && tally.crashed.empty() && tally.figures_not_drawn.empty() &&
         formulas.failures.empty();
}

// The verdict is passed in, not worked out here, so the caller can use the same value for its exit
// code. The list sizes printed are the full counts, even where the table cut the list.
std::string selftest_summary(std::size_t models, const SelftestTally& tally, double total_seconds, unsigned threads,
                             bool passed) {
  return text_of(
      "SUMMARY models=%zu capabilities=%llu solved=%llu not_answered=%zu crashed=%zu figures=%llu (capabilities with "
      "figures %llu) figures_not_drawn=%zu explained=%llu slowest=%.0fms (%s) total=%.1fs threads=%u => %s\n",
      models, ull(tally.capabilities), ull(tally.solved), tally.not_answered.size(), tally.crashed.size(),
      ull(tally.figures), ull(tally.capabilities_with_figures), tally.figures_not_drawn.size(), ull(tally.explained),
      tally.slowest_ms, tally.slowest_case.c_str(), total_seconds, threads, passed ? "PASS" : "FAIL");
}

}  // namespace qelmor
