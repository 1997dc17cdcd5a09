// The --selftest run: worker threads compute every capability's worked example
// with its figures, then the calling thread routes every example question and
// typesets every formula tree, and the report is printed.
#include <pthread.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include <imgui.h>

#include "data/naming.h"
#include "base/abort.h"
#include "compute/capability_form.h"
#include "data/model_index.h"
#include "fonts.h"
#include "lib.h"
#include "math/paint.h"
#include "route/router.h"
#include "selftest/selftest.h"

namespace qelmor {

namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point start, Clock::time_point end) {
  const auto elapsed = end - start;
  if (elapsed.count() < 0) return 0.0;
  return std::chrono::duration<double, std::milli>(elapsed).count();
}

double ms_since(Clock::time_point start) { return ms_between(start, Clock::now()); }

void write(std::FILE* to, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}

SelftestCase crashed(std::string why) {
  SelftestCase c;
  c.kind = SelftestCase::Kind::Crashed;
  c.abort_message = std::move(why);
  return c;
}

// One case under a guard. Beyond the engine's own aborts, any exception that
// escapes the pipeline is that case's failure too: a fault in one capability
// must not end the run and hide the report of the others.
SelftestCase guarded_case(const SelftestContext& context, const ModelDescriptor& model, std::string_view key) {
  try {
    return context.run_case(model, key);
  } catch (const dwem::ComputationAborted& e) {
    return crashed(e.what());
  } catch (const std::bad_alloc&) {
    return crashed("out of memory");
  } catch (const std::exception& e) {
    return crashed(e.what());
  } catch (...) {
    return crashed("unknown failure");
  }
}

// A case's result waits for the report, which counts its figures and asks
// only whether each has a bitmap: the pixels and the SVG text go at once.
void keep_only_what_counts(SelftestCase& result) {
  static const auto drawn = std::make_shared<const FigureBitmap>();
  for (FigureView& figure : result.figures) {
    if (figure.bitmap) figure.bitmap = drawn;
    std::string().swap(figure.svg);
  }
}

}  // namespace

unsigned usable_processors() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
#endif
  return std::thread::hardware_concurrency();
}

SelftestCase run_pipeline_case(const ModelDescriptor& model, std::string_view key) {
  SelftestCase result;
  std::optional<CapabilityForm> form = build_capability_form(key);
  if (!form) {
    result.kind = SelftestCase::Kind::NotInData;
    return result;
  }
  ComputedAnswer computed = compute_answer(model, *form);
  result.kind = SelftestCase::Kind::Answered;
  if (computed.view.solved) result.figures = compute_figures(model.engine, computed.request_text, false, 1.0f);
  result.answer = std::move(computed.view);
  return result;
}

namespace {

void prepare_jobs(SelftestContext& context) {
  const auto models = model_descriptors();
  context.model_listed.assign(models.size(), false);
  for (std::size_t i = 0; i < models.size(); ++i) {
    const IndexModel* entry = find_index_model(models[i].id);
    if (entry == nullptr) continue;
    context.model_listed[i] = true;
    for (const IndexTopic& topic : entry->topics) {
      for (const IndexCapability& cap : topic.caps) {
        context.jobs.push_back({i, cap.key, std::string(models[i].id) + "/" + cap.key});
      }
    }
  }
  context.slots.resize(context.jobs.size());
}

}  // namespace

void run_selftest_worker(SelftestContext& context) {
  std::call_once(context.prepared, prepare_jobs, std::ref(context));
  const auto models = model_descriptors();
  bool worked = false;
  for (;;) {
    const std::size_t i = context.next_case.fetch_add(1);
    if (i >= context.jobs.size()) break;
    worked = true;
    const SelftestJob& job = context.jobs[i];
    const ModelDescriptor& model = models[job.model_index];
    if (context.verbose && (i == 0 || context.jobs[i - 1].model_index != job.model_index)) {
      const std::lock_guard<std::mutex> lock(context.mutex);
      write(stderr, "start " + std::string(model.id) + "\n");
    }
    SelftestSlot& slot = context.slots[i];
    slot.start = Clock::now();
    slot.result = guarded_case(context, model, job.key);
    slot.end = Clock::now();
    keep_only_what_counts(slot.result);
    slot.ms = ms_between(slot.start, slot.end);
    if (slot.result.kind == SelftestCase::Kind::Crashed && context.verbose) {
      const std::lock_guard<std::mutex> lock(context.mutex);
      write(stderr, job.label + ": " + slot.result.abort_message + "\n");
    }
  }
  if (worked) ++context.threads_worked;
}

void collect_selftest_rows(SelftestContext& context) {
  std::call_once(context.prepared, prepare_jobs, std::ref(context));
  std::vector<SelftestRow> rows;
  for (std::size_t m = 0; m < context.model_listed.size(); ++m) {
    SelftestRow row;
    row.model_index = m;
    std::optional<Clock::time_point> first, last;
    for (std::size_t i = 0; i < context.jobs.size(); ++i) {
      if (context.jobs[i].model_index != m) continue;
      const SelftestSlot& slot = context.slots[i];
      ++row.capabilities;
      record_selftest_case(row, context.jobs[i].label, slot.ms, slot.result);
      if (!first || slot.start < *first) first = slot.start;
      if (!last || slot.end > *last) last = slot.end;
    }
    // The model's wall time: from its first case's start to its last case's end.
    if (first) row.elapsed_ms = ms_between(*first, *last);
    rows.push_back(std::move(row));
  }
  context.rows = std::move(rows);
}

namespace {

// Starts `count` joinable threads with 64 MiB stacks running the case loop and
// joins them all. A thread that cannot be started is a program fault.
void run_workers(SelftestContext& context, unsigned count) {
  constexpr std::size_t kStackBytes = 64u * 1024u * 1024u;
  std::vector<pthread_t> threads;
  for (unsigned n = 0; n < count; ++n) {
    pthread_attr_t attr;
    int error = pthread_attr_init(&attr);
    pthread_t thread;
    if (error == 0) {
      error = pthread_attr_setstacksize(&attr, kStackBytes);
      if (error == 0) {
        error = pthread_create(
            &thread, &attr,
            [](void* arg) -> void* {
              run_selftest_worker(*static_cast<SelftestContext*>(arg));
              return nullptr;
            },
            &context);
      }
      pthread_attr_destroy(&attr);
    }
    if (error != 0) program_fault(std::string("a self-test thread starts: ") + std::strerror(error));
    threads.push_back(thread);
  }
  for (pthread_t thread : threads) pthread_join(thread, nullptr);
}

QuestionCheck check_questions() {
  QuestionCheck check;
  const std::optional<std::size_t> position = find_model_descriptor(hp::kModelId);
  if (!position) return check;
  for (const IndexModel& entry : model_index()) {
    if (entry.id != hp::kModelId) continue;
    for (const auto& [key, cap] : model_document(*position).caps) {
      if (cap.question.empty()) continue;
      ++check.example_questions;
      const RoutedQuestion routed = route_question(cap.question);
      const Routed* r = std::get_if<Routed>(&routed);
      if (!r) continue;
      // An init-capture: clang 15 cannot capture a structured binding by name.
      auto own = [&entry, &key = key](const CapabilityHit& hit) { return hit.model_id == entry.id && hit.key == key; };
      if (own(r->hit)) {
        ++check.read_as_own;
        ++check.own_in_top6;
      } else if (std::any_of(r->alternatives.begin(), r->alternatives.end(), own)) {
        ++check.own_in_top6;
      }
    }
  }
  return check;
}

// An atlas of its own, built without a window: measuring needs only the glyph metrics.
struct MeasuringFonts {
  ImFontAtlas atlas;
  FontSet fonts;
};

std::unique_ptr<MeasuringFonts> build_measuring_fonts() {
  auto m = std::make_unique<MeasuringFonts>();
  m->fonts = install_fonts(m->atlas);
  m->atlas.Build();
  return m;
}

FormulaCheck check_formulas(const FontSet& fonts) {
  FormulaCheck check;
  const std::optional<std::size_t> position = find_model_descriptor(hp::kModelId);
  if (!position) return check;
  for (const IndexModel& entry : model_index()) {
    if (entry.id != hp::kModelId) continue;
    for (const auto& [key, cap] : model_document(*position).caps) {
      if (!cap.eq.empty() || cap.math) ++check.formulas;
      if (cap.math) {
        const math::FormulaMeasure m = math::measure_formula(fonts, *cap.math, 21.0f);
        if (m.ok()) {
          ++check.typeset;
        } else {
          check.failures.push_back(entry.id + "/" + key + ": " + m.error());
        }
      }
      check.conditions += cap.conditions.size();
      for (const std::optional<dwem::JsonValue>& tree : cap.cond_math) {
        if (!tree) continue;
        const math::FormulaMeasure m = math::measure_formula(fonts, *tree, 15.5f);
        if (m.ok()) {
          ++check.conditions_with_math;
        } else {
          check.failures.push_back(entry.id + "/" + key + " (condition): " + m.error());
        }
      }
    }
  }
  return check;
}

}  // namespace

int run_selftest() {
  const Clock::time_point start = Clock::now();
  const auto models = model_descriptors();
  write(stdout, selftest_header(window_title(), models.size()));

#ifdef __GLIBC__
  // Every case draws its figures into fresh bitmaps of a few MB; above
  // malloc's default threshold each would be mapped, faulted in page by page
  // and unmapped again. The self-test is a short run: its freed bitmaps are
  // kept for the next ones instead.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
  SelftestContext context;
  // Present with any value, the empty one included.
  context.verbose = std::getenv("QELMOR_SELFTEST_VERBOSE") != nullptr;
  // The formula check's fonts are rasterised while the cases run rather than
  // after them, when the other processors would sit idle.
  std::future<std::unique_ptr<MeasuringFonts>> measuring_fonts =
      std::async(std::launch::async, build_measuring_fonts);
  run_workers(context, selftest_thread_count(usable_processors()));
  collect_selftest_rows(context);
  // The report counts the threads that ran a case, not those started.
  const unsigned threads = context.threads_worked.load();

  std::vector<SelftestRow> rows = std::move(context.rows);
  if (rows.size() >= 2) sort_selftest_rows(rows);
  std::vector<std::string> ids;
  for (const ModelDescriptor& m : models) ids.emplace_back(m.id);
  const SelftestTally tally = tally_selftest_rows(rows);
  write(stdout, selftest_table(rows, ids, tally));

  write(stdout, selftest_ask_line(check_questions()));
  const FormulaCheck formulas = check_formulas(measuring_fonts.get()->fonts);
  write(stdout, selftest_math_lines(formulas));

  const bool passed = selftest_passed(tally, formulas);
  const double total_seconds = ms_since(start) / 1000.0;
  write(stdout, selftest_summary(models.size(), tally, total_seconds, threads, passed));
  return passed ? 0 : 1;
}

}  // namespace qelmor
