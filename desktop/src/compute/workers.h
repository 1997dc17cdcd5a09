// The background threads of the window and the one message type by which
// their results come back: the warm-up thread (loads the model and builds the
// engine's question index), a compute thread per Compute (an answer and, when
// solved, its figures) and a redraw thread per theme switch (the figures
// drawn again for the other palette). Every thread has a 64 MiB stack, is
// detached at once and delivers through the result channel only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "compute/answer.h"
#include "compute/capability_form.h"
#include "raster/render.h"
#include "data/model_document.h"

namespace qelmor {

struct Computed {
  AnswerView answer;
  std::string request;  // the request JSON that compute_answer built
  std::vector<FigureView> figures;  // empty unless the answer is solved
  std::uint64_t generation = 0;
  bool dark = false;  // the palette the figures were drawn for
};

// The figures of one shown answer drawn again for the other palette. Its
// generation is that of the computation that drew the figures first, which
// tells the page whether they still belong to the answer it shows.
struct FiguresRedrawn {
  std::vector<FigureView> figures;
  std::uint64_t generation = 0;
  bool dark = false;
};

using ComputeMessage = std::variant<Computed, FiguresRedrawn>;

// An unbounded channel of messages: many senders, one receiver on the UI
// thread. A send after the receiver is gone fails quietly.
class ResultChannel {
  struct State {
    std::mutex mutex;
    std::deque<ComputeMessage> queue;
    bool receiver_alive = true;
    // The latest generation whose Computed message was lost; 0 for none.
    std::uint64_t undelivered = 0;
  };

 public:
  class Sender {
   public:
    // False when the receiver no longer exists or the message could not be
    // queued (no memory); the message is then released.
    bool send(ComputeMessage message) const noexcept;
    // Tells the receiver that the computation of `generation` ended without a
    // message reaching it. Needs no memory, so it works where a send failed
    // for want of it.
    void report_undelivered(std::uint64_t generation) const noexcept;

   private:
    friend class ResultChannel;
    explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };
  class Receiver {
   public:
    Receiver(Receiver&&) = default;
    Receiver& operator=(Receiver&&) = default;
    ~Receiver();
    // Every message waiting, in the order sent.
    std::vector<ComputeMessage> drain();
    // The latest generation reported undelivered since the last call; 0 for none.
    std::uint64_t take_undelivered();

   private:
    friend class ResultChannel;
    explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  static std::pair<Sender, Receiver> create();
};

// The figure step a compute thread runs on a solved answer: compute_figures,
// or another step in tests.
using FigureStep = std::function<std::vector<FigureView>(const ModelDescriptor&, const std::string& request, bool dark)>;
FigureStep default_figure_step();

struct ComputeJob {
  ResultChannel::Sender tx;
  CapabilityForm request;  // the page's form, copied
  const ModelDescriptor* model = nullptr;
  std::function<void()> repaint;  // asks the window for a frame; may be empty
  std::uint64_t generation = 0;
  bool dark = false;
  FigureStep figures = default_figure_step();
};

struct RedrawJob {
  ResultChannel::Sender tx;
  std::vector<FigureView> figures;
  std::function<void()> repaint;
  std::uint64_t generation = 0;  // of the computation that drew the figures
  bool dark = false;
};

inline constexpr std::string_view kComputationStopped = "This computation stopped unexpectedly. Try other inputs.";

void warm_up_engine();
void compute_worker(ComputeJob job);
void redraw_figures_worker(RedrawJob job);

// Starts `body` on a detached thread with a 64 MiB stack; false (and the body
// dropped unrun) when the thread cannot be created.
bool spawn_worker(std::function<void()> body);

}  // namespace qelmor
