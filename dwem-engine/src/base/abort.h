// Aborting the current computation. A broken invariant (a borrow conflict, an
// owner count that would overflow, a misread Result) is not a runtime error a
// procedure can see: it unwinds to the nearest computation boundary, which
// turns it into the failure answer. The boundaries are the entries of solving
// and asking (`solve_capability`, `call_procedure`, `answer_request_text`,
// `ask_question`) and the procedure run inside a solve; whatever calls the
// engine from a thread of its own goes through them. Nothing in the engine
// calls std::abort.
#pragma once

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dwem {

class ComputationAborted : public std::runtime_error {
 public:
  explicit ComputationAborted(const std::string& why) : std::runtime_error(why) {}
};

[[noreturn]] void abort_computation(std::string_view why);

// A computation boundary: the value of `compute()`, or of `on_abort()` when an
// abort or an allocation failure unwinds out of anything below it.
template <class Compute, class OnAbort>
auto at_computation_boundary(Compute&& compute, OnAbort&& on_abort) -> decltype(compute()) {
  try {
    return compute();
  } catch (const ComputationAborted&) {
    return on_abort();
  } catch (const std::bad_alloc&) {
    return on_abort();
  }
}

}  // namespace dwem
