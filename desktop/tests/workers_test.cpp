// The worker bodies and their channel: one message per computation with its
// generation, an answer never lost to a failing figure step, and sends to a
// closed window that fail quietly.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "base/abort.h"
#include "compute/workers.h"
#include "lib.h"

namespace qelmor {
namespace {

// The first descriptor of the list stands for the model here, so the hp_ keys used below must
// belong to it.
const ModelDescriptor& physiology() { return model_descriptors()[0]; }

// The form is dereferenced unchecked, so the key must be one that has a form. The sender is copied
// into the job, which leaves the test's own tx usable afterwards.
ComputeJob job_for(const std::string& key, ResultChannel::Sender tx, std::uint64_t generation) {
  ComputeJob job{tx, *build_capability_form(key), &physiology(), nullptr, generation, true};
  return job;
}

// Uses EXPECT because ASSERT macros cannot leave a function that returns a value. An empty channel
// gives a default Computed, so the caller's own checks still run after the failure is recorded.
Computed only_computed(ResultChannel::Receiver& rx) {
  std::vector<ComputeMessage> messages = rx.drain();
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_TRUE(!messages.empty() && std::holds_alternative<Computed>(messages[0]));
  return messages.empty() ? Computed{} : std::get<Computed>(std::move(messages[0]));
}

TEST(ComputeWorker, SendsTheAnswerWithItsGenerationAndAsksForAFrame) {
  auto [tx, rx] = ResultChannel::create();
  int repaints = 0;
  int figure_calls = 0;
  ComputeJob job = job_for("hp_aa_gradient", tx, 7);
  job.repaint = [&] { ++repaints; };
  job.figures = [&](const ModelDescriptor&, const std::string& request, bool dark) {
    ++figure_calls;
    EXPECT_TRUE(dark);
    // Searching backwards from position 0 can only match at the start, so a result of 0 means the
    // request begins with this key.
    EXPECT_EQ(request.rfind(R"({"key":"hp_aa_gradient")", 0), 0u);
    return std::vector<FigureView>{FigureView{"s", "t", "c", "<svg/>", nullptr}};
  };
  compute_worker(std::move(job));
  const Computed message = only_computed(rx);
  EXPECT_EQ(message.generation, 7u);
  EXPECT_TRUE(message.dark);
  EXPECT_TRUE(message.answer.solved);
  EXPECT_EQ(message.answer.rows.size(), 4u);
  EXPECT_EQ(message.figures.size(), 1u);
  EXPECT_EQ(figure_calls, 1);
  // The answer and its figures travel in one message, so one repaint is expected, not two.
  EXPECT_EQ(repaints, 1);
}

TEST(ComputeWorker, AnUnsolvedAnswerGetsNoFigures) {
  auto [tx, rx] = ResultChannel::create();
  ComputeJob job = job_for("hp_aa_gradient", tx, 1);
  job.request.fields[0].value = "0";
  job.figures = [](const ModelDescriptor&, const std::string&, bool) -> std::vector<FigureView> {
    // ADD_FAILURE records the failure without leaving the lambda, which therefore still returns a
    // list.
    ADD_FAILURE() << "figures of an unsolved answer";
    return {};
  };
  compute_worker(std::move(job));
  const Computed message = only_computed(rx);
  EXPECT_EQ(message.answer.outcome, "INVALID_INPUT");
  EXPECT_TRUE(message.figures.empty());
}

// The answer has been computed when the figure step aborts: the page gets it,
// without figures, rather than an error in its place.
TEST(ComputeWorker, AFigureStepThatAbortsKeepsTheAnswer) {
  auto [tx, rx] = ResultChannel::create();
  ComputeJob job = job_for("hp_alveolar_gas_equation", tx, 3);
  // The return type is spelled out because a body that only throws would be deduced as void.
  job.figures = [](const ModelDescriptor&, const std::string&, bool) -> std::vector<FigureView> {
    dwem::abort_computation("figure invariant broken");
  };
  // Capturing has to start before the worker runs, since the reason is expected on stderr,
  // followed by a newline.
  testing::internal::CaptureStderr();
  compute_worker(std::move(job));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "figure invariant broken\n");
  const Computed message = only_computed(rx);
  EXPECT_EQ(message.answer.outcome, "SOLVED");
  EXPECT_EQ(message.answer.rows.size(), 3u);
  EXPECT_FALSE(message.request.empty());
  EXPECT_TRUE(message.figures.empty());
  EXPECT_EQ(message.generation, 3u);
}

TEST(ComputeWorker, AnAbortedAnswerArrivesAsTheFixedFailure) {
  auto [tx, rx] = ResultChannel::create();
  ComputeJob job = job_for("hp_aa_gradient", tx, 4);
  // The job keeps only a pointer to this descriptor. A local is enough because compute_worker runs
  // on the test's own thread and returns before the scope ends.
  const ModelDescriptor broken{"human_physiology",
                               []() -> const dwem::ModelData& { dwem::abort_computation("model invariant broken"); },
                               ""};
  job.model = &broken;
  testing::internal::CaptureStderr();
  compute_worker(std::move(job));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "model invariant broken\n");
  const Computed message = only_computed(rx);
  EXPECT_EQ(message.answer.outcome, "INTERNAL_ERROR");
  EXPECT_EQ(message.answer.message, kComputationStopped);
  EXPECT_FALSE(message.answer.solved);
  EXPECT_TRUE(message.answer.rows.empty());
  EXPECT_EQ(message.answer.elapsed_ms, 0.0);
  EXPECT_TRUE(message.request.empty());
  EXPECT_TRUE(message.figures.empty());
}

TEST(ComputeWorker, ASendToAClosedWindowFailsQuietly) {
  // The inner scope below takes over the receiver and destroys it, so the channel is closed before
  // the worker starts.
  auto [tx, rx] = ResultChannel::create();
  { ResultChannel::Receiver gone = std::move(rx); }
  int repaints = 0;
  ComputeJob job = job_for("hp_aa_gradient", tx, 1);
  job.repaint = [&] { ++repaints; };
  compute_worker(std::move(job));
  // The repaint is still requested once although the message could not be delivered.
  EXPECT_EQ(repaints, 1);
  EXPECT_FALSE(tx.send(FiguresRedrawn{}));
}

TEST(RedrawWorker, ReplacesEveryBitmap) {
  auto [tx, rx] = ResultChannel::create();
  // Both figures share this bitmap, so its use count shows at the end whether the worker let go of
  // both references.
  auto old = std::make_shared<const FigureBitmap>(FigureBitmap{{0, 0, 0, 0}, 1, 1});
  RedrawJob job{tx, {FigureView{"a", "A", "", "not svg", old}, FigureView{"b", "B", "", "", old}}, nullptr, 9, false};
  redraw_figures_worker(std::move(job));
  std::vector<ComputeMessage> messages = rx.drain();
  // ASSERT rather than EXPECT: the next line indexes the first message.
  ASSERT_EQ(messages.size(), 1u);
  const FiguresRedrawn& redrawn = std::get<FiguresRedrawn>(messages[0]);
  EXPECT_EQ(redrawn.generation, 9u);
  EXPECT_FALSE(redrawn.dark);
  ASSERT_EQ(redrawn.figures.size(), 2u);
  for (const FigureView& figure : redrawn.figures) EXPECT_EQ(figure.bitmap, nullptr);  // nothing renders yet
  EXPECT_EQ(old.use_count(), 1);
}

// Threads with a 64 MiB stack run each job once; two computations in quick
// succession both deliver, each with the generation it was started with.
TEST(SpawnWorker, RunsJobsOnTheirOwnThreads) {
  auto [tx, rx] = ResultChannel::create();
  // Reaches 4 when all threads have reported: two repaints, the deep-stack job and the aborting
  // job.
  std::atomic<int> done = 0;
  for (std::uint64_t generation : {1u, 2u}) {
    ComputeJob job = job_for("hp_oxygen_content", tx, generation);
    // The drain below relies on each message having been sent before its repaint is called.
    job.repaint = [&] { ++done; };
    // The lambda is mutable so that the captured job can be moved on into the worker.
    ASSERT_TRUE(spawn_worker([job = std::move(job)]() mutable { compute_worker(std::move(job)); }));
  }
  ASSERT_TRUE(spawn_worker([&] {
    // Deep enough to overflow an 8 MiB stack.
    volatile char big[32 * 1024 * 1024];
    // Writing both ends of the volatile array makes the thread really reach across the 32 MiB.
    big[0] = 1;
    big[sizeof(big) - 1] = big[0];
    warm_up_engine();
    ++done;
  }));
  ASSERT_TRUE(spawn_worker([&] {
    // Counted before the abort, because nothing after the throw runs.
    ++done;
    dwem::abort_computation("an unguarded worker ends quietly");
  }));
  // The deadline turns a stuck worker into a failed test instead of an endless wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (done.load() < 4 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(done.load(), 4);
  std::vector<std::uint64_t> generations;
  for (ComputeMessage& message : rx.drain()) generations.push_back(std::get<Computed>(message).generation);
  // The two threads may finish in either order, so the generations are sorted before comparing.
  std::sort(generations.begin(), generations.end());
  EXPECT_EQ(generations, (std::vector<std::uint64_t>{1, 2}));
}

}  // namespace
}  // namespace qelmor
