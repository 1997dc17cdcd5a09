/*
 * Runs computations and figure redraws on detached threads and hands their results to the receiver
 * through one mutex-guarded queue that senders and receiver share. A worker builds its message,
 * sends it and calls the repaint hook last, so a woken window finds the message already queued. A
 * computation whose message cannot be sent leaves its generation in the shared state instead,
 * which the receiver takes separately from the queue. Exceptions are stopped around the answer,
 * around the figures and around the whole thread body, so each level loses only its own result.
 */
#include "compute/workers.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

#include "ask/search.h"
#include "lib.h"

namespace qelmor {

bool ResultChannel::Sender::send(ComputeMessage message) const noexcept {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  if (!state_->receiver_alive) return false;
  // Queueing may allocate and throw; an exception leaving this noexcept function would end the
  // process.
  try {
    state_->queue.push_back(std::move(message));
  } catch (...) {
    return false;
  }
  return true;
}

void ResultChannel::Sender::report_undelivered(std::uint64_t generation) const noexcept {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  // Computations can end out of order, so the larger generation is kept: reports of 7 and then 5
  // leave 7.
  state_->undelivered = std::max(state_->undelivered, generation);
}

ResultChannel::Receiver::~Receiver() {
  // A moved-from receiver holds no state and has nothing to close.
  if (!state_) return;
  const std::lock_guard<std::mutex> lock(state_->mutex);
  state_->receiver_alive = false;
  // Senders may keep the state alive much longer, so waiting messages are released now; the flag
  // set under the same lock stops later ones from being queued.
  state_->queue.clear();
}

std::vector<ComputeMessage> ResultChannel::Receiver::drain() {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  std::vector<ComputeMessage> messages(std::make_move_iterator(state_->queue.begin()),
                                       std::make_move_iterator(state_->queue.end()));
  state_->queue.clear();
  return messages;
}

std::uint64_t ResultChannel::Receiver::take_undelivered() {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  // Reading also resets to 0, so a report is handed out once.
  return std::exchange(state_->undelivered, 0);
}

std::pair<ResultChannel::Sender, ResultChannel::Receiver> ResultChannel::create() {
  auto state = std::make_shared<State>();
  return {Sender(state), Receiver(state)};
}

FigureStep default_figure_step() {
  return [](const ModelDescriptor& model, const std::string& request, bool dark) {
    return compute_figures(model.engine, request, dark, 2.0f);
  };
}

namespace {

// Runs `step`; an abort (a broken invariant of the engine, or running out of
// memory) gives none, and its text goes to standard error.
template <class Step>
auto guarded(Step&& step) -> std::optional<decltype(step())> {
  try {
    return step();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "computation aborted\n");
  }
  return std::nullopt;
}

void repaint(const std::function<void()>& request) {
  if (request) request();
}

}  // namespace

void warm_up_engine() {
  dwem::force_physiology_model();
  (void)dwem::search_capabilities(dwem::physiology_model(), "energy", 1);
}

namespace {

Computed computed_message(const ComputeJob& job) {
  Computed message;
  message.generation = job.generation;
  message.dark = job.dark;
  std::optional<ComputedAnswer> computed = guarded([&] { return compute_answer(*job.model, job.request); });
  if (computed) {
    message.answer = std::move(computed->view);
    message.request = std::move(computed->request_text);
    // The answer stands even when drawing its figures aborts: it is shown
    // without figures rather than lost.
    if (message.answer.solved) {
      // The figures are drawn from the request text of the answer and on the same thread, because
      // last_solve_cell holds a separate result per thread.
      if (std::optional<std::vector<FigureView>> figures =
              guarded([&] { return job.figures(*job.model, message.request, job.dark); })) {
        message.figures = std::move(*figures);
      }
    }
  } else {
    // An aborted answer still yields a message with its generation, so the page gets an outcome to
    // show.
    message.answer.outcome = "INTERNAL_ERROR";
    message.answer.message = std::string(kComputationStopped);
  }
  return message;
}

}  // namespace

void compute_worker(ComputeJob job) {
  // The page waits for this computation's message: when it cannot be made or
  // queued (out of memory), the page is told so, or it would wait forever.
  bool sent = false;
  try {
    sent = job.tx.send(computed_message(job));
  } catch (...) {
  }
  if (!sent) job.tx.report_undelivered(job.generation);
  repaint(job.repaint);
}

void redraw_figures_worker(RedrawJob job) {
  for (FigureView& figure : job.figures) {
    std::optional<FigureBitmap> bitmap = render_figure_svg(figure.svg, job.dark, 2.0f);
    // A figure that cannot be drawn loses its bitmap rather than keeping the one of the old
    // palette; its texts stay.
    figure.bitmap = bitmap ? std::make_shared<const FigureBitmap>(std::move(*bitmap)) : nullptr;
  }
  (void)job.tx.send(FiguresRedrawn{std::move(job.figures), job.generation, job.dark});
  repaint(job.repaint);
}

bool spawn_worker(std::function<void()> body) {
  constexpr std::size_t kStackBytes = 64u * 1024u * 1024u;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  auto* job = new std::function<void()>(std::move(body));
  pthread_t thread;
  // The thread is created last in the chain, so it never starts without the large stack or
  // undetached. Once it starts, it owns the heap copy of the body and frees it; otherwise this
  // function does.
  const bool started = pthread_attr_setstacksize(&attr, kStackBytes) == 0 &&
                       pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
                       pthread_create(
                           &thread, &attr,
                           [](void* arg) -> void* {
                             std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(arg));
                             // A thread without a guard of its own ends on an
                             // abort, sending nothing; the program goes on.
                             (void)guarded([&] {
                               (*run)();
                               return true;
                             });
                             return nullptr;
                           },
                           job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) delete job;
  return started;
}

}  // namespace qelmor
